#include "ZipWriter.h"

#include <array>
#include <map>
#include <mutex>

namespace SdkManager::LocalServices {

namespace {

const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Every archive of one size shares the same filler, so its checksum is computed once per length.
std::uint32_t fillerCrc(std::uint64_t length) {
    static std::mutex mutex;
    static std::map<std::uint64_t, std::uint32_t> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(length);
    if (it != known.end())
        return it->second;
    const std::string& block = Blob::fillerBlock();
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    while (done < length) {
        std::uint64_t chunk = std::min<std::uint64_t>(length - done, block.size());
        crc = ZipWriter::crc32(block.data(), chunk, crc);
        done += chunk;
    }
    known[length] = crc;
    return crc;
}

void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// 2024-01-02 03:04:06, so that archives are byte-for-byte reproducible.
constexpr std::uint16_t dosTime = (3 << 11) | (4 << 5) | (6 / 2);
constexpr std::uint16_t dosDate = ((2024 - 1980) << 9) | (1 << 5) | 2;

} // namespace

std::uint32_t ZipWriter::crc32(const char* data, size_t length, std::uint32_t crc) {
    const auto& table = crcTable();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void ZipWriter::addDirectory(const std::string& name) {
    std::string dir = name.empty() || name.back() == '/' ? name : name + "/";
    m_blob.append(addEntry(dir, 0, 0, 0755, true));
}

void ZipWriter::addFile(const std::string& name, const std::string& bytes, unsigned mode) {
    m_blob.append(addEntry(name, crc32(bytes.data(), bytes.size()), bytes.size(), mode, false) + bytes);
}

void ZipWriter::addFiller(const std::string& name, std::uint64_t length, unsigned mode) {
    m_blob.append(addEntry(name, fillerCrc(length), length, mode, false));
    m_blob.appendFiller(length);
}

std::string ZipWriter::addEntry(const std::string& name, std::uint32_t crc, std::uint64_t length,
                                unsigned mode, bool directory) {
    const std::uint16_t flags = isAscii(name) ? 0 : 0x0800; // UTF-8 names
    const std::uint16_t needed = directory ? 20 : 10;
    const auto size32 = static_cast<std::uint32_t>(length);

    std::string local;
    put32(local, 0x04034b50);
    put16(local, needed);
    put16(local, flags);
    put16(local, 0); // stored
    put16(local, dosTime);
    put16(local, dosDate);
    put32(local, crc);
    put32(local, size32);
    put32(local, size32);
    put16(local, static_cast<std::uint32_t>(name.size()));
    put16(local, 0);
    local += name;

    const unsigned type = directory ? 0040000 : 0100000;
    put32(m_central, 0x02014b50);
    put16(m_central, (3 << 8) | 20); // made on Unix, so the permissions below count
    put16(m_central, needed);
    put16(m_central, flags);
    put16(m_central, 0);
    put16(m_central, dosTime);
    put16(m_central, dosDate);
    put32(m_central, crc);
    put32(m_central, size32);
    put32(m_central, size32);
    put16(m_central, static_cast<std::uint32_t>(name.size()));
    put16(m_central, 0);
    put16(m_central, 0);
    put16(m_central, 0);
    put16(m_central, 0);
    put32(m_central, ((type | mode) << 16) | (directory ? 0x10 : 0));
    put32(m_central, static_cast<std::uint32_t>(m_offset));
    m_central += name;

    m_offset += local.size() + length;
    ++m_count;
    return local;
}

Blob ZipWriter::finish() {
    std::string end = m_central;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, m_count);
    put16(end, m_count);
    put32(end, static_cast<std::uint32_t>(m_central.size()));
    put32(end, static_cast<std::uint32_t>(m_offset));
    put16(end, 0);
    m_blob.append(std::move(end));
    Blob result = std::move(m_blob);
    m_blob = Blob();
    m_central.clear();
    m_offset = 0;
    m_count = 0;
    return result;
}

} // namespace SdkManager::LocalServices
