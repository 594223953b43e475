#pragma once

#include "core/ErrorCode.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace SdkManager {

class TransferWatch;

// What one queued or running download shows in its row: its place in the queue, the bytes fetched of how
// many, the speed and the time left, then the unpacking. The worker that runs it writes, any thread reads a
// snapshot; a cancel asked for on any thread is seen by the worker at its next progress step. Every change
// is announced through the watch, which keeps the windows' updates to a few a second.
class Transfer {
public:
    enum class Phase { Queued, Downloading, Unpacking, Finished };
    using Clock = std::chrono::steady_clock;

    struct Snapshot {
        Phase phase = Phase::Queued;
        int place = 0;             // while queued: 1 for the next to start
        std::uint64_t done = 0;    // bytes on disk, or unpacked
        std::uint64_t total = 0;   // 0 while unknown
        double bytesPerSecond = 0; // 0 until measured
        double secondsLeft = -1;   // negative while unknown
    };

    // The watch told of changes; the program's own when none is given.
    explicit Transfer(TransferWatch* watch = nullptr);

    Snapshot snapshot() const;

    void setPlace(int place);
    void setBytes(std::uint64_t done, std::uint64_t total, Clock::time_point now = Clock::now());
    void setUnpacked(std::uint64_t done, std::uint64_t total);
    void finish();

    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // The outcome of a cancelled download: no failure to report.
    static ErrorCode cancelledStatus();
    static bool isCancellation(const ErrorCode& status) { return status == cancelledStatus(); }

    // The speed is measured over windows of this length, so that it neither jumps with each packet nor
    // counts what a resumed download already had.
    static constexpr std::chrono::milliseconds speedWindow{1000};

private:
    void announce(bool urgent);

    TransferWatch* m_watch;
    mutable std::mutex m_mutex;
    Snapshot m_state;
    bool m_measuring = false;
    Clock::time_point m_windowStart;
    std::uint64_t m_windowBytes = 0;
    std::atomic<bool> m_cancelled{false};
};

} // namespace SdkManager
