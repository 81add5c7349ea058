// Login: the checks of the login from the SDK session, the account on the wire, refused tokens
// and certificates, a second login, malformed user ids and the re-login.
#include <chatserver/chat_server_process.h>
#include <engine/log.h>
#include <hesk/chat/chat_implement.h>
#include <hesk/chat/connection_mgr.h>
#include <hesk/chat/internal_chat_handler.h>

#include "chat_fixture.h"

namespace chattest {
namespace {

using Hesk::Chat::ChatImplement;
using Hesk::Chat::testing::XmppTestPeer;

// Adds a record of the login event to the shared fixture, so a test can compare what subscribers
// of the event were told with what the host handler was told.
class ChatLogin : public ChatFixture {
protected:
    // Events "ChatHandlerOnLogin" as [success, text].
    std::vector<std::pair<bool, std::string>> LoginEvents() const { return events_; }
    // The callback writes into this fixture, and the fixture is also passed as the owner of the
    // registration. The session test registers again in each round after the reset, and its check
    // for exactly one event relies on a single live registration.
    void WatchLoginEvent() {
        Hesk::V3SDKManager::Manager().RegisterEvent(
            "ChatHandlerOnLogin",
            [this](const Hesk::V3SDKManager::EventArgs& args) {
                // std::any_cast needs the exact type: the first argument must hold a bool and the
                // second a std::string. A char pointer in its place would throw std::bad_any_cast.
                events_.emplace_back(std::any_cast<bool>(args.at(0)),
                                     std::any_cast<std::string>(args.at(1)));
            },
            this);
    }
    std::vector<std::pair<bool, std::string>> events_;
};

// Each round builds a complete session, takes one part away and expects the error text that
// belongs to this part. A full restart per round keeps one case from spoiling the next.
TEST_F(ChatLogin, SessionChecksReportTheFirstMissingPart) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* expected;
    };
    const Case cases[] = {
        {"chat entry without host and port",
         [this] {
             // The loop has already started the SDK, so the entry without host and port only
             // counts after another reset and start. The character has to be set again after that.
             // The complete entry is put back last, which leaves the SDK with the poor one it took
             // at its start while the later cases get a usable one.
             backend_.Admin("config", {{"chat", {{"schema", "xmpp"}}}});
             Hesk::testing::ResetSdkCoreState();
             Hesk::SDKSettings::SetDirectoryBase(Hesk::NamesEnv::gold, server_.HttpsUrl());
             StartSdk();
             UseCharacter("1001", token1_);
             server_.SetChatEntry("localhost", server_.ChatPort());
         },
         "serverurl error"},
        {"no game id", [] { Hesk::V3SDKManager::Manager().appInfo->GameId.clear(); },
         "gameid error"},
        {"no character id", [this] { UseCharacter("", token1_); }, "characterId error"},
        {"no token", [this] { UseCharacter("1001", ""); }, "password error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hesk::testing::ResetSdkCoreState();
        Hesk::SDKSettings::SetDirectoryBase(Hesk::NamesEnv::gold, server_.HttpsUrl());
        StartSdk();
        UseCharacter("1001", token1_);
        Client();
        c.spoil();
        // The list belongs to the fixture and outlives the round, so without this the count of one
        // would fail from the second case on.
        events_.clear();
        WatchLoginEvent();
        client_->Login(10);
        // Reported at once, before any frame.
        ASSERT_EQ(handler_->Names(), std::vector<std::string>{"OnLogin"});
        EXPECT_FALSE(handler_->Calls()[0].flag);
        EXPECT_EQ(handler_->Calls()[0].text, c.expected);
        ASSERT_EQ(events_.size(), 1u);
        EXPECT_EQ(events_[0], std::make_pair(false, std::string(c.expected)));
        EXPECT_FALSE(Hesk::Chat::InternalChatHandler::isLogin);
    }
}

TEST_F(ChatLogin, LogsInAsTheGatewayUserOfTheCharacter) {
    Client();
    WatchLoginEvent();
    ASSERT_TRUE(LoginFirst());
    EXPECT_EQ(handler_->Calls()[0].text, "");
    EXPECT_EQ(ChatImplement::BareJID(), kUser1);
    EXPECT_TRUE(client_->IsOnline());
    EXPECT_TRUE(Hesk::Chat::InternalChatHandler::isLogin);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].first);

    // The peer sees the message come from that account.
    XmppTestPeer peer(PeerOptions(kUser2, token2_));
    ASSERT_TRUE(peer.Connect()) << peer.Failure();
    client_->SendMessage(kUser2, Hesk::Chat::MsgType::PeerToPeer,
                         client_->CreateTextPayloadValue("hi", std::nullopt), std::nullopt);
    const auto got = peer.Take([](const std::string& xml) { return Contains(xml, "<message"); });
    ASSERT_TRUE(got.has_value());
    // The pattern stops at the slash: the account must match in full, while the resource after it
    // may be anything.
    EXPECT_TRUE(Contains(*got, "from='gateway2|7|1001@localhost/")) << *got;
}

