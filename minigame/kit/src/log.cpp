// The kit's log shim over LogHelp and the engine log.
#include "kit/log.h"

#include <engine/log.h>

#include "kit/log_help.h"

namespace Drell::MiniGameBase {

void Log::Debug(std::string_view message) {
    LogHelp::Instance().Log(message);
}

void Log::Warning(std::string_view message) {
    engine::Log::Warning(message);
}

void Log::Error(std::string_view message) {
    engine::Log::Error(message);
}

}  // namespace Drell::MiniGameBase
