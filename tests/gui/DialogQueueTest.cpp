/*
 * Checks that the shared dialog queue runs its steps one after another in the order they were
 * pushed, including pushes from worker threads, and that suspending, resuming and closing it take
 * effect. Tests push closures and then run the event loop until the expected results are recorded.
 * Timed dialogs that close themselves supply the evidence: when each was open and how many were
 * open with it. The last test covers the application's exit flag instead.
 */
#include "widgets/DialogQueue.h"
#include "app/App.h"
#include "gui/support/GuiTest.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;
using Clock = std::chrono::steady_clock;

// The test application has to be an App, because app() below casts wxTheApp to it without a check.
wxApp* createGuiTestApp() {
    return new App;
}

namespace {

App& app() {
    return *static_cast<App*>(wxTheApp);
}

DialogQueue& queue() {
    return DialogQueue::instance();
}

struct Shown {
    int id;
    Clock::time_point opened;
    Clock::time_point closed;
    // Counts the dialog itself, so 1 means that no other recorded dialog was open.
    int openAtOnce;
};

// Records when each queued dialog was open and how many were open at that moment.
class DialogRecorder {
public:
    // The returned step keeps a pointer to this recorder, which must therefore outlive every step
    // queued from it.
    std::function<void()> dialog(int id) {
        return [this, id] {
            wxDialog dialog(nullptr, wxID_ANY, wxString::Format("queued %d", id));
            wxTimer closer;
            closer.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) { dialog.EndModal(wxID_OK); });
            // Started before ShowModal(), which blocks here while its own event loop delivers the
            // timer; the dialog ends itself after about 150 ms.
            closer.StartOnce(150);
            const int openNow = ++m_open;
            const auto opened = Clock::now();
            dialog.ShowModal();
            --m_open;
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded only after closing, so the size of shown() counts finished dialogs.
            m_shown.push_back({id, opened, Clock::now(), openNow});
        };
    }
    std::vector<Shown> shown() {
        // Returns a copy made under the lock, which callers can read while more dialogs finish.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }

private:
    int m_open = 0;
    std::mutex m_mutex;
    std::vector<Shown> m_shown;
};

} // namespace

TEST(DialogQueue, ShowsQueuedDialogsOneAtATimeInOrder) {
    DialogRecorder recorder;
    queue().push(recorder.dialog(1));
    queue().push(recorder.dialog(2));

    ASSERT_TRUE(waitFor([&] { return recorder.shown().size() == 2; }, std::chrono::seconds(15)));
    const auto shown = recorder.shown();
    EXPECT_EQ(shown[0].id, 1);
    EXPECT_EQ(shown[1].id, 2);
    EXPECT_EQ(shown[0].openAtOnce, 1);
    EXPECT_EQ(shown[1].openAtOnce, 1);
    // The second waits for the first to close, then follows at once.
    EXPECT_GE(shown[1].opened, shown[0].closed);
    EXPECT_LT(shown[1].opened - shown[0].closed, std::chrono::milliseconds(500));
}

TEST(DialogQueue, IdleCallWaitsForTheOpenDialogAndRunsBeforeTheNext) {
    DialogRecorder recorder;
    std::vector<std::string> order;
    queue().push([&] {
        // Asked from inside a step (the restart message relaunches): runs once this dialog has closed.
        queue().whenIdle([&] { order.push_back("idle"); });
        order.push_back("first");
        // Run directly inside the step, so the step stays busy while the dialog's event loop is
        // turning; "second" must not slip in during that time.
        recorder.dialog(1)();
    });
    queue().push([&] { order.push_back("second"); });

    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }, std::chrono::seconds(15)));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "idle", "second"}));

    // With no dialog open the call runs in place.
    bool ran = false;
    queue().whenIdle([&] { ran = true; });
    // Checked without pumping events, so a call that was merely queued would fail.
    EXPECT_TRUE(ran);
}

TEST(DialogQueue, SuspendedQueueHoldsItsStepsUntilResumed) {
    std::vector<int> order;
    queue().suspend();
    queue().push([&] { order.push_back(1); });
    // Gives the event loop time to run the step if the suspension did not hold it.
    pumpEvents(std::chrono::milliseconds(300));
    EXPECT_TRUE(order.empty());
    queue().resume();
    ASSERT_TRUE(waitFor([&] { return order.size() == 1; }));
}

TEST(DialogQueue, ClosedQueueDropsWaitingAndNewSteps) {
    bool ran = false;
    queue().push([&] { ran = true; });
    // No events have been pumped since the first push, so that step is still waiting when the
    // queue closes.
    queue().close();
    queue().push([&] { ran = true; });
    pumpEvents(std::chrono::milliseconds(300));
    EXPECT_FALSE(ran);
}

TEST(DialogQueue, WorkerThreadsQueueSafely) {
    DialogRecorder recorder;
    std::vector<std::thread> workers;
    for (int thread = 0; thread < 3; ++thread)
        workers.emplace_back([&, thread] {
            for (int i = 0; i < 2; ++i)
                queue().push(recorder.dialog(thread * 10 + i));
        });
    // The main thread is blocked here and shows no dialogs, so push() must return without waiting
    // for its step to run.
    for (auto& worker : workers)
        worker.join();

    ASSERT_TRUE(waitFor([&] { return recorder.shown().size() == 6; }, std::chrono::seconds(30)));
    const auto shown = recorder.shown();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].openAtOnce, 1);
        if (i > 0) {
            EXPECT_GE(shown[i].opened, shown[i - 1].closed);
        }
    }
    // Each worker's dialogs keep the order in which it queued them.
    for (int thread = 0; thread < 3; ++thread) {
        std::vector<int> order;
        for (const Shown& s : shown)
            if (s.id / 10 == thread)
                order.push_back(s.id);
        EXPECT_EQ(order, (std::vector<int>{thread * 10, thread * 10 + 1}));
    }
}

TEST(DialogQueue, CanExitFlag) {
    EXPECT_TRUE(app().canExit());
    std::thread worker([] { app().setCanExit(false); });
    // Joining first guarantees that the worker's write is finished and visible to the check.
    worker.join();
    EXPECT_FALSE(app().canExit());
    // The application object is shared, so the flag is set back to its initial value.
    app().setCanExit(true);
    EXPECT_TRUE(app().canExit());
}
