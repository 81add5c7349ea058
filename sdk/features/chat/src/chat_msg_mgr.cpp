// ChatMsgMgr: the stanza queue, the per-frame dispatch and the background timer while paused.
#include "hesk/chat/chat_msg_mgr.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include <engine/periodic_timer.h>

#include "hesk/chat/chat_implement.h"
#include "hesk/chat/chat_settings.h"

namespace Hesk::Chat {
namespace {

struct Queued {
    std::uint64_t generation;
    XmlElement stanza;
};

struct MsgState {
    std::mutex mutex;  // guards the queue
    std::deque<Queued> mNetMsgQueue;
    // Held for each dispatch, so that the background tick and Update never dispatch at once;
    // recursive because a handler may call Update itself.
    std::recursive_mutex dispatch;
    std::mutex timer_mutex;  // guards the timer pointer
    std::unique_ptr<engine::PeriodicTimer> mBackgroundCheckTimer;
};

MsgState& State() {
    static MsgState s;
    return s;
}

// The next stanza of the current session, if any; stale ones are dropped.
std::optional<XmlElement> Take() {
    auto& s = State();
    const auto current = ChatImplement::Generation();
    std::lock_guard lock(s.mutex);
    while (!s.mNetMsgQueue.empty()) {
        Queued q = std::move(s.mNetMsgQueue.front());
        s.mNetMsgQueue.pop_front();
        if (q.generation == current) return std::move(q.stanza);
    }
    return std::nullopt;
}

void BackgroundTick() {
    try {
        std::lock_guard dispatch(State().dispatch);
        if (auto stanza = Take()) ChatMsgMgr::InvokeRecvHook(*stanza);
    } catch (...) {
        // Errors of the background dispatch, the host's handler included, are swallowed.
    }
}

}  // namespace

void ChatMsgMgr::AddMsg(std::uint64_t generation, XmlElement data) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.mNetMsgQueue.push_back({generation, std::move(data)});
}

void ChatMsgMgr::FixedUpdate() {
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard dispatch(State().dispatch);
    for (int count = 0; count < MAX_INVOKE_COUNT;) {
        if (count > 0 &&
            std::chrono::steady_clock::now() - start > std::chrono::milliseconds(MAX_INVOKE_TICK)) {
            return;
        }
        auto stanza = Take();
        if (!stanza) return;
        ++count;
        InvokeRecvHook(*stanza);
    }
}

void ChatMsgMgr::OnApplicationPause(bool focus) {
    try {
        auto& s = State();
        std::unique_ptr<engine::PeriodicTimer> old;
        {
            std::lock_guard lock(s.timer_mutex);
            if (focus) {
                if (!s.mBackgroundCheckTimer) {
                    s.mBackgroundCheckTimer = std::make_unique<engine::PeriodicTimer>(
                        ChatSettings::kBackgroundCheckInterval, BackgroundTick);
                    s.mBackgroundCheckTimer->Start();
                }
                return;
            }
            old = std::move(s.mBackgroundCheckTimer);
        }
        // Destroyed outside the lock: it waits for a tick still running.
        old.reset();
    } catch (...) {
        // Errors of pausing and resuming are swallowed.
    }
}

void ChatMsgMgr::InvokeRecvHook(const XmlElement& data) {
    ChatImplement::OnReceiveStanza(data);
}

std::size_t ChatMsgMgr::Count() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.mNetMsgQueue.size();
}

bool ChatMsgMgr::BackgroundTimerRunning() {
    auto& s = State();
    std::lock_guard lock(s.timer_mutex);
    return s.mBackgroundCheckTimer != nullptr;
}

void ChatMsgMgr::Reset() {
    OnApplicationPause(false);
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.mNetMsgQueue.clear();
}

}  // namespace Hesk::Chat
