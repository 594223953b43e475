#include "storage/FileSystem.h"

#include "storage/ArchiveFile.h"
#include "storage/ExtractionTarget.h"
#include "storage/ZipEntryIndex.h"
#include "storage/ZipEntryReader.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace SdkManager {

namespace {

// Inflating is what takes the time; more threads than cores only add switching.
constexpr unsigned MaxThreads = 4;
constexpr size_t NoFailure = std::numeric_limits<size_t>::max();

// Appends the entry's path below the destination to the buffer, or returns false when it must not be
// written: a ".." component. "." and empty components are dropped.
bool appendRelativeTarget(std::string_view name, std::string& buffer) {
    const size_t begin = buffer.size();
    size_t start = 0;
    while (start <= name.length()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.length();
        const std::string_view component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            buffer.resize(begin);
            return false;
        }
        if (buffer.size() > begin)
            buffer += '/';
        buffer += component;
    }
    return true;
}

std::string_view parentOf(std::string_view relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

// Orders paths so that everything below a folder follows it at once: "/" sorts before every other byte
// (paths hold no NUL), so "a", "a/b", "a/c", "a.txt" come in this order.
bool folderOrderLess(std::string_view a, std::string_view b) {
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (x == a.end() || y == b.end())
        return x == a.end() && y != b.end();
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c); };
    return rank(*x) < rank(*y);
}

bool isBelow(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path[folder.size()] == '/' &&
           path.substr(0, folder.size()) == folder;
}

// What one entry asks for, decided in archive order before any thread starts. Its path is the entry's name
// when that is already a plain relative path, and otherwise one kept in the plan's buffer of paths.
struct Step {
    // Unusable: the archive itself makes the entry impossible (a name too long, a clash with another entry).
    enum class Action : std::uint8_t { Skip, Folder, File, FailFolder, FailFile, Unusable };
    Action action = Action::Skip;
    // The entry touches a path that another entry touches too (the same file twice, a file where another
    // entry puts a folder, ...): it waits until every earlier entry is done, so the outcome is the one of
    // extracting front to back.
    bool afterEarlier = false;
    bool ownPath = false;
    std::uint32_t pathOffset = 0; // in the plan's buffer, when ownPath
    std::uint32_t pathLength = 0;
};

// One extraction. Entries are handed out in archive order to a few threads, each of which makes the
// entry's folder, inflates its data and writes its file. The first failing entry in archive order
// decides the result: no entry after it is started once it is known, the entries before it all finish,
// and whatever entries after it made in the meantime is removed, so the destination ends as a front to
// back extraction would leave it.
class Extraction {
public:
    Extraction(const ArchiveFile& archive, const ZipEntryIndex& index, std::string destination,
               ExtractProgress progress)
        : m_archive(archive), m_index(index), m_entries(index.entries()),
          m_destinationLength(destination.size()), m_target(std::move(destination)),
          m_reportProgress(std::move(progress)), m_done(m_entries.size()) {
        plan();
    }

    ErrorCode run() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t threads = std::min<size_t>({cores, MaxThreads, m_steps.size()});
        std::vector<std::thread> helpers;
        for (size_t i = 1; i < threads; ++i) {
            try {
                helpers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // fewer threads, same result
            }
        }
        work();
        for (std::thread& helper : helpers)
            helper.join();
        if (m_failedAt == NoFailure)
            return ErrorCode();
        m_target.removeMadeAfter(m_failedAt, [this](size_t entry) { return relative(entry); });
        return m_failure;
    }

