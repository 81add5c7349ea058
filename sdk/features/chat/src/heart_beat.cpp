// HeartBeat: the ping timer and its tick.
#include "hesk/chat/heart_beat.h"

#include <hesk/v3_sdk_manager.h>

#include "hesk/chat/chat_implement.h"
#include "hesk/chat/chat_settings.h"
#include "hesk/chat/common_util.h"
#include "hesk/chat/connection_mgr.h"
#include "hesk/chat/logger.h"

namespace Hesk::Chat {

using Utils::CommonUtil;

// Pings the server at a fixed interval and reports a connection that has gone silent. On each
// tick, either a new ping goes out or, if one is still pending, the time since the last received
// stanza decides. The interval is held here in milliseconds, and the pending ids live in
// CommonUtil.
std::atomic<int> HeartBeat::heartBeatInterval{ChatSettings::kDefaultHeartBeatMs};

HeartBeat::HeartBeat() {
    heartBeatTimer = std::make_unique<engine::PeriodicTimer>(
        std::chrono::milliseconds(heartBeatInterval.load()), [this] { HeartBeatEventHandler(); });
    V3SDKManager::Manager().RegisterEvent(
        "OnApplicationQuit", [this](const std::vector<std::any>& args) { OnDestroy(args); }, this);
}

// Unregisters first, because the quit callback uses the timer that is released next.
HeartBeat::~HeartBeat() {
    V3SDKManager::Manager().UnregisterEvent("OnApplicationQuit", this);
    heartBeatTimer.reset();
}

// Takes seconds, so 30 becomes 30000 ms; zero or less keeps the current interval.
void HeartBeat::SetHeartBeatInterval(int seconds) {
    if (seconds <= 0) return;
    heartBeatInterval = seconds * 1000;
    heartBeatTimer->SetInterval(std::chrono::milliseconds(seconds * 1000));
}

void HeartBeat::StartHeartBeat() {
    heartBeatTimer->Start();
}

void HeartBeat::StopHeartBeat() {
    heartBeatTimer->Stop();
    CommonUtil::Instance().ClearHeartBeatFiredList();
}

bool HeartBeat::Running() const {
    return heartBeatTimer->Running();
}

void HeartBeat::OnDestroy(const std::vector<std::any>&) {
    StopHeartBeat();
}

void HeartBeat::HeartBeatEventHandler() {
    if (CommonUtil::Instance().HasPendingPing()) {
        const auto silent = CommonUtil::CurrentTimeMillis() - CommonUtil::sReceiveStanzaUtcTime;
        // Other traffic counts as a sign of life even if the ping itself is unanswered. With an
        // interval of 30000, a stanza 12000 ms ago means waiting another tick, while 45000 ms of
        // silence is a failure.
        if (silent <= heartBeatInterval.load()) {
            Logger::Log("HeartBeatEventHandler...do nothing");
        } else {
            Logger::Log("HeartBeatEventHandler...failed");
            ConnectionMgr::Instance().HeartBeatFailed();
        }
        return;
    }
    Logger::Log("HeartBeatEventHandler...do ping");
    Ping();
}

void HeartBeat::Ping() {
    auto conn = ChatImplement::xmppClient();
    if (!conn) return;
    const auto id = ChatImplement::NewMessageId();
    const auto domain = conn->Settings().domain;
    // Recorded before sending, so that a quick reply finds the id; added afterwards, it would stay
    // pending.
    CommonUtil::Instance().AddHeartBeatFiredId(id);
    Logger::Log("Send Ping Iq Async");
    conn->Send("<iq type='get' to='" + XmlEscape(domain) + "' id='" + id +
               "'><ping xmlns='urn:xmpp:ping'/></iq>");
}

}  // namespace Hesk::Chat
