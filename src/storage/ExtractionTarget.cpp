#include "storage/ExtractionTarget.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SdkManager {

namespace {

// A real folder at the path, or one made there (made is then true). A link in the way is replaced; a file
// in the way fails.
bool makeOneFolder(const std::string& path, bool& made) {
    made = false;
    if (::mkdir(path.c_str(), 0777) == 0) {
        made = true;
        return true;
    }
    if (errno != EEXIST)
        return false;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
        return true;
    if (!S_ISLNK(status.st_mode) || ::unlink(path.c_str()) != 0)
        return false;
    made = ::mkdir(path.c_str(), 0777) == 0;
    return made;
}

} // namespace

ExtractionTarget::ExtractionTarget(std::string destination) : m_destination(std::move(destination)) {}

bool ExtractionTarget::makeDestination() {
    // The destination and the folders above it may be links (a download location moved elsewhere):
    // they are followed.
    for (size_t slash = m_destination.find('/', 1); slash != std::string::npos;
         slash = m_destination.find('/', slash + 1)) {
        const std::string path = m_destination.substr(0, slash);
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat status {};
    return ::stat(m_destination.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string ExtractionTarget::absolute(std::string_view relative) const {
    std::string path;
    path.reserve(m_destination.size() + relative.size());
    return path.append(m_destination).append(relative);
}

bool ExtractionTarget::makeFolder(std::string_view relative, size_t entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return makeFolderLocked(relative, entry);
}

bool ExtractionTarget::makeFolderLocked(std::string_view relative, size_t entry) {
    if (!m_destinationMade)
        m_destinationMade = makeDestination();
    if (!m_destinationMade)
        return false;
    if (relative.empty() || m_folders.count(relative))
        return true;
    const size_t slash = relative.rfind('/');
    if (slash != std::string_view::npos && !makeFolderLocked(relative.substr(0, slash), entry))
        return false;
    bool made = false;
    if (!makeOneFolder(absolute(relative), made))
        return false;
    if (made)
        m_madeDirs.emplace_back(entry, relative);
    m_folders.insert(relative);
    return true;
}

int ExtractionTarget::createFile(std::string_view relative, size_t entry) {
    const std::string path = absolute(relative);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0 && errno == ELOOP) {
        if (::unlink(path.c_str()) == 0)
            fd = ::open(path.c_str(), flags, 0666);
    }
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_madeFiles.push_back(entry);
    }
    return fd;
}

void ExtractionTarget::removeMadeAfter(size_t entry,
                                       const std::function<std::string_view(size_t)>& relativeOf) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t maker : m_madeFiles) {
        if (maker > entry)
            ::unlink(absolute(relativeOf(maker)).c_str());
    }
    // Deepest first, so that a folder is empty by the time its turn comes; a folder that still holds
    // something (an earlier entry's file) stays.
    std::vector<std::string_view> folders;
    for (const auto& [maker, relative] : m_madeDirs) {
        if (maker > entry)
            folders.push_back(relative);
    }
    std::sort(folders.begin(), folders.end(), std::greater<>());
    for (std::string_view relative : folders) {
        if (::rmdir(absolute(relative).c_str()) == 0)
            m_folders.erase(relative);
    }
}

} // namespace SdkManager
