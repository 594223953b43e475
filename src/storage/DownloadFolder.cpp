#include "storage/DownloadFolder.h"

#include "core/Md5.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SdkManager {

namespace {

std::string safePrefix(const std::string& text) {
    std::string prefix;
    for (const char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.';
        prefix += safe ? c : '_';
        if (prefix.size() >= 64)
            break;
    }
    // A leading dot would hide the file, and ".." must not appear as a name of its own.
    if (prefix.empty() || prefix[0] == '.')
        prefix.insert(0, "download");
    return prefix;
}

std::string folderPath() {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return std::string();
    const fs::path folder = temporary / ("sdkmanager-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // The temporary folder is shared: use the folder only when it is a real folder of this user that no one
    // else can write to, never a link someone put there.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 0022) != 0)
        return std::string();
    return folder.string();
}

// The lock on the folder itself: held shared while a file is made and locked, exclusive while leftovers are
// swept, so the sweep never takes a file in the instant between its creation and its lock. -1 when it
// cannot be had.
int lockFolder(const std::string& folder, int mode) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return -1;
    while (::flock(descriptor, mode) != 0) {
        if (errno != EINTR) {
            ::close(descriptor);
            return -1;
        }
    }
    return descriptor;
}

// Opens a file of the folder and takes its lock while holding the folder's shared lock, so the sweep never
// removes it between the two. -1 when it cannot be opened or another transfer holds it; then the file at
// `madePath`, when given, is removed (a name this call made for nothing).
template <typename Open>
int openLocked(const std::string& folder, Open open, const std::string& madePath = {}) {
    const int folderLock = lockFolder(folder, LOCK_SH);
    if (folderLock < 0)
        return -1;
    int descriptor = open();
    if (descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        if (!madePath.empty())
            ::unlink(madePath.c_str());
        descriptor = -1;
    }
    ::close(folderLock);
    return descriptor;
}

constexpr const char* kPartSuffix = ".part";
constexpr const char* kInfoSuffix = ".part.info";
// A partial older than this is not worth resuming: the server has likely moved on.
constexpr auto kPartialLifetime = std::chrono::hours(24 * 7);

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isFresh(const fs::path& path) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    return !error && fs::file_time_type::clock::now() - written < kPartialLifetime;
}

} // namespace

DownloadFolder::Partial::~Partial() {
    ::close(m_lock);
}

std::string DownloadFolder::Partial::infoPath() const {
    return std::string(m_path.fn_str()) + ".info";
}

std::uint64_t DownloadFolder::Partial::size() const {
    struct stat status {};
    return ::fstat(m_lock, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

void DownloadFolder::Partial::readDescription() {
    // Three lines: the key, the whole size, the validator. Anything else describes nothing usable.
    std::ifstream info(infoPath());
    std::string key, total, validator;
    if (!std::getline(info, key) || !std::getline(info, total) || !std::getline(info, validator) ||
        key != m_key || validator.empty() || total.empty() ||
        total.find_first_not_of("0123456789") != std::string::npos || total.size() > 19)
        return;
    m_total = std::stoull(total);
    m_validator = validator;
}

bool DownloadFolder::Partial::describe(std::uint64_t total, const std::string& validator) {
    m_total = total;
    m_validator = validator;
    if (validator.empty() || validator.find_first_of("\r\n") != std::string::npos) {
        m_validator.clear();
        std::remove(infoPath().c_str());
        return true;
    }
    std::ofstream info(infoPath(), std::ios::trunc);
    info << m_key << '\n' << total << '\n' << validator << '\n';
    info.close();
    return static_cast<bool>(info);
}

bool DownloadFolder::Partial::restart() {
    m_total = 0;
    m_validator.clear();
    std::remove(infoPath().c_str());
    // An empty file is left as it is: on some file systems a truncation to nothing makes the next writer's
    // close wait for all of its content to reach the disk.
    return size() == 0 || ::ftruncate(m_lock, 0) == 0;
}

void DownloadFolder::Partial::remove() {
    if (m_removed)
        return;
    m_removed = true;
    ::unlink(m_path.fn_str());
    std::remove(infoPath().c_str());
}

DownloadFolder::Download::~Download() {
    ::unlink(m_path.fn_str());
    ::close(m_lock);
}

wxString DownloadFolder::path() {
    return wxString::FromUTF8(folderPath());
}

std::unique_ptr<DownloadFolder::Download> DownloadFolder::create(const std::string& prefix) {
    const std::string folder = folderPath();
    if (folder.empty())
        return nullptr;
    std::string pattern = folder + "/" + safePrefix(prefix) + "-XXXXXX";
    // A new name no one else can hold: a file made here for nothing is removed again.
    const int descriptor = openLocked(
        folder, [&] { return ::mkostemp(&pattern[0], O_CLOEXEC); }, pattern);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<Download>(new Download(wxString::FromUTF8(pattern), descriptor));
}

std::unique_ptr<DownloadFolder::Partial> DownloadFolder::openPartial(const std::string& key) {
    const std::string folder = folderPath();
    if (folder.empty())
        return nullptr;
    // The name comes from the key alone, so the next attempt at the same address finds it. A partial that
    // another transfer holds stays: it is that transfer's.
    const std::string path =
        folder + "/" + std::string(md5Hex(key.data(), key.size()).utf8_str()) + kPartSuffix;
    const int descriptor = openLocked(
        folder, [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); });
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<Partial> partial(new Partial(wxString::FromUTF8(path), key, descriptor));
    partial->readDescription();
    // Bytes without a description cannot be vouched for: they start over.
    if (partial->validator().empty() || partial->size() > partial->total())
        partial->restart();
    return partial;
}

int DownloadFolder::removeLeftovers() {
    const std::string folder = folderPath();
    if (folder.empty())
        return 0;
    const int folderLock = lockFolder(folder, LOCK_EX);
    if (folderLock < 0)
        return 0;
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (it->symlink_status(statusError).type() == fs::file_type::directory) {
            // Nothing here makes folders; whatever made one is not a running transfer of ours.
            removed += fs::remove_all(it->path(), statusError) > 0;
            continue;
        }
        const int descriptor = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor); // owned by a running transfer
            continue;
        }
        const std::string name = it->path().filename().string();
        // A description goes with its partial (below); a partial that is described and recent waits for
        // the next attempt at its download.
        const bool keep = endsWith(name, kInfoSuffix) ||
                          (endsWith(name, kPartSuffix) && descriptor >= 0 && isFresh(it->path()) &&
                           fs::exists(it->path().string() + ".info", statusError));
        if (keep) {
            ::close(descriptor);
            continue;
        }
        // Unlocked, or a link or something else that cannot be opened: no transfer owns it.
        if (::unlink(it->path().c_str()) == 0)
            ++removed;
        if (descriptor >= 0)
            ::close(descriptor);
    }
    // Descriptions whose partial is gone describe nothing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().string();
        std::error_code statusError;
        if (endsWith(name, kInfoSuffix) &&
            !fs::exists(name.substr(0, name.size() - std::string(".info").size()), statusError) &&
            ::unlink(name.c_str()) == 0)
            ++removed;
    }
    ::close(folderLock);
    return removed;
}

} // namespace SdkManager
