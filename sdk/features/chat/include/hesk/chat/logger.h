// The chat's log facade: silent unless the host enabled it; lines go to the engine log.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace Hesk::Chat {

class Logger {
public:
    static constexpr std::string_view ProcessLogTag = "HeskLog...chat...";
    static constexpr std::string_view Tag = "[sdkchat]";
    static constexpr std::string_view LogicTag = "[Logic]";
    static constexpr std::string_view SocketTag = "[socket]";

    // "HeskLog...chat...: " + message.
    static void Log(std::string_view message);
    // "[sdkchat]" + tag + ": " + message.
    static void Log(std::string_view message, std::string_view tag);
    static void LogSocket(std::string_view message) { Log(message, SocketTag); }
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogLogic(std::string_view) {}
    static void Assert(bool) {}
    static void Assert(bool, std::string_view) {}
    // Always writes "enable chat internal log" or "disable chat internal log".
    static void SetInternalLogEnable(bool enable);
    static bool Enabled() { return enableInternalLog.load(std::memory_order_relaxed); }

    static std::atomic<bool> enableInternalLog;
};

}  // namespace Hesk::Chat
