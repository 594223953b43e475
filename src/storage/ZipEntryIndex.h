#pragma once

#include <wx/string.h>

#include <cstdint>
#include <map>

namespace SdkManager {

// What the central directory of a zip archive says about each entry, as stored. The toolkit's zip reader
// hides two things extraction must know: it rewrites every entry's file type to "regular file" or
// "directory", so a symbolic link looks like a file, and it drops the leading "/" of an absolute name.
// Extraction asks here instead, by the entry's local header offset.
class ZipEntryIndex {
public:
    explicit ZipEntryIndex(const wxString& archive);

    enum class Kind {
        Unknown,      // the central directory could not be read or lists no entry there
        Plain,        // a file or folder with a relative name
        SymbolicLink, // never to be made
        AbsolutePath, // "/x", "\\x" or "C:x": never to be written
    };
    Kind kind(std::uint64_t localHeaderOffset) const;

private:
    bool read(const wxString& archive);

    std::map<std::uint64_t, Kind> m_kinds; // by local header offset
};

} // namespace SdkManager
