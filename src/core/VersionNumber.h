#pragma once

#include <cstdint>
#include <string>

namespace SdkManager {

// The program's own version.
constexpr int AppVersionMajor = 1;
constexpr int AppVersionMinor = 0;
constexpr int AppVersionMicro = 16;
constexpr const char* AppVersionText = "1.0.16";

// Reads "major.minor.micro[.anything]". The outputs are 0/false until set; never throws.
bool parseVersion(const std::string& text, int& major, int& minor, int& micro, bool& hasFourth);

// major * 100000000 + minor * 1000000 + micro, in 32-bit arithmetic.
std::int32_t versionValue(int major, int minor, int micro);

bool hasFourthPart(const std::string& text);

// True when both texts parse and a is lower than b.
bool isVersionOlder(const std::string& a, const std::string& b);

// True when the text parses and is higher than the program's own version.
bool isNewerThanCurrent(const std::string& text);

} // namespace SdkManager
