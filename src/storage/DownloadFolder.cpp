#include "storage/DownloadFolder.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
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

} // namespace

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
    const int folderLock = lockFolder(folder, LOCK_SH);
    if (folderLock < 0)
        return nullptr;
    std::string pattern = folder + "/" + safePrefix(prefix) + "-XXXXXX";
    const int descriptor = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        ::unlink(pattern.c_str());
        ::close(folderLock);
        return nullptr;
    }
    ::close(folderLock);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<Download>(new Download(wxString::FromUTF8(pattern), descriptor));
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
        // Unlocked, or a link or something else that cannot be opened: no transfer owns it.
        if (::unlink(it->path().c_str()) == 0)
            ++removed;
        if (descriptor >= 0)
            ::close(descriptor);
    }
    ::close(folderLock);
    return removed;
}

} // namespace SdkManager
