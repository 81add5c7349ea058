// Ids of pings waiting for their reply, the time of the last received stanza, time helpers and
// the device's local address.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hesk/chat/singleton.h"

namespace Hesk::Chat::Utils {

class CommonUtil : public Singleton<CommonUtil> {
public:
    void AddHeartBeatFiredId(const std::string& id);
    void RemoveHeartBeatFiredId(const std::string& id);
    void ClearHeartBeatFiredList();
    bool HasPendingPing() const;
    std::vector<std::string> HeartBeatFiredIdList() const;

    // Unix time in whole milliseconds (engine wall clock).
    static std::int64_t CurrentTimeMillis();
    static std::int64_t ToUnixMillis(std::chrono::system_clock::time_point time);
    // The first of the device's IPv4 addresses that begins with "172." or "192.", else "".
    static std::string GetIPAddress();

    // Unix ms of the last received presence, message or iq.
    static std::atomic<std::int64_t> sReceiveStanzaUtcTime;

private:
    mutable std::mutex mutex_;  // guards the list
    std::vector<std::string> fired_;
};

}  // namespace Hesk::Chat::Utils
