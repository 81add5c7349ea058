// ChatImplement: init, login and connect, disconnect, sending, and the dispatch of received
// presences, messages and iqs.
#include "hesk/chat/chat_implement.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <map>
#include <mutex>

#include <engine/application.h>
#include <hesk/v3_sdk_manager.h>
#include <web/web_request.h>

#include "chat_internal.h"
#include "hesk/chat/chat_msg_mgr.h"
#include "hesk/chat/chat_settings.h"
#include "hesk/chat/common_util.h"
#include "hesk/chat/connection_mgr.h"
#include "hesk/chat/heart_beat.h"
#include "hesk/chat/internal_chat_handler.h"
#include "hesk/chat/logger.h"
#include "hesk/chat/thread_mgr.h"
#include "session_cache.h"

namespace Hesk::Chat {
namespace {

using Utils::CommonUtil;
using Utils::ThreadMgr;

// Runs the chat session over one shared XMPP connection. Login checks its arguments, replaces the
// connection held in ChatState and calls Connect, whose outcome reaches the handler on the main
// thread. Observers queues what the connection reads; OnReceiveStanza sorts a stanza by element
// name and then gives it to the request waiting for its id, if there is one. SendMessage builds
// the XML itself and reports the write result later. A single non-recursive mutex guards the
// shared state, so code holding it must not call the helpers that lock it again.
constexpr const char* kFreeForChat =
    "<presence><show>chat</show><status>free for chat</status></presence>";
constexpr const char* kStanzasNs = "urn:ietf:params:xml:ns:xmpp-stanzas";

// Feeds what the connection reads into the receive queue and the socket log.
class Observers : public IXmppConnectionListener {
public:
    void OnXmppStanza(std::uint64_t generation, XmlElement stanza) override {
        // The stanza is only queued here, together with the generation it was read under; no
        // handler runs inside this call.
        ChatMsgMgr::AddMsg(generation, std::move(stanza));
    }
    bool WantsTraffic() const override { return Logger::Enabled(); }
    void OnXmppTraffic(const char* direction, const std::string& text) override {
        Logger::LogSocket(std::string(direction) + ": " + text);
    }
};

// A request waiting for its answer. The name decides which arguments the callback gets, and `to`
// decides which sender may answer.
struct PendingCallback {
    CallbackName name;
    std::string to;
    ChatImplement::StanzaCallback callback;
};

struct ChatState {
    std::mutex mutex;  // guards every field below
    // Users copy this pointer under the mutex and work on the copy after unlocking, so a replaced
    // connection lives until the last copy is gone.
    std::shared_ptr<XmppConnection> xmppClient;
    // Keyed by stanza id; an entry is removed when it is answered, and the whole map is emptied by
    // Init, Login and Reset.
    std::map<std::string, PendingCallback> stanzaCallbacks;
    std::string savePath;
    // Asked again at each Connect, so a password that changed since Login can still be picked up.
    std::function<std::string()> passwordSource;
    bool quitRegistered = false;
    // Connections get a raw pointer to this member, which works across logins because the state
    // object is static and the observers hold no data of their own.
    Observers observers;
};

// The function-local static is built on first use, and the language makes that construction
// thread-safe.
ChatState& State() {
    static ChatState s;
    return s;
}

bool OwnAddress(const std::string& from, const std::string& bare) {
    return from.empty() || from == bare || from.rfind(bare + "/", 0) == 0;
}

// ConnectionMgr is told at once on the calling thread, while the handler is called through
// RunInMainThread. The flag selects OnReLogin for an automatic reconnect and OnLogin for a
// requested login.
void OnLoginSuccess(bool autoReconnect) {
    ConnectionMgr::Instance().OnLoginSuccess();
    ThreadMgr::RunInMainThread([autoReconnect] {
        Logger::Log(autoReconnect ? "OnReLogin callback!" : "OnLogin callback!");
        if (autoReconnect) {
            GlobalValues::chatClientHandler().OnReLogin(true, "");
        } else {
            GlobalValues::chatClientHandler().OnLogin(true, "");
        }
    });
}

void OnLoginFail(bool autoReconnect) {
    ConnectionMgr::Instance().OnLoginFail();
    ThreadMgr::RunInMainThread([autoReconnect] {
        if (autoReconnect) {
            GlobalValues::chatClientHandler().OnReLogin(false, ChatSettings::kConnectFailed);
        } else {
            GlobalValues::chatClientHandler().OnLogin(false, ChatSettings::kConnectFailed);
        }
    });
}

// Validates the login data, installs a new connection object and prepares the session list.
// Nothing is connected yet; false means an argument was rejected and no new connection was stored.
bool InitXmppClient(const std::string& userID, const std::string& password,
                    const std::string& serverUrl, int serverPort, int conntimeout) {
    if (userID.empty()) {
        Logger::LogError("参数不能为空! userID");
        return false;
    }
    if (password.empty()) {
        Logger::LogError("参数不能为空! password");
        return false;
    }
    if (serverUrl.empty()) {
        Logger::LogError("参数不能为空! serverUrl");
        return false;
    }
    const auto at = userID.find('@');
    if (at == std::string::npos || userID.find('@', at + 1) != std::string::npos) {
        Logger::LogError("userID格式错误! userID必须为'username@domain'格式");
        return false;
    }
    XmppSettings settings;
    settings.bare_jid = userID;
    settings.user_name = userID.substr(0, at);
    settings.domain = userID.substr(at + 1);
    settings.password = password;
    settings.server = serverUrl;
    settings.port = serverPort;
    // Zero or a negative timeout falls back to 30 seconds.
    settings.timeout = std::chrono::seconds(conntimeout > 0 ? conntimeout : 30);
    settings.iq_timeout = ChatSettings::kIqTimeout;
    const auto extra = web::Settings::ExtraCaFile();
    if (!extra.empty()) settings.ca_files.push_back(extra.string());

    auto& s = State();
    std::shared_ptr<XmppConnection> old;
    {
        std::lock_guard lock(s.mutex);
        // The old pointer is moved out under the lock but released after it, so a connection
        // destroyed here does not run its destructor while the mutex is held.
        old = std::move(s.xmppClient);
        s.xmppClient = std::make_shared<XmppConnection>(settings, &s.observers);
    }
    old.reset();
    ChatImplement::InitSessionList(settings.user_name);
    return true;
}

// Reacts only to unavailable presences that name a sender; the receive time is recorded for the
// others too.
void OnReceivePresence(const XmlElement& presence) {
    CommonUtil::sReceiveStanzaUtcTime = CommonUtil::CurrentTimeMillis();
    // A presence that answers a pending request is left to InvokeStanzaCallbacks, which
    // OnReceiveStanza calls afterwards.
    if (ChatImplement::HasStanzaCallback(presence.Attr("id"))) return;
    const auto& from = presence.Attr("from");
    if (ParseXmppPresenceType(presence.Attr("type")) != XmppPresenceType::Unavailable ||
        from.empty()) {
        return;
    }
    // Our own account was reported unavailable, so the available presence is sent again. Other
    // senders go to the room check, which may enter a room again.
    if (ChatImplement::GetBareID(from) == ChatImplement::BareJID()) {
        if (auto conn = ChatImplement::xmppClient()) conn->Send(kFreeForChat);
        return;
    }
    Rooms::CheckIfNeedReEnter(presence);
}

void OnReceiveIq(const XmlElement& iq) {
    CommonUtil::sReceiveStanzaUtcTime = CommonUtil::CurrentTimeMillis();
    Logger::Log("OnReceiveIq");
    const auto& id = iq.Attr("id");
    if (id.empty()) {
        Logger::Log("OnReceiveIq...receiveId is empty error");
        return;
    }
    // An iq whose id belongs to a heartbeat settles that heartbeat. Answers to other requests are
    // delivered later through InvokeStanzaCallbacks.
    CommonUtil::Instance().RemoveHeartBeatFiredId(id);
}

// Mail and notification announcements; true when the message was one (it is then invalid).
bool HandleAnnouncement(const Payload& payload, const std::string& from, const std::string& body) {
    if (payload.payloadTypeInEnum == PayloadType::ChatType) {
        // Only the system sender raises the event, but a payload of this type from anyone else is
        // consumed as well and never becomes a chat message.
        if (from == ChatSettings::SystemSender()) {
            V3SDKManager::Manager().FireEvent("Hesk.ChatUI.Notification", {body});
        }
        return true;
    }
    if (payload.payloadTypeInEnum != PayloadType::MailType) return false;
    // Mail payloads from other senders, or without the announcement value, are swallowed without
    // an event.
    if (from != ChatSettings::SystemSender() || !payload.mailAnnouncePayloadValue) return true;
    const auto& mail = *payload.mailAnnouncePayloadValue;
    const std::string type = mail.message_type.value_or("");
    using E = V3SDKManager::V3EventType;
    auto& m = V3SDKManager::Manager();
    if (type == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_NEW_MAIL_TO_USER) {
        m.FireEvent(E::RefreshMail, {payload});
    } else if (type == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_NEW_MAIL_TO_GROUP) {
        // This event carries a list of two integers, the group id first and the group type second,
        // whereas the other mail events carry the whole payload.
        m.FireEvent(E::NewMailToGroup, {std::vector<std::int64_t>{mail.need_copy_mail_group_id,
                                                                  mail.need_copy_mail_group_type}});
    } else if (type == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_GROUP_MEMBER_LEAVE) {
        m.FireEvent(E::GroupMemberLeave, {payload});
    } else if (type == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_GROUP_MEMBER_ADD) {
        m.FireEvent(E::GroupMemberAdd, {payload});
    }
    // A mail type not matched above fires nothing, yet still counts as handled.
    return true;
}

// Fills `chat`; true when the message is valid.
bool OnReceiveNewMessage(const XmlElement& message, ChatMessage& chat) {
    Logger::Log("OnReceiveNewMessage");
    const std::string from = ChatImplement::GetBareID(message.Attr("from"));
    const std::string to = ChatImplement::GetBareID(message.Attr("to"));
    const auto* bodyElement = message.Child("body");
    std::optional<Payload> payload;
    // The caller's object is cleared first, so when this returns false it holds no more than the
    // stanza's id.
    chat = ChatMessage{};
    chat.id = message.Attr("id");
    if (bodyElement) payload = Payload::FromJson(bodyElement->Text());
    // Covers both a missing body and a body that does not decode. Past this point bodyElement is
    // known to be non-null, which the next call relies on.
    if (!payload) return false;
    if (HandleAnnouncement(*payload, from, bodyElement->Text())) return false;

    const auto type = ParseXmppMessageType(message.Attr("type"));
    // The payload is moved into the message, so it must not be read afterwards. The timestamp is
    // the local time of receipt, not one taken from the stanza.
    chat = ChatImplement::CreateChatMessage(
        message.Attr("id"), from, to, std::make_shared<Payload>(std::move(*payload)),
        ChatImplement::ConvertMessageType(type), UtcNowTicks(), std::nullopt);
    auto& handler = GlobalValues::chatClientHandler();
    if (type != XmppMessageType::Error) {
        handler.OnReceiveMessage(chat);
        return true;
    }
    const StanzaError error = ChatImplement::ReadStanzaError(message);
    // Code 405 adds the mute notification in front of the two general ones. An error with 405 thus
    // leads to three handler calls, one with 403 to two.
    if (error.code == 405) {
        // An exception from the mute handler is logged and stopped here, so that the two general
        // failure calls below still happen.
        try {
            handler.OnSendMessageFailedWithMute(chat, error.text, error);
        } catch (const std::exception& e) {
            Logger::LogError(e.what());
        }
    }
    handler.OnSendMessageFailedWithError(chat, error);
    handler.OnSendMessageFailed(chat, error.text);
    // Error messages count as valid too, so the caller also updates the session list for them.
    return true;
}

void OnReceiveMessage(const XmlElement& message) {
    CommonUtil::sReceiveStanzaUtcTime = CommonUtil::CurrentTimeMillis();
    const bool history = ChatImplement::IsHistoryMessage(message);
    const bool hasBody = message.Child("body") != nullptr;
    const std::string sender = ChatImplement::GetBareID(message.Attr("from"));
    const std::string subject = message.ChildText("subject");
    // Done before the body check, because a title change may arrive in a message that has a
    // subject and no body.
    if (!subject.empty()) Rooms::OnUpdateRoomTitle(sender, subject);
    if (!hasBody && !history) {
        // A command: a room's message without body opens its session.
        if (ParseXmppMessageType(message.Attr("type")) == XmppMessageType::Groupchat) {
            ChatImplement::UpdateSessionList(sender);
        }
        return;
    }
    ChatMessage chat;
    // The archive path and the live path both fill `chat`; a false result, as for an announcement,
    // leaves the session list untouched.
    const bool valid = history ? History::OnReceiveHistoryMessage(message, chat)
                               : OnReceiveNewMessage(message, chat);
    if (valid) ChatImplement::UpdateSessionList(chat);
}

}  // namespace

// Sets up logging, the handler, the save path and the connection manager. It may be called again:
// pending callbacks are dropped uninvoked, while the quit listener is added only the first time.
void ChatImplement::Init(std::shared_ptr<IChatClientHandler> handler, std::string savePath,
                         int heartbeat, int longterm, bool enableChatInternalLog,
                         bool autoReconnect) {
    Logger::Log("Init");
    SetChatClientHandler(std::move(handler), enableChatInternalLog);
    auto& s = State();
    bool registerQuit = false;
    {
        std::lock_guard lock(s.mutex);
        s.stanzaCallbacks.clear();
        // Copied here because the argument is moved into SessionCache further down.
        s.savePath = savePath;
        // The decision and the flag change share one locked section, so two concurrent calls
        // cannot both register the listener.
        registerQuit = !s.quitRegistered;
        s.quitRegistered = true;
    }
    SessionCache::SetSavePath(std::move(savePath));
    ConnectionMgr::Instance().Init(autoReconnect, heartbeat, longterm);
    if (registerQuit) engine::Application::AddQuitListener([] { ChatImplement::Disconnect(); });
    ThreadMgr::Init();
}

void ChatImplement::SetChatClientHandler(std::shared_ptr<IChatClientHandler> handler,
                                         bool enableChatInternalLog) {
    Logger::SetInternalLogEnable(enableChatInternalLog);
    GlobalValues::SetExternalChatHandler(std::move(handler));
}

void ChatImplement::SetPasswordSource(std::function<std::string()> source) {
    std::lock_guard lock(State().mutex);
    State().passwordSource = std::move(source);
}

// Replaces the current session. The old client is taken out of the state before it is
// disconnected, so a late connect result from it no longer matches xmppClient() and is ignored.
void ChatImplement::Login(const std::string& userID, const std::string& password,
                          const std::string& serverUrl, int serverPort, int logintimeout) {
    Logger::Log("login start");
    auto& s = State();
    std::shared_ptr<XmppConnection> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.xmppClient);
        // Requests of the former session are forgotten without their callbacks being called.
        s.stanzaCallbacks.clear();
    }
    History::OnLogin();
    if (old) old->Disconnect(false, std::chrono::milliseconds(0));
    old.reset();
    try {
        // Rejected arguments end the login with a log entry; Connect is not reached and OnLogin is
        // not called.
        if (!InitXmppClient(userID, password, serverUrl, serverPort, logintimeout)) return;
    } catch (const std::exception& e) {
        Logger::LogError(e.what());
        return;
    }
    Logger::Log("login start, do Connect");
    Connect(false);
}

