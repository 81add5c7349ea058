// Forwards the launcher's log facade to the engine log, text as it is.
#include "launcher/d.h"

#include <engine/log.h>

namespace Morv {

void D::Log(std::string_view message) {
    engine::Log::Info(message);
}
void D::Warning(std::string_view message) {
    engine::Log::Warning(message);
}
void D::Error(std::string_view message) {
    engine::Log::Error(message);
}

}  // namespace Morv
