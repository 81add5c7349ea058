// ThreadMgr: the action queue and the thread registry, one state record.
#include "hesk/chat/thread_mgr.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <engine/log.h>

namespace Hesk::Chat::Utils {
namespace {

struct ThreadRecord {
    std::thread thread;  // joinable only for foreground threads
    // Shared with the running thread, which sets it to false at its end. A detached thread may
    // outlive this record, so the flag must not belong to the record alone.
    std::shared_ptr<std::atomic<bool>> alive;
    bool background = false;
};

struct ThreadMgrState {
    std::mutex mutex;  // guards the queue (never held while an action runs)
    std::deque<std::function<void()>> mMainFunList;
    std::mutex threads_mutex;  // guards the thread map
    std::map<int, ThreadRecord> mThreadMap;
    // Guarded by threads_mutex. Starts at 1 because OpenThread returns 0 for failure.
    int next_id = 1;
    std::thread::id mMainThreadId;
    bool initialised = false;
};

ThreadMgrState& State() {
    static ThreadMgrState s;
    return s;
}

// A thread cannot join itself, so one that closes its own record is detached. Background records
// are not joinable and need nothing. Callers release threads_mutex first, because the joined
// function may itself call ThreadMgr.
void Forget(ThreadRecord& record) {
    if (record.thread.joinable()) {
        if (record.thread.get_id() == std::this_thread::get_id()) {
            record.thread.detach();
        } else {
            record.thread.join();
        }
    }
}

}  // namespace

// The first call decides which thread is the main one; later calls change nothing until Reset.
void ThreadMgr::Init() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.initialised) {
        s.initialised = true;
        s.mMainThreadId = std::this_thread::get_id();
    }
}

// Queues even when called on the main thread, so the action never runs inside this call.
void ThreadMgr::RunInMainThread(std::function<void()> fun) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.mMainFunList.push_back(std::move(fun));
}

void ThreadMgr::FixedUpdate() {
    auto& s = State();
    {
        // Ended threads are moved out under the lock and joined after it. The join is short, since
        // clearing alive is the last thing the thread's function does.
        std::vector<ThreadRecord> finished;
        {
            std::lock_guard lock(s.threads_mutex);
            for (auto it = s.mThreadMap.begin(); it != s.mThreadMap.end();) {
                if (!*it->second.alive) {
                    finished.push_back(std::move(it->second));
                    it = s.mThreadMap.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& r : finished) Forget(r);
    }
    while (true) {
        std::function<void()> fun;
        {
            std::lock_guard lock(s.mutex);
            if (s.mMainFunList.empty()) return;
            // Taken out before it runs and called without the lock, so an action may call
            // RunInMainThread. What it queues is run in this same FixedUpdate.
            fun = std::move(s.mMainFunList.front());
            s.mMainFunList.pop_front();
        }
        if (fun) fun();
    }
}

bool ThreadMgr::IsMainThread() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.initialised && s.mMainThreadId == std::this_thread::get_id();
}

// Returns a positive id, or 0 if the function is empty or the thread cannot be started. An
// exception from the function is logged and ends only that thread.
int ThreadMgr::OpenThread(std::function<void()> fun, bool isBackground) {
    auto& s = State();
    try {
        if (!fun) throw std::invalid_argument("no function");
        auto alive = std::make_shared<std::atomic<bool>>(true);
        std::thread t([fun = std::move(fun), alive] {
            try {
                fun();
            } catch (const std::exception& e) {
                engine::Log::Exception(e);
            }
            *alive = false;
        });
        std::lock_guard lock(s.threads_mutex);
        const int id = s.next_id++;
        ThreadRecord record;
        record.alive = alive;
        record.background = isBackground;
        if (isBackground) {
            t.detach();
        } else {
            record.thread = std::move(t);
        }
        // The thread may have ended before it is registered. Its flag is then already false, and
        // the next FixedUpdate removes the record.
        s.mThreadMap.emplace(id, std::move(record));
        return id;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("线程创建失败，error = ") + e.what() +
                             ", fun = std::function<void()>");
        return 0;
    }
}

// Sends no stop signal: for a foreground thread it waits until the function returns, for a
// background one it only drops the record. Unknown ids are ignored.
void ThreadMgr::CloseThread(int threadId) {
    auto& s = State();
    ThreadRecord record;
    {
        std::lock_guard lock(s.threads_mutex);
        auto it = s.mThreadMap.find(threadId);
        if (it == s.mThreadMap.end()) return;
        record = std::move(it->second);
        s.mThreadMap.erase(it);
    }
    Forget(record);
}

void ThreadMgr::CloseThreadAll() {
    auto& s = State();
    std::map<int, ThreadRecord> all;
    {
        std::lock_guard lock(s.threads_mutex);
        // Swapping empties the registry in one step, so the joins can run without the lock.
        all.swap(s.mThreadMap);
    }
    for (auto& [id, r] : all) Forget(r);
}

// Threads that have ended still count until FixedUpdate or a close call removes them.
int ThreadMgr::ThreadCount() {
    auto& s = State();
    std::lock_guard lock(s.threads_mutex);
    return static_cast<int>(s.mThreadMap.size());
}

bool ThreadMgr::IsBackground(int threadId) {
    auto& s = State();
    std::lock_guard lock(s.threads_mutex);
    auto it = s.mThreadMap.find(threadId);
    return it != s.mThreadMap.end() && it->second.background;
}

// Threads are closed first, so a foreground thread cannot queue an action after the list is
// cleared. next_id is kept, so old ids are not given out again.
void ThreadMgr::Reset() {
    CloseThreadAll();
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.mMainFunList.clear();
    s.initialised = false;
}

}  // namespace Hesk::Chat::Utils