// Connects the client that Login stored, for a first login or a reconnect. Without a client it
// reports failure straight away.
void ChatImplement::Connect(bool autoReconnect) {
    Logger::Log("Connect start!");
    std::shared_ptr<XmppConnection> conn;
    std::function<std::string()> source;
    {
        std::lock_guard lock(State().mutex);
        conn = State().xmppClient;
        source = State().passwordSource;
    }
    if (!conn) {
        Logger::LogError("fail to connect to chat server! error msg : no connection");
        OnLoginFail(autoReconnect);
        return;
    }
    // The source runs outside the lock, so it may itself call into ChatImplement. An empty result
    // keeps the password the connection already has.
    if (source) {
        const auto current = source();
        if (!current.empty()) conn->SetPassword(current);
    }
    // The callback holds only a weak reference, so it does not prolong the life of a connection
    // that has been replaced.
    std::weak_ptr<XmppConnection> weak = conn;
    conn->Connect(
        [weak, autoReconnect](std::uint64_t generation, bool ok, const std::string& error) {
            // A session replaced by a later login or connect reports nothing.
            auto current = weak.lock();
            // Three cases are told apart: the connection is destroyed, another login installed a
            // different object, or the same object was connected again and has a newer generation.
            if (!current || current != xmppClient() || current->Generation() != generation) return;
            if (ok) {
                ChatImplement::GetBlackListAsync();
                OnLoginSuccess(autoReconnect);
            } else {
                Logger::LogError("fail to connect to chat server! error msg : " + error);
                OnLoginFail(autoReconnect);
            }
        });
}

