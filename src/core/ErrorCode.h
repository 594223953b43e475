#pragma once

#include <cstdint>

namespace SdkManager {

enum class ErrorCategory : std::uint32_t {
    General = 1,
    Transfer = 2, // the code is the libcurl result
    Http = 3,     // the code is an HTTP status outside 200..299
};

// Codes of the General category. The value a user sees is 16777216 plus the code.
enum GeneralError : std::uint32_t {
    DeviceDownloadFailed = 0,
    SdkListInvalid = 1,
    DeviceListInvalid = 2,
    ExtractCreateDirFailed = 7,
    ExtractOpenEntryFailed = 8,
    ExtractCopyFailed = 9,
    ExtractCreateFileFailed = 10,
    ExtractEmptyArchive = 11,
    NoPendingUpdate = 12,
    FontListInvalid = 13,
    SimulatorJsonInvalid = 14,
    FileWriteFailed = 15,
    MoveFailed = 16,
    UpdateSignatureInvalid = 17, // a downloaded build is unsigned, or not signed by the configured key
    DownloadLocked = 18,         // another process is installing or removing in the same download location
    DeleteFailed = 19,           // a folder could not be removed completely
    DiskSpaceLow = 20,           // a download would not fit; the message naming the folder was queued
    DownloadMismatch = 21,       // a finished download differs from the size or checksum the list published
    ExtractArchiveDamaged = 22,  // an archive entry does not decode, or differs from its size or checksum
    ExtractMethodUnsupported =
        23,                      // an archive entry is encrypted, or compressed with a method not named below
    ExtractMethodDeflate64 = 24, // an archive entry is compressed with Deflate64, which is not unpacked
    ExtractMethodPpmd = 25,      // an archive entry is compressed with PPMd, which is not unpacked
    ExtractArchiveTooLarge = 26, // an archive's table of entries is larger than the program's limit
    HostRefused = 27,            // a host that was sent no token (a redirect's target, a mirror) refused with
                                 // 401 or 403: that host's refusal, which says nothing about the sign-in
    ExtractArchiveUnusable = 28, // an archive holds a name too long for the file system, or puts a file where
                                 // it also puts a folder
};

// One outcome of an operation: 0 is success, otherwise a category in bits 31..24 and a code in bits 23..0.
class ErrorCode {
public:
    ErrorCode() = default;
    ErrorCode(GeneralError code) { setCode(code); } // NOLINT: implicit on purpose, codes read as values

    void set(ErrorCategory category, std::uint32_t code) {
        m_value = (static_cast<std::uint32_t>(category) << 24) | (code & 0x00FFFFFFu);
    }
    void setCode(std::uint32_t code) { set(ErrorCategory::General, code); }
    void reset() { m_value = 0; }

    bool isSuccess() const { return m_value == 0; }
    std::uint32_t value() const { return m_value; }
    ErrorCategory category() const { return static_cast<ErrorCategory>(m_value >> 24); }
    std::uint32_t code() const { return m_value & 0x00FFFFFFu; }

    bool operator==(const ErrorCode& other) const { return m_value == other.m_value; }
    bool operator!=(const ErrorCode& other) const { return m_value != other.m_value; }

private:
    std::uint32_t m_value = 0;
};

} // namespace SdkManager
