// The connection watchdog: online state, reaction to a lost connection, retries of failed logins
// every 5 s (auto reconnect), and the network watch every 5 s with its 1 s confirmation. Timers
// tick on pool threads; the network check runs on the main queue.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <engine/application.h>
#include <engine/periodic_timer.h>

#include "hesk/chat/singleton.h"

namespace Hesk::Chat {

class ConnectionMgr : public Utils::Singleton<ConnectionMgr> {
public:
    static constexpr int reconnectInterval = 5000;
    static constexpr int netCheckInterval = 5000;
    static constexpr int netDoubleCheckInterval = 1000;
    static constexpr int NET_DOUBLE_CHECK_MAX_COUNT = 5;

    ConnectionMgr();
    ~ConnectionMgr();

    void Init(bool autoReconnect, int heartbeat, int longterm = 0);
    void OnLoginSuccess();
    void OnLoginFail();
    void HeartBeatFailed() { OnDisconnect(); }
    void OnDisconnect();
    void Reconnect();
    // An explicit disconnect (host or quit): offline, not reconnecting, every timer stopped.
    void OnExplicitDisconnect();
    void DoubleCheckInternet();

    void StartReconnect();
    void StopReconnect();
    void StartNetCheck();
    void StopNetCheck();
    void StartNetDoubleCheck();
    void StopNetDoubleCheck();

    bool IsOnline() const { return isOnline.load(); }
    bool IsReconnecting() const { return isReconnecting.load(); }
    bool ReconnectTimerRunning() const;
    bool NetCheckTimerRunning() const;
    bool NetDoubleCheckTimerRunning() const;
    int NetDoubleCheckCount() const { return netDoubleCheckCount.load(); }

    std::atomic<bool> isOnline{false};
    std::atomic<bool> isReconnecting{false};
    std::atomic<bool> autoReconnect{false};
    std::atomic<int> netDoubleCheckCount{0};

private:
    void ReconnectEventHandler();
    void NetCheckEventHandler();
    void NetCheck();
    void NetDoubleCheckEventHandler();
    void InitNetState();

    mutable std::mutex mutex_;  // guards the timers' creation and the stored network state
    std::unique_ptr<engine::PeriodicTimer> reconnectTimer;
    std::unique_ptr<engine::PeriodicTimer> netCheckTimer;
    std::unique_ptr<engine::PeriodicTimer> netDoubleCheckTimer;
    engine::NetworkReachability networkReachability = engine::NetworkReachability::NotReachable;
    std::string localIP;
};

}  // namespace Hesk::Chat
