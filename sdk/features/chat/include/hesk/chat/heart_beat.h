// Heartbeat: pings the server every interval while online and reports the loss when neither the
// ping's reply nor any other stanza arrived for a whole interval.
#pragma once

#include <any>
#include <atomic>
#include <memory>
#include <vector>

#include <engine/periodic_timer.h>

#include "hesk/chat/singleton.h"

namespace Hesk::Chat {

class HeartBeat : public Utils::Singleton<HeartBeat> {
public:
    HeartBeat();
    ~HeartBeat();

    static int HeartBeatInterval() { return heartBeatInterval.load(); }  // ms
    // Seconds; must be positive (other values are ignored).
    void SetHeartBeatInterval(int seconds);
    void StartHeartBeat();
    // Stops the timer and empties the pending-ping list.
    void StopHeartBeat();
    bool Running() const;
    static void Ping();
    // The listener of the SDK event "OnApplicationQuit".
    void OnDestroy(const std::vector<std::any>& args);

    static std::atomic<int> heartBeatInterval;

private:
    void HeartBeatEventHandler();

    std::unique_ptr<engine::PeriodicTimer> heartBeatTimer;
};

}  // namespace Hesk::Chat
