// The host's face of the chat. It holds no state: every operation forwards to ChatImplement, so a
// second ChatClient initialises the same chat again.
//
// Threads: construct, Login, Update, OnApplicationPause and Disconnect on the main thread.
// Login results, disconnect notices and send results arrive on the main thread inside Update;
// received messages too, except while the application is paused, when they arrive on the
// background timer's pool thread, one at a time.
#pragma once

#include <memory>
#include <string>

#include "hesk/chat/chat_message.h"
#include "hesk/chat/i_chat_client_handler.h"
#include "hesk/chat/payload.h"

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
