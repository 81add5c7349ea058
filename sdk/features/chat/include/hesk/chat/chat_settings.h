// Settings of the chat in one place: the system sender, time-outs, queue bounds, watchdog
// intervals and the texts of its results.
#pragma once

#include <chrono>
#include <string>

namespace Hesk::Chat {

class ChatSettings {
public:
    // Mail and notification announcements count only from this sender.
    static std::string SystemSender();
    static void SetSystemSender(std::string sender);

    static constexpr auto kIqTimeout = std::chrono::milliseconds(15000);
    static constexpr int kMaxInvokeCount = 50;
    static constexpr auto kMaxInvokeTick = std::chrono::milliseconds(25);
    static constexpr auto kBackgroundCheckInterval = std::chrono::milliseconds(100);
    static constexpr auto kReconnectInterval = std::chrono::milliseconds(5000);
    static constexpr auto kNetCheckInterval = std::chrono::milliseconds(5000);
    static constexpr auto kNetDoubleCheckInterval = std::chrono::milliseconds(1000);
    static constexpr int kNetDoubleCheckMaxCount = 5;
    static constexpr int kDefaultHeartBeatMs = 15000;
    static constexpr auto kDisconnectTimeout = std::chrono::milliseconds(2000);
    static constexpr const char* kConnectFailed = "连接至聊天服失败!!!";
    static constexpr const char* kNetworkOffline = "NetWorkOffLine";
};

}  // namespace Hesk::Chat
