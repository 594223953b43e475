#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace SdkManager {

// Turns the name bytes of a zip entry into a UTF-8 path with "/" between its components. In order:
// - the UTF-8 flag (bit 11 of the general purpose flags) says the bytes are UTF-8;
// - otherwise an Info-ZIP Unicode Path extra field (0x7075) whose checksum matches the name gives it;
// - otherwise bytes that already form valid UTF-8 are kept as they are (Unix and macOS archivers write
//   UTF-8 without setting the flag; pure ASCII is the same in every reading);
// - otherwise the bytes are code page 437, the format's default, which maps every byte to a character,
//   so no name comes out empty or loses a byte's worth of difference.
// Names from MS-DOS, OS/2 and Windows hosts ("version made by") use backslashes as folder separators.
struct ZipNameSource {
    const unsigned char* name;
    size_t nameLength;
    const unsigned char* extra; // the central directory's extra fields
    size_t extraLength;
    std::uint16_t flags;
    std::uint8_t madeByHost; // upper byte of "version made by"
};

std::string decodeZipEntryName(const ZipNameSource& source);

// True for hosts whose names separate folders with a backslash (MS-DOS/FAT, OS/2 HPFS, NTFS, VFAT).
bool usesBackslashSeparators(std::uint8_t madeByHost);

bool isValidUtf8(const unsigned char* text, size_t length);
std::string cp437ToUtf8(const unsigned char* text, size_t length);

} // namespace SdkManager
