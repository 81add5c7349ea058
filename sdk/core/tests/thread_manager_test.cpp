// Main-thread queue: order, re-entrant posts, errors, empty actions and posts from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <hesk/thread_manager.h>

namespace {

using Hesk::ThreadManager;

// Posts actions with RunInMainThread from the test thread and from workers, drains them with
// Update, and compares what ran, in which order and on which thread. The queue is shared by the
// tests, so the fixture clears it before and after each one. An action left behind would hold
// references to locals of a test that has ended.
class ThreadManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ThreadManager::Clear(); }
    void TearDown() override { ThreadManager::Clear(); }
};

TEST_F(ThreadManagerTest, WorkerPostsRunInOrderOnTheUpdatingThread) {
    std::vector<int> ran;
    std::vector<std::thread::id> where;
    std::thread worker([&] {
        ThreadManager::RunInMainThread([&] {
            ran.push_back(1);
            where.push_back(std::this_thread::get_id());
        });
        ThreadManager::RunInMainThread([&] {
            ran.push_back(2);
            where.push_back(std::this_thread::get_id());
        });
    });
    worker.join();
    // Both posts are queued once the worker is joined, so an empty list shows that posting does
    // not run the action on the worker.
    EXPECT_TRUE(ran.empty());
    ThreadManager::Update();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    for (auto id : where) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ThreadManagerTest, ReentrantPostRunsInTheSameUpdateAfterWhatWasQueued) {
    std::vector<int> ran;
    ThreadManager::RunInMainThread([&] {
        ran.push_back(1);
        ThreadManager::RunInMainThread([&] { ran.push_back(3); });
    });
    // Queued before Update starts, so it stays ahead of the post made by the first action.
    ThreadManager::RunInMainThread([&] { ran.push_back(2); });
    ThreadManager::Update();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(ThreadManagerTest, ErrorEndsTheUpdateAndTheRestWaitsForTheNextOne) {
    std::vector<int> ran;
    ThreadManager::RunInMainThread([&] { ran.push_back(1); });
    ThreadManager::RunInMainThread(nullptr);  // skipped
    ThreadManager::RunInMainThread([] { throw std::runtime_error("boom"); });
    ThreadManager::RunInMainThread([&] { ran.push_back(2); });
    EXPECT_THROW(ThreadManager::Update(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    ThreadManager::RunInMainThread([&] { ran.push_back(3); });
    ThreadManager::Update();
    // The action behind the throwing one stayed queued and runs before the later post. The
    // throwing action is gone, or this second Update would throw again.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(ThreadManagerTest, PostsFromManyThreadsDuringUpdatesAreNeitherLostNorReordered) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    // Sized up front, one list per worker. The lists are written by actions running inside Update
    // on the test thread, so they need no lock.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> posted{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                ThreadManager::RunInMainThread([&seen, t, i] { seen[t].push_back(i); });
                // Counted after the post, so when the total reaches 8 * 2000 = 16000, the actions
                // are already in the queue.
                ++posted;
            }
        });
    }
    go = true;
    while (posted < kThreads * kPerThread) ThreadManager::Update();  // drained while filled
    for (auto& thread : threads) thread.join();
    // The loop above can end on the count while the last actions are still queued; this call runs
    // them.
    ThreadManager::Update();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST_F(ThreadManagerTest, ActionWaitingOnAWorkerThatPostsDoesNotDeadlock) {
    // The queue's lock is not held while an action runs, so a worker can post meanwhile.
    bool later = false;
    ThreadManager::RunInMainThread([&] {
        std::thread worker([&] { ThreadManager::RunInMainThread([&] { later = true; }); });
        worker.join();
    });
    ThreadManager::Update();
    // A post by the running action itself joins the same Update, but this one came from another
    // thread and waits for the next.
    EXPECT_FALSE(later);
    ThreadManager::Update();
    EXPECT_TRUE(later);
}

}  // namespace
