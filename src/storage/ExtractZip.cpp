#include "storage/FileSystem.h"

#include "storage/ZipEntryIndex.h"

#include <wx/filename.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace SdkManager {

namespace {

// Large enough that a typical SDK file is copied in one or two reads; small enough for a worker thread.
constexpr size_t CopyBufferSize = 1 << 20;

// The entry's path below the destination, or false when it must not be written: an absolute name, a
// ".." component or a name with nothing left in it. "." and empty components are dropped.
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

class Extraction {
public:
    Extraction(const wxString& archive, const wxString& destination)
        : m_archive(archive), m_destination(wxFileName::DirName(destination).GetFullPath()),
          m_buffer(CopyBufferSize) {}

    ErrorCode run() {
        wxFileInputStream file(m_archive);
        if (!file.IsOk())
            return ExtractEmptyArchive;
        wxZipInputStream zip(file);
        const ZipEntryIndex index(m_archive);
        bool empty = true;
        ErrorCode status;
        std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
        while (status.isSuccess() && entry) {
            empty = false;
            status = extractEntry(zip, *entry, index);
            if (status.isSuccess())
                entry.reset(zip.GetNextEntry());
        }
        // The entries end at the central directory; a read error instead means a damaged or cut archive
        // that must not pass for a complete one.
        if (status.isSuccess() && !empty && zip.GetLastError() == wxSTREAM_READ_ERROR)
            status = ExtractOpenEntryFailed;
        if (status.isSuccess() && empty)
            status = ExtractEmptyArchive;
        return status;
    }

private:
    ErrorCode extractEntry(wxZipInputStream& zip, const wxZipEntry& entry, const ZipEntryIndex& index) {
        // Nothing may be written outside the destination, and links are never made: link entries, absolute
        // names and ".." components are skipped; an entry the central directory does not vouch for stops
        // the extraction.
        const ZipEntryIndex::Kind kind = index.kind(static_cast<std::uint64_t>(entry.GetOffset()));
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
        const int fd = createFile(target);
        if (fd < 0)
            return ExtractCreateFileFailed;
        const bool copied = copy(zip, fd);
        if (::close(fd) != 0 || !copied)
            return ExtractCopyFailed;
        return ErrorCode();
    }

    static bool isReadable(const wxZipEntry& entry) {
        // The toolkit reads stored and deflated data only, and no encrypted entries.
        const bool encrypted = (entry.GetFlags() & 0x0001) != 0;
        return !encrypted &&
               (entry.GetMethod() == wxZIP_METHOD_STORE || entry.GetMethod() == wxZIP_METHOD_DEFLATE);
    }

    bool makeFolder(const wxString& folder) {
        if (m_folders.count(folder))
            return true;
        if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
            return false;
        m_folders.insert(folder);
        return true;
    }

    static int createFile(const wxString& target) {
        const wxScopedCharBuffer path = target.fn_str();
        const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
        int fd = ::open(path.data(), flags, 0666);
        if (fd < 0 && errno == ELOOP) {
            // A link already standing at the target is replaced by the file, never written through.
            if (::unlink(path.data()) == 0)
                fd = ::open(path.data(), flags, 0666);
        }
        return fd;
    }

    // Copies the entry; false when nothing was copied (an empty entry fails the extraction), the entry could
    // not be read to its end (damage, bad checksum) or the disk refused the data.
    bool copy(wxZipInputStream& zip, int fd) {
        size_t total = 0;
        for (;;) {
            zip.Read(m_buffer.data(), m_buffer.size());
            const size_t got = zip.LastRead();
            if (got > 0 && !writeAll(fd, m_buffer.data(), got))
                return false;
            total += got;
            const wxStreamError state = zip.GetLastError();
            if (state == wxSTREAM_EOF)
                return total > 0;
            if (state != wxSTREAM_NO_ERROR || got == 0)
                return false;
        }
    }

    static bool writeAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

    const wxString m_archive;
    const wxString m_destination; // with its trailing separator
    std::vector<char> m_buffer;
    std::set<wxString> m_folders; // already made: saves a walk up the tree per file
};

} // namespace

ErrorCode extractZip(const wxString& archive, const wxString& destination) {
    return Extraction(archive, destination).run();
}

} // namespace SdkManager
