// InternalChatHandler: forwarding to the host's handler and the SDK events it fires.
#include "hesk/chat/internal_chat_handler.h"

#include <hesk/v3_sdk_manager.h>

namespace Hesk::Chat {
namespace {

// Passes chat events on to the host's handler and, for some of them, to listeners of the SDK event
// manager. Login, disconnect and the room enter, re-enter and leave results go both ways, host
// first; messages, history, sessions, member lists and blacklists go to the host alone. The host's
// handler sits behind a mutex that covers just reading and replacing the reference, never a
// callback. Calls run on the caller's thread, so a caller that needs the main thread must switch
// to it first.
struct HandlerState {
    std::mutex mutex;  // guards the host's handler reference
    std::shared_ptr<IChatClientHandler> external;
};

// A function-local static is built on first use, which avoids depending on the order in which
// globals of different sources are initialized.
HandlerState& Handlers() {
    static HandlerState s;
    return s;
}

template <class F>
void Forward(F&& call) {
    // Works on its own shared reference: the handler stays alive through the call even if the host
    // replaces it meanwhile, and the host may call SetExternalChatHandler from inside the
    // callback. Without a handler the event is dropped, not kept for later.
    if (auto h = GlobalValues::externalChatHandler()) call(*h);
}

// Independent of the host's handler, so listeners hear the event even when none is set.
void Fire(const char* name, V3SDKManager::EventArgs args) {
    V3SDKManager::Manager().FireEvent(name, args);
}

}  // namespace

// Follows the latest login, re-login or disconnect event; atomic, so it can be read without a
// lock.
std::atomic<bool> InternalChatHandler::isLogin{false};

InternalChatHandler& InternalChatHandler::I() {
    static InternalChatHandler instance;
    return instance;
}

// Returns a copy of the reference; the lock ends with this call, and the copy keeps the handler
// alive.
std::shared_ptr<IChatClientHandler> GlobalValues::externalChatHandler() {
    std::lock_guard lock(Handlers().mutex);
    return Handlers().external;
}

// Passing null turns forwarding off. A callback already running finishes on the old handler.
void GlobalValues::SetExternalChatHandler(std::shared_ptr<IChatClientHandler> handler) {
    std::lock_guard lock(Handlers().mutex);
    Handlers().external = std::move(handler);
}

void InternalChatHandler::OnLogin(bool success, const std::string& errorMsg) {
    // Set before anyone is told, so a host that reads the flag in its callback sees the new state.
    // A failed login clears it too.
    isLogin = success;
    Forward([&](IChatClientHandler& h) { h.OnLogin(success, errorMsg); });
    // Listeners get the values by position: the success flag, then the error text.
    Fire(ChatHandlerOnLogin, {success, errorMsg});
}

void InternalChatHandler::OnReLogin(bool success, const std::string& errorMsg) {
    // A failed re-login clears the flag just like a failed first login.
    isLogin = success;
    Forward([&](IChatClientHandler& h) { h.OnReLogin(success, errorMsg); });
    Fire(ChatHandlerOnReLogin, {success, errorMsg});
}

void InternalChatHandler::OnDisconnect() {
    isLogin = false;
    Forward([&](IChatClientHandler& h) { h.OnDisconnect(); });
    // Carries no values, so a listener must not read any.
    Fire(ChatHandlerOnDisconnect, {});
}

// The host alone learns the outcome of a send; no SDK event is fired.
void InternalChatHandler::OnSendMessageFailed(ChatMessage message, const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnSendMessageFailed(message, errorMsg); });
}

void InternalChatHandler::OnSendMessageComplete(ChatMessage message) {
    Forward([&](IChatClientHandler& h) { h.OnSendMessageComplete(message); });
}

void InternalChatHandler::OnReceiveMessage(ChatMessage message) {
    Forward([&](IChatClientHandler& h) { h.OnReceiveMessage(message); });
}

