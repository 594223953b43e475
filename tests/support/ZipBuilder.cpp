/*
 * Builds a zip archive in memory: the methods that add an entry go through add(), which compresses
 * the data at once and keeps the result, and bytes() later lays out local headers, data, central
 * directory and end records. The host and the name flag are copied into an entry when it is added,
 * while padding, sizes after the data and Zip64 are read only by bytes() and so hold for the whole
 * archive. extraField() and wrongChecksum() change the last entry, so they need one to exist.
 */
#include "support/ZipBuilder.h"

#include "support/TempDir.h"

#include <wx/mstream.h>
#include <wx/zstream.h>

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <stdexcept>
#include <sys/stat.h>

namespace SdkManager::Testing {

namespace {

// Computes the CRC-32 that zip uses, one table lookup per byte; the table is built once, by
// shifting each byte value through eight steps of the polynomial. The register starts with all
// bits set and is inverted at the end, so empty data gives 0.
std::uint32_t crc32(const std::string& data) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string deflate(const std::string& data) {
    wxMemoryOutputStream memory;
    {
        // Zip entries hold a bare deflate stream, so the zlib header is left out. The stream must
        // be closed before GetSize() is read below, or its last bytes would be missing from the
        // copy.
        wxZlibOutputStream zlib(memory, wxZ_BEST_COMPRESSION, wxZLIB_NO_HEADER);
        zlib.Write(data.data(), data.size());
        zlib.Close();
    }
    std::string out(memory.GetSize(), '\0');
    memory.CopyTo(out.data(), out.size());
    return out;
}

std::string bzip2(const std::string& data) {
    // Room for data that does not shrink: 1000 bytes get 1000 + 10 + 600 = 1610. The variable goes
    // in as the capacity and comes back as the compressed length.
    unsigned length = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    std::string out(length, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                                 static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 failed");
    out.resize(length);
    return out;
}

// As zip entries hold LZMA: the encoder's version, the length of the properties, the properties, then
// the raw stream, which liblzma always ends with an end marker.
std::string lzma(const std::string& data) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::uint8_t properties[5];
    if (lzma_properties_encode(filters, properties) != LZMA_OK)
        throw std::runtime_error("lzma properties failed");
    // The last two bytes are the length of the properties, 5, low byte first.
    std::string out = {9, 20, 5, 0};
    out.append(reinterpret_cast<const char*>(properties), sizeof properties);
    // Incompressible data may grow, so the buffer is larger than the input; even empty data gets
    // 1024 bytes for the end marker.
    std::string stream(data.size() + data.size() / 2 + 1024, '\0');
    size_t written = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                               data.size(), reinterpret_cast<std::uint8_t*>(stream.data()), &written,
                               stream.size()) != LZMA_OK)
        throw std::runtime_error("lzma failed");
    return out + stream.substr(0, written);
}

std::string zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    // The result is either a length or an error code in the same type, so it must be tested before
    // it is used as a size.
    const size_t length = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(length))
        throw std::runtime_error("zstd failed");
    out.resize(length);
    return out;
}

// Zip numbers are little-endian: 0x0800 is written as 00 08. Bits above the sixteenth are dropped
// without notice.
void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

} // namespace

ZipBuilder& ZipBuilder::add(const std::string& name, const std::string& data, Method method,
                            std::uint32_t mode) {
    Entry entry;
    entry.name = name;
    entry.crc = crc32(data);
    entry.size = static_cast<std::uint32_t>(data.size());
    entry.flags = 0;
    switch (method) {
    case Method::Stored:
        entry.method = 0;
        entry.data = data;
        break;
    case Method::Deflated:
        entry.method = 8;
        entry.data = deflate(data);
        break;
    case Method::Bzip2:
        entry.method = 12;
        entry.data = bzip2(data);
        break;
    case Method::Lzma:
    case Method::LzmaSized:
        entry.method = 14;
        entry.data = lzma(data);
        // lzma() writes the marker for both methods; only this flag, bit 1, differs between them.
        entry.flags = method == Method::Lzma ? 0x0002 : 0; // an end marker follows the data
        break;
    case Method::Zstandard:
        entry.method = 93;
        entry.data = zstd(data);
        break;
    }
    // A file with permissions 0644 has mode 0x81A4 and gets 0x81A40000; a directory with 0755 gets
    // 0x41ED0010, the low 0x10 being the MS-DOS folder attribute.
    entry.external = (mode << 16) | (S_ISDIR(mode) ? 0x10u : 0u);
    entry.host = m_host;
    entry.utf8 = m_utf8;
    m_entries.push_back(entry);
    return *this;
}

