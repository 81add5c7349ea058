// Enumerations of the chat, the stanza error as the host receives it, and the room member record.
#pragma once

#include <cstdint>
#include <string>

namespace Hesk::Chat {

enum class PayloadType : std::int32_t {
    TextType = 0,
    ImageType = 1,
    AudioType = 2,
    VideoType = 3,
    UserdefinedType = 4,
    MailType = 5,
    ChatType = 6,
};

enum class MsgType : std::int32_t { Invalid = 0, PeerToPeer = 1, PeerToGroup = 2, Error = 3 };
const char* MsgTypeName(MsgType type);

enum class MsgBodyType : std::int32_t { Invalid = -1, Text = 0, Audio = 1, Picture = 2, Video = 3 };

enum class CallbackName : std::int32_t {
    OnEnterMucRoom = 1,
    OnGetHistoryMessage = 2,
    OnLeaveMucRoom = 3,
    OnGetMucRoomMember = 4,
    OnChangeMucRoomTitle = 5,
};

// XMPP message types with the values the chat uses.
enum class MucRole : std::int32_t { None = 0, Moderator = 1, Participant = 2, Visitor = 3 };

enum class XmppMessageType : std::int32_t {
    Normal = -1,
    Error = 0,
    Chat = 1,
    Groupchat = 2,
    Headline = 3,
};
const char* XmppMessageTypeName(XmppMessageType type);
XmppMessageType ParseXmppMessageType(const std::string& type_attribute);

enum class XmppPresenceType : std::int32_t {
    Available = -1,
    Subscribe = 0,
    Subscribed = 1,
    Unsubscribe = 2,
    Unsubscribed = 3,
    Unavailable = 4,
    Invisible = 5,
    Visible = 6,
    Error = 7,
    Probe = 8,
};
XmppPresenceType ParseXmppPresenceType(const std::string& type_attribute);

// The error element of a stanza: the legacy numeric code (0 when absent), its type, the defined
// condition's element name and the text element.
struct StanzaError {
    int code = 0;
    std::string type;
    std::string condition;
    std::string text;
};

// A member of a room; affiliation and role as lower-case words.
struct MucRoomMemberInfo {
    std::string jid;
    std::string nickname;
    std::string affiliation;
    std::string role;
};

}  // namespace Hesk::Chat
