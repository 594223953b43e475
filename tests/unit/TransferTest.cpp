// What a row reads of a download: phases, place, bytes, a speed measured over whole windows (so a resumed
// download does not count what it already had), the time left; and the watch that keeps the windows'
// updates to a few a second however often the transfer threads report.
#include "services/Transfer.h"
#include "services/TransferWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace SdkManager;
using namespace std::chrono_literals;

namespace {

// Records the notices instead of running them on a user-interface thread; run() delivers them.
class RecordingWatch {
public:
    RecordingWatch()
        : watch([this](std::function<void()> call) { posted.push_back(std::move(call)); },
                TransferWatch::defaultInterval) {}

    void run() {
        auto calls = std::move(posted);
        posted.clear();
        for (auto& call : calls)
            call();
    }

    std::vector<std::function<void()>> posted;
    TransferWatch watch;
};

} // namespace

TEST(Transfer, SpeedAndTimeLeftComeFromWholeWindowsOfNewBytes) {
    struct Step {
        int atMilliseconds;
        std::uint64_t done;
        double speed;       // expected bytes per second after the step
        double secondsLeft; // expected, negative for unknown
    };
    const std::uint64_t total = 10'000'000;
    // The download resumes with 4 MB on disk: the first second fetches 1 MB more.
    const std::vector<Step> steps = {
        {0, 4'000'000, 0, -1},                   // the first figure only starts the window
        {500, 4'500'000, 0, -1},                 // half a window: nothing measured yet
        {1000, 5'000'000, 1e6, 5},               // 1 MB in the first second
        {2000, 7'000'000, 1.4e6, 3e6 / 1.4e6},   // 2 MB/s measured, smoothed with the 1 MB/s before
        {2300, 7'300'000, 1.4e6, 2.7e6 / 1.4e6}, // within a window: the speed holds, the time left follows
    };
    RecordingWatch recorder;
    Transfer transfer(&recorder.watch);
    const auto start = Transfer::Clock::now();
    for (const Step& step : steps) {
        transfer.setBytes(step.done, total, start + std::chrono::milliseconds(step.atMilliseconds));
        const Transfer::Snapshot state = transfer.snapshot();
        SCOPED_TRACE(step.atMilliseconds);
        EXPECT_EQ(state.phase, Transfer::Phase::Downloading);
        EXPECT_EQ(state.done, step.done);
        EXPECT_EQ(state.total, total);
        EXPECT_NEAR(state.bytesPerSecond, step.speed, 1);
        if (step.secondsLeft < 0)
            EXPECT_LT(state.secondsLeft, 0);
        else
            EXPECT_NEAR(state.secondsLeft, step.secondsLeft, 0.01);
    }
}

TEST(Transfer, PhasesPlaceAndCancel) {
    RecordingWatch recorder;
    Transfer transfer(&recorder.watch);
    transfer.setPlace(3);
    EXPECT_EQ(transfer.snapshot().phase, Transfer::Phase::Queued);
    EXPECT_EQ(transfer.snapshot().place, 3);

    transfer.setBytes(10, 0);
    Transfer::Snapshot state = transfer.snapshot();
    EXPECT_EQ(state.phase, Transfer::Phase::Downloading);
    EXPECT_EQ(state.place, 0);
    EXPECT_EQ(state.total, 0u);
    EXPECT_LT(state.secondsLeft, 0) << "no time left without a total";
    transfer.setPlace(2);
    EXPECT_EQ(transfer.snapshot().place, 0) << "a running download has no place in the queue";

    transfer.setUnpacked(3, 12);
    state = transfer.snapshot();
    EXPECT_EQ(state.phase, Transfer::Phase::Unpacking);
    EXPECT_EQ(state.done, 3u);
    EXPECT_EQ(state.total, 12u);
    EXPECT_EQ(state.bytesPerSecond, 0) << "the download's figures do not carry over";
    transfer.setBytes(100, 200);
    EXPECT_EQ(transfer.snapshot().phase, Transfer::Phase::Unpacking) << "no way back to downloading";

    EXPECT_FALSE(transfer.isCancelled());
    transfer.cancel();
    EXPECT_TRUE(transfer.isCancelled());
    transfer.finish();
    EXPECT_EQ(transfer.snapshot().phase, Transfer::Phase::Finished);

    EXPECT_TRUE(Transfer::isCancellation(Transfer::cancelledStatus()));
    EXPECT_FALSE(Transfer::isCancellation(ErrorCode()));
    EXPECT_FALSE(Transfer::isCancellation(ErrorCode(DeviceDownloadFailed)));
}

TEST(TransferWatch, ByteCountsReachTheWindowsAtMostOncePerIntervalChangesOfPhaseAtOnce) {
    RecordingWatch recorder;
    int heard = 0;
    const int handle = recorder.watch.subscribe([&] { ++heard; });
    const auto start = TransferWatch::Clock::now();

    // A thousand reports within one interval: one notice, and none while it waits to run.
    for (int i = 0; i < 1000; ++i)
        recorder.watch.changed(false, start + std::chrono::microseconds(i * 50));
    EXPECT_EQ(recorder.posted.size(), 1u);
    recorder.watch.changed(true, start + 60ms);
    EXPECT_EQ(recorder.posted.size(), 1u) << "the notice on its way reads the newest state anyway";
    recorder.run();
    EXPECT_EQ(heard, 1);

    // Delivered: further byte counts wait for the interval, a change of phase does not.
    recorder.watch.changed(false, start + 90ms);
    EXPECT_TRUE(recorder.posted.empty());
    recorder.watch.changed(true, start + 95ms);
    EXPECT_EQ(recorder.posted.size(), 1u);
    recorder.run();
    recorder.watch.changed(false, start + 150ms);
    EXPECT_TRUE(recorder.posted.empty());
    recorder.watch.changed(false, start + 196ms);
    EXPECT_EQ(recorder.posted.size(), 1u);

    // A listener that left before the notice ran is not called.
    recorder.watch.unsubscribe(handle);
    recorder.run();
    EXPECT_EQ(heard, 2);
}
