// The host's callback interface of the chat, in slot order. Every result of the chat reaches the
// host through it; see ChatClient for the threads the calls arrive on.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "hesk/chat/chat_message.h"
#include "hesk/chat/chat_types.h"

namespace Hesk::Chat {

// Takes the chat's results from the core to the host. The core calls
// GlobalValues::chatClientHandler(), an InternalChatHandler that implements this same interface
// and stands in front of the host's own handler. Every slot is pure virtual, so a new one must be
// overridden in both classes before either can be instantiated.
class IChatClientHandler {
public:
    virtual ~IChatClientHandler() = default;
    // Answers Connect(false); a Login refused for its parameters never gets here, so a host must
    // not wait on this call alone.
    virtual void OnLogin(bool success, const std::string& errorMsg) = 0;
    virtual void OnReLogin(bool success, const std::string& errorMsg) = 0;
    virtual void OnDisconnect() = 0;
    // The record is passed by value, but its payload is a shared_ptr: copies share one payload,
    // and changing it shows in all of them.
    virtual void OnSendMessageFailed(ChatMessage message, const std::string& errorMsg) = 0;
    virtual void OnSendMessageComplete(ChatMessage message) = 0;
    virtual void OnReceiveMessage(ChatMessage message) = 0;
    virtual void OnEnterMucRoom(const std::string& roomID, bool success,
                                const std::string& errorMsg) = 0;
    virtual void OnReEnterMucRoom(const std::string& roomID, bool success,
                                  const std::string& errorMsg) = 0;
    virtual void OnLeaveMucRoom(const std::string& roomID, bool success,
                                const std::string& errorMsg) = 0;
    virtual void OnGetMucRoomMember(const std::string& roomID,
                                    std::vector<MucRoomMemberInfo> memberInfo, bool success,
                                    const std::string& errorMsg) = 0;
    // No query id is passed, so two open queries for the same `with` cannot be told apart by the
    // arguments.
    virtual void OnHistoryMessage(const std::string& with, std::vector<ChatMessage> messageList,
                                  bool success, const std::string& errorMsg) = 0;
    virtual void OnSessionUpdate(std::vector<std::string> sessionIDs) = 0;
    virtual void OnSessionListUpdate() = 0;
    virtual void OnSessionListInit(bool success, const std::string& errorMsg) = 0;
    // `error.code` is 0 when the stanza had no numeric code.
    virtual void OnSendMessageFailedWithError(ChatMessage message, const StanzaError& error) = 0;
    virtual void OnSendMessageFailedWithMute(ChatMessage message, const std::string& errorMessage,
                                             const StanzaError& error) = 0;
    virtual void OnActiveBlackList(bool hasBlackList, bool activedBlackList,
                                   const std::string& message) = 0;
    virtual void OnGetBlackListCallBack(bool hasBlackList, std::vector<std::string> characterList,
                                        const std::string& message) = 0;
    virtual void OnSetBlackListCallBack(bool success, std::vector<std::string> characterList,
                                        const std::string& message) = 0;
};

}  // namespace Hesk::Chat
