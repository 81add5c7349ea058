// Group-chat rooms: entry (and the automatic re-entry), leave, member list, title and role
// changes, service discovery, and the room state (first passwords, last titles).
#include <map>
#include <mutex>

#include <engine/log.h>

#include "chat_internal.h"
#include "hesk/chat/chat_implement.h"
#include "hesk/chat/internal_chat_handler.h"
#include "hesk/chat/logger.h"
#include "hesk/chat/muc_extensions.h"

namespace Hesk::Chat {
namespace {

// Handles group-chat rooms over XMPP. The MucExtensions functions build stanzas and send them on
// the connection they are given; the ChatImplement methods fetch the current connection, give up
// quietly without one, and register a callback under a new ID before sending where the answer is
// tracked by stanza. Results reach the application through chatClientHandler. RoomState, shared
// behind one mutex, keeps the passwords that CheckIfNeedReEnter uses to enter a room again, and
// the latest titles. Re-entry applies only to rooms that are in the session list.
constexpr const char* kNotLoggedIn = "聊天客没有登录";
constexpr const char* kDiscoInfoNs = "http://jabber.org/protocol/disco#info";
constexpr const char* kDiscoItemsNs = "http://jabber.org/protocol/disco#items";

struct RoomState {
    std::mutex mutex;  // guards both maps
    std::map<std::string, OptText> roomPasswords;
    std::map<std::string, std::string> roomTitles;
};

// Built on first use, so it does not depend on the order of static initialisation. Callers take
// the mutex themselves; it is not recursive, so code holding it must not call a function that
// locks it again.
RoomState& R() {
    static RoomState s;
    return s;
}

// Changes only A to Z, whatever the locale, and leaves other bytes such as UTF-8 sequences alone.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// An absent entity or node leaves its attribute out of the request. Both are escaped because they
// stand inside quoted attributes. The null reply handler means the answer goes nowhere from here.
void Disco(const char* ns, const OptText& entity, const OptText& node, int timeout) {
    auto conn = ChatImplement::xmppClient();
    if (!conn) return;
    (void)timeout;  // the reply is not used; the connection's request time-out applies
    const std::string id = ChatImplement::NewMessageId();
    std::string xml = "<iq type='get' id='" + id + "'";
    if (entity) xml += " to='" + XmlEscape(*entity) + "'";
    xml += "><query xmlns='" + std::string(ns) + "'";
    if (node) xml += " node='" + XmlEscape(*node) + "'";
    xml += "/></iq>";
    conn->SendIq(xml, id, entity.value_or(""), nullptr);
}

bool LoggedIn() {
    return ChatImplement::xmppClient() && InternalChatHandler::isLogin;
}

}  // namespace

// The occupant address is room/nickname, so room "r@host" and nickname "bob" give to='r@host/bob'.
// No password omits the element, while an empty one still writes it empty. A given history wins
// over disableHistory and is inserted unescaped, so it must already be well-formed XML.
std::string MucExtensions::CreateEnterRoomStanza(const std::string& stanzaID,
                                                 const std::string& room,
                                                 const std::string& nickname,
                                                 const std::optional<std::string>& password,
                                                 bool disableHistory,
                                                 const std::optional<std::string>& history) {
    std::string xml = "<presence to='" + XmlEscape(room + "/" + nickname) + "' id='" +
                      XmlEscape(stanzaID) + "'><x xmlns='" + kMucNs + "'>";
    if (password) xml += "<password>" + XmlEscape(*password) + "</password>";
    if (history) {
        xml += *history;
    } else if (disableHistory) {
        xml += "<history maxchars='0'/>";
    }
    return xml + "</x></presence>";
}

void MucExtensions::EnterMucRoom(XmppConnection& stanzaSender, const std::string& stanzaID,
                                 const std::string& room, const std::string& nickname,
                                 const std::optional<std::string>& password, bool disableHistory) {
    stanzaSender.Send(
        CreateEnterRoomStanza(stanzaID, room, nickname, password, disableHistory, std::nullopt));
}

std::string MucExtensions::CreateLeaveRoomStanza(const std::string& room,
                                                 const std::string& nickname) {
    return "<presence type='unavailable' to='" + XmlEscape(room + "/" + nickname) + "'/>";
}

// Carries an ID, unlike CreateLeaveRoomStanza, so it can be tied to the callback that
// ChatImplement::LeaveMucRoom registers under the same ID.
void MucExtensions::LeaveMucRoom(XmppConnection& stanzaSender, const std::string& stanzaID,
                                 const std::string& room, const std::string& nickname) {
    stanzaSender.Send("<presence type='unavailable' to='" + XmlEscape(room + "/" + nickname) +
                      "' id='" + XmlEscape(stanzaID) + "'/>");
}

// Asks for the affiliation "member" only, so owners and admins are not requested. There is no
// reply handler; the caller registers a stanza callback under stanzaID first.
void MucExtensions::GetMucRoomMember(XmppConnection& iqSender, const std::string& room,
                                     const std::string& stanzaID) {
    iqSender.SendIq("<iq type='get' to='" + XmlEscape(room) + "' id='" + XmlEscape(stanzaID) +
                        "'><query xmlns='" + kMucAdminNs +
                        "'><item affiliation='member'/></query></iq>",
                    stanzaID, room, nullptr);
}

void MucExtensions::ChangeMucRoomTitle(XmppConnection& stanzaSender, const std::string& room,
                                       const std::string& stanzaID, const std::string& title) {
    stanzaSender.Send("<message type='groupchat' to='" + XmlEscape(room) + "' id='" +
                      XmlEscape(stanzaID) + "'><subject>" + XmlEscape(title) +
                      "</subject></message>");
}

void MucExtensions::ChangeRoleOfMucRoomMember(XmppConnection& iqSender, const std::string& roomID,
                                              const std::string& memberNickName, MucRole role,
                                              XmppConnection::IqReply reply) {
    const std::string id = ChatImplement::NewMessageId();
    iqSender.SendIq("<iq type='set' to='" + XmlEscape(roomID) + "' id='" + id + "'><query xmlns='" +
                        kMucAdminNs + "'><item nick='" + XmlEscape(memberNickName) + "' role='" +
                        RoleName(role) + "'/></query></iq>",
                    id, roomID, std::move(reply));
}

// Any value without a case becomes "none", and in MUC setting that role removes the occupant from
// the room, so a new role needs its own case.
const char* MucExtensions::RoleName(MucRole role) {
    switch (role) {
        case MucRole::Moderator:
            return "moderator";
        case MucRole::Participant:
            return "participant";
        case MucRole::Visitor:
            return "visitor";
        default:
            return "none";
    }
}

void ChatImplement::EnterMucRoom(const std::string& roomID, OptText password, bool autoReEnter) {
    auto conn = xmppClient();
    if (!conn) return;
    const std::string id = NewMessageId();
    // Registered before the stanza is sent, so a fast reply finds it. v must hold the room, the
    // success flag and the error text in this order and with exactly these types, since any_cast
    // throws on a mismatch. autoReEnter is copied because the callback runs after this call.
    AddStanzaCallback(id, CallbackName::OnEnterMucRoom, GetBareID(roomID),
                      [autoReEnter](const std::vector<std::any>& v) {
                          const auto room = std::any_cast<std::string>(v.at(0));
                          const bool ok = std::any_cast<bool>(v.at(1));
                          const auto error = std::any_cast<std::string>(v.at(2));
                          auto& handler = GlobalValues::chatClientHandler();
                          if (autoReEnter) {
                              handler.OnReEnterMucRoom(room, ok, error);
                          } else {
                              handler.OnEnterMucRoom(room, ok, error);
                          }
                      });
    if (!autoReEnter) {
        std::lock_guard lock(R().mutex);
        // emplace leaves an existing entry alone: entering with "a" and later with "b" keeps "a"
        // for re-entry. An automatic re-entry skips this, as it is not a new request from the
        // user.
        R().roomPasswords.emplace(roomID, password);
    }
    MucExtensions::EnterMucRoom(*conn, id, roomID, GetSelfNickNameInMucRoom(), password, true);
}

void ChatImplement::LeaveMucRoom(const std::string& roomID) {
    Logger::Log("LeaveMucRoom");
    auto conn = xmppClient();
    if (!conn) return;
    const std::string id = NewMessageId();
    AddStanzaCallback(
        id, CallbackName::OnLeaveMucRoom, GetBareID(roomID), [](const std::vector<std::any>& v) {
            GlobalValues::chatClientHandler().OnLeaveMucRoom(std::any_cast<std::string>(v.at(0)),
                                                             std::any_cast<bool>(v.at(1)), "");
        });
    MucExtensions::LeaveMucRoom(*conn, id, roomID, GetSelfNickNameInMucRoom());
}

void ChatImplement::GetMucRoomMember(const std::string& roomID) {
    auto conn = xmppClient();
    if (!conn) return;
    const std::string id = NewMessageId();
    AddStanzaCallback(id, CallbackName::OnGetMucRoomMember, GetBareID(roomID),
                      [](const std::vector<std::any>& v) {
                          // The pointer form of any_cast gives null on another type, so such a
                          // result is ignored instead of throwing as the by-value casts do.
                          if (const auto* iq = std::any_cast<XmlElement>(&v.at(0))) {
                              OnGetMucRoomMember(*iq);
                          }
                      });
    MucExtensions::GetMucRoomMember(*conn, roomID, id);
}

void ChatImplement::OnGetMucRoomMember(const XmlElement& returnedIq) {
    const std::string room = returnedIq.Attr("from");
    auto& handler = GlobalValues::chatClientHandler();
    if (returnedIq.Attr("type") == "error") {
        handler.OnGetMucRoomMember(room, {}, false,
                                   ConditionName(ReadStanzaError(returnedIq).condition));
        return;
    }
    std::vector<MucRoomMemberInfo> members;
    // The first child element is taken as the query, past any text nodes. Without one the member
    // list stays empty and is still reported as a success.
    const XmlElement* query = nullptr;
    for (const auto& c : returnedIq.Children()) {
        if (!c.IsText()) {
            query = &c;
            break;
        }
    }
    if (query) {
        for (const auto& item : query->Children()) {
            if (item.IsText() || item.LocalName() != "item") continue;
            members.push_back({item.Attr("jid"), item.Attr("nick"), Lower(item.Attr("affiliation")),
                               Lower(item.Attr("role"))});
        }
    }
    handler.OnGetMucRoomMember(room, std::move(members), true, "");
}

void ChatImplement::ChangeMucRoomTitle(const std::string& roomID, const std::string& title) {
    auto conn = xmppClient();
    if (!conn) return;
    const std::string id = NewMessageId();
    // The callback does nothing with the result; the stored title changes only through
    // Rooms::OnUpdateRoomTitle.
    AddStanzaCallback(id, CallbackName::OnChangeMucRoomTitle, GetBareID(roomID),
                      [](const std::vector<std::any>&) {});
    MucExtensions::ChangeMucRoomTitle(*conn, roomID, id, title);
}

void ChatImplement::ChangeRoleOfMucRoomMember(const std::string& roomID,
                                              const std::string& memberNickName, MucRole role) {
    auto conn = xmppClient();
    if (!conn) return;
    MucExtensions::ChangeRoleOfMucRoomMember(*conn, roomID, memberNickName, role);
}

// Entering, leaving and recognising our own presence all use this name, so they must keep agreeing
// on it. Without a connection it is empty.
std::string ChatImplement::GetSelfNickNameInMucRoom() {
    auto conn = xmppClient();
    return conn ? conn->Settings().user_name : std::string();
}

std::string ChatImplement::GetChatAccount() {
    return BareJID();
}

void ChatImplement::EnterRoom(const std::string& roomId, const std::string& password) {
    if (!LoggedIn()) {
        engine::Log::Info(kNotLoggedIn);
        return;
    }
    // The string becomes a present password, so even an empty one puts a password element in the
    // stanza.
    EnterMucRoom(roomId, password, false);
}

void ChatImplement::LeaveRoom(const std::string& roomId) {
    if (!LoggedIn()) {
        engine::Log::Info(kNotLoggedIn);
        return;
    }
    // CheckIfNeedReEnter acts only on rooms in the session list, so the session has to go before
    // our own leave presence comes back; otherwise leaving could set off an automatic re-entry.
    if (GetSessionList()->count(roomId) > 0) DeleteSession({roomId});
    LeaveMucRoom(roomId);
}

void ChatImplement::DiscverInfomation(OptText arg_entityID, OptText arg_node, int arg_timeout) {
    Disco(kDiscoInfoNs, arg_entityID, arg_node, arg_timeout);
}

void ChatImplement::DiscoverItem(OptText arg_entityID, OptText arg_node, int arg_timeout) {
    // Without an entity the account's domain is asked: for "bob@host" find gives 3 and substr(4)
    // gives "host". With no '@', npos + 1 wraps to 0 and the whole string is used.
    if (!arg_entityID) {
        const std::string account = BareJID();
        arg_entityID = account.substr(account.find('@') + 1);
    }
    Disco(kDiscoItemsNs, arg_entityID, arg_node, arg_timeout);
}

// Returns a copy made under the lock, so the caller can walk it while other threads update the
// map.
std::map<std::string, std::string> ChatImplement::RoomTitles() {
    std::lock_guard lock(R().mutex);
    return R().roomTitles;
}

std::map<std::string, OptText> ChatImplement::RoomPasswords() {
    std::lock_guard lock(R().mutex);
    return R().roomPasswords;
}

namespace Rooms {

void OnUpdateRoomTitle(const std::string& roomId, const std::string& title) {
    std::lock_guard lock(R().mutex);
    R().roomTitles[roomId] = title;
}

// Sends a fresh entry when the presence concerns our own occupant in a room that has a session. It
// does not look at the presence type, so the caller decides which presences count. The slash test
// matters: with no resource, npos + 1 would compare the whole address with the nickname.
void CheckIfNeedReEnter(const XmlElement& presence) {
    const std::string& from = presence.Attr("from");
    const auto slash = from.find('/');
    const std::string room = ChatImplement::GetBareID(from);
    if (ChatImplement::GetSessionList()->count(room) == 0) return;
    // Only our own occupant: its nickname, or the self-presence status 110.
    bool self = slash != std::string::npos &&
                from.substr(slash + 1) == ChatImplement::GetSelfNickNameInMucRoom();
    if (const auto* x = presence.Child("x", MucExtensions::kMucUserNs)) {
        for (const auto& c : x->Children()) {
            if (!c.IsText() && c.LocalName() == "status" && c.Attr("code") == "110") self = true;
        }
    }
    if (!self) return;
    // Used when the room has no stored entry, and sends an empty password element. A stored none
    // replaces it and sends no element at all.
    OptText password = std::string();
    {
        std::lock_guard lock(R().mutex);
        if (auto it = R().roomPasswords.find(room); it != R().roomPasswords.end()) {
            password = it->second;
        }
    }
    ChatImplement::EnterMucRoom(room, password, true);
}

// After this a re-entry finds no stored password and falls back to the empty one.
void Reset() {
    std::lock_guard lock(R().mutex);
    R().roomPasswords.clear();
    R().roomTitles.clear();
}

}  // namespace Rooms
}  // namespace Hesk::Chat