// Calls add up, so an entry can hold several fields in a row. The length is written in 16 bits, so
// the data must stay below 65536 bytes.
ZipBuilder& ZipBuilder::extraField(std::uint16_t id, const std::string& data) {
    std::string& extra = m_entries.back().extra;
    put16(extra, id);
    put16(extra, static_cast<std::uint32_t>(data.size()));
    extra += data;
    return *this;
}

ZipBuilder& ZipBuilder::wrongChecksum() {
    // XOR with a constant other than zero always changes the value, but a second call on the same
    // entry would bring the right checksum back.
    m_entries.back().crc ^= 0x5A5A5A5A;
    return *this;
}

ZipBuilder& ZipBuilder::file(const std::string& name, const std::string& data, Method method,
                             std::uint32_t permissions) {
    return add(name, data, method, S_IFREG | permissions);
}

ZipBuilder& ZipBuilder::directory(const std::string& name) {
    return add(name, "", Method::Stored, S_IFDIR | 0755);
}

ZipBuilder& ZipBuilder::dosFolder(const std::string& name) {
    add(name, "", Method::Stored, 0);
    // Overrides what add() took from madeBy() and the mode, so nothing but the attribute tells
    // that this is a folder.
    m_entries.back().host = 0;
    m_entries.back().external = 0x10;
    return *this;
}

ZipBuilder& ZipBuilder::symlink(const std::string& name, const std::string& target) {
    return add(name, target, Method::Stored, S_IFLNK | 0777);
}

std::string ZipBuilder::bytes() const {
    const std::uint32_t utf8Names = 1u << 11;
    std::string out;
    // Collected beside the main output, because each record needs the offset of its local header,
    // and appended once all entries are written.
    std::string central;
    for (const Entry& entry : m_entries) {
        if (!out.empty())
            out.append(m_padding, '\0');
        // Taken after the padding, so the central directory points at the header itself and not at
        // the zeros before it.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const bool sizesAfter = m_sizesAfterData;
        const std::uint32_t flags = (entry.utf8 ? utf8Names : 0u) | (sizesAfter ? 1u << 3 : 0u) | entry.flags;
        // The host goes in the high byte and version 2.0 in the low one: host 3 gives 0x0314.
        const std::uint32_t madeBy = (static_cast<std::uint32_t>(entry.host) << 8) | 20u;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, entry.method);
        put16(out, 0);    // time
        put16(out, 0x21); // date: 1980-01-01
        put32(out, sizesAfter ? 0 : entry.crc);
        put32(out, sizesAfter ? 0 : static_cast<std::uint32_t>(entry.data.size()));
        put32(out, sizesAfter ? 0 : entry.size);
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, static_cast<std::uint32_t>(entry.extra.size()));
        out += entry.name;
        out += entry.extra;
        out += entry.data;
        // The descriptor supplies the values left at zero in the local header. The central
        // directory holds the real ones in either case.
        if (sizesAfter) {
            put32(out, 0x08074b50);
            put32(out, entry.crc);
            put32(out, static_cast<std::uint32_t>(entry.data.size()));
            put32(out, entry.size);
        }

        put32(central, 0x02014b50);
        put16(central, madeBy);
        put16(central, 20);
        put16(central, flags);
        put16(central, entry.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, entry.crc);
        put32(central, static_cast<std::uint32_t>(entry.data.size()));
        put32(central, entry.size);
        put16(central, static_cast<std::uint32_t>(entry.name.size()));
        put16(central, static_cast<std::uint32_t>(entry.extra.size()));
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, entry.external);
        put32(central, offset);
        central += entry.name;
        central += entry.extra;
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    if (m_zip64) {
        const auto recordOffset = static_cast<std::uint64_t>(out.size());
        put32(out, 0x06064b50);
        // Counts what follows this field: 2 + 2 + 4 + 4 and four times 8 bytes.
        put64(out, 44); // size of the rest of the record
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, m_entries.size());
        put64(out, m_entries.size());
        put64(out, central.size());
        put64(out, centralOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        // The locator has a fixed size and sits right before the plain end record, so a reader
        // finds it first and reaches the record through this offset.
        put64(out, recordOffset);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // All bits set means that the real value is in the Zip64 record: with three entries, 0xFFFF
    // stands here and 3 there.
    put16(out, m_zip64 ? 0xFFFF : static_cast<std::uint32_t>(m_entries.size()));
    put16(out, m_zip64 ? 0xFFFF : static_cast<std::uint32_t>(m_entries.size()));
    put32(out, m_zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(central.size()));
    put32(out, m_zip64 ? 0xFFFFFFFFu : centralOffset);
    put16(out, 0);
    return out;
}

void ZipBuilder::writeTo(const std::string& path) const {
    writeFile(path, bytes());
}

} // namespace SdkManager::Testing
