// The blacklist: the privacy list "mutelist" on the chat server, checked and activated after each
// connect, read and written on the host's request. Each request kind has a fixed stanza id, so a
// second request of a kind waits until the first is answered or timed out.
#include <atomic>
#include <deque>
#include <mutex>

#include "hesk/chat/chat_implement.h"
#include "hesk/chat/internal_chat_handler.h"
#include "hesk/chat/logger.h"
#include "hesk/chat/thread_mgr.h"
#include "hesk/chat/xml_element.h"

namespace Hesk::Chat {
namespace {

using Utils::ThreadMgr;

// Namespace of the XMPP privacy list protocol. The queries in this file share it and differ in iq
// type and inner element: nothing to ask for the list names, <active> to switch a list on, <list>
// to read or write one.
constexpr const char* kPrivacyNs = "jabber:iq:privacy";
constexpr const char* kListName = "mutelist";
// Placeholder address with the same three "|" parts as a real character address. Splitting it
// would yield "invaliduser" as a character id, so the reader of the list has to leave it out by
// its order 0.
constexpr const char* kDefaultJid = "gateway2|invalidgameid|invaliduser@localhost";
// Each id belongs to one Lane, and the reply check compares against the same pointer that built
// the request. Two lanes sharing an id would put two requests with that id on the wire together.
constexpr const char* kIdGetAll = "getAllblacklist";
constexpr const char* kIdActive = "activeblacklist";
constexpr const char* kIdGetItems = "getlacklistItem";
constexpr const char* kIdSet = "setblacklist";
constexpr const char* kNoList = "无黑名单或服务器错误";
constexpr const char* kActive = "激活黑名单成功";
constexpr const char* kActivationRefused = "无黑名单";
constexpr const char* kWritten = "设置黑名单成功";
constexpr const char* kWriteRefused = "设置黑名单失败";

using ReplyHandler = std::function<void(const XmlElement& reply)>;

// Requests of one fixed id, one on the wire at a time.
struct Lane {
    // Holds what differs between requests of a lane: the XML inside <query> and the code for the
    // answer. `query` goes into the stanza unescaped, so whoever builds it escapes any variable
    // text.
    struct Request {
        std::string query;
        ReplyHandler handler;
    };
    std::mutex mutex;
    // True from the moment a caller takes on the sending until SendNext finds the queue empty.
    // While it is true, Start only appends, and the running chain of replies picks the entry up.
    bool busy = false;
    std::deque<Request> waiting;
};

// State for the whole process, not for one connection. The flag is atomic because reply handlers
// set it on the connection's thread while the host may read it from another.
struct BlacklistState {
    std::atomic<bool> isActiveBlackList{false};
    std::mutex mutex;  // guards currentCharacterList
    std::vector<std::string> currentCharacterList;
    Lane getAll, active, getItems, set;
};

// Created on first use and kept until the process ends, which lets reply callbacks hold plain
// references to the lanes.
BlacklistState& B() {
    static BlacklistState s;
    return s;
}

void SendNext(Lane& lane, const char* id, const char* type);

// Sends `request` now, or queues it behind the unanswered one.
void Start(Lane& lane, const char* id, const char* type, std::string query, ReplyHandler handler) {
    {
        std::lock_guard lock(lane.mutex);
        lane.waiting.push_back({std::move(query), std::move(handler)});
        // The request is already queued here, under the same lock that SendNext takes before it
        // clears `busy`. So the request is either seen by the running chain or sent by this call,
        // and cannot be left behind.
        if (lane.busy) return;
        lane.busy = true;
    }
    // Called after the lock is released, since SendNext locks the same non-recursive mutex.
    SendNext(lane, id, type);
}

// Takes requests from the front until one is sent or none is left. With three queued and no
// connection, all three are dropped in one call, their handlers never run, and `busy` returns to
// false so that a later Start can send again.
void SendNext(Lane& lane, const char* id, const char* type) {
    for (;;) {
        Lane::Request request;
        {
            std::lock_guard lock(lane.mutex);
            if (lane.waiting.empty()) {
                lane.busy = false;
                return;
            }
            request = std::move(lane.waiting.front());
            lane.waiting.pop_front();
        }
        // Fetched anew for each request, so one that waited through a reconnect does not use the
        // connection that was current when it was queued.
        auto conn = ChatImplement::xmppClient();
        if (!conn || !conn->Connected()) continue;  // dropped, like a failed request
        const std::string xml = "<iq type='" + std::string(type) + "' id='" + id + "' from='" +
                                XmlEscape(ChatImplement::BareJID()) + "'><query xmlns='" +
                                kPrivacyNs + "'>" + request.query + "</query></iq>";
        // The reply arrives on the connection's thread; a time-out or a closed session gives
        // none and the request is dropped. Only the own account may answer.
        conn->SendIq(xml, id, "",
                     [&lane, id, type,
                      handler = std::move(request.handler)](std::optional<XmlElement> reply) {
                         // The handler runs before the next request goes out and while the lane is
                         // still busy. If it starts a request on this lane, that is queued and
                         // sent by the SendNext below. SendNext runs without a reply too, or a
                         // time-out would block the lane.
                         if (reply && reply->Attr("id") == id) handler(*reply);
                         SendNext(lane, id, type);
                     });
        return;
    }
}

// Reply handlers run on the connection's thread, so host callbacks are queued for the main thread
// and run from ChatClient::Update. The host's handler is looked up when the action runs, not when
// it is queued.
void Post(std::function<void(IChatClientHandler&)> call) {
    ThreadMgr::RunInMainThread(
        [call = std::move(call)] { call(GlobalValues::chatClientHandler()); });
}

// Skips text nodes, so white space before <query> does not hide it. The pointer refers into `e`
// and is valid only as long as that element.
const XmlElement* FirstChildElement(const XmlElement& e) {
    for (const auto& c : e.Children()) {
        if (!c.IsText()) return &c;
    }
    return nullptr;
}

void RespondsActiveBlackListCallBack(const XmlElement& iq) {
    if (iq.Attr("type") == "result") {
        B().isActiveBlackList = true;
        Post([](IChatClientHandler& h) { h.OnActiveBlackList(true, true, kActive); });
    } else {
        Post([](IChatClientHandler& h) { h.OnActiveBlackList(false, false, kActivationRefused); });
    }
}

void RespondsGetAllBlackListCallBack(const XmlElement& iq) {
    const auto* query = FirstChildElement(iq);
    // An error reply may repeat the query, so the type is tested as well. A result whose query has
    // no <list> means that nothing is stored yet; the first successful AddBlacklist then creates
    // the list and activates it.
    if (iq.Attr("type") != "result" || !query || !query->Child("list")) {
        Post([](IChatClientHandler& h) { h.OnActiveBlackList(false, false, kNoList); });
        return;
    }
    const auto* active = query->Child("active");
    // No active list (no element, or one without a name): activate ours.
    if (!active || active->Attributes().empty() ||
        (active->Attributes().size() == 1 && active->HasAttr("xmlns"))) {
        // Nothing is reported to the host from this branch. RespondsActiveBlackListCallBack does
        // that once the activation is answered.
        ChatImplement::ActiveBlackListAsync();
        return;
    }
    B().isActiveBlackList = true;
    Post([](IChatClientHandler& h) { h.OnActiveBlackList(true, true, kActive); });
}

void RespondsGetBlackListItemCallBack(const XmlElement& iq) {
    std::vector<std::string> characters;
    const auto* query = FirstChildElement(iq);
    const auto* list = query ? query->Child("list") : nullptr;
    if (list) {
        for (const auto& item : list->Children()) {
            if (item.IsText()) continue;
            // Character items carry a positive order; the placeholder item has 0.
            int order = 0;
            // std::stoi throws invalid_argument for a missing or non-numeric order and
            // out_of_range for a huge one; both are logic_errors and count as 0. The `used` test
            // also rejects trailing characters: "3x" parses as 3 with used 1 of 2, so it becomes
            // 0.
            try {
                std::size_t used = 0;
                order = std::stoi(item.Attr("order"), &used);
                if (used != item.Attr("order").size()) order = 0;
            } catch (const std::logic_error&) {
                order = 0;
            }
            if (order <= 0) continue;
            const std::string value = item.Attr("value");
            // For "gateway2|55|1001@localhost" this leaves "gateway2|55|1001", which the loop
            // splits into "gateway2", "55" and "1001"; the third piece is reported. Without an "@"
            // the whole value is split.
            const std::string user = value.substr(0, value.find('@'));
            std::vector<std::string> pieces;
            std::size_t start = 0;
            for (;;) {
                const auto bar = user.find('|', start);
                // At the last piece `bar` is npos, and substr cuts the oversized length down to
                // the end of the text.
                pieces.push_back(user.substr(start, bar - start));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            if (pieces.size() >= 3) characters.push_back(pieces[2]);
        }
    }
    // A reply without a list and a list holding only the placeholder look alike to the host: false
    // and no characters.
    const bool has = !characters.empty();
    if (has) B().isActiveBlackList = true;
    Post([has, characters](IChatClientHandler& h) {
        h.OnGetBlackListCallBack(has, characters, std::string());
    });
}

// `characters`: the list of the AddBlacklist this write came from.
void RespondsSetBlackListCallBack(const XmlElement& iq,
                                  const std::vector<std::string>& characters) {
    if (iq.Attr("type") != "result") {
        Post([](IChatClientHandler& h) { h.OnSetBlackListCallBack(false, {}, kWriteRefused); });
        return;
    }
    Post([characters](IChatClientHandler& h) {
        h.OnSetBlackListCallBack(true, characters, kWritten);
    });
    // Activation needs a stored list, so it follows a confirmed write. Once the flag is set, later
    // writes skip it.
    if (!B().isActiveBlackList) ChatImplement::ActiveBlackListAsync();
}

PrivacyItem CreatDefaultItem() {
    return {"jid", kDefaultJid, "deny", 0};
}

}  // namespace

void ChatImplement::GetBlackListAsync() {
    Start(B().getAll, kIdGetAll, "get", "", RespondsGetAllBlackListCallBack);
}

void ChatImplement::ActiveBlackList() {
    ActiveBlackListAsync();
}

void ChatImplement::ActiveBlackListAsync() {
    Start(B().active, kIdActive, "set", std::string("<active name='") + kListName + "'/>",
          RespondsActiveBlackListCallBack);
}

void ChatImplement::GetBlackListItem() {
    GetBlackListItemAsync();
}

void ChatImplement::GetBlackListItemAsync() {
    Start(B().getItems, kIdGetItems, "get", std::string("<list name='") + kListName + "'/>",
          RespondsGetBlackListItemCallBack);
}

// Builds the complete list, since a privacy list write replaces the stored one: characters left
// out of `characterIDList` are no longer blocked. With an empty input the placeholder is still
// written, because a list without items would ask the server to delete it.
void ChatImplement::AddBlacklist(const std::string& clientID,
                                 const std::vector<std::string>& characterIDList) {
    PrivacyList list{kListName, {CreatDefaultItem()}};
    for (const auto& id : characterIDList) list.items.push_back(CreatItem(clientID, id));
    {
        std::lock_guard lock(B().mutex);
        // Must be stored before SetBlackListAsync, which copies it for the success callback.
        B().currentCharacterList = characterIDList;
    }
    SetBlackListAsync(list);
}

void ChatImplement::SetBlackListAsync(const PrivacyList& list) {
    std::string query = "<list name='" + XmlEscape(list.name) + "'>";
    // The server refuses repeated orders: character items are numbered 1..N.
    int next = 1;
    for (const auto& item : list.items) {
        // CreatItem gives every character order 1. For the placeholder and two characters the
        // orders 0, 1, 1 become 0, 1, 2; the placeholder does not use up a number.
        const int order = item.order > 0 ? next++ : item.order;
        query += "<item type='" + XmlEscape(item.type) + "' value='" + XmlEscape(item.value) +
                 "' action='" + XmlEscape(item.action) + "' order='" + std::to_string(order) +
                 "'/>";
    }
    query += "</list>";
    // Each write reports the character list it was made with, even while another waits.
    std::vector<std::string> characters;
    {
        std::lock_guard lock(B().mutex);
        characters = B().currentCharacterList;
    }
    Start(B().set, kIdSet, "set", std::move(query), [characters](const XmlElement& reply) {
        RespondsSetBlackListCallBack(reply, characters);
    });
}

PrivacyItem ChatImplement::CreatItem(const std::string& jid) {
    return {"jid", jid, "deny", 1};
}

PrivacyItem ChatImplement::CreatItem(const std::string& clientID, const std::string& characterID) {
    // Gives "gateway2|55|1001@localhost" for client 55 and character 1001, the form of the user id
    // ChatClient::Login builds. RespondsGetBlackListItemCallBack depends on the character being
    // the third part.
    return CreatItem("gateway2|" + clientID + "|" + characterID + "@localhost");
}

bool ChatImplement::IsActiveBlackList() {
    return B().isActiveBlackList;
}

namespace Blacklist {

void Reset() {
    B().isActiveBlackList = false;
    // The state mutex is taken before the lane mutexes. The other functions here hold one of them
    // at a time, so this order cannot deadlock with them.
    std::lock_guard lock(B().mutex);
    B().currentCharacterList.clear();
    for (Lane* lane : {&B().getAll, &B().active, &B().getItems, &B().set}) {
        std::lock_guard l(lane->mutex);
        lane->busy = false;
        lane->waiting.clear();
    }
}

}  // namespace Blacklist
}  // namespace Hesk::Chat
