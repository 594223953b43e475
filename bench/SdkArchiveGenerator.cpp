/*
 * Plans all paths and sizes, then makes each file's content in one reused buffer and streams it
 * into the zip. Both passes draw from a single seeded generator, so the order of draws is part of
 * the result: an extra draw shifts whatever follows it. The same seed and shape repeat the
 * archive's content only with the same standard library, since its distributions and shuffle are
 * implementation-defined.
 */
#include "SdkArchiveGenerator.h"

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace SdkManager::Bench {

namespace {

const char* const Words[] = {"lumora", "device", "render", "buffer", "return",   "const",  "static", "struct",
                             "class",  "public", "import", "module", "value",    "layout", "widget", "event",
                             "handle", "string", "number", "array",  "resource", "view",   "size",   "color"};

// Text that compresses like source code: words, punctuation, indentation and line ends.
void fillText(std::string& out, size_t size, std::mt19937& random) {
    out.clear();
    out.reserve(size);
    std::uniform_int_distribution<size_t> word(0, std::size(Words) - 1);
    std::uniform_int_distribution<int> shape(0, 15);
    while (out.size() < size) {
        // One draw decides both what precedes the word and what follows it: 0 to 2 add a line
        // break, a call or a number, and 8 to 15 end the word with an underscore.
        const int s = shape(random);
        if (s == 0)
            out += "\n    ";
        else if (s == 1)
            out += "();\n";
        else if (s == 2)
            out += std::to_string(random() % 100000);
        out += Words[word(random)];
        out += s < 8 ? ' ' : '_';
    }
    // The loop can overshoot by part of a round; the cut gives exactly the planned size, which
    // generateSdkArchive adds to its byte total.
    out.resize(size);
}

// Bytes that compress like machine code: mostly noise with some repeated runs.
void fillBinary(std::string& out, size_t size, std::mt19937& random) {
    out.resize(size);
    for (size_t i = 0; i < size;) {
        if (random() % 4 == 0 && i > 64) {
            const size_t run = std::min<size_t>(size - i, 16 + random() % 48);
            // Requiring i > 64 keeps the modulus above zero: at i = 65 it is 64, so the source
            // lies between 1 and 64. The copy must go forward byte by byte, because a near source
            // overlaps the run; from = i - 1 repeats a single byte.
            const size_t from = i - 1 - random() % std::min<size_t>(i - 1, 4096);
            for (size_t k = 0; k < run; ++k)
                out[i + k] = out[from + k];
            i += run;
        } else {
            const std::uint32_t noise = random();
            const size_t n = std::min<size_t>(size - i, 4);
            for (size_t k = 0; k < n; ++k)
                out[i + k] = static_cast<char>((noise >> (8 * k)) & 0xFF);
            i += n;
        }
    }
}

struct PlannedFile {
    std::string path;
    std::uint64_t size;
    bool binary;
};

// Sizes: 1% large binaries take ~45% of the bytes, 9% medium files ~35%, the rest small files ~20%.
std::vector<PlannedFile> plan(const ArchiveShape& shape, std::mt19937& random) {
    // The default 5000 files split into 50, 450 and 4500. The minimum of one keeps the divisions
    // below valid, so even a shape of one file yields three.
    const int large = std::max(1, shape.files / 100);
    const int medium = std::max(1, shape.files * 9 / 100);
    const int small = std::max(1, shape.files - large - medium);
    const std::uint64_t largeBytes = shape.totalBytes * 45 / 100 / large;
    const std::uint64_t mediumBytes = shape.totalBytes * 35 / 100 / medium;
    const std::uint64_t smallBytes = shape.totalBytes * 20 / 100 / small;
    auto around = [&random](std::uint64_t mean) {
        std::uniform_real_distribution<double> spread(0.25, 1.75);
        // The factor averages 1, so the sum only comes near totalBytes; the lower bound prevents
        // empty files.
        return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(mean * spread(random)));
    };

    std::vector<PlannedFile> files;
    for (int i = 0; i < large; ++i)
        files.push_back({"sdk/bin/tool" + std::to_string(i), around(largeBytes), true});
    for (int i = 0; i < medium; ++i) {
        const bool library = i % 2 == 0;
        files.push_back(
            {library
                 ? "sdk/lib/" + std::string(Words[i % std::size(Words)]) + "/lib" + std::to_string(i) + ".so"
                 : "sdk/resources/data/pack" + std::to_string(i / 20) + "/asset" + std::to_string(i) + ".bin",
             around(mediumBytes), library || i % 3 == 0});
    }
    for (int i = 0; i < small; ++i) {
        std::string folder;
        switch (i % 4) {
        case 0:
            // Here i is a multiple of 4, so i % 24 would reach just 6 of the 24 words; dividing
            // first walks through them all.
            folder = "sdk/include/lumora/" + std::string(Words[(i / 4) % std::size(Words)]) + "/";
            break;
        case 1:
            folder = "sdk/samples/sample" + std::to_string(i % 97) + "/source/";
            break;
        case 2:
            folder = "sdk/doc/api/" + std::string(Words[(i / 7) % std::size(Words)]) + "/";
            break;
        default:
            folder = "sdk/templates/t" + std::to_string(i % 31) + "/resources/layouts/";
            break;
        }
        files.push_back({folder + "file" + std::to_string(i) + (i % 4 == 2 ? ".html" : ".mc"),
                         around(smallBytes), false});
    }
    // Only the small files are mixed, so their folders interleave; the large and medium ones stay
    // in front.
    std::shuffle(files.begin() + large + medium, files.end(), random);
    return files;
}

} // namespace

// The counts are added to figures, so the caller passes a fresh one; after a failure it may be
// partly filled.
bool generateSdkArchive(const std::string& path, const ArchiveShape& shape, ArchiveFigures& figures) {
    std::mt19937 random(shape.seed);
    const std::vector<PlannedFile> files = plan(shape, random);

    wxFileOutputStream file(wxString::FromUTF8(path));
    if (!file.IsOk())
        return false;
    wxZipOutputStream zip(file, 6);
    std::set<std::string> folders;
    std::string content;
    for (const PlannedFile& planned : files) {
        // Directory entries for every folder on the way, as archivers write them.
        for (size_t slash = planned.path.find('/'); slash != std::string::npos;
             slash = planned.path.find('/', slash + 1)) {
            const std::string folder = planned.path.substr(0, slash);
            if (folders.insert(folder).second) {
                zip.PutNextDirEntry(wxString::FromUTF8(folder));
                ++figures.folders;
            }
        }
        if (planned.binary)
            fillBinary(content, planned.size, random);
        else
            fillText(content, planned.size, random);
        zip.PutNextEntry(wxString::FromUTF8(planned.path));
        zip.Write(content.data(), content.size());
        ++figures.files;
        figures.bytes += planned.size;
    }
    // Closing the zip writes its central directory into the file, so it comes before closing the
    // file and reading the size.
    if (!zip.Close() || !file.Close())
        return false;
    figures.archiveBytes =
        static_cast<std::uint64_t>(wxFileName::GetSize(wxString::FromUTF8(path)).GetValue());
    return true;
}

} // namespace SdkManager::Bench
