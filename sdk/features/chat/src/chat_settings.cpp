// ChatSettings: the settable system sender.
#include "hesk/chat/chat_settings.h"

#include <mutex>

namespace Hesk::Chat {
namespace {

struct SettingsState {
    std::mutex mutex;  // guards the sender
    std::string sender = "platform@localhost";
};

SettingsState& State() {
    static SettingsState s;
    return s;
}

}  // namespace

std::string ChatSettings::SystemSender() {
    std::lock_guard lock(State().mutex);
    return State().sender;
}

void ChatSettings::SetSystemSender(std::string sender) {
    std::lock_guard lock(State().mutex);
    State().sender = std::move(sender);
}

}  // namespace Hesk::Chat
