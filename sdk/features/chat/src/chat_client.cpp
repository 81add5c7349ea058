// ChatClient: forwarding to the chat core, and the login from the SDK session.
#include "hesk/chat/chat_client.h"

#include <hesk/names.h>
#include <hesk/v3_sdk_manager.h>

#include "hesk/chat/chat_implement.h"
#include "hesk/chat/connection_mgr.h"
#include "hesk/chat/internal_chat_handler.h"

namespace Hesk::Chat {
namespace {

// The decimal port of a directory value (number or text); none otherwise.
std::optional<int> PortOf(const JsonValue& value) {
    // An integer is returned as it stands; the length and digit checks below apply to the text
    // form.
    if (value.is_number_integer()) return value.get<int>();
    // Other JSON types are turned into their JSON text and fail the digit check: null gives
    // "null", 52.5 gives "52.5". A sign or a space is refused in the same way.
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    // Five digits at most keep the value within 99999, so std::stoi cannot overflow. Leading zeros
    // are accepted: "05222" gives 5222.
    if (text.empty() || text.size() > 5) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::stoi(text);
}

}  // namespace

// The chat core is reached through static calls, so ChatClient objects share one core and
// constructing another runs Init on it again. Init takes the two numbers before the two switches,
// the reverse of this constructor; bool and int convert silently, so a mix-up would still compile.
ChatClient::ChatClient(std::shared_ptr<IChatClientHandler> handler, std::string savePath,
                       bool enableChatInternalLog, bool autoReconnect, int heartbeat,
                       int longterm) {
    ChatImplement::Init(std::move(handler), std::move(savePath), heartbeat, longterm,
                        enableChatInternalLog, autoReconnect);
}

void ChatClient::Login(const std::string& userID, const std::string& password,
                       const std::string& serverUrl, int serverPort, int logintime) {
    // Removes the token source that Login(int) installs, before the login starts, so that a login
    // with an explicit password is not tied to the SDK session's token.
    ChatImplement::SetPasswordSource(nullptr);
    ChatImplement::Login(userID, password, serverUrl, serverPort, logintime);
}

// Collects the server, game id, character id and token from the SDK and checks them in that order.
// The first one missing is reported through OnLogin(false, reason), directly within this call and
// not through the main-thread queue. The running session is touched only after all checks, so a
// failed one leaves it connected.
void ChatClient::Login(int loginTime) {
    auto& handler = GlobalValues::chatClientHandler();
    const auto entry = Names::SharedInstance().GetChatServer();
    std::optional<int> port;
    // The order of the tests matters: the entry must exist and be an object before its members are
    // looked up. A missing "host" or "https_port" leaves `port` empty and ends in "serverurl
    // error", as does a port that PortOf refuses.
    if (entry && entry->is_object() && entry->contains("host") && entry->contains("https_port")) {
        port = PortOf((*entry)["https_port"]);
    }
    if (!port) return handler.OnLogin(false, "serverurl error");
    const auto& host = (*entry)["host"];
    const std::string server = host.is_string() ? host.get<std::string>() : std::string();

    auto& manager = V3SDKManager::Manager();
    // No app info and an empty game id are treated alike, as are no character and an empty
    // character id below.
    const std::string game = manager.appInfo ? manager.appInfo->GameId : std::string();
    if (game.empty()) return handler.OnLogin(false, "gameid error");
    const auto character = manager.CharacterInfo();
    const std::string characterId = character ? character->CharacterId : std::string();
    if (characterId.empty()) return handler.OnLogin(false, "characterId error");
    // Game 55 and character 1001 give "gateway2|55|1001@localhost". Blacklist entries are built in
    // the same form, so a change here has to be made in ChatImplement::CreatItem too. The part
    // after "@" is fixed and separate from `server`, the address taken from the directory.
    const std::string userId = "gateway2|" + game + "|" + characterId + "@localhost";
    const std::string password = manager.CharacterToken();
    if (password.empty()) return handler.OnLogin(false, "password error");

    // Ends the old session before the password source and the login data change under it.
    if (InternalChatHandler::isLogin && IsOnline()) ChatImplement::Disconnect();
    // Reads the token each time it is called instead of capturing `password`, so a token renewed
    // after this login is the one returned.
    ChatImplement::SetPasswordSource([] { return V3SDKManager::Manager().CharacterToken(); });
    ChatImplement::Login(userId, password, server, *port, loginTime);
}

// Passes no user id, server or password; changing any of these takes a Login.
void ChatClient::ReConnect() {
    ChatImplement::Connect(true);
}

// The host has to call this regularly from its main thread. Results queued from the connection's
// thread, such as the blacklist answers, wait until then, and an exception thrown by a host
// callback comes out of the queue run with the remaining actions kept for the next call.
void ChatClient::Update() {
    ChatImplement::Update();
}

void ChatClient::OnApplicationPause(bool focus) {
    ChatImplement::OnApplicationPause(focus);
}

void ChatClient::SetInternalLogEnable(bool enable) {
    ChatImplement::SetInternalLogEnable(enable);
}

bool ChatClient::IsOnline() const {
    // Asks the connection manager directly instead of going through ChatImplement. The manager is
    // created on first use, so the question can be asked before any login.
    return ConnectionMgr::Instance().IsOnline();
}

void ChatClient::Disconnect() {
    ChatImplement::Disconnect();
}

std::string ChatClient::SendMessage(const std::string& to, MsgType messageType,
                                    const std::shared_ptr<PayloadValueBase>& payloadValue,
                                    OptText meta) {
    // Takes the bare payload value; the caller does not wrap it with CreatePayload first.
    return ChatImplement::SendMessage(to, messageType, payloadValue, std::move(meta));
}

void ChatClient::SetSessionCacheEnable(bool enable) {
    ChatImplement::SetSessionCacheEnable(enable);
}

void ChatClient::EnterMucRoom(const std::string& roomID, const std::string& password) {
    ChatImplement::EnterMucRoom(roomID, password, false);
}

void ChatClient::LeaveMucRoom(const std::string& roomID) {
    ChatImplement::LeaveMucRoom(roomID);
}

void ChatClient::GetMucRoomMember(const std::string& roomID) {
    ChatImplement::GetMucRoomMember(roomID);
}

void ChatClient::GetHistoryMessageByTimeStamp(const std::string& with,
                                              std::chrono::system_clock::time_point timeStamp,
                                              bool afterTimeStamp, int count) {
    ChatImplement::GetHistoryMessage(with, timeStamp, afterTimeStamp, count);
}

std::shared_ptr<SessionMap> ChatClient::GetSessionList() {
    return ChatImplement::GetSessionList();
}

void ChatClient::UpdateMetaInSessionInfo(
    const std::map<std::string, std::string>& sessionsToUpdate) {
    ChatImplement::UpdateMetaInSessionInfo(sessionsToUpdate);
}

void ChatClient::ClearLatestMessageInSession(const std::vector<std::string>& sessionIDs) {
    ChatImplement::ClearLatestMessageInSession(sessionIDs);
}

void ChatClient::DeleteSession(const std::vector<std::string>& sessionIDs) {
    ChatImplement::DeleteSession(sessionIDs);
}

// The outcome arrives later through OnActiveBlackList, during Update. Without a connection the
// request is dropped and no callback follows.
void ChatClient::ActiveBlackList() {
    ChatImplement::ActiveBlackList();
}

void ChatClient::GetBlackList() {
    // Requests the entries of the list, answered through OnGetBlackListCallBack. The similarly
    // named GetBlackListAsync of the core only checks that a list exists and is active, and
    // reports no characters.
    ChatImplement::GetBlackListItem();
}

// `characterIDList` is the whole new list, not an addition: to block one more character, pass the
// old ones as well. An empty list unblocks everyone. The answer comes through
// OnSetBlackListCallBack with the characters of this very call.
void ChatClient::SetBlackList(const std::string& clientID,
                              const std::vector<std::string>& characterIDList) {
    ChatImplement::AddBlacklist(clientID, characterIDList);
}

// Forwards to a different core entry point than EnterMucRoom does, as LeaveRoom does compared with
// LeaveMucRoom.
void ChatClient::EnterRoom(const std::string& roomId, const std::string& password) {
    ChatImplement::EnterRoom(roomId, password);
}

void ChatClient::LeaveRoom(const std::string& roomId) {
    ChatImplement::LeaveRoom(roomId);
}

ChatMessage ChatClient::CreateChatMessage(std::string messageID, std::string from, std::string to,
                                          std::shared_ptr<Payload> payload, MsgType messageType,
                                          std::int64_t timeStamp,
                                          std::optional<std::string> historyId) {
    return ChatImplement::CreateChatMessage(std::move(messageID), std::move(from), std::move(to),
                                            std::move(payload), messageType, timeStamp,
                                            std::move(historyId));
}

// Gives none when the value is missing or its type text is empty, so check the result before using
// it. The record is what CreateChatMessage takes as its payload.
std::shared_ptr<Payload> ChatClient::CreatePayload(
    const std::shared_ptr<PayloadValueBase>& payloadValue, OptText meta) {
    return PayloadHelper::CreatePayload(payloadValue, std::move(meta));
}

// An absent text and an empty one are different here: none is written to the message body as JSON
// null, "" as an empty string.
std::shared_ptr<TextPayloadVal> ChatClient::CreateTextPayloadValue(OptText content,
                                                                   TextMap contentTranslated) {
    return PayloadHelper::CreateTextPayloadValue(std::move(content), std::move(contentTranslated));
}

std::shared_ptr<ImagePayloadVal> ChatClient::CreateImagePayloadValue(OptText mediaUrl,
                                                                     OptText title,
                                                                     TextMap titleTranslated) {
    return PayloadHelper::CreateImagePayloadValue(std::move(mediaUrl), std::move(title),
                                                  std::move(titleTranslated));
}

// The address and its translations come before the text and its translations. Both pairs have the
// same types, so swapped arguments would compile unnoticed.
std::shared_ptr<AudioPayloadVal> ChatClient::CreateAudioPayloadValue(OptText mediaUrl,
                                                                     TextMap mediaUrlTranslated,
                                                                     OptText content,
                                                                     TextMap contentTranslated) {
    return PayloadHelper::CreateAudioPayloadValue(std::move(mediaUrl),
                                                  std::move(mediaUrlTranslated), std::move(content),
                                                  std::move(contentTranslated));
}

std::shared_ptr<VideoPayloadVal> ChatClient::CreateVideoPayloadValue(OptText mediaUrl) {
    return PayloadHelper::CreateVideoPayloadValue(std::move(mediaUrl));
}

std::shared_ptr<UserDefinedPayloadVal> ChatClient::CreateUserDefinedPayloadValue(OptText data) {
    return PayloadHelper::CreateUserDefinedPayloadValue(std::move(data));
}

}  // namespace Hesk::Chat