// ConnectionMgr is told before the client is looked up, hence also when there is none. The client
// stays in the state afterwards, so Connect can use it again.
void ChatImplement::Disconnect() {
    ConnectionMgr::Instance().OnExplicitDisconnect();
    auto conn = xmppClient();
    if (!conn) return;
    try {
        conn->Disconnect(true, ChatSettings::kDisconnectTimeout);
    } catch (const std::exception& e) {
        Logger::LogError(std::string("Disconnect failed! ") + e.what());
    }
}

void ChatImplement::SetInternalLogEnable(bool enable) {
    Logger::SetInternalLogEnable(enable);
}

void ChatImplement::Update() {
    ThreadMgr::FixedUpdate();
    ChatMsgMgr::FixedUpdate();
}

void ChatImplement::OnApplicationPause(bool focus) {
    ChatMsgMgr::OnApplicationPause(focus);
}

// Returns the new message id at once; the result arrives later through the handler on the main
// thread. A null payload value sends nothing and triggers no handler call, though an id is still
// returned.
std::string ChatImplement::SendMessage(const std::string& to, MsgType messageType,
                                       const std::shared_ptr<PayloadValueBase>& payloadValue,
                                       OptText meta) {
    Logger::Log("SendMessage");
    const std::string id = NewMessageId();
    if (!payloadValue) return id;
    auto payload = PayloadHelper::CreatePayload(payloadValue, std::move(meta));
    auto conn = xmppClient();
    const auto settings = conn ? conn->Settings() : XmppSettings{};
    const auto type = ToInternalMessageType(messageType);
    const std::string body = payload ? payload->ToJson() : "null";
    // Addresses, id and body are escaped because the stanza is put together as text; a raw '<' or
    // quote in one of them would break the XML.
    const std::string xml = "<message type='" + std::string(XmppMessageTypeName(type)) + "' to='" +
                            XmlEscape(to) + "' from='" +
                            XmlEscape(settings.user_name + "@" + settings.domain) + "' id='" +
                            XmlEscape(id) + "'><body>" + XmlEscape(body) + "</body></message>";
    ChatMessage chat = CreateChatMessage(id, settings.bare_jid, to, payload, messageType,
                                         UtcNowTicks(), std::nullopt);
    // The session list is updated before the write, so it also reflects messages that later fail.
    UpdateSessionList(chat);
    const auto written = [chat](bool ok, const std::string& error) {
        ThreadMgr::RunInMainThread([chat, ok, error] {
            auto& handler = GlobalValues::chatClientHandler();
            if (!ok) {
                handler.OnSendMessageFailed(chat, error);
            } else if (ConnectionMgr::Instance().IsOnline()) {
                handler.OnSendMessageComplete(chat);
            } else {
                handler.OnSendMessageFailed(chat, ChatSettings::kNetworkOffline);
            }
        });
    };
    if (conn) {
        conn->Send(xml, written);
    } else {
        // A missing connection uses the same path, so this failure is also delivered through
        // RunInMainThread and not from inside SendMessage.
        written(false, "not connected");
    }
    return id;
}

