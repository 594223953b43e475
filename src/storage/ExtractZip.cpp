#include "storage/FileSystem.h"

#include "storage/ExtractionWriter.h"
#include "storage/SequentialFile.h"
#include "storage/ZipEntryIndex.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <memory>
#include <set>

namespace SdkManager {

namespace {

// For entries whose size the local header does not give (it follows their data).
constexpr size_t FallbackReadSize = 64 << 10;

// The entry's path below the destination, or false when it must not be written: a ".." component or a
// name with a leading "/". "." and empty components are dropped.
bool relativeTarget(const wxString& internalName, wxString& relative) {
    if (internalName.StartsWith("/"))
        return false;
    relative.clear();
    size_t start = 0;
    while (start <= internalName.length()) {
        size_t end = internalName.find('/', start);
        if (end == wxString::npos)
            end = internalName.length();
        const wxString component = internalName.Mid(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return false;
        if (!relative.empty())
            relative += '/';
        relative += component;
    }
    return true;
}

bool isReadable(const wxZipEntry& entry) {
    // The toolkit reads stored and deflated data only, and no encrypted entries.
    const bool encrypted = (entry.GetFlags() & 0x0001) != 0;
    return !encrypted &&
           (entry.GetMethod() == wxZIP_METHOD_STORE || entry.GetMethod() == wxZIP_METHOD_DEFLATE);
}

// One extraction: reads the entries in archive order on the calling thread and hands the files to an
// ExtractionWriter, which writes them on its own thread meanwhile.
class Extraction {
public:
    Extraction(const wxString& archive, const wxString& destination)
        : m_destination(wxFileName::DirName(destination).GetFullPath()), m_index(archive) {}

    ErrorCode run(wxInputStream& file) {
        if (!file.IsOk())
            return ExtractEmptyArchive;
        wxZipInputStream zip(file);
        ExtractionWriter writer;
        bool empty = true;
        ErrorCode status;
        std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
        while (status.isSuccess() && entry && !writer.failed()) {
            empty = false;
            status = extractEntry(zip, *entry, writer);
            if (status.isSuccess())
                entry.reset(zip.GetNextEntry());
        }
        // The writer lags behind: a failure of its own concerns an earlier entry, or this one, and wins.
        const ErrorCode written = writer.finish();
        if (!written.isSuccess()) {
            m_writeFailed = true;
            return written;
        }
        // The entries end at the central directory; a read error instead means a damaged or cut archive
        // that must not pass for a complete one.
        if (status.isSuccess() && !empty && zip.GetLastError() == wxSTREAM_READ_ERROR)
            status = ExtractOpenEntryFailed;
        if (status.isSuccess() && empty)
            status = ExtractEmptyArchive;
        return status;
    }

    // The last run failed writing (a full disk, a folder in the way), not reading the archive.
    bool writeFailed() const { return m_writeFailed; }

private:
    ErrorCode extractEntry(wxZipInputStream& zip, const wxZipEntry& entry, ExtractionWriter& writer) {
        // Nothing may be written outside the destination, and links are never made: link entries, absolute
        // names and ".." components are skipped; an entry the central directory does not vouch for stops
        // the extraction.
        const ZipEntryIndex::Kind kind = m_index.kind(static_cast<std::uint64_t>(entry.GetOffset()));
        if (kind == ZipEntryIndex::Kind::Unknown)
            return ExtractOpenEntryFailed;
        wxString relative;
        if (kind != ZipEntryIndex::Kind::Plain || !relativeTarget(entry.GetInternalName(), relative))
            return ErrorCode();
        if (relative.empty() && !entry.IsDir())
            return ErrorCode();

        const wxString target = m_destination + relative;
        const wxString folder = entry.IsDir() ? target : wxFileName(target).GetPath(wxPATH_GET_SEPARATOR);
        if (!makeFolder(folder))
            return ExtractCreateDirFailed;
        if (entry.IsDir())
            return ErrorCode();

        if (!isReadable(entry))
            return ExtractOpenEntryFailed;
        writer.open(std::string(target.fn_str()));
        const bool copied = copy(zip, entry, writer);
        writer.close();
        return copied ? ErrorCode() : ErrorCode(ExtractCopyFailed);
    }

    bool makeFolder(const wxString& folder) {
        if (m_folders.count(folder))
            return true;
        if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
            return false;
        m_folders.insert(folder);
        return true;
    }

    // Reads the entry to its end; false when it held nothing (an empty entry fails the extraction) or could
    // not be read to its end (damage, bad checksum).
    static bool copy(wxZipInputStream& zip, const wxZipEntry& entry, ExtractionWriter& writer) {
        // The toolkit clears the whole buffer on every read, so each read asks for what is left of the entry
        // (and one byte more, to reach its end and the checksum test in the same read), not for a full
        // buffer.
        const wxFileOffset declared = entry.GetSize();
        wxFileOffset total = 0;
        for (;;) {
            size_t want = FallbackReadSize;
            if (declared > total)
                want = static_cast<size_t>(
                    std::min<wxFileOffset>(declared - total + 1, ExtractionWriter::BufferSize));
            ExtractionWriter::Buffer buffer = writer.takeBuffer();
            zip.Read(buffer.get(), want);
            const size_t got = zip.LastRead();
            writer.write(std::move(buffer), got);
            total += static_cast<wxFileOffset>(got);
            const wxStreamError state = zip.GetLastError();
            if (state == wxSTREAM_EOF)
                return total > 0;
            if (state != wxSTREAM_NO_ERROR || got == 0)
                return false;
        }
    }

    const wxString m_destination; // with its trailing separator
    const ZipEntryIndex m_index;
    std::set<wxString> m_folders; // already made: saves a walk up the tree per file
    bool m_writeFailed = false;
};

} // namespace

ErrorCode extractZip(const wxString& archive, const wxString& destination) {
    Extraction extraction(archive, destination);
    ErrorCode status;
    {
        // Quiet: a failure here is only final once the second reader has failed too, and that one logs.
        wxLogNull quiet;
        SequentialFile sequential(archive);
        status = extraction.run(sequential);
    }
    const bool readFailed =
        status == ExtractOpenEntryFailed || status == ExtractCopyFailed || status == ExtractEmptyArchive;
    if (!readFailed || extraction.writeFailed())
        return status;
    // Reading front to back fails on archives behind a prefix (a self-extractor's stub) and on some entries
    // whose sizes follow their data; the reader that seeks to the central directory copes with those. It
    // rewrites what the first pass wrote, with the same content.
    wxFileInputStream file(archive);
    return extraction.run(file);
}

} // namespace SdkManager
