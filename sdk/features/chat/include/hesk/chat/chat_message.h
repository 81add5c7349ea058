// The chat message record the host receives and sends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hesk/chat/chat_types.h"
#include "hesk/chat/payload.h"

namespace Hesk::Chat {

struct ChatMessage {
    std::string id;
    std::string from;  // bare address
    std::string to;
    std::shared_ptr<Payload> payload;  // none for an invalid message
    MsgType messageType = MsgType::Invalid;
    // UTC, 100 ns ticks since 0001-01-01 00:00:00; -1 for an invalid message.
    std::int64_t timeStamp = -1;
    std::optional<std::string> historyId;

    // True when `from` is the platform's system sender ("platform@localhost").
    bool isSystem() const;
    // "ChatMessage: from = ...; to = ...; messageType = ...; payload = ...; timeStamp = ...;
    // historyId = ...", the time stamp as "yyyy-MM-dd HH:mm:ss" UTC ("" when out of range).
    std::string ToString() const;
};

// The current UTC time in ticks (engine wall clock).
std::int64_t UtcNowTicks();
// "yyyy-MM-dd HH:mm:ss" of a tick count; "" when it is negative.
std::string TicksText(std::int64_t ticks);

}  // namespace Hesk::Chat
