/*
 * Queues modal dialogs on the real App, from the test's own thread and from workers, and checks
 * that they open one after another. DialogRecorder turns an id into a function for queueDialog();
 * when that function runs, it shows a dialog that a timer closes and then appends a Shown record,
 * for which the tests poll with waitFor(). The last test changes the exit flag on a worker and
 * reads it back on the test's thread.
 */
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

wxApp* createGuiTestApp() {
    return new App;
}

namespace {

App& app() {
    return *static_cast<App*>(wxTheApp);
}

struct Shown {
    int id;
    Clock::time_point opened;
    Clock::time_point closed;
    int openAtOnce;
};

// Records when each queued dialog was open and how many were open at that moment.
class DialogRecorder {
public:
    // The returned function captures this, so the recorder has to live until the last queued
    // dialog has closed.
    std::function<void()> dialog(int id) {
        return [this, id] {
            wxDialog dialog(nullptr, wxID_ANY, wxString::Format("queued %d", id));
            wxTimer closer;
            closer.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) { dialog.EndModal(wxID_OK); });
            // Started before ShowModal(), which blocks in an event loop of its own: that loop
            // delivers the timer event that ends it.
            closer.StartOnce(150);
            // Counted before the modal loop starts: a second dialog opened from inside that loop
            // would read 2 here.
            const int openNow = ++m_open;
            const auto opened = Clock::now();
            dialog.ShowModal();
            --m_open;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_shown.push_back({id, opened, Clock::now(), openNow});
        };
    }
    std::vector<Shown> shown() {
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
    app().queueDialog(recorder.dialog(1));
    app().queueDialog(recorder.dialog(2));

    ASSERT_TRUE(waitFor([&] { return recorder.shown().size() == 2; }, std::chrono::seconds(15)));
    const auto shown = recorder.shown();
    EXPECT_EQ(shown[0].id, 1);
    EXPECT_EQ(shown[1].id, 2);
    EXPECT_EQ(shown[0].openAtOnce, 1);
    EXPECT_EQ(shown[1].openAtOnce, 1);
    // The second waits for the first to close, then follows on the queue's one-second retry.
    EXPECT_GE(shown[1].opened, shown[0].closed);
    EXPECT_LT(shown[1].opened - shown[0].closed, std::chrono::seconds(3));
}

TEST(DialogQueue, WorkerThreadsQueueSafely) {
    DialogRecorder recorder;
    std::vector<std::thread> workers;
    for (int thread = 0; thread < 3; ++thread)
        workers.emplace_back([&, thread] {
            // The ids are 0, 1, 10, 11, 20 and 21, so dividing by 10 gives back the worker.
            for (int i = 0; i < 2; ++i)
                app().queueDialog(recorder.dialog(thread * 10 + i));
        });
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
    worker.join();
    EXPECT_FALSE(app().canExit());
    // The flag lives in the one App of the process, so it goes back to true.
    app().setCanExit(true);
    EXPECT_TRUE(app().canExit());
}
