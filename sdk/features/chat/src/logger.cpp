// Logger: the flag and the engine log lines.
#include "hesk/chat/logger.h"

#include <engine/log.h>

namespace Hesk::Chat {

// Writes chat log lines to the engine log while the flag is on. It starts off, and warnings and
// errors are dropped then as well.
std::atomic<bool> Logger::enableInternalLog{false};

void Logger::Log(std::string_view message) {
    if (!Enabled()) return;
    engine::Log::Info(std::string(ProcessLogTag) + ": " + std::string(message));
}

// The given tag follows the fixed Tag with no separator between them.
void Logger::Log(std::string_view message, std::string_view tag) {
    if (!Enabled()) return;
    engine::Log::Info(std::string(Tag) + std::string(tag) + ": " + std::string(message));
}

void Logger::LogWarning(std::string_view message) {
    if (Enabled()) engine::Log::Warning(message);
}

void Logger::LogError(std::string_view message) {
    if (Enabled()) engine::Log::Error(message);
}

// Writes to the engine log directly, so that switching off is recorded too.
void Logger::SetInternalLogEnable(bool enable) {
    enableInternalLog = enable;
    engine::Log::Info(enable ? "enable chat internal log" : "disable chat internal log");
}

}  // namespace Hesk::Chat
