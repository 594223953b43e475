#include "storage/FileSystem.h"

#include "storage/ArchiveFile.h"
#include "storage/ExtractionTarget.h"
#include "storage/ZipEntryIndex.h"
#include "storage/ZipEntryReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace SdkManager {

namespace {

// Inflating is what takes the time; more threads than cores only add switching.
constexpr unsigned MaxThreads = 4;
constexpr size_t NoFailure = std::numeric_limits<size_t>::max();

// The entry's path below the destination, or false when it must not be written: a ".." component.
// "." and empty components are dropped.
bool relativeTarget(const std::string& name, std::string& relative) {
    relative.clear();
    size_t start = 0;
    while (start <= name.length()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.length();
        const std::string component = name.substr(start, end - start);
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

std::string parentOf(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// What one entry asks for, decided in archive order before any thread starts.
struct Step {
    enum class Action { Skip, Folder, File, Fail };
    Action action = Action::Skip;
    std::string relative;
    ErrorCode failure; // of Fail
    // The entry touches a path that an earlier entry touches too (the same file twice, a file where an
    // earlier entry put a folder, ...): it waits until every earlier entry is done, so the outcome is
    // the one of extracting front to back.
    bool afterEarlier = false;
};

Step stepFor(const ZipEntry& entry) {
    Step step;
    // Nothing may be written outside the destination, and links are never made: link entries, absolute
    // names and ".." components are skipped, as the safety rules ask; every other entry is written or
    // fails the extraction.
    if (entry.kind == ZipEntry::Kind::SymbolicLink || entry.kind == ZipEntry::Kind::AbsolutePath ||
        !relativeTarget(entry.name, step.relative))
        return step;
    const bool folder = entry.kind == ZipEntry::Kind::Folder;
    step.action = folder ? Step::Action::Folder : Step::Action::File;
    // A name the file system cannot hold (a NUL byte would cut it short; a file needs a name).
    if (step.relative.find('\0') != std::string::npos || (!folder && step.relative.empty())) {
        step.action = Step::Action::Fail;
        step.failure = folder ? ExtractCreateDirFailed : ExtractCreateFileFailed;
    }
    return step;
}

// One extraction. Entries are handed out in archive order to a few threads, each of which makes the
// entry's folder, inflates its data and writes its file. The first failing entry in archive order
// decides the result: no entry after it is started once it is known, the entries before it all finish,
// and whatever entries after it made in the meantime is removed, so the destination ends as a front to
// back extraction would leave it.
class Extraction {
public:
    Extraction(const ArchiveFile& archive, const std::vector<ZipEntry>& entries, std::string destination)
        : m_archive(archive), m_entries(entries), m_target(std::move(destination)), m_done(entries.size()) {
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
        m_target.removeMadeAfter(m_failedAt);
        return m_failure;
    }

private:
    void plan() {
        std::unordered_set<std::string> files, folders;
        m_steps.reserve(m_entries.size());
        for (const ZipEntry& entry : m_entries) {
            Step step = stepFor(entry);
            if (step.action == Step::Action::File || step.action == Step::Action::Folder) {
                const bool file = step.action == Step::Action::File;
                bool conflict = files.count(step.relative) || (file && folders.count(step.relative));
                for (std::string folder = parentOf(step.relative); !folder.empty();
                     folder = parentOf(folder)) {
                    conflict = conflict || files.count(folder);
                    folders.insert(folder);
                }
                (file ? files : folders).insert(step.relative);
                step.afterEarlier = conflict;
            }
            m_steps.push_back(std::move(step));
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
        const Step& step = m_steps[index];
        switch (step.action) {
        case Step::Action::Skip:
            return ErrorCode();
        case Step::Action::Fail:
            return step.failure;
        case Step::Action::Folder:
            return m_target.makeFolder(step.relative, index) ? ErrorCode()
                                                             : ErrorCode(ExtractCreateDirFailed);
        case Step::Action::File:
            break;
        }
        if (!m_target.makeFolder(parentOf(step.relative), index))
            return ExtractCreateDirFailed;
        ErrorCode status = reader.open(m_entries[index]);
        if (!status.isSuccess())
            return status;
        const int fd = m_target.createFile(step.relative, index);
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

    void finished(size_t index, const ErrorCode& status) {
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
    const std::vector<ZipEntry>& m_entries;
    ExtractionTarget m_target;
    std::vector<Step> m_steps;

    std::atomic<size_t> m_next{0};
    std::atomic<size_t> m_failedAt{NoFailure}; // written under m_mutex
    std::mutex m_mutex;
    std::condition_variable m_progress;
    ErrorCode m_failure;
    std::vector<bool> m_done;
    size_t m_doneBefore = 0; // every entry before this one is done
    int m_waiting = 0;
};

} // namespace

ErrorCode extractZip(const wxString& archive, const wxString& destination) {
    const ArchiveFile file(std::string(archive.fn_str()));
    const ZipEntryIndex index(file);
    if (index.entries().empty())
        return ExtractEmptyArchive; // missing, unreadable, not a zip archive, or no entry at all
    Extraction extraction(file, index.entries(),
                          std::string(wxFileName::DirName(destination).GetFullPath().fn_str()));
    return extraction.run();
}

} // namespace SdkManager
