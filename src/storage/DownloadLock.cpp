/*
 * Takes an exclusive flock on a file chosen by kind. acquire and tryAcquire share lock, which
 * opens the file on first use and is told only whether to wait. A failed flock keeps the
 * descriptor open for the next attempt.
 */
#include "storage/DownloadLock.h"

#include "storage/PersistedSettings.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace SdkManager {

namespace {

const char* fileNameOf(DownloadLock::Kind kind) {
    return kind == DownloadLock::Kind::Sdks ? ".sdk-downloads.lock" : ".device-downloads.lock";
}

} // namespace

DownloadLock::DownloadLock(Kind kind) : m_kind(kind) {}

DownloadLock::~DownloadLock() {
    // Closing the descriptor releases the lock.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool DownloadLock::acquire() {
    return lock(true);
}

bool DownloadLock::tryAcquire() {
    return lock(false);
}

bool DownloadLock::lock(bool wait) {
    if (m_held)
        return true;
    if (m_descriptor < 0) {
        wxFileName file = PersistedSettings::defaultDataDirectory();
        file.Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        file.SetFullName(fileNameOf(m_kind));
        m_descriptor = ::open(file.GetFullPath().fn_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_descriptor < 0)
            return false;
    }
    int result;
    // A signal can break off the wait with EINTR, so it starts again; a lock held elsewhere gives
    // EWOULDBLOCK under LOCK_NB and leaves m_held false.
    do {
        result = ::flock(m_descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    m_held = result == 0;
    return m_held;
}

} // namespace SdkManager