void InternalChatHandler::OnEnterMucRoom(const std::string& roomID, bool success,
                                         const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnEnterMucRoom(roomID, success, errorMsg); });
    // Room events put the room id ahead of the success flag and error text, so the positions
    // differ from those of the login events.
    Fire(ChatHandlerOnEnterMucRoom, {roomID, success, errorMsg});
}

void InternalChatHandler::OnReEnterMucRoom(const std::string& roomID, bool success,
                                           const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnReEnterMucRoom(roomID, success, errorMsg); });
    Fire(ChatHandlerOnReEnterMucRoom, {roomID, success, errorMsg});
}

void InternalChatHandler::OnLeaveMucRoom(const std::string& roomID, bool success,
                                         const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnLeaveMucRoom(roomID, success, errorMsg); });
    Fire(ChatHandlerOnLeaveMucRoom, {roomID, success, errorMsg});
}

void InternalChatHandler::OnGetMucRoomMember(const std::string& roomID,
                                             std::vector<MucRoomMemberInfo> memberInfo,
                                             bool success, const std::string& errorMsg) {
    // The member list goes to the host only, unlike the enter and leave results of the same room.
    Forward([&](IChatClientHandler& h) {
        h.OnGetMucRoomMember(roomID, memberInfo, success, errorMsg);
    });
}

void InternalChatHandler::OnHistoryMessage(const std::string& with,
                                           std::vector<ChatMessage> messageList, bool success,
                                           const std::string& errorMsg) {
    // Also called for a failed query, with an empty list and the error condition's name, so the
    // host should test success before taking an empty list as the end of the history.
    Forward(
        [&](IChatClientHandler& h) { h.OnHistoryMessage(with, messageList, success, errorMsg); });
}

void InternalChatHandler::OnSessionUpdate(std::vector<std::string> sessionIDs) {
    Forward([&](IChatClientHandler& h) { h.OnSessionUpdate(sessionIDs); });
}

void InternalChatHandler::OnSessionListUpdate() {
    Forward([&](IChatClientHandler& h) { h.OnSessionListUpdate(); });
}

void InternalChatHandler::OnSessionListInit(bool success, const std::string& errorMsg) {
    Forward([&](IChatClientHandler& h) { h.OnSessionListInit(success, errorMsg); });
}

void InternalChatHandler::OnSendMessageFailedWithError(ChatMessage message,
                                                       const StanzaError& error) {
    // Besides the message, hands over the stanza error itself, where OnSendMessageFailed has just
    // a text.
    Forward([&](IChatClientHandler& h) { h.OnSendMessageFailedWithError(message, error); });
}

void InternalChatHandler::OnSendMessageFailedWithMute(ChatMessage message,
                                                      const std::string& errorMessage,
                                                      const StanzaError& error) {
    // Carries both a text and the stanza error, so the host can show one and branch on the other.
    Forward([&](IChatClientHandler& h) {
        h.OnSendMessageFailedWithMute(message, errorMessage, error);
    });
}

void InternalChatHandler::OnActiveBlackList(bool hasBlackList, bool activedBlackList,
                                            const std::string& message) {
    // The two flags are passed on separately and unchecked, so the host must handle each
    // combination.
    Forward([&](IChatClientHandler& h) {
        h.OnActiveBlackList(hasBlackList, activedBlackList, message);
    });
}

void InternalChatHandler::OnGetBlackListCallBack(bool hasBlackList,
                                                 std::vector<std::string> characterList,
                                                 const std::string& message) {
    // The list is passed on as received; hasBlackList goes with it unchanged and isn't derived
    // from whether the list is empty.
    Forward([&](IChatClientHandler& h) {
        h.OnGetBlackListCallBack(hasBlackList, characterList, message);
    });
}

void InternalChatHandler::OnSetBlackListCallBack(bool success,
                                                 std::vector<std::string> characterList,
                                                 const std::string& message) {
    Forward(
        [&](IChatClientHandler& h) { h.OnSetBlackListCallBack(success, characterList, message); });
}

}  // namespace Hesk::Chat
