#pragma once

#include <wx/string.h>

#include <ctime>
#include <string>

namespace SdkManager {

// The last good answer of a catalogue request (the SDK list, the device list, the font list), kept beside
// the settings so that a start without the services still has something to show. One file per list and
// server environment; written as a whole or not at all. A file that is missing, damaged, from another
// environment or from the future reads as no cache: it never stops the program.
class ListCache {
public:
    // The name becomes the file name "<name>-cache.json" in the settings folder.
    explicit ListCache(const std::string& name);

    // Keeps the body of a successful answer, stamped with the current time. False when it cannot be written
    // (the cache is a convenience: the caller goes on).
    bool save(const std::string& body) const;
    // The stored body and the time it was saved; false when there is no usable cache.
    bool load(std::string& body, std::time_t& savedAt) const;

    wxString path() const;

private:
    std::string m_name;
};

} // namespace SdkManager
