// The chat core: process-wide state of one chat session. Start and connection (init, login,
// connect, disconnect), sending, and the dispatch of every received stanza. Results reach the host
// only through GlobalValues::chatClientHandler().
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hesk/chat/chat_message.h"
#include "hesk/chat/i_chat_client_handler.h"
#include "hesk/chat/xml_element.h"
#include "hesk/chat/xmpp_connection.h"

namespace Hesk::Chat {

class ChatImplement {
public:
    using StanzaCallback = std::function<void(const std::vector<std::any>& values)>;

    // Main thread: sets the handler, resets the maps, starts the watchdog's settings, records
    // the main thread and registers Disconnect for the application's quit.
    static void Init(std::shared_ptr<IChatClientHandler> handler, std::string savePath,
                     int heartbeat, int longterm, bool enableChatInternalLog, bool autoReconnect);
    static void SetChatClientHandler(std::shared_ptr<IChatClientHandler> handler,
                                     bool enableChatInternalLog);
    // Replaces the connection and connects; missing parameters or a user id without exactly one
    // "@" log an error and make no callback. The result arrives as OnLogin on the main queue.
    static void Login(const std::string& userID, const std::string& password,
                      const std::string& serverUrl, int serverPort, int logintimeout);
    // Where reconnects read the password; none: the password given to Login.
    static void SetPasswordSource(std::function<std::string()> source);
    // true: a re-login (OnReLogin), false: a login (OnLogin). Does not wait.
    static void Connect(bool autoReconnect);
    // Closes the session with the stream footer (2 s), without waiting; the watchdog goes
    // offline and stops its timers.
    static void Disconnect();
    static void SetInternalLogEnable(bool enable);

    static void Update();
    static void OnApplicationPause(bool focus);

    // Sends a message and returns its id; without a payload value nothing is sent.
    static std::string SendMessage(const std::string& to, MsgType messageType,
                                   const std::shared_ptr<PayloadValueBase>& payloadValue,
                                   OptText meta);
    static ChatMessage CreateChatMessage(std::string messageID, std::string from, std::string to,
                                         std::shared_ptr<Payload> payload, MsgType messageType,
                                         std::int64_t timeStamp,
                                         std::optional<std::string> historyId);

    static void OnReceiveStanza(const XmlElement& data);
    static void InvokeStanzaCallbacks(const XmlElement& data);
    // A callback for the first stanza with `id` from `to` (empty `to`: from the own account).
    static void AddStanzaCallback(const std::string& id, CallbackName name, const std::string& to,
                                  StanzaCallback callback);
    static bool HasStanzaCallback(const std::string& id);

    static MsgType ConvertMessageType(XmppMessageType internalType);
    static XmppMessageType ToInternalMessageType(MsgType messageType);
    static MsgBodyType ToInternalMsgBodyType(MsgBodyType msgBodyType);
    static std::string GetBareID(const std::string& jid);
    static bool IsHistoryMessage(const XmlElement& message);
    // 22 characters of the Base64 text of 16 random bytes.
    static std::string NewMessageId();
    static StanzaError ReadStanzaError(const XmlElement& stanza);

    static std::shared_ptr<XmppConnection> xmppClient();
    // The generation of the current session (0 without a connection).
    static std::uint64_t Generation();
    static std::string BareJID();

    // Tests: closes the connection and forgets all state.
    static void Reset();
};

}  // namespace Hesk::Chat
