// CommonUtil: pending pings, the last-received time, time helpers and the local address.
#include "hesk/chat/common_util.h"

#include <algorithm>

#include <engine/application.h>
#include <engine/wall_clock.h>

namespace Hesk::Chat::Utils {

// Keeps the ids of pings still awaiting an answer, plus clock and address helpers. HeartBeat::Ping
// adds an id, and the heartbeat tick and the network double check ask whether one is still
// pending. The list is guarded by mutex_, while the receive time is a separate atomic in Unix
// milliseconds.
std::atomic<std::int64_t> CommonUtil::sReceiveStanzaUtcTime{0};

void CommonUtil::AddHeartBeatFiredId(const std::string& id) {
    if (id.empty()) return;
    std::lock_guard lock(mutex_);
    fired_.push_back(id);
}

// Erases the first match; an unknown or already cleared id is ignored.
void CommonUtil::RemoveHeartBeatFiredId(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = std::find(fired_.begin(), fired_.end(), id);
    if (it != fired_.end()) fired_.erase(it);
}

void CommonUtil::ClearHeartBeatFiredList() {
    std::lock_guard lock(mutex_);
    fired_.clear();
}

bool CommonUtil::HasPendingPing() const {
    std::lock_guard lock(mutex_);
    return !fired_.empty();
}

// Returns a copy, so the caller can walk it without holding the lock.
std::vector<std::string> CommonUtil::HeartBeatFiredIdList() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

std::int64_t CommonUtil::CurrentTimeMillis() {
    return engine::WallClock::UtcUnixMilliseconds();
}

std::int64_t CommonUtil::ToUnixMillis(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::string CommonUtil::GetIPAddress() {
    // The first address in host order wins; an empty string means none matched.
    for (const auto& address : engine::Application::HostAddresses()) {
        if (address.rfind("172.", 0) == 0 || address.rfind("192.", 0) == 0) return address;
    }
    return "";
}

}  // namespace Hesk::Chat::Utils