ChatMessage ChatImplement::CreateChatMessage(std::string messageID, std::string from,
                                             std::string to, std::shared_ptr<Payload> payload,
                                             MsgType messageType, std::int64_t timeStamp,
                                             std::optional<std::string> historyId) {
    ChatMessage m;
    // An empty id is replaced by a fresh one, so the message always carries an id.
    m.id = messageID.empty() ? NewMessageId() : std::move(messageID);
    m.from = std::move(from);
    m.to = std::move(to);
    m.payload = std::move(payload);
    m.messageType = messageType;
    m.timeStamp = timeStamp;
    m.historyId = std::move(historyId);
    return m;
}

// The type handlers must run before InvokeStanzaCallbacks: OnReceivePresence asks whether a
// callback is waiting for the id, and invoking removes that entry.
void ChatImplement::OnReceiveStanza(const XmlElement& data) {
    const auto& name = data.Name();
    if (name == "presence") {
        OnReceivePresence(data);
    } else if (name == "message") {
        OnReceiveMessage(data);
    } else if (name == "iq") {
        OnReceiveIq(data);
    }
    InvokeStanzaCallbacks(data);
}

// Registering the same id again replaces the earlier entry. An empty `to` means the answer is
// expected from our own account or without a sender.
void ChatImplement::AddStanzaCallback(const std::string& id, CallbackName name,
                                      const std::string& to, StanzaCallback callback) {
    std::lock_guard lock(State().mutex);
    State().stanzaCallbacks[id] = {name, to, std::move(callback)};
}

