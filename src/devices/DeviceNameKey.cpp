#include "devices/DeviceNameKey.h"

#include <wx/tokenzr.h>

namespace SdkManager {

DeviceNameKey::DeviceNameKey(const wxString& displayName) : m_key(displayName.Lower()) {
    // The capital is listed too: lower-casing beyond ASCII depends on the process locale.
    m_key.Replace(wxString(wxUniChar(0x0112)), "e");
    m_key.Replace(wxString(wxUniChar(0x0113)), "e");
    wxStringTokenizer tokens(m_key, " ", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens()) {
        Token token;
        token.text = tokens.GetNextToken();
        token.numeric = token.text.ToLongLong(&token.number, 10);
        m_tokens.push_back(std::move(token));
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
