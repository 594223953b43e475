#pragma once

#include "core/ErrorCode.h"
#include "services/Transfer.h"
#include "services/WebRequest.h"
#include "storage/DownloadFolder.h"

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace SdkManager {

// One archive fetched into the program's download folder so that no byte is fetched twice: an attempt that
// ends early keeps what it got, with the server's validator, and the next one (another try after a
// transient fault, or the next run after a cancel or a kill) asks only for the rest. Transient faults are
// tried again by themselves, with a growing wait (RetryPolicy), before the download counts as failed.
class ResumableDownload {
public:
    // Bytes of the archive on disk and its whole size (0 while unknown), from the transfer's thread.
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

    // The address identifies the partial between attempts; the token goes along when withBearer is set.
    ResumableDownload(wxString address, bool withBearer);
    explicit ResumableDownload(WebRequest::ArchiveSource source);

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Asked once, as soon as the archive's whole size is known (before its body is written): false stops the
    // download with DiskSpaceLow and discards the little that came, the caller having said why.
    using RoomCheck = std::function<bool(std::uint64_t total)>;
    void checkRoom(RoomCheck check) { m_roomCheck = std::move(check); }
    // What the finished archive must be, where the list says: its size (0: not known) and its SHA-256 (empty:
    // not known). One that differs ends in DownloadMismatch and is discarded, never resumed.
    void expect(std::uint64_t size, std::string sha256) {
        m_expectedSize = size;
        m_expectedSha256 = std::move(sha256);
    }
    // The transfer the row shows: told the bytes, and its cancel ends this download too.
    void report(std::shared_ptr<Transfer> transfer) { m_transfer = std::move(transfer); }
    // Ends the transfer soon, from any thread; what was fetched stays for the next attempt.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled || (m_transfer && m_transfer->isCancelled()); }

    // Fetches the whole archive; success leaves it complete at path().
    ErrorCode run();
    wxString path() const;
    // The tries the last run took (1 when the first went through).
    int attempts() const { return m_attempts; }
    // Removes the archive and what describes it (it was installed, or cannot be).
    void remove();

private:
    ErrorCode attempt();
    // The finished archive against what was expected of it.
    ErrorCode verify();
    // Sleeps, waking early on a cancel; false when cancelled.
    bool wait(std::chrono::milliseconds delay);

    WebRequest::ArchiveSource m_source;
    Progress m_progress;
    std::shared_ptr<Transfer> m_transfer;
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<DownloadFolder::Partial> m_partial;
    int m_attempts = 0;
    RoomCheck m_roomCheck;
    bool m_roomChecked = false;
    bool m_noRoom = false;
    std::uint64_t m_expectedSize = 0;
    std::string m_expectedSha256;
};

} // namespace SdkManager
