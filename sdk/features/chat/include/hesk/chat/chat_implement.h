// The chat core: process-wide state of one chat session. Start and connection (init, login,
// connect, disconnect), sending, and the dispatch of every received stanza. Results reach the host
// only through GlobalValues::chatClientHandler().
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hesk/chat/chat_message.h"
#include "hesk/chat/i_chat_client_handler.h"
#include "hesk/chat/privacy_list.h"
#include "hesk/chat/session_info.h"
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

    // Rooms. Results arrive through the handler; the operations expect a login.
    // An entry with none as password sends no password element, "" an empty one.
    static void EnterMucRoom(const std::string& roomID, OptText password = std::string(),
                             bool autoReEnter = false);
    static void LeaveMucRoom(const std::string& roomID);
    static void GetMucRoomMember(const std::string& roomID);
    static void OnGetMucRoomMember(const XmlElement& returnedIq);
    static void ChangeMucRoomTitle(const std::string& roomID, const std::string& title);
    static void OnChangeMucRoomTitle(const XmlElement& returnedMessage) { (void)returnedMessage; }
    static void ChangeRoleOfMucRoomMember(const std::string& roomID,
                                          const std::string& memberNickName, MucRole role);
    static std::string GetSelfNickNameInMucRoom();
    static std::string GetChatAccount();
    // Before a login: the information line "聊天客没有登录" and nothing else.
    static void EnterRoom(const std::string& roomId, const std::string& password = "");
    static void LeaveRoom(const std::string& roomId);
    // Timeout -1: the default 15 s. The replies are not used.
    static void DiscverInfomation(OptText arg_entityID, OptText arg_node, int arg_timeout);
    static void DiscoverItem(OptText arg_entityID, OptText arg_node, int arg_timeout);
    // The last subject received per room, and the first manual entry's password per room.
    static std::map<std::string, std::string> RoomTitles();
    static std::map<std::string, OptText> RoomPasswords();

    // History: one OnHistoryMessage per query. `messageID` none: the newest (backward) or
    // oldest (forward) page.
    static void GetHistoryMessage(const std::string& with, OptText messageID, bool afterThisMessage,
                                  int count);
    // `timeStamp` is UTC.
    static void GetHistoryMessage(const std::string& with,
                                  std::chrono::system_clock::time_point timeStamp,
                                  bool afterTimeStamp, int count);
    static void OnGetHistoryMessageOver(const XmlElement* returnedIq, const std::string& queryID,
                                        const std::string& with);

    // Session list. Main thread (or the paused queue's timer), never beside each other.
    // The live table of the current login; the next login replaces it with a new one.
    static std::shared_ptr<SessionMap> GetSessionList();
    static void UpdateSessionList(const ChatMessage& message);
    static void UpdateSessionList(const std::string& channelID);
    static void DeleteSession(const std::vector<std::string>& channelIDs);
    static void ClearLatestMessageInSession(const std::vector<std::string>& sessionIDs);
    static void UpdateMetaInSessionInfo(const std::map<std::string, std::string>& sessionsToUpdate);
    // At each login: a new table; with the cache on and a file present, the file is replayed
    // on a background task, merged on the main thread, rewritten, then OnSessionListInit.
    static void InitSessionList(const std::string& userName);
    static void SetSessionCacheEnable(bool enable);
    static std::string SessionFilePath();

    // Blacklist (the privacy list "mutelist"). Results arrive through the handler on the main
    // thread. A request of a kind waits while another of the same kind is unanswered.
    static void GetBlackListAsync();
    static void ActiveBlackList();
    static void ActiveBlackListAsync();
    static void GetBlackListItem();
    static void GetBlackListItemAsync();
    static void AddBlacklist(const std::string& clientID,
                             const std::vector<std::string>& characterIDList);
    static void SetBlackListAsync(const PrivacyList& list);
    // Characters are numbered from order 1 by SetBlackListAsync's writer.
    static PrivacyItem CreatItem(const std::string& jid);
    static PrivacyItem CreatItem(const std::string& clientID, const std::string& characterID);
    static bool IsActiveBlackList();

    // Tests: closes the connection and forgets all state.
    static void Reset();
};

}  // namespace Hesk::Chat
