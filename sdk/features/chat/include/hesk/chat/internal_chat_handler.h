// The SDK's own handler: passes every call on to the host's handler and mirrors login,
// disconnect and room results as named events of the SDK; GlobalValues holds both handlers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "hesk/chat/i_chat_client_handler.h"

namespace Hesk::Chat {

class InternalChatHandler : public IChatClientHandler {
public:
    static constexpr const char* ChatHandlerOnLogin = "ChatHandlerOnLogin";
    static constexpr const char* ChatHandlerOnReLogin = "ChatHandlerOnReLogin";
    static constexpr const char* ChatHandlerOnEnterMucRoom = "ChatHandlerOnEnterMucRoom";
    static constexpr const char* ChatHandlerOnLeaveMucRoom = "ChatHandlerOnLeaveMucRoom";
    static constexpr const char* ChatHandlerOnReEnterMucRoom = "ChatHandlerOnReEnterMucRoom";
    static constexpr const char* ChatHandlerOnDisconnect = "ChatHandlerOnDisconnect";

    static InternalChatHandler& I();
    // Set by every OnLogin / OnReLogin to the success, false after OnDisconnect.
    static std::atomic<bool> isLogin;

    void OnLogin(bool success, const std::string& errorMsg) override;
    void OnReLogin(bool success, const std::string& errorMsg) override;
    void OnDisconnect() override;
    void OnSendMessageFailed(ChatMessage message, const std::string& errorMsg) override;
    void OnSendMessageComplete(ChatMessage message) override;
    void OnReceiveMessage(ChatMessage message) override;
    void OnEnterMucRoom(const std::string& roomID, bool success,
                        const std::string& errorMsg) override;
    void OnReEnterMucRoom(const std::string& roomID, bool success,
                          const std::string& errorMsg) override;
    void OnLeaveMucRoom(const std::string& roomID, bool success,
                        const std::string& errorMsg) override;
    void OnGetMucRoomMember(const std::string& roomID, std::vector<MucRoomMemberInfo> memberInfo,
                            bool success, const std::string& errorMsg) override;
    void OnHistoryMessage(const std::string& with, std::vector<ChatMessage> messageList,
                          bool success, const std::string& errorMsg) override;
    void OnSessionUpdate(std::vector<std::string> sessionIDs) override;
    void OnSessionListUpdate() override;
    void OnSessionListInit(bool success, const std::string& errorMsg) override;
    void OnSendMessageFailedWithError(ChatMessage message, const StanzaError& error) override;
    void OnSendMessageFailedWithMute(ChatMessage message, const std::string& errorMessage,
                                     const StanzaError& error) override;
    void OnActiveBlackList(bool hasBlackList, bool activedBlackList,
                           const std::string& message) override;
    void OnGetBlackListCallBack(bool hasBlackList, std::vector<std::string> characterList,
                                const std::string& message) override;
    void OnSetBlackListCallBack(bool success, std::vector<std::string> characterList,
                                const std::string& message) override;
};

// The two handler references of the chat.
class GlobalValues {
public:
    // The handler every part of the chat reports to: InternalChatHandler::I().
    static IChatClientHandler& chatClientHandler() { return InternalChatHandler::I(); }
    // The host's handler (none until ChatImplement::SetChatClientHandler).
    static std::shared_ptr<IChatClientHandler> externalChatHandler();
    static void SetExternalChatHandler(std::shared_ptr<IChatClientHandler> handler);
};

}  // namespace Hesk::Chat