bool ChatImplement::HasStanzaCallback(const std::string& id) {
    if (id.empty()) return false;
    std::lock_guard lock(State().mutex);
    return State().stanzaCallbacks.count(id) > 0;
}

// Finds the request by stanza id, checks the sender, removes the entry and calls back with
// arguments suited to the request, so each entry is used at most once.
void ChatImplement::InvokeStanzaCallbacks(const XmlElement& data) {
    const auto& id = data.Attr("id");
    if (id.empty()) return;
    // Read before locking, since BareJID takes the same mutex and would deadlock below.
    const std::string bare = BareJID();
    PendingCallback entry;
    {
        std::lock_guard lock(State().mutex);
        auto it = State().stanzaCallbacks.find(id);
        if (it == State().stanzaCallbacks.end()) return;
        // Only the address the request went to may answer it.
        const auto& from = data.Attr("from");
        const auto& to = it->second.to;
        // A bare target accepts all its resources: "room@host" is answered by "room@host/amy". A
        // target with a resource needs an exact match, so "room@host" cannot answer for
        // "room@host/amy".
        const bool answers =
            to.empty() ? OwnAddress(from, bare)
                       : from == to || (to.find('/') == std::string::npos && GetBareID(from) == to);
        // The entry stays in place, so the right sender can still answer later.
        if (!answers) return;
        entry = std::move(it->second);
        State().stanzaCallbacks.erase(it);
    }
    std::vector<std::any> args;
    const auto& name = data.Name();
    switch (entry.name) {
        case CallbackName::OnEnterMucRoom: {
            const bool error = ParseXmppPresenceType(data.Attr("type")) == XmppPresenceType::Error;
            // Argument order is room address, success flag and error text, the text being empty on
            // success.
            args = {GetBareID(data.Attr("from")), !error,
                    error ? ReadStanzaError(data).text : std::string()};
            break;
        }
        case CallbackName::OnLeaveMucRoom:
            args = {GetBareID(data.Attr("from")), true};
            break;
        case CallbackName::OnChangeMucRoomTitle:
            // A stanza of another kind yields an empty std::any, which the callback has to check
            // for before casting.
            args = {name == "message" ? std::any(data) : std::any()};
            break;
        case CallbackName::OnGetHistoryMessage:
        case CallbackName::OnGetMucRoomMember:
            args = {name == "iq" ? std::any(data) : std::any()};
            break;
        default:
            return;
    }
    // Called after the mutex is released, so the callback may register further requests.
    if (entry.callback) entry.callback(args);
}

