#pragma once

namespace SdkManager {

// One lock per kind of download queue, shared by every process of the user: the program's queues and
// the command line take it around each installation or removal, so two of them never stage, replace or
// remove the same folders at once. It is an advisory lock on a file in the data directory, released when
// the holder ends, also when it crashes. Within one process each holder needs an object of its own and
// must not take the same kind twice.
class DownloadLock {
public:
    enum class Kind { Sdks, Devices };

    explicit DownloadLock(Kind kind);
    ~DownloadLock();
    DownloadLock(const DownloadLock&) = delete;
    DownloadLock& operator=(const DownloadLock&) = delete;

    // Waits until the lock is free. False only when the lock file cannot be opened.
    bool acquire();
    // False at once when another holder has it (or the lock file cannot be opened).
    bool tryAcquire();
    bool isHeld() const { return m_held; }

private:
    bool lock(bool wait);

    Kind m_kind;
    int m_descriptor = -1;
    bool m_held = false;
};

} // namespace SdkManager
