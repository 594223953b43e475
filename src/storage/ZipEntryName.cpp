/*
 * Decodes the raw name of a zip entry into UTF-8 that the index can keep. decodeZipEntryName
 * chooses the source: the Unicode Path field when the UTF-8 flag is clear, then the bytes
 * themselves if isValidUtf8 accepts them, then code page 437. Backslashes are turned into slashes
 * last, so the rule covers whichever source was used. The functions share no state beyond constant
 * tables.
 */
#include "storage/ZipEntryName.h"

#include <zlib.h>

#include <algorithm>

namespace SdkManager {

namespace {

constexpr std::uint16_t Utf8NameFlag = 1u << 11;
constexpr unsigned UnicodePathExtra = 0x7075;

// The upper half of code page 437; the lower half is ASCII.
constexpr std::uint16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

unsigned little16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

std::uint32_t little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(little16(p)) | (static_cast<std::uint32_t>(little16(p + 2)) << 16);
}

// The UTF-8 name of a Unicode Path extra field that belongs to this very name, or false.
bool unicodePath(const ZipNameSource& source, std::string& name) {
    const unsigned char* extra = source.extra;
    for (size_t at = 0; at + 4 <= source.extraLength;) {
        const unsigned id = little16(extra + at);
        const size_t length = little16(extra + at + 2);
        // A field that claims more bytes than remain ends the search, so nothing past the extra
        // data is read.
        if (at + 4 + length > source.extraLength)
            return false;
        const unsigned char* data = extra + at + 4;
        // Version 1, then the checksum of the name it replaces: a field left behind by a tool that
        // renamed the entry without updating it no longer matches and is ignored.
        if (id == UnicodePathExtra && length > 5 && data[0] == 1) {
            const auto checksum =
                static_cast<std::uint32_t>(crc32(0, source.name, static_cast<uInt>(source.nameLength)));
            // Five bytes, the version and the checksum, precede the path; requiring a length above
            // 5 means a field with an empty path is passed over.
            if (little32(data + 1) == checksum && isValidUtf8(data + 5, length - 5)) {
                name.assign(reinterpret_cast<const char*>(data + 5), length - 5);
                return true;
            }
        }
        at += 4 + length;
    }
    return false;
}

// Writes one to three bytes, enough for the 16-bit codes of the table: 0x00E9 becomes C3 A9, and
// 0x2502 becomes E2 94 82.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

bool usesBackslashSeparators(std::uint8_t madeByHost) {
    return madeByHost == 0 || madeByHost == 6 || madeByHost == 10 || madeByHost == 14;
}

bool isValidUtf8(const unsigned char* text, size_t length) {
    for (size_t i = 0; i < length;) {
        const unsigned char lead = text[i];
        size_t extra;
        std::uint32_t code;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            // A continuation byte with no lead (0x80 to 0xBF), or 0xF8 and above.
            return false;
        }
        // The last continuation byte is at i + extra and must lie inside the text: a three-byte
        // lead at index 4 of 6 bytes is cut short, as 4 + 2 >= 6.
        if (i + extra >= length)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (text[i + k] & 0x3F);
        }
        // Indexed by the number of continuation bytes, this refuses overlong forms: C0 AF would
        // decode to 0x2F, a "/", but two bytes must encode at least 0x80.
        static constexpr std::uint32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < Smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string cp437ToUtf8(const unsigned char* text, size_t length) {
    std::string out;
    // Three bytes is the most that one character of the code page can take, so the string never
    // grows while it fills.
    out.reserve(length * 3);
    for (size_t i = 0; i < length; ++i)
        appendUtf8(out, text[i] < 0x80 ? text[i] : Cp437High[text[i] - 0x80]);
    return out;
}

std::string decodeZipEntryName(const ZipNameSource& source) {
    std::string name;
    const bool utf8 = isValidUtf8(source.name, source.nameLength);
    const bool flagged = (source.flags & Utf8NameFlag) != 0;
    // A set flag skips the extra field. Flagged bytes that are not valid UTF-8 still fall through
    // to code page 437, so the result is valid UTF-8 in every case.
    if (flagged || !unicodePath(source, name)) {
        if (utf8)
            name.assign(reinterpret_cast<const char*>(source.name), source.nameLength);
        else
            name = cp437ToUtf8(source.name, source.nameLength);
    }
    // Replacing single bytes cannot split a character, because every byte of a multi-byte UTF-8
    // sequence is 0x80 or above.
    if (usesBackslashSeparators(source.madeByHost))
        std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace SdkManager
