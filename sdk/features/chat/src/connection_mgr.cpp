// ConnectionMgr: online state, loss and reconnection, and the network watch.
#include "hesk/chat/connection_mgr.h"

#include "hesk/chat/chat_implement.h"
#include "hesk/chat/common_util.h"
#include "hesk/chat/heart_beat.h"
#include "hesk/chat/internal_chat_handler.h"
#include "hesk/chat/logger.h"
#include "hesk/chat/thread_mgr.h"

namespace Hesk::Chat {

using Utils::CommonUtil;
using Utils::ThreadMgr;

// Drives the connection through login, loss and retry. Init must run first, because it creates the
// timers; starting or stopping one before that does nothing. A successful login starts the
// heartbeat and the network check, and a change of network or an unanswered ping leads to
// Reconnect, which stops both and connects again. A failed login arms the reconnect timer if
// autoReconnect is set. mutex_ guards the timers and the stored network state, while the flags are
// set outside it.
ConnectionMgr::ConnectionMgr() = default;

ConnectionMgr::~ConnectionMgr() {
    // The timers are moved out and destroyed after the lock is released, since destroying one
    // waits for a tick still running and the ticks take mutex_ themselves.
    std::unique_ptr<engine::PeriodicTimer> a, b, c;
    {
        std::lock_guard lock(mutex_);
        a = std::move(reconnectTimer);
        b = std::move(netCheckTimer);
        c = std::move(netDoubleCheckTimer);
    }
}

void ConnectionMgr::Init(bool autoReconnectFlag, int heartbeat, int) {
    autoReconnect = autoReconnectFlag;
    isOnline = false;
    {
        std::lock_guard lock(mutex_);
        // A repeated Init keeps existing timers, so no second timer ever runs beside the first.
        if (!reconnectTimer) {
            reconnectTimer = std::make_unique<engine::PeriodicTimer>(
                std::chrono::milliseconds(reconnectInterval), [this] { ReconnectEventHandler(); });
        }
        if (!netCheckTimer) {
            netCheckTimer = std::make_unique<engine::PeriodicTimer>(
                std::chrono::milliseconds(netCheckInterval), [this] { NetCheckEventHandler(); });
        }
        if (!netDoubleCheckTimer) {
            netDoubleCheckTimer = std::make_unique<engine::PeriodicTimer>(
                std::chrono::milliseconds(netDoubleCheckInterval),
                [this] { NetDoubleCheckEventHandler(); });
        }
    }
    HeartBeat::Instance().SetHeartBeatInterval(heartbeat);
}

void ConnectionMgr::OnLoginSuccess() {
    isOnline = true;
    isReconnecting = false;
    HeartBeat::Instance().StartHeartBeat();
    // The stored network state is refreshed before checks start, so that the first check compares
    // with the network of this login and not an earlier one.
    InitNetState();
    StartNetCheck();
}

void ConnectionMgr::OnLoginFail() {
    isOnline = false;
    isReconnecting = false;
    // The retry waits for the timer instead of connecting at once; isReconnecting is already
    // cleared, so that later attempt can pass the guard in Reconnect.
    if (autoReconnect) StartReconnect();
}

void ConnectionMgr::OnDisconnect() {
    Logger::Log("检测到网路连接已断开，尝试重新连接......");
    ThreadMgr::RunInMainThread([] { GlobalValues::chatClientHandler().OnDisconnect(); });
    Reconnect();
}

void ConnectionMgr::Reconnect() {
    Logger::Log("Reconnect");
    bool expected = false;
    // Only the caller that flips the flag from false to true goes on. A lost network and a failed
    // heartbeat reported together thus start one attempt; the flag is cleared again by a login
    // result or an explicit disconnect.
    if (!isReconnecting.compare_exchange_strong(expected, true)) {
        Logger::Log("Reconnect...return, do nothing");
        return;
    }
    isOnline = false;
    StopNetCheck();
    StopNetDoubleCheck();
    // Also drops the pending ping ids, so pings of the old connection don't count against the new
    // one.
    HeartBeat::Instance().StopHeartBeat();
    ChatImplement::Connect(false);
}

// Stops the reconnect timer as well, which Reconnect doesn't do; otherwise a retry already armed
// would bring the connection back.
void ConnectionMgr::OnExplicitDisconnect() {
    isOnline = false;
    isReconnecting = false;
    StopReconnect();
    StopNetCheck();
    StopNetDoubleCheck();
    HeartBeat::Instance().StopHeartBeat();
}

void ConnectionMgr::ReconnectEventHandler() {
    // Stopping first turns the periodic timer into a single shot; another failed login arms it
    // again.
    StopReconnect();
    if (!isOnline) Reconnect();
}

void ConnectionMgr::InitNetState() {
    ThreadMgr::RunInMainThread([this] {
        try {
            const auto now = engine::Application::InternetReachability();
            const auto ip = CommonUtil::GetIPAddress();
            std::lock_guard lock(mutex_);
            networkReachability = now;
            localIP = ip;
        } catch (...) {
            // A failed look at the network leaves the stored state as it was.
        }
    });
}

void ConnectionMgr::NetCheckEventHandler() {
    ThreadMgr::RunInMainThread([this] {
        try {
            NetCheck();
        } catch (...) {
            // Errors of the network check are swallowed.
        }
    });
}

void ConnectionMgr::NetCheck() {
    const auto now = engine::Application::InternetReachability();
    bool changed = false;
    bool doubleCheck = false;
    bool addressChanged = false;
    {
        std::lock_guard lock(mutex_);
        // The new state is stored as soon as it differs, so one change is reported once. Losing
        // the network only starts a double check; when it returns, the state differs again and
        // Reconnect runs.
        changed = networkReachability != now;
        if (changed) {
            networkReachability = now;
            doubleCheck = now == engine::NetworkReachability::NotReachable;
        }
        if (!doubleCheck &&
            networkReachability == engine::NetworkReachability::ReachableViaLocalAreaNetwork) {
            const auto ip = CommonUtil::GetIPAddress();
            // Catches a move between two local networks, where the reachability stays the same but
            // the address doesn't.
            if (ip != localIP) {
                localIP = ip;
                addressChanged = true;
            }
        }
    }
    if (doubleCheck) {
        DoubleCheckInternet();
        return;
    }
    // Called after the lock has ended, because Reconnect takes mutex_ again through the Stop
    // methods.
    if (addressChanged || changed) Reconnect();
}

void ConnectionMgr::DoubleCheckInternet() {
    // A ping already waiting serves as the probe, so no second one is sent.
    if (!CommonUtil::Instance().HasPendingPing()) HeartBeat::Ping();
    StartNetDoubleCheck();
}

void ConnectionMgr::NetDoubleCheckEventHandler() {
    try {
        // The count is taken before StopNetDoubleCheck sets it back to 0. With a maximum of 3,
        // say, ticks 1 and 2 return while the ping is pending and tick 3 decides.
        const int count = ++netDoubleCheckCount;
        if (CommonUtil::Instance().HasPendingPing()) {
            if (count < NET_DOUBLE_CHECK_MAX_COUNT) return;
            StopNetDoubleCheck();
            // Asked again after stopping, since the answer may have come in the meantime.
            if (CommonUtil::Instance().HasPendingPing()) Reconnect();
            return;
        }
        StopNetDoubleCheck();
    } catch (...) {
        StopNetDoubleCheck();
    }
}

// Generates the Start and TimerRunning methods for a timer; both accept a null timer, which is the
// state before Init.
#define CHAT_TIMER_OPS(Name, timer)                  \
    void ConnectionMgr::Start##Name() {              \
        std::lock_guard lock(mutex_);                \
        if (timer) timer->Start();                   \
    }                                                \
    bool ConnectionMgr::Name##TimerRunning() const { \
        std::lock_guard lock(mutex_);                \
        return timer && timer->Running();            \
    }

CHAT_TIMER_OPS(Reconnect, reconnectTimer)
CHAT_TIMER_OPS(NetCheck, netCheckTimer)
CHAT_TIMER_OPS(NetDoubleCheck, netDoubleCheckTimer)
#undef CHAT_TIMER_OPS

void ConnectionMgr::StopReconnect() {
    std::lock_guard lock(mutex_);
    if (reconnectTimer) reconnectTimer->Stop();
}

void ConnectionMgr::StopNetCheck() {
    std::lock_guard lock(mutex_);
    if (netCheckTimer) netCheckTimer->Stop();
}

void ConnectionMgr::StopNetDoubleCheck() {
    // Each double check thus starts counting from 0.
    netDoubleCheckCount = 0;
    std::lock_guard lock(mutex_);
    if (netDoubleCheckTimer) netDoubleCheckTimer->Stop();
}

}  // namespace Hesk::Chat
