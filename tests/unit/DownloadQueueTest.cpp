// The download queue shared by SDKs and devices: one job at a time in order, the check before each job, and
// callers that never wait, even for a check that waits on an answer.
#include "services/DownloadQueue.h"
#include "services/Transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace SdkManager;

namespace {

class Journal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    bool waitForSize(std::size_t size) {
        for (int i = 0; i < 400; ++i) {
            if (entries().size() >= size)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

} // namespace

TEST(DownloadQueue, RunsJobsOneAtATimeInOrderEachAfterTheCheck) {
    Journal journal;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    DownloadQueue queue([&] { journal.add("check"); });
    for (const char* name : {"a", "b", "c"}) {
        queue.add([&, name] {
            mostAtOnce = std::max(mostAtOnce.load(), ++running);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            journal.add(name);
            --running;
        });
    }
    ASSERT_TRUE(journal.waitForSize(6));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"check", "a", "check", "b", "check", "c"}));
    EXPECT_EQ(mostAtOnce.load(), 1);
    for (int i = 0; i < 100 && queue.isActive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(queue.isActive());
}

TEST(DownloadQueue, AddingNeverWaitsForAnOpenQuestion) {
    // The check waits for an answer (the license question); whoever adds a job meanwhile, holding a lock
    // perhaps, goes on at once, and the job starts only once the answer is in.
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    std::promise<void> asked;
    std::atomic<int> checks{0};
    Journal journal;
    DownloadQueue queue([&, answered] {
        if (checks++ == 0) {
            journal.add("asked");
            asked.set_value();
        }
        answered.wait();
    });
    queue.add([&] { journal.add("first"); });
    asked.get_future().wait();
    queue.add([&] { journal.add("second"); }); // returns although the check is open
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"asked"});
    answer.set_value();
    ASSERT_TRUE(journal.waitForSize(3));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"asked", "first", "second"}));
    for (int i = 0; i < 100 && queue.isActive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(DownloadQueue, WaitingJobsKnowTheirPlaceAndAWithdrawnJobNeverRuns) {
    // The first job holds the worker until released, so the others wait in line.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    Journal journal;
    DownloadQueue queue([] {});
    std::vector<std::shared_ptr<Transfer>> transfers;
    for (int i = 0; i < 4; ++i)
        transfers.push_back(std::make_shared<Transfer>());
    queue.add(
        [&] {
            started.set_value();
            released.wait();
            journal.add("a");
        },
        transfers[0]);
    started.get_future().wait();
    queue.add([&] { journal.add("b"); }, transfers[1]);
    queue.add([&] { journal.add("c"); }, transfers[2]);
    queue.add([&] { journal.add("d"); }, transfers[3]);

    const auto places = [&] {
        std::vector<int> result;
        for (const auto& transfer : transfers)
            result.push_back(transfer->snapshot().place);
        return result;
    };
    EXPECT_EQ(places(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(queue.withdraw(transfers[0])) << "a running job cannot be withdrawn";
    EXPECT_TRUE(queue.withdraw(transfers[2]));
    EXPECT_FALSE(queue.withdraw(transfers[2]));
    EXPECT_EQ(places(), (std::vector<int>{0, 1, 2, 2})) << "the one behind moves up";

    release.set_value();
    ASSERT_TRUE(journal.waitForSize(3));
    for (int i = 0; i < 100 && queue.isActive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a", "b", "d"}));
}
