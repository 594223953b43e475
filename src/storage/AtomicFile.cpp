#include "storage/AtomicFile.h"

#include <wx/filename.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace SdkManager {

namespace {

std::atomic<long long> g_writeBudget{-1};

// write() with the test budget applied: past it, the file system is full.
ssize_t budgetedWrite(int descriptor, const char* data, size_t length) {
    long long budget = g_writeBudget.load();
    while (budget >= 0) {
        if (budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        const long long granted = std::min<long long>(budget, static_cast<long long>(length));
        if (g_writeBudget.compare_exchange_weak(budget, budget - granted)) {
            length = static_cast<size_t>(granted);
            break;
        }
    }
    return ::write(descriptor, data, length);
}

bool writeAll(int descriptor, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = budgetedWrite(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += static_cast<size_t>(result);
    }
    return true;
}

// A new file beside the target; created with the usual mode (less the umask) so the result is as readable
// as a file written in place would have been.
int createBeside(const wxFileName& target, wxString& temporary) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int tries = 0; tries < 16; ++tries) {
        temporary = wxFileName(target.GetPath(),
                               wxString::Format(".%s.%lu-%u-%08x.tmp", target.GetFullName(),
                                                static_cast<unsigned long>(::getpid()), counter++, random()))
                        .GetFullPath();
        const int descriptor =
            ::open(temporary.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

void syncFolder(const wxString& folder) {
    const int descriptor = ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

bool AtomicFile::write(const wxString& path, const std::string& bytes) {
    const wxFileName target(path);
    wxString temporary;
    const int descriptor = createBeside(target, temporary);
    if (descriptor < 0)
        return false;
    bool written = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    written = ::close(descriptor) == 0 && written;
    if (written && ::rename(temporary.fn_str(), path.fn_str()) == 0) {
        // The new name itself reaches the disk, so a power cut cannot bring back the old file.
        syncFolder(target.GetPath());
        return true;
    }
    ::unlink(temporary.fn_str());
    return false;
}

void AtomicFile::setWriteBudgetForTests(long long bytes) {
    g_writeBudget = bytes;
}

} // namespace SdkManager