// Normal and headline messages have no counterpart here; they are logged and become Invalid.
MsgType ChatImplement::ConvertMessageType(XmppMessageType internalType) {
    switch (internalType) {
        case XmppMessageType::Error:
            return MsgType::Error;
        case XmppMessageType::Chat:
            return MsgType::PeerToPeer;
        case XmppMessageType::Groupchat:
            return MsgType::PeerToGroup;
        default:
            Logger::LogError(std::string("未定义此消息类型的转换类型!") +
                             XmppMessageTypeName(internalType));
            return MsgType::Invalid;
    }
}

// Everything except PeerToPeer becomes groupchat, Invalid and Error included, so this is not the
// exact inverse of ConvertMessageType.
XmppMessageType ChatImplement::ToInternalMessageType(MsgType messageType) {
    return messageType == MsgType::PeerToPeer ? XmppMessageType::Chat : XmppMessageType::Groupchat;
}

// Values 0 to 3 pass through unchanged; a number outside that range, cast to the enumeration,
// becomes Invalid.
MsgBodyType ChatImplement::ToInternalMsgBodyType(MsgBodyType msgBodyType) {
    const auto v = static_cast<int>(msgBodyType);
    return v >= 0 && v <= 3 ? msgBodyType : MsgBodyType::Invalid;
}

