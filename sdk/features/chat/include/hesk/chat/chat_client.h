// The host's face of the chat. It holds no state: every operation forwards to ChatImplement, so a
// second ChatClient initialises the same chat again.
//
// Threads: construct, Login, Update, OnApplicationPause and Disconnect on the main thread.
// Login results, disconnect notices and send results arrive on the main thread inside Update;
// received messages too, except while the application is paused, when they arrive on the
// background timer's pool thread, one at a time.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hesk/chat/chat_message.h"
#include "hesk/chat/i_chat_client_handler.h"
#include "hesk/chat/payload.h"
#include "hesk/chat/session_info.h"

namespace Hesk::Chat {

class ChatClient {
public:
    // heartbeat in seconds; longterm has no effect.
    ChatClient(std::shared_ptr<IChatClientHandler> handler, std::string savePath,
               bool enableChatInternalLog, bool autoReconnect, int heartbeat, int longterm);

    void Login(const std::string& userID, const std::string& password, const std::string& serverUrl,
               int serverPort, int logintime);
    // Builds the account from the SDK session and the directory's chat entry. Failures, in
    // this order: "serverurl error", "gameid error", "characterId error", "password error",
    // each as OnLogin(false, text) at once. Reconnects then read the current character token.
    void Login(int loginTime);
    void ReConnect();
    void Update();
    void OnApplicationPause(bool focus);
    void SetInternalLogEnable(bool enable);
    bool IsOnline() const;
    void Disconnect();
    std::string SendMessage(const std::string& to, MsgType messageType,
                            const std::shared_ptr<PayloadValueBase>& payloadValue, OptText meta);

    // Rooms, history, sessions and the blacklist: results through the handler.
    void SetSessionCacheEnable(bool enable);
    void EnterMucRoom(const std::string& roomID, const std::string& password);
    void LeaveMucRoom(const std::string& roomID);
    void GetMucRoomMember(const std::string& roomID);
    // `timeStamp` is UTC; forward (after) or backward pages of `count`.
    void GetHistoryMessageByTimeStamp(const std::string& with,
                                      std::chrono::system_clock::time_point timeStamp,
                                      bool afterTimeStamp, int count);
    // The live table (main thread only); each login replaces it, so ask again after one.
    std::shared_ptr<SessionMap> GetSessionList();
    void UpdateMetaInSessionInfo(const std::map<std::string, std::string>& sessionsToUpdate);
    void ClearLatestMessageInSession(const std::vector<std::string>& sessionIDs);
    void DeleteSession(const std::vector<std::string>& sessionIDs);
    void ActiveBlackList();
    void GetBlackList();
    // Replaces the whole list: pass every character to block.
    void SetBlackList(const std::string& clientID, const std::vector<std::string>& characterIDList);
    // Before a login: an information line and nothing else.
    static void EnterRoom(const std::string& roomId, const std::string& password = "");
    static void LeaveRoom(const std::string& roomId);

    ChatMessage CreateChatMessage(std::string messageID, std::string from, std::string to,
                                  std::shared_ptr<Payload> payload, MsgType messageType,
                                  std::int64_t timeStamp, std::optional<std::string> historyId);
    std::shared_ptr<Payload> CreatePayload(const std::shared_ptr<PayloadValueBase>& payloadValue,
                                           OptText meta);
    std::shared_ptr<TextPayloadVal> CreateTextPayloadValue(OptText content,
                                                           TextMap contentTranslated);
    std::shared_ptr<ImagePayloadVal> CreateImagePayloadValue(OptText mediaUrl, OptText title,
                                                             TextMap titleTranslated);
    std::shared_ptr<AudioPayloadVal> CreateAudioPayloadValue(OptText mediaUrl,
                                                             TextMap mediaUrlTranslated,
                                                             OptText content,
                                                             TextMap contentTranslated);
    std::shared_ptr<VideoPayloadVal> CreateVideoPayloadValue(OptText mediaUrl);
    std::shared_ptr<UserDefinedPayloadVal> CreateUserDefinedPayloadValue(OptText data);
};

}  // namespace Hesk::Chat
