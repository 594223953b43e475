/*
 * Turns what a user, the environment or the settings give as a mirror into a checked base address,
 * or a message saying why it is refused. configured() picks the text by precedence, and current()
 * puts it through parse() at each call, so a changed setting takes effect without a restart. The
 * command line's choice is held in process-wide variables under a mutex; setOverride() stores it
 * unchecked.
 */
#include "services/MirrorAddress.h"

#include "storage/PersistedSettings.h"

#include <wx/translation.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace SdkManager {

namespace {

std::mutex g_overrideMutex;
// Kept apart from the text because an empty override is a real choice: it means no mirror, and
// must not fall through to the environment or the settings.
bool g_hasOverride = false;
wxString g_override;

bool isPrivateIpv4(const in_addr& address) {
    const std::uint32_t value = ntohl(address.s_addr);
    const std::uint32_t first = value >> 24;
    const std::uint32_t second = (value >> 16) & 0xFF;
    return first == 127 || first == 10 || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168);
}

bool isPrivateIpv6(const in6_addr& address) {
    static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    // The mask drops the lowest bit of the first byte, so fc and fd both match: 0xFD & 0xFE is
    // 0xFC.
    return std::memcmp(&address, &loopback, sizeof address) == 0 || (address.s6_addr[0] & 0xFE) == 0xFC;
}

// The host of an http address may be plain only when it names this machine or a private network.
bool isPrivateHost(const std::string& host) {
    if (host == "localhost")
        return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address{};
        // inet_pton takes literals only and looks up no names, so a host name other than localhost
        // is never private, whatever it resolves to.
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1 &&
               isPrivateIpv6(address);
    }
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && isPrivateIpv4(address);
}

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']';
}

} // namespace

bool MirrorAddress::parse(const wxString& text, wxString& address, wxString& problem) {
    std::string value(text.Strip(wxString::both).utf8_str());
    while (!value.empty() && value.back() == '/')
        value.pop_back();
    std::string scheme;
    for (const char* candidate : {"https://", "http://"}) {
        if (value.compare(0, std::strlen(candidate), candidate) == 0)
            scheme = candidate;
    }
    if (scheme.empty()) {
        problem =
            _("The mirror address must start with https:// (or http:// for a local or private address).");
        return false;
    }
    const std::string rest = value.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    // Credentials, queries and fragments have no place in a base address, and no character may need
    // escaping: the address is used as the start of every download's address.
    bool plain = !authority.empty();
    // An '@' is not a host character, which is what refuses a user name or password.
    for (const char c : authority)
        plain = plain && isHostCharacter(c);
    // Bytes of a non-ASCII character fail this test whether char is signed (negative) or unsigned
    // (above 127).
    for (const char c : path)
        plain = plain && c > ' ' && c < 127 && c != '?' && c != '#' && c != '\\' && c != '"';
    if (!plain) {
        problem = _("The mirror address is not a plain web address.");
        return false;
    }
    std::string host = authority;
    // The authority is not empty here, so front() is defined. A bracketed host keeps its brackets,
    // since its own colons must not be taken for the port's.
    if (host.front() == '[') {
        // Without a closing bracket find gives npos, and npos + 1 wraps to 0: the host becomes
        // empty and is refused below.
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty() || host == "[]") {
        problem = _("The mirror address names no host.");
        return false;
    }
    if (scheme == "http://" && !isPrivateHost(host)) {
        problem = _("A mirror over plain http must be on this machine or a private network address; use "
                    "https.");
        return false;
    }
    // The outputs are exclusive: address is written on success alone, problem on failure alone.
    address = wxString::FromUTF8(value);
    return true;
}

bool MirrorAddress::isPlainHttp(const wxString& address) {
    return address.StartsWith("http://");
}

void MirrorAddress::setOverride(const wxString& address) {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_hasOverride = true;
    g_override = address;
}

wxString MirrorAddress::configured() {
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (g_hasOverride)
            return g_override;
    }
    const char* environment = std::getenv("SDKMANAGER_MIRROR");
    // A variable that is set but empty counts as unset, unlike an empty override.
    if (environment && *environment)
        return wxString::FromUTF8(environment);
    return PersistedSettings::instance().getMirror();
}

wxString MirrorAddress::current() {
    const wxString text = configured();
    if (text.empty())
        return wxString();
    wxString address;
    wxString problem;
    // The reason is dropped here, so a caller that must tell "none set" from "refused" has to
    // parse configured() itself.
    return parse(text, address, problem) ? address : wxString();
}

} // namespace SdkManager
