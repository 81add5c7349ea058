// Shared set-up of the chat tests: the devserver with the chat server, the SDK started for game 7
// on a frame loop, tokens of two characters, a handler that records every call, and peers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <devserver/test_server.h>
#include <engine/engine.h>
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>
#include <hesk/chat/chat_client.h>
#include <hesk/chat/i_chat_client_handler.h>
#include <hesk/chat/testing.h>
#include <hesk/chat/testing/xmpp_test_peer.h>
#include <hesk/names.h>
#include <hesk/settings.h>
#include <hesk/testing.h>
#include <hesk/testing/sdk_frames.h>
#include <hesk/v3_sdk_manager.h>
#include <web/web_request.h>

#include <hesk/chat/testing/chat_backend.h>

namespace chattest {

using namespace std::chrono_literals;

// One recorded handler call: its name, the texts and flags it carried, and the message.
struct Call {
    // The name of the handler method, as Add receives it; Named and ignored compare against this
    // exact text.
    std::string name;
    // The first bool of the callback (success or hasBlackList). Callbacks without one get a fixed
    // value: true for a received or completed message, false for the rest.
    bool flag = false;
    // Usually the error or status message. For room and history calls it holds the room or the
    // partner instead, and the message moves to detail.
    std::string text;
    Hesk::Chat::ChatMessage message;
    // Filled only by the two send failures that carry a stanza error; otherwise default.
    Hesk::Chat::StanzaError error;
    // The actived argument of OnActiveBlackList; false in the records of other calls.
    bool flag2 = false;
    std::string detail;            // the error text of room and history results
    std::vector<std::string> ids;  // session ids, character lists
    std::vector<Hesk::Chat::MucRoomMemberInfo> members;
    std::vector<Hesk::Chat::ChatMessage> messages;
};

// Each callback is turned into one Call by Add and appended under the mutex. Readers work on
// copies, so a test can go through the results while further calls come in.
class RecordingHandler : public Hesk::Chat::IChatClientHandler {
public:
    // Returns a snapshot; calls recorded later do not appear in it, so waiting code has to ask
    // again each time.
    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Keeps the order of arrival, so index 0 is the oldest call of that name since the last Clear.
    std::vector<Call> Named(const std::string& name) const {
        std::vector<Call> out;
        for (auto& c : Calls()) {
            if (c.name == name) out.push_back(c);
        }
        return out;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& c : Calls()) out.push_back(c.name);
        return out;
    }
    // Drops the records only; ignored and on_receive stay as they are.
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // Calls by these names are not recorded.
    std::set<std::string> ignored;
    // Runs inside OnReceiveMessage (e.g. a slow host).
    std::function<void(const Hesk::Chat::ChatMessage&)> on_receive;

