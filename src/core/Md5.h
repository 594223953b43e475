#pragma once

#include <wx/string.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace SdkManager {

// The RFC 1321 digest of the bytes.
std::array<std::uint8_t, 16> md5Digest(const void* bytes, std::size_t length);

// The digest as 32 upper-case hexadecimal digits, first byte first.
wxString md5Hex(const void* bytes, std::size_t length);

} // namespace SdkManager
