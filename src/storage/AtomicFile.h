#pragma once

#include <wx/string.h>

#include <string>

namespace SdkManager {

// Replaces a small file as a whole: the bytes go to a new file in the same folder, reach the disk, and the
// new file then takes the old one's name in one step. A reader, a crash or a full disk finds the old
// content or the new one, never a half-written or empty file.
class AtomicFile {
public:
    // False (and the file as it was) when anything fails; the temporary file is then gone too.
    static bool write(const wxString& path, const std::string& bytes);

    // Tests only: writes fail once this many more bytes have been written, as on a file system that is
    // full; a negative value removes the limit.
    static void setWriteBudgetForTests(long long bytes);
};

} // namespace SdkManager
