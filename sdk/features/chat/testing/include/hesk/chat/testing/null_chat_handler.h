// A chat handler that does nothing: benchmarks and tools override only the calls they count.
#pragma once

#include <string>
#include <vector>

#include <hesk/chat/i_chat_client_handler.h>

namespace Hesk::Chat::testing {

// Gives each handler call listed here an empty body, so a subclass can override just the ones it
// is interested in and ignore the rest. It keeps no state, and the parameters are unnamed because
// nothing reads them.
class NullChatHandler : public IChatClientHandler {
public:
    // The override keyword ties each signature to the interface: a changed parameter there fails
    // to compile here instead of silently becoming a separate function. A new pure call in the
    // interface needs an empty body here as well, or this class turns abstract.
    void OnLogin(bool, const std::string&) override {}
    void OnReLogin(bool, const std::string&) override {}
    void OnDisconnect() override {}
    void OnSendMessageFailed(ChatMessage, const std::string&) override {}
    void OnSendMessageComplete(ChatMessage) override {}
    void OnReceiveMessage(ChatMessage) override {}
    void OnEnterMucRoom(const std::string&, bool, const std::string&) override {}
    void OnReEnterMucRoom(const std::string&, bool, const std::string&) override {}
    void OnLeaveMucRoom(const std::string&, bool, const std::string&) override {}
    void OnGetMucRoomMember(const std::string&, std::vector<MucRoomMemberInfo>, bool,
                            const std::string&) override {}
    void OnHistoryMessage(const std::string&, std::vector<ChatMessage>, bool,
                          const std::string&) override {}
    void OnSessionUpdate(std::vector<std::string>) override {}
    void OnSessionListUpdate() override {}
    void OnSessionListInit(bool, const std::string&) override {}
    void OnSendMessageFailedWithError(ChatMessage, const StanzaError&) override {}
    void OnSendMessageFailedWithMute(ChatMessage, const std::string&, const StanzaError&) override {
    }
    void OnActiveBlackList(bool, bool, const std::string&) override {}
    void OnGetBlackListCallBack(bool, std::vector<std::string>, const std::string&) override {}
    void OnSetBlackListCallBack(bool, std::vector<std::string>, const std::string&) override {}
};

}  // namespace Hesk::Chat::testing
