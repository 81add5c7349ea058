// Multi-user chat stanzas: room entry and leave presences, the member list request, the title
// (subject) change and the role change.
#pragma once

#include <optional>
#include <string>

#include "hesk/chat/chat_types.h"
#include "hesk/chat/xmpp_connection.h"

namespace Hesk::Chat {

class MucExtensions {
public:
    static constexpr const char* kMucNs = "http://jabber.org/protocol/muc";
    static constexpr const char* kMucAdminNs = "http://jabber.org/protocol/muc#admin";
    static constexpr const char* kMucUserNs = "http://jabber.org/protocol/muc#user";

    // `password` none: no password element; "": an empty one. `history` (an element's XML)
    // replaces the one disableHistory adds.
    static std::string CreateEnterRoomStanza(const std::string& stanzaID, const std::string& room,
                                             const std::string& nickname,
                                             const std::optional<std::string>& password,
                                             bool disableHistory,
                                             const std::optional<std::string>& history);
    static void EnterMucRoom(XmppConnection& stanzaSender, const std::string& stanzaID,
                             const std::string& room, const std::string& nickname,
                             const std::optional<std::string>& password, bool disableHistory);
    // Without an id.
    static std::string CreateLeaveRoomStanza(const std::string& room, const std::string& nickname);
    static void LeaveMucRoom(XmppConnection& stanzaSender, const std::string& stanzaID,
                             const std::string& room, const std::string& nickname);
    // The reply is taken from the stanza-callback table, not from here.
    static void GetMucRoomMember(XmppConnection& iqSender, const std::string& room,
                                 const std::string& stanzaID);
    static void ChangeMucRoomTitle(XmppConnection& stanzaSender, const std::string& room,
                                   const std::string& stanzaID, const std::string& title);
    static void ChangeRoleOfMucRoomMember(XmppConnection& iqSender, const std::string& roomID,
                                          const std::string& memberNickName, MucRole role,
                                          XmppConnection::IqReply reply = nullptr);
    static const char* RoleName(MucRole role);
};

}  // namespace Hesk::Chat
