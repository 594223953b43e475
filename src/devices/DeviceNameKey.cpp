#include "devices/DeviceNameKey.h"

#include <algorithm>

namespace SdkManager {

DeviceNameKey::DeviceNameKey(const wxString& displayName) : m_key(displayName.Lower()) {
    // The capital is listed too: lower-casing beyond ASCII depends on the process locale.
    static const wxString macron[] = {wxString(wxUniChar(0x0112)), wxString(wxUniChar(0x0113))};
    for (const wxString& letter : macron)
        m_key.Replace(letter, "e");
    // Tokens are the runs between spaces; runs of spaces make no empty tokens.
    std::size_t start = 0;
    while (start < m_key.length()) {
        const std::size_t end = std::min(m_key.find(' ', start), m_key.length());
        if (end > start) {
            Token token;
            token.text = m_key.substr(start, end - start);
            token.numeric = token.text.ToLongLong(&token.number, 10);
            m_tokens.push_back(std::move(token));
        }
        start = end + 1;
    }
}

bool DeviceNameKey::operator<(const DeviceNameKey& other) const {
    for (std::size_t index = 0; index < m_tokens.size() && index < other.m_tokens.size(); ++index) {
        const Token& a = m_tokens[index];
        const Token& b = other.m_tokens[index];
        if (a.text == b.text)
            continue;
        if (a.numeric && b.numeric && a.number != b.number)
            return a.number < b.number;
        return a.text < b.text;
    }
    return m_key < other.m_key;
}

} // namespace SdkManager