private:
    std::string_view relative(size_t index) const {
        const Step& step = m_steps[index];
        if (step.ownPath)
            return std::string_view(m_relatives).substr(step.pathOffset, step.pathLength);
        return m_index.name(m_entries[index]);
    }

    void plan() {
        m_steps.resize(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const ZipEntry& entry = m_entries[i];
            Step& step = m_steps[i];
            const std::string_view name = m_index.name(entry);
            const size_t offset = m_relatives.size();
            // Nothing may be written outside the destination, and links are never made: link entries,
            // absolute names and ".." components are skipped, as the safety rules ask; every other entry
            // is written or fails the extraction.
            if (entry.kind == ZipEntry::Kind::SymbolicLink || entry.kind == ZipEntry::Kind::AbsolutePath ||
                !appendRelativeTarget(name, m_relatives))
                continue;
            const std::string_view path = std::string_view(m_relatives).substr(offset);
            step.pathLength = static_cast<std::uint32_t>(path.size());
            if (path == name) {
                m_relatives.resize(offset);
            } else {
                step.ownPath = true;
                step.pathOffset = static_cast<std::uint32_t>(offset);
            }
            const bool folder = entry.kind == ZipEntry::Kind::Folder;
            // A name the file system cannot hold (a NUL byte would cut it short; a file needs a name).
            const bool unusable =
                relative(i).find('\0') != std::string_view::npos || (!folder && path.empty());
            if (folder)
                step.action = unusable ? Step::Action::FailFolder : Step::Action::Folder;
            else
                step.action = unusable ? Step::Action::FailFile : Step::Action::File;
            if (!unusable && tooLong(relative(i)))
                step.action = Step::Action::Unusable;
        }
        markConflicts();
    }

    // A name no Linux file system holds: a component over NAME_MAX, or a whole path over PATH_MAX.
    bool tooLong(std::string_view path) const {
        if (m_destinationLength + path.size() >= PATH_MAX)
            return true;
        for (size_t start = 0; start < path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos)
                end = path.size();
            if (end - start > NAME_MAX)
                return true;
            start = end + 1;
        }
        return false;
    }

    // In a group of entries of one path, and the entries below that path: when one of them is a file and
    // another needs the path as a folder, the later of the first file and the first folder fails, as it
    // would front to back; that failure is the archive's own, whatever the disk.
    void markClash(const std::vector<std::uint32_t>& order, size_t group, size_t groupEnd, size_t belowEnd) {
        size_t firstFile = NoFailure, firstFolder = NoFailure;
        for (size_t k = group; k < belowEnd; ++k) {
            const size_t index = order[k];
            if (k < groupEnd && m_steps[index].action == Step::Action::File)
                firstFile = std::min(firstFile, index);
            else
                firstFolder = std::min(firstFolder, index);
        }
        if (firstFile != NoFailure && firstFolder != NoFailure)
            m_steps[std::max(firstFile, firstFolder)].action = Step::Action::Unusable;
    }

    // Marks the entries that share a path with another, or that are a file where another entry needs a
    // folder. Marking one too many costs only parallelism; sorted in folder order, each such group is
    // contiguous, so this needs four bytes an entry rather than a set of paths.
    void markConflicts() {
        std::vector<std::uint32_t> order;
        for (size_t i = 0; i < m_steps.size(); ++i) {
            if (m_steps[i].action == Step::Action::File || m_steps[i].action == Step::Action::Folder)
                order.push_back(static_cast<std::uint32_t>(i));
        }
        std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            const std::string_view x = relative(a), y = relative(b);
            return x == y ? a < b : folderOrderLess(x, y);
        });
        for (size_t k = 0; k < order.size();) {
            const std::string_view path = relative(order[k]);
            size_t end = k + 1;
            bool file = m_steps[order[k]].action == Step::Action::File;
            for (; end < order.size() && relative(order[end]) == path; ++end) {
                m_steps[order[end]].afterEarlier = true; // a later entry of the same path
                file = file || m_steps[order[end]].action == Step::Action::File;
            }
            size_t belowEnd = end;
            if (file) {
                while (belowEnd < order.size() && isBelow(relative(order[belowEnd]), path))
                    ++belowEnd;
                if (belowEnd > end) {
                    for (size_t i = k; i < belowEnd; ++i)
                        m_steps[order[i]].afterEarlier = true;
                }
                markClash(order, k, end, belowEnd);
            }
            k = end;
        }
    }

    void work() {
        ZipEntryReader reader(m_archive);
        for (;;) {
            const size_t index = m_next.fetch_add(1);
            if (index >= m_steps.size())
                return;
            if (m_steps[index].afterEarlier)
                waitForEarlier(index);
            ErrorCode status;
            if (index < m_failedAt.load())
                status = perform(index, reader);
            finished(index, status);
        }
    }

    ErrorCode perform(size_t index, ZipEntryReader& reader) {
        switch (m_steps[index].action) {
        case Step::Action::Skip:
            return ErrorCode();
        case Step::Action::FailFolder:
            return ExtractCreateDirFailed;
        case Step::Action::FailFile:
            return ExtractCreateFileFailed;
        case Step::Action::Unusable:
            return ExtractArchiveUnusable;
        case Step::Action::Folder:
            return m_target.makeFolder(relative(index), index) ? ErrorCode()
                                                               : ErrorCode(ExtractCreateDirFailed);
        case Step::Action::File:
            break;
        }
        const std::string_view path = relative(index);
        if (!m_target.makeFolder(parentOf(path), index))
            return ExtractCreateDirFailed;
        ErrorCode status = reader.open(m_entries[index]);
        if (!status.isSuccess())
            return status;
        const int fd = m_target.createFile(path, index);
        if (fd < 0)
            return ExtractCreateFileFailed;
        status = reader.copyTo(fd);
        if (::close(fd) != 0 && status.isSuccess())
            status = ExtractCopyFailed;
        return status;
    }

    void waitForEarlier(size_t index) {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_progress.wait(lock, [this, index] { return m_doneBefore >= index; });
        --m_waiting;
    }

    void finished(size_t index, ErrorCode status) {
        size_t finishedCount = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            finishedCount = ++m_finishedCount;
        }
        // A refusal from the progress call stops the extraction as a failure of this entry would.
        if (m_reportProgress && !m_reportProgress(finishedCount, m_steps.size()) && status.isSuccess())
            status = ExtractCopyFailed;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!status.isSuccess() && index < m_failedAt.load()) {
            m_failedAt.store(index);
            m_failure = status;
        }
        m_done[index] = true;
        while (m_doneBefore < m_done.size() && m_done[m_doneBefore])
            ++m_doneBefore;
        if (m_waiting > 0)
            m_progress.notify_all();
    }

    const ArchiveFile& m_archive;
    const ZipEntryIndex& m_index;
    const std::vector<ZipEntry>& m_entries;
    const size_t m_destinationLength;
    std::string m_relatives; // the paths that differ from their entry's name, one after another
    std::vector<Step> m_steps;
    ExtractionTarget m_target; // holds views of m_relatives
    ExtractProgress m_reportProgress;

    std::atomic<size_t> m_next{0};
    std::atomic<size_t> m_failedAt{NoFailure}; // written under m_mutex
    std::mutex m_mutex;
    std::condition_variable m_progress;
    ErrorCode m_failure;
    std::vector<bool> m_done;
    size_t m_doneBefore = 0; // every entry before this one is done
    size_t m_finishedCount = 0;
    int m_waiting = 0;
};

// The first entry, in archive order, that this program cannot unpack decides before anything is
// written: an archive that cannot be installed whole is not installed in part.
ErrorCode refusedEntry(const ZipEntryIndex& index) {
    for (const ZipEntry& entry : index.entries()) {
        if (entry.kind != ZipEntry::Kind::File)
            continue;
        const ErrorCode refused = ZipEntryReader::unsupported(entry);
        if (!refused.isSuccess())
            return refused;
    }
    return ErrorCode();
}

} // namespace

ErrorCode extractZip(const wxString& archive, const wxString& destination, ExtractProgress progress) {
    const ArchiveFile file(std::string(archive.fn_str()));
    const ZipEntryIndex index(file);
    if (index.isTooLarge())
        return ExtractArchiveTooLarge;
    if (index.entries().empty())
        return ExtractEmptyArchive; // missing, unreadable, not a zip archive, or no entry at all
    const ErrorCode refused = refusedEntry(index);
    if (!refused.isSuccess())
        return refused;
    Extraction extraction(file, index, std::string(wxFileName::DirName(destination).GetFullPath().fn_str()),
                          std::move(progress));
    return extraction.run();
}

} // namespace SdkManager