    void OnLogin(bool success, const std::string& errorMsg) override {
        Add("OnLogin", success, errorMsg);
    }
    void OnReLogin(bool success, const std::string& errorMsg) override {
        Add("OnReLogin", success, errorMsg);
    }
    void OnDisconnect() override { Add("OnDisconnect"); }
    void OnSendMessageFailed(Hesk::Chat::ChatMessage message,
                             const std::string& errorMsg) override {
        Add("OnSendMessageFailed", false, errorMsg, message);
    }
    void OnSendMessageComplete(Hesk::Chat::ChatMessage message) override {
        Add("OnSendMessageComplete", true, "", message);
    }
    void OnReceiveMessage(Hesk::Chat::ChatMessage message) override {
        // Runs before the call is recorded and outside the lock, so it may use Named or Clear
        // itself. While it is busy, the message is not yet visible to the test. It also runs when
        // OnReceiveMessage is ignored.
        if (on_receive) on_receive(message);
        Add("OnReceiveMessage", true, "", message);
    }
    void OnEnterMucRoom(const std::string& roomID, bool success,
                        const std::string& errorMsg) override {
        // The room goes into text and the error into detail, so a test can tell which room a
        // result belongs to even when it failed. The two {} leave message and error at their
        // defaults.
        Add("OnEnterMucRoom", success, roomID, {}, {}, [&](Call& c) { c.detail = errorMsg; });
    }
    void OnReEnterMucRoom(const std::string& roomID, bool success,
                          const std::string& errorMsg) override {
        Add("OnReEnterMucRoom", success, roomID, {}, {}, [&](Call& c) { c.detail = errorMsg; });
    }
    void OnLeaveMucRoom(const std::string& roomID, bool success,
                        const std::string& errorMsg) override {
        Add("OnLeaveMucRoom", success, roomID, {}, {}, [&](Call& c) { c.detail = errorMsg; });
    }
    void OnGetMucRoomMember(const std::string& roomID,
                            std::vector<Hesk::Chat::MucRoomMemberInfo> members, bool success,
                            const std::string& errorMsg) override {
        // Add calls the lambda before it returns, so capturing the parameters by reference is
        // fine. If the name is ignored the lambda does not run and nothing is moved.
        Add("OnGetMucRoomMember", success, roomID, {}, {}, [&](Call& c) {
            c.members = std::move(members);
            c.detail = errorMsg;
        });
    }
    void OnHistoryMessage(const std::string& with, std::vector<Hesk::Chat::ChatMessage> messages,
                          bool success, const std::string& errorMsg) override {
        // text holds the partner or room that was asked for; an empty message list with flag true
        // is a valid result.
        Add("OnHistoryMessage", success, with, {}, {}, [&](Call& c) {
            c.messages = std::move(messages);
            c.detail = errorMsg;
        });
    }
    void OnSessionUpdate(std::vector<std::string> ids) override {
        Add("OnSessionUpdate", false, {}, {}, {}, [&](Call& c) { c.ids = std::move(ids); });
    }
    void OnSessionListUpdate() override { Add("OnSessionListUpdate"); }
    void OnSessionListInit(bool success, const std::string& errorMsg) override {
        Add("OnSessionListInit", success, errorMsg);
    }
    void OnSendMessageFailedWithError(Hesk::Chat::ChatMessage message,
                                      const Hesk::Chat::StanzaError& error) override {
        // This callback has no separate message string, so text is taken from the error itself;
        // the mute variant passes its own.
        Add("OnSendMessageFailedWithError", false, error.text, message, error);
    }
    void OnSendMessageFailedWithMute(Hesk::Chat::ChatMessage message,
                                     const std::string& errorMessage,
                                     const Hesk::Chat::StanzaError& error) override {
        Add("OnSendMessageFailedWithMute", false, errorMessage, message, error);
    }
    void OnActiveBlackList(bool hasBlackList, bool actived, const std::string& message) override {
        Add("OnActiveBlackList", hasBlackList, message, {}, {},
            [&](Call& c) { c.flag2 = actived; });
    }
    void OnGetBlackListCallBack(bool hasBlackList, std::vector<std::string> characters,
                                const std::string& message) override {
        Add("OnGetBlackListCallBack", hasBlackList, message, {}, {},
            [&](Call& c) { c.ids = std::move(characters); });
    }
    void OnSetBlackListCallBack(bool success, std::vector<std::string> characters,
                                const std::string& message) override {
        Add("OnSetBlackListCallBack", success, message, {}, {},
            [&](Call& c) { c.ids = std::move(characters); });
    }

private:
    // Builds the whole Call first and takes the lock just for the append, so readers never see a
    // half-filled record. fill sets the fields that have no parameter of their own.
    void Add(std::string name, bool flag = false, std::string text = {},
             Hesk::Chat::ChatMessage message = {}, Hesk::Chat::StanzaError error = {},
             const std::function<void(Call&)>& fill = nullptr) {
        // Checked before anything is built. The mutex does not cover ignored, so change it while
        // no callbacks are running.
        if (ignored.count(name) > 0) return;
        Call call;
        call.name = std::move(name);
        call.flag = flag;
        call.text = std::move(text);
        call.message = std::move(message);
        call.error = std::move(error);
        if (fill) fill(call);
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The constructor brings up the dev server and the engine, and SetUp resets the chat and SDK state
// and starts the SDK for game 7. A test then calls Client, logs in, and drives everything with
// RunUntil. handler_ and client_ are null until Client has been called.
class ChatFixture : public ::testing::Test {
protected:
    // The parts between the bars include the game id and the character id, so this address belongs
    // to the token made for ("7", "1001"). Changing one means changing the other.
    static constexpr const char* kUser1 = "gateway2|7|1001@localhost";
    static constexpr const char* kUser2 = "gateway2|7|1002@localhost";

    // Members are built in the order they are declared, not the order written here; server_ must
    // stay declared before backend_, which is constructed from it.
    ChatFixture() : server_(Options()), engine_(0.0), backend_(server_) {}

    // Static because it runs in the initializer list, before any member exists.
    static devserver::TestServerOptions Options() {
        devserver::TestServerOptions options;
        options.chat_server = true;
        return options;
    }

    void SetUp() override {
        // Chat and SDK state is global to the process, so leftovers of an earlier test are cleared
        // before anything is configured.
        Hesk::Chat::testing::ResetChatState();
        Hesk::testing::ResetSdkCoreState();
        // Makes web requests accept the dev server's certificate; this and the directory address
        // are set before the SDK starts.
        web::Settings::SetExtraCaFile(server_.CaFile());
        Hesk::SDKSettings::SetDirectoryBase(Hesk::NamesEnv::gold, server_.HttpsUrl());
        token1_ = backend_.CharacterToken("7", "1001");
        token2_ = backend_.CharacterToken("7", "1002");
        // A failed ASSERT leaves only this function. A derived SetUp goes on after its call to the
        // base, although the test body is then skipped.
        ASSERT_FALSE(token1_.empty());
        ASSERT_FALSE(token2_.empty());
        StartSdk();
    }
    void TearDown() override {
        // The sink's lambda uses this fixture's mutex and vector, so it has to be removed before
        // they are destroyed. 0 means CaptureLog was not called.
        if (sink_) engine::Log::RemoveSink(sink_);
        // The client goes before the global chat state is reset under it.
        client_.reset();
        Hesk::Chat::testing::ResetChatState();
        Hesk::testing::ResetSdkCoreState();
        web::Settings::SetExtraCaFile({});
    }

    void StartSdk() {
        auto info = Hesk::testing::TestAppInfo();
        // Must be the same game as in the user addresses and the tokens.
        info->GameId = "7";
        info->GameVersion = "1.0";
        info->BuildRes = "1";
        ASSERT_TRUE(Hesk::testing::StartSdk(info));
    }

    // The SDK session's character and character token.
    void UseCharacter(const std::string& id, const std::string& token) {
        // Replaces both the character and its token, which have to belong together. Call it before
        // Login, as LoginFirst does.
        auto& m = Hesk::V3SDKManager::Manager();
        auto character = std::make_shared<Hesk::SDKCharacterInfo>();
        character->CharacterId = id;
        m.SetCharacterInfo(character);
        auto gateway = std::make_shared<Hesk::SDKGateWayResultInfo>();
        gateway->access_token = token;
        m.SetGateWayResultInfo(gateway);
    }

    Hesk::Chat::ChatClient& Client(bool autoReconnect = true, int heartbeat = 15,
                                   bool log = false) {
        // Each call makes a fresh handler, so earlier records are gone from handler_. The ignored
        // names are copied here, which is why IgnoreListNotices has to come first; later changes
        // go to handler_->ignored.
        handler_ = std::make_shared<RecordingHandler>();
        handler_->ignored = ignored_calls_;
        // When called again, the new client is constructed before the old one is destroyed by the
        // assignment.
        client_ = std::make_unique<Hesk::Chat::ChatClient>(handler_, engine_.DataDir().string(),
                                                           log, autoReconnect, heartbeat, 0);
        return *client_;
    }

    // Logs character 1001 in through the SDK session and waits for OnLogin.
    bool LoginFirst() {
        UseCharacter("1001", token1_);
        client_->Login(10);
        // Looks at the oldest OnLogin on record, so a second login on the same handler needs a
        // Clear first. The && also keeps front() away from an empty list after a timeout.
        return RunUntil([&] { return !handler_->Named("OnLogin").empty(); }) &&
               handler_->Named("OnLogin").front().flag;
    }

    // Frames (engine, then the chat's Update) until the condition holds or time is up.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the deadline and before any frame, so one that already
        // holds returns true at once.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::Engine::RunFrame();
            // The client may not exist yet; then only the engine gets its frames.
            if (client_) client_->Update();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void Settle(std::chrono::milliseconds span = 200ms) {
        // The condition never holds, so frames run for the full span; the false it returns means
        // nothing here.
        RunUntil([] { return false; }, span);
    }

    Hesk::Chat::testing::XmppTestPeerOptions PeerOptions(const std::string& user,
                                                         const std::string& token) const {
        Hesk::Chat::testing::XmppTestPeerOptions options;
        options.port = server_.ChatPort();
        options.user = user;
        // The character token is the password of the chat login.
        options.password = token;
        options.ca_file = server_.CaFile();
        return options;
    }

    // Records every engine log line from now on (the socket log needs the internal log on).
    void CaptureLog() {
        // Call this once per test: sink_ holds one id, and TearDown removes just that one.
        sink_ = engine::Log::AddSink([this](const engine::LogEntry& e) {
            std::lock_guard lock(log_mutex_);
            log_lines_.push_back(e.message);
        });
    }
    // Finds lines by plain substring and returns them in log order, so front and back are the
    // earliest and the latest match.
    std::vector<std::string> LogLines(const std::string& part) {
        std::lock_guard lock(log_mutex_);
        std::vector<std::string> out;
        for (const auto& l : log_lines_) {
            if (Contains(l, part)) out.push_back(l);
        }
        return out;
    }

    // Suites about other behaviour leave the session and blacklist notices out.
    void IgnoreListNotices(bool blacklistToo = true) {
        // Assigns the set, so names added earlier are lost. With false three names are ignored,
        // with true four.
        ignored_calls_ = {"OnSessionUpdate", "OnSessionListUpdate", "OnSessionListInit"};
        if (blacklistToo) ignored_calls_.insert("OnActiveBlackList");
    }

    std::set<std::string> ignored_calls_;
    int sink_ = 0;
    std::mutex log_mutex_;
    std::vector<std::string> log_lines_;
    devserver::TestServer server_;
    engine::testing::EngineFixture engine_;
    Hesk::Chat::testing::ChatBackend backend_;
    std::string token1_, token2_;
    // Shared with the client, so the test can read the records while the client makes the calls.
    std::shared_ptr<RecordingHandler> handler_;
    std::unique_ptr<Hesk::Chat::ChatClient> client_;
};

}  // namespace chattest
