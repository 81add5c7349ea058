// A conversation of the session list: its latest message, whether that message is still to be
// shown, and the host's own text for it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "hesk/chat/chat_message.h"

namespace Hesk::Chat {

class SessionInfo {
public:
    ChatMessage latestMessage;
    bool hasLatestMessage = false;
    OptText meta;

    // A copy of the message, shown.
    static std::shared_ptr<SessionInfo> CreateSessionInfo(const ChatMessage& latestMessage,
                                                          OptText meta);
    // An empty message (time stamp 0), not shown.
    static std::shared_ptr<SessionInfo> CreateSessionInfo(OptText meta);
};

// Channel id (peer or room address) to its session.
using SessionMap = std::map<std::string, std::shared_ptr<SessionInfo>>;

}  // namespace Hesk::Chat