// Two different causes, a refused token and then a wrong certificate, must end in the same OnLogin
// text, so the host cannot tell them apart by it.
TEST_F(ChatLogin, RefusedTokenAndWrongCertificateFailTheLogin) {
    Client(false);
    UseCharacter("1001", "bogus-token");
    client_->Login(10);
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnLogin").empty(); }));
    EXPECT_FALSE(handler_->Calls()[0].flag);
    EXPECT_EQ(handler_->Calls()[0].text, "连接至聊天服失败!!!");
    EXPECT_FALSE(client_->IsOnline());

    // This second server shares the verify port and the CA file with the first. With a good token
    // in use, the certificate and key pair is what is left to make the login fail.
    chatserver::ChatServerOptions options;
    options.verify_port = server_.HttpsPort();
    options.ca_file = server_.CaFile();
    options.cert_file = server_.CaFile().parent_path() / "mismatch.pem";
    options.key_file = server_.CaFile().parent_path() / "mismatch.key";
    chatserver::ChatServerProcess other(options);
    // Without this the wait below would end at once on the first failure, and Calls()[0] would
    // still be that old entry.
    handler_->Clear();
    client_->Login(kUser1, token1_, "localhost", other.Port(), 10);
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnLogin").empty(); }));
    EXPECT_FALSE(handler_->Calls()[0].flag);
    EXPECT_EQ(handler_->Calls()[0].text, "连接至聊天服失败!!!");
}

TEST_F(ChatLogin, SecondLoginReplacesTheFirst) {
    Client();
    ASSERT_TRUE(LoginFirst());
    // Taken before the second login, because the generation is what tells stanzas of the old
    // session from those of the new one.
    const auto first = ChatImplement::Generation();
    handler_->Clear();
    client_->Login(10);
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnLogin").empty(); }));
    EXPECT_TRUE(handler_->Named("OnLogin")[0].flag);
    EXPECT_NE(ChatImplement::Generation(), first);
    EXPECT_TRUE(client_->IsOnline());

    XmppTestPeer peer(PeerOptions(kUser2, token2_));
    ASSERT_TRUE(peer.Connect()) << peer.Failure();
    peer.SendXml(
        std::string("<message type='chat' to='") + kUser1 + "' id='x1'><body>" +
        Hesk::Chat::XmlEscape(R"({"payloadTypeInEnum":0,"textPayloadValue":{"content":"hey"}})") +
        "</body></message>");
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnReceiveMessage").empty(); }));
    // Two entries here would mean that the replaced session still hands over messages beside the
    // new one.
    EXPECT_EQ(handler_->Named("OnReceiveMessage").size(), 1u);
}

TEST_F(ChatLogin, MalformedUserIdsLogAndMakeNoCallback) {
    Client(true, 15, true);
    std::vector<std::string> lines;
    // The sink holds a reference to the local list, so it must be removed before the function
    // ends. No ASSERT stands between adding and removing it, as an early return would leave the
    // sink behind.
    const int sink =
        engine::Log::AddSink([&](const engine::LogEntry& e) { lines.push_back(e.message); });
    // The first id has no @ and the second has two. Both must be turned down, which gives the
    // count of two format errors below; the third login has a good id but an empty token and gives
    // the password line instead.
    for (const char* user : {"gateway2|7|1001", "a@b@localhost"}) {
        client_->Login(user, token1_, "localhost", server_.ChatPort(), 10);
    }
    client_->Login(kUser1, "", "localhost", server_.ChatPort(), 10);
    Settle();
    engine::Log::RemoveSink(sink);
    EXPECT_TRUE(handler_->Calls().empty());
    int format_errors = 0;
    bool password_error = false;
    for (const auto& l : lines) {
        if (l == "userID格式错误! userID必须为'username@domain'格式") ++format_errors;
        if (l == "参数不能为空! password") password_error = true;
    }
    EXPECT_EQ(format_errors, 2);
    EXPECT_TRUE(password_error);
}

TEST_F(ChatLogin, ReConnectReportsThroughOnReLogin) {
    Client();
    ASSERT_TRUE(LoginFirst());
    // Drops the OnLogin of the first login, so that the empty OnLogin list below shows that a
    // reconnect answers through OnReLogin alone.
    handler_->Clear();
    client_->ReConnect();
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnReLogin").empty(); }));
    EXPECT_TRUE(handler_->Named("OnReLogin")[0].flag);
    EXPECT_TRUE(handler_->Named("OnLogin").empty());
    EXPECT_TRUE(client_->IsOnline());
}

}  // namespace
}  // namespace chattest
