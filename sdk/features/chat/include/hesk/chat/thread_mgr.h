// The chat's own main-thread queue (drained by ChatClient::Update) and a small registry of
// worker threads.
#pragma once

#include <functional>

namespace Hesk::Chat::Utils {

class ThreadMgr {
public:
    // Records the calling thread as the main thread the first time the class is used.
    static void Init();
    // Appends the action; any thread.
    static void RunInMainThread(std::function<void()> fun);
    // Forgets finished threads, then runs queued actions in order until the queue is empty; an
    // action queued meanwhile (by an action or another thread) runs in the same call. An action
    // that throws leaves FixedUpdate with that exception; the rest wait for the next call.
    static void FixedUpdate();
    static bool IsMainThread();
    // Starts a thread running `fun`; returns its id (never 0), or 0 with the engine warning
    // "线程创建失败，error = {0}, fun = {1}" when it cannot start. A background thread is detached;
    // a foreground one is joined when it is forgotten.
    static int OpenThread(std::function<void()> fun, bool isBackground);
    // Threads cannot be aborted here: the entry is forgotten (a foreground thread is joined).
    static void CloseThread(int threadId);
    static void CloseThreadAll();
    static int ThreadCount();
    static bool IsBackground(int threadId);
    // Tests: empties the queue and forgets every thread; the next use records the main thread.
    static void Reset();
};

}  // namespace Hesk::Chat::Utils
