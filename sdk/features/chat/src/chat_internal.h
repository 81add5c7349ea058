// What the parts of the chat core call of each other beyond ChatImplement's interface.
#pragma once

#include <string>

#include "hesk/chat/chat_message.h"
#include "hesk/chat/xml_element.h"

namespace Hesk::Chat {

namespace History {
// A received message holding an archive result: fills `chat` and records it under its query
// when the result belongs to an outstanding query from the archive it went to and decodes; true
// then.
bool OnReceiveHistoryMessage(const XmlElement& message, ChatMessage& chat);
// At each login: forgets the collected messages and outstanding queries.
void OnLogin();
void Reset();
}  // namespace History

namespace Rooms {
void OnUpdateRoomTitle(const std::string& roomId, const std::string& title);
// An unavailable presence of our own occupant in a room of the session list: enter it again.
void CheckIfNeedReEnter(const XmlElement& presence);
void Reset();
}  // namespace Rooms

namespace Blacklist {
void Reset();
}  // namespace Blacklist

// The library's name of a stanza error condition ("item-not-found" -> "ItemNotFound");
// "UndefinedCondition" for one outside the defined set.
std::string ConditionName(const std::string& element);

}  // namespace Hesk::Chat
