/*
 * Turns dotted version text into one 32-bit number, so that two versions compare as plain
 * integers. parseVersion splits the text at the dots and convertPart reads each piece; valueOf
 * packs the three numbers through versionValue, and the yes-or-no functions at the end build on
 * it. Text that does not parse makes each of those answer false.
 */
#include "core/VersionNumber.h"

#include <cctype>
#include <climits>
#include <sstream>

namespace SdkManager {

namespace {

// Optional white space and sign, then the leading digits; whatever follows is ignored ("0-beta" gives 0).
bool convertPart(const std::string& part, int& out) {
    std::size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i])))
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        negative = part[i] == '-';
        ++i;
    }
    if (i >= part.size() || !std::isdigit(static_cast<unsigned char>(part[i])))
        return false;
    long long value = 0;
    for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i) {
        value = value * 10 + (part[i] - '0');
        // Stops long before a long long could overflow; INT_MAX + 1 passes here because its
        // negative is INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

bool parseVersion(const std::string& text, int& major, int& minor, int& micro, bool& hasFourth) {
    major = minor = micro = 0;
    hasFourth = false;
    std::istringstream stream(text);
    std::string part;
    // Collected here first, so a failure at the third part still leaves the outputs at 0.
    int values[3] = {0, 0, 0};
    for (int& value : values) {
        if (!std::getline(stream, part, '.') || !convertPart(part, value))
            return false;
    }
    major = values[0];
    minor = values[1];
    micro = values[2];
    // The fourth part is not converted, so "1.0.16.beta" counts; after a bare trailing dot nothing
    // is left to read.
    if (std::getline(stream, part, '.'))
        hasFourth = true;
    return true;
}

std::int32_t versionValue(int major, int minor, int micro) {
    // Unsigned arithmetic wraps where int overflow would be undefined; 1.0.16 gives 100000016.
    const std::uint32_t value = static_cast<std::uint32_t>(major) * 100000000u +
                                static_cast<std::uint32_t>(minor) * 1000000u +
                                static_cast<std::uint32_t>(micro);
    return static_cast<std::int32_t>(value);
}

namespace {

bool valueOf(const std::string& text, std::int32_t& value, bool* fourth = nullptr) {
    int major, minor, micro;
    bool hasFourth;
    if (!parseVersion(text, major, minor, micro, hasFourth))
        return false;
    value = versionValue(major, minor, micro);
    if (fourth)
        *fourth = hasFourth;
    return true;
}

} // namespace

bool hasFourthPart(const std::string& text) {
    std::int32_t value;
    bool fourth = false;
    return valueOf(text, value, &fourth) && fourth;
}

bool isVersionOlder(const std::string& a, const std::string& b) {
    std::int32_t va, vb;
    // valueOf sets its output only on success, so the comparison has to come last.
    return valueOf(a, va) && valueOf(b, vb) && va < vb;
}

bool isNewerThanCurrent(const std::string& text) {
    std::int32_t value;
    return valueOf(text, value) && value > versionValue(AppVersionMajor, AppVersionMinor, AppVersionMicro);
}

} // namespace SdkManager