// Cuts at the first slash: "room@host/amy" gives "room@host". Without a slash, find returns npos
// and substr keeps the whole text.
std::string ChatImplement::GetBareID(const std::string& jid) {
    if (jid.empty()) return jid;
    return jid.substr(0, jid.find('/'));
}

// An archive result is recognised by its child element and namespace, not by the message type.
bool ChatImplement::IsHistoryMessage(const XmlElement& message) {
    return message.Child("result", "urn:xmpp:mam:2") != nullptr;
}

std::string ChatImplement::NewMessageId() {
    unsigned char bytes[16];
    // Throws instead of continuing with unset bytes, so callers such as SendMessage can throw too.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
    unsigned char text[32];
    EVP_EncodeBlock(text, bytes, sizeof bytes);
    // 16 bytes encode to 24 Base64 characters, the last two being "==" padding, which is cut off.
    // The buffer also has room for the terminating null that the encoder writes.
    return std::string(reinterpret_cast<char*>(text), 22);
}

// Without an error child the default StanzaError is returned, so callers need no separate check.
StanzaError ChatImplement::ReadStanzaError(const XmlElement& stanza) {
    StanzaError error;
    const auto* e = stanza.Child("error");
    if (!e) return error;
    const auto& code = e->Attr("code");
    if (!code.empty()) {
        try {
            error.code = std::stoi(code);
        } catch (const std::logic_error&) {
            error.code = 0;
        }
    }
    error.type = e->Attr("type");
    for (const auto& child : e->Children()) {
        // Only elements of the standard stanza error namespace count; application-specific
        // children are skipped.
        if (child.IsText() || child.Attr("xmlns") != kStanzasNs) continue;
        if (child.LocalName() == "text") {
            // The text element shares the namespace with the condition, so it is picked out by
            // name first. Of the remaining elements, the first becomes the condition.
            error.text = child.Text();
        } else if (error.condition.empty()) {
            error.condition = std::string(child.LocalName());
        }
    }
    return error;
}

std::string ConditionName(const std::string& element) {
    static const char* const kNames[] = {"BadRequest",
                                         "Conflict",
                                         "FeatureNotImplemented",
                                         "Forbidden",
                                         "Gone",
                                         "InternalServerError",
                                         "ItemNotFound",
                                         "JidMalformed",
                                         "NotAcceptable",
                                         "NotAllowed",
                                         "NotAuthorized",
                                         "NotModified",
                                         "PaymentRequired",
                                         "RecipientUnavailable",
                                         "Redirect",
                                         "RegistrationRequired",
                                         "RemoteServerNotFound",
                                         "RemoteServerTimeout",
                                         "ResourceConstraint",
                                         "ServiceUnavailable",
                                         "SubscriptionRequired",
                                         "UndefinedCondition",
                                         "UnexpectedRequest",
                                         "PolicyViolation"};
    std::string name;
    // Starts true so that the first letter is raised as well; each hyphen is dropped and sets it
    // again. "jid-malformed" becomes "JidMalformed".
    bool upper = true;
    for (const char c : element) {
        if (c == '-') {
            upper = true;
            continue;
        }
        name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    for (const char* known : kNames) {
        if (name == known) return name;
    }
    return "UndefinedCondition";
}

std::shared_ptr<XmppConnection> ChatImplement::xmppClient() {
    std::lock_guard lock(State().mutex);
    return State().xmppClient;
}

// Gives 0 when there is no connection.
std::uint64_t ChatImplement::Generation() {
    auto conn = xmppClient();
    return conn ? conn->Generation() : 0;
}

std::string ChatImplement::BareJID() {
    auto conn = xmppClient();
    return conn ? conn->Settings().bare_jid : std::string();
}

// Drops the connection, the pending requests, the password source and the save path, then resets
// the other chat parts. quitRegistered is kept, so a later Init does not add a second quit
// listener.
void ChatImplement::Reset() {
    auto& s = State();
    std::shared_ptr<XmppConnection> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.xmppClient);
        s.stanzaCallbacks.clear();
        s.passwordSource = nullptr;
        s.savePath.clear();
    }
    old.reset();
    SessionCache::Reset();
    History::Reset();
    Rooms::Reset();
    Blacklist::Reset();
}

}  // namespace Hesk::Chat
