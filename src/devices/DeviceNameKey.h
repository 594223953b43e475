#pragma once

#include <wx/string.h>

#include <vector>

namespace SdkManager {

// A display name read once for the display-name order (see compareDeviceNames): sorting many records
// compares each name many times, and reading it (case, tokens, numbers) costs more than comparing it.
class DeviceNameKey {
public:
    explicit DeviceNameKey(const wxString& displayName);

    // True when this name is placed before the other.
    bool operator<(const DeviceNameKey& other) const;

private:
    struct Token {
        wxString text;
        bool numeric = false;
        wxLongLong_t number = 0;
    };

    wxString m_key; // lower case, U+0112 and U+0113 read as "e"
    std::vector<Token> m_tokens;
};

} // namespace SdkManager
