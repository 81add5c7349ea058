// Watchdog on the manual timer clock, with the link to the chat server through a relay that can
// hold data back or drop it: heartbeat, loss and reconnection, auto reconnect off, the network
// watch and the local address.
#include <engine/application.h>
#include <engine/log.h>
#include <engine/periodic_timer.h>
#include <engine/wall_clock.h>
#include <hesk/chat/common_util.h>
#include <hesk/chat/connection_mgr.h>
#include <hesk/chat/heart_beat.h>
#include <hesk/chat/testing/loopback_relay.h>

#include "chat_fixture.h"

namespace chattest {
namespace {

using Hesk::Chat::ConnectionMgr;
using Hesk::Chat::HeartBeat;
using Hesk::Chat::testing::LoopbackRelay;
using Hesk::Chat::Utils::CommonUtil;
using Mode = LoopbackRelay::Mode;

// Drives the chat watchdog through simulated time and a relay placed between the client and the
// chat server. SetUp puts timers and wall time on one manual clock, points the server's chat entry
// at the relay and collects log lines. A test then logs in, changes what the relay does with the
// data, moves the clock with Advance and checks handler calls, timer flags and counts of log
// lines. Time moves only through Advance, while RunUntil and Settle let real network answers and
// posted results arrive in between. TearDown puts the global clock, reachability and address hooks
// back for the next test.
class ChatWatchdog : public ChatFixture {
protected:
    void SetUp() override {
        IgnoreListNotices(false);
        engine::TimerClock::UseManual();
        // Wall time follows the timer clock, so "silent for an interval" is measured on it.
        const auto base = std::chrono::system_clock::now();
        // One clock drives both: after Advance(10s) the timers have moved 10 s and the wall time
        // reads base plus 10000 ms more than before.
        engine::WallClock::SetSource(
            [base] { return base + std::chrono::milliseconds(engine::TimerClock::NowMs()); });
        ChatFixture::SetUp();
        // The relay needs the port of the running server, and the chat entry must name the relay
        // before the SDK is started below, so that logins go through it.
        relay_ = std::make_unique<LoopbackRelay>(server_.ChatPort());
        server_.SetChatEntry("localhost", relay_->Port());
        Hesk::testing::ResetSdkCoreState();
        Hesk::SDKSettings::SetDirectoryBase(Hesk::NamesEnv::gold, server_.HttpsUrl());
        StartSdk();
        sink_ = engine::Log::AddSink([this](const engine::LogEntry& e) {
            std::lock_guard lock(log_mutex_);
            log_.push_back(e.message);
        });
    }
    void TearDown() override {
        engine::Log::RemoveSink(sink_);
        // The fixture is taken down while the relay still exists; the clocks become real again
        // only after both are gone.
        ChatFixture::TearDown();
        relay_.reset();
        engine::TimerClock::UseReal();
        engine::WallClock::SetSource(nullptr);
        engine::Application::SetInternetReachability(
            engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        engine::Application::SetHostAddressHook(nullptr);
    }

    bool Login(bool autoReconnect, int heartbeat = 10) {
        Client(autoReconnect, heartbeat, true);
        // The blacklist check after the connect is a stanza received: let it pass first.
        return LoginFirst() &&
               RunUntil([&] { return !handler_->Named("OnActiveBlackList").empty(); });
    }
    // Moves the timer clock, then runs frames so that posted results arrive.
    void Advance(std::chrono::milliseconds span) {
        // Timers that fall due run on the manual clock; the 50 ms that follow are for results
        // posted to the frame loop and leave the manual clock where it is.
        engine::TimerClock::Advance(span);
        Settle(50ms);
    }
    // Chat log lines "HeskLog...chat...: " + line.
    int Logged(const std::string& line) {
        // Compares whole lines: counting "Reconnect" does not include "Reconnect...return, do
        // nothing".
        std::lock_guard lock(log_mutex_);
        return static_cast<int>(std::count(log_.begin(), log_.end(), "HeskLog...chat...: " + line));
    }
    int CountOf(const std::string& name, bool flag) {
        int n = 0;
        // For "OnLogin" the flag tells a successful login from a failed one.
        for (const auto& c : handler_->Named(name)) n += c.flag == flag;
        return n;
    }

    std::unique_ptr<LoopbackRelay> relay_;
    int sink_ = 0;
    std::mutex log_mutex_;
    std::vector<std::string> log_;
};

TEST_F(ChatWatchdog, HeartbeatPingsAndDeclaresASilentLinkLost) {
    ASSERT_TRUE(Login(true));
    EXPECT_EQ(HeartBeat::HeartBeatInterval(), 10000);
    handler_->Clear();
    // Answered pings keep the session online.
    for (int i = 0; i < 3; ++i) {
        Advance(10s);
        // The answer has to be in before the next tick, because a tick that finds a ping still
        // pending does not send a new one but judges the link.
        ASSERT_TRUE(RunUntil([] { return !CommonUtil::Instance().HasPendingPing(); }, 5s));
    }
    EXPECT_EQ(Logged("HeartBeatEventHandler...do ping"), 3);
    EXPECT_TRUE(handler_->Calls().empty());

    // Held back: the first tick pings, a stanza seen within the interval keeps it, the next
    // silent interval reports the loss.
    relay_->SetMode(Mode::Blackhole);
    Advance(10s);
    EXPECT_TRUE(CommonUtil::Instance().HasPendingPing());
    // Stands in for a received stanza. At the next tick this stamp is 10 s old, which still counts
    // as within the interval; at the tick after that it is 20 s old and the link is given up.
    CommonUtil::sReceiveStanzaUtcTime = CommonUtil::CurrentTimeMillis();
    Advance(10s);
    EXPECT_EQ(Logged("HeartBeatEventHandler...do nothing"), 1);
    EXPECT_TRUE(handler_->Named("OnDisconnect").empty());
    Advance(10s);
    EXPECT_EQ(Logged("HeartBeatEventHandler...failed"), 1);
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnDisconnect").empty(); }));
    EXPECT_FALSE(client_->IsOnline());
    // The reconnect waits on the held link; letting it through completes it.
    relay_->SetMode(Mode::Pass);
    ASSERT_TRUE(RunUntil([&] { return CountOf("OnLogin", true) == 1; }));
    EXPECT_TRUE(client_->IsOnline());
}

TEST_F(ChatWatchdog, DroppedLinkIsRetriedEveryFiveSecondsUntilItComesBack) {
    ASSERT_TRUE(Login(true));
    handler_->Clear();
    relay_->SetMode(Mode::Drop);
    Advance(10s);  // ping
    Advance(10s);  // lost
    ASSERT_TRUE(RunUntil([&] {
        return !handler_->Named("OnDisconnect").empty() && CountOf("OnLogin", false) == 1;
    }));
    // The loss has to be reported before the first failed reconnect.
    EXPECT_EQ(handler_->Names().front(), "OnDisconnect");
    EXPECT_EQ(handler_->Named("OnLogin")[0].text, "连接至聊天服失败!!!");
    EXPECT_TRUE(ConnectionMgr::Instance().ReconnectTimerRunning());
    // One retry period: the second failed login comes from the reconnect timer, not from the loss
    // itself.
    Advance(5s);
    ASSERT_TRUE(RunUntil([&] { return CountOf("OnLogin", false) == 2; }));
    relay_->SetMode(Mode::Pass);
    Settle(100ms);
    Advance(5s);
    ASSERT_TRUE(RunUntil([&] { return CountOf("OnLogin", true) == 1; }));
    EXPECT_TRUE(client_->IsOnline());
    EXPECT_FALSE(ConnectionMgr::Instance().ReconnectTimerRunning());
}

TEST_F(ChatWatchdog, WithoutAutoReconnectOneTryEndsIt) {
    ASSERT_TRUE(Login(false));
    handler_->Clear();
    relay_->SetMode(Mode::Drop);
    Advance(10s);
    Advance(10s);
    // Even without auto reconnect the loss leads to one attempt, which fails on the dropped link.
    ASSERT_TRUE(RunUntil([&] { return CountOf("OnLogin", false) == 1; }));
    EXPECT_FALSE(ConnectionMgr::Instance().ReconnectTimerRunning());
    relay_->SetMode(Mode::Pass);
    // Covers six retry periods of 5 s on a link that works again; still just the one failed
    // OnLogin may be there.
    Advance(30s);
    EXPECT_EQ(handler_->Named("OnLogin").size(), 1u);
    EXPECT_FALSE(client_->IsOnline());
}

TEST_F(ChatWatchdog, SecondReconnectWhileOneRunsDoesNothing) {
    ASSERT_TRUE(Login(true));
    relay_->SetMode(Mode::Blackhole);
    // The held link keeps the first attempt running, so the second call meets it and returns.
    ConnectionMgr::Instance().Reconnect();
    ConnectionMgr::Instance().Reconnect();
    EXPECT_EQ(Logged("Reconnect...return, do nothing"), 1);
    EXPECT_TRUE(ConnectionMgr::Instance().IsReconnecting());
    relay_->SetMode(Mode::Pass);
    // The handler was not cleared after Login, so the first login counts too: one plus the
    // reconnect makes two.
    ASSERT_TRUE(RunUntil([&] { return CountOf("OnLogin", true) == 2; }));
    EXPECT_FALSE(ConnectionMgr::Instance().IsReconnecting());
}

TEST_F(ChatWatchdog, LostReachabilityIsConfirmedByFiveSilentTicksThenReconnects) {
    ASSERT_TRUE(Login(true));
    handler_->Clear();
    // Data is held back first, so that the ping sent by the network check stays unanswered and
    // each confirming tick counts as silent.
    relay_->SetMode(Mode::Blackhole);
    engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
    Advance(5s);  // network check, on the main queue: ping and start confirming
    EXPECT_TRUE(ConnectionMgr::Instance().NetDoubleCheckTimerRunning());
    EXPECT_TRUE(CommonUtil::Instance().HasPendingPing());
    for (int i = 1; i < 5; ++i) {
        Advance(1s);
        EXPECT_EQ(ConnectionMgr::Instance().NetDoubleCheckCount(), i);
    }
    // Four silent ticks are not enough; the fifth one starts the reconnect.
    EXPECT_EQ(Logged("Reconnect"), 0);
    Advance(1s);
    EXPECT_EQ(Logged("Reconnect"), 1);
    EXPECT_FALSE(ConnectionMgr::Instance().NetDoubleCheckTimerRunning());
    relay_->SetMode(Mode::Pass);
    ASSERT_TRUE(RunUntil([&] { return CountOf("OnLogin", true) == 1; }));
}

TEST_F(ChatWatchdog, AnswerDuringConfirmationEndsIt) {
    ASSERT_TRUE(Login(true));
    engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
    Advance(5s);
    // The link passes data here, so the ping is answered. Waiting for that before the clock moves
    // makes sure the first confirming tick already sees the answer.
    ASSERT_TRUE(RunUntil([] { return !CommonUtil::Instance().HasPendingPing(); }, 5s));
    Advance(1s);
    EXPECT_FALSE(ConnectionMgr::Instance().NetDoubleCheckTimerRunning());
    EXPECT_EQ(Logged("Reconnect"), 0);
}

TEST_F(ChatWatchdog, NewLocalAddressReconnectsOnce) {
    std::vector<std::string> addresses = {"10.0.0.5", "192.168.1.4"};
    // The hook reads the vector by reference, so assigning a new list below is all it takes to
    // change the address.
    engine::Application::SetHostAddressHook([&] { return addresses; });
    ASSERT_TRUE(Login(true));
    Settle(50ms);  // the stored network state
    addresses = {"192.168.7.9"};
    Advance(5s);
    EXPECT_EQ(Logged("Reconnect"), 1);
    ASSERT_TRUE(RunUntil([&] { return CountOf("OnLogin", true) == 2; }));
    // The check after the reconnect compares with the new address and finds no change, so the
    // count stays at one.
    Advance(5s);
    EXPECT_EQ(Logged("Reconnect"), 1);
}

TEST_F(ChatWatchdog, ReconnectReadsTheCurrentCharacterToken) {
    ASSERT_TRUE(Login(true));
    handler_->Clear();
    // The login's token expires; the SDK holds a fresh one by now.
    backend_.Admin("clock", {{"advance", 3 * 86400}});
    // Set before the reconnect: an attempt made with the token from Login would be refused by now,
    // so success of the very first OnLogin shows that the fresh one was read.
    UseCharacter("1001", backend_.CharacterToken("7", "1001"));
    ConnectionMgr::Instance().Reconnect();
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnLogin").empty(); }));
    EXPECT_TRUE(handler_->Named("OnLogin")[0].flag);
}

TEST_F(ChatWatchdog, ExplicitDisconnectStopsTheWatchdog) {
    ASSERT_TRUE(Login(true));
    handler_->Clear();
    // The quit notification disconnects: offline, every timer stopped, no retries.
    engine::Application::Quit();
    // Checked without running frames first: the quit notification has to take effect within the
    // call.
    EXPECT_FALSE(client_->IsOnline());
    EXPECT_FALSE(HeartBeat::Instance().Running());
    EXPECT_FALSE(ConnectionMgr::Instance().NetCheckTimerRunning());
    // Long enough for six heartbeats and twelve network checks, had their timers survived.
    Advance(60s);
    EXPECT_TRUE(handler_->Calls().empty());
    EXPECT_EQ(Logged("Reconnect"), 0);

    // The SDK's quit event stops the heartbeat of a live session.
    client_->Login(kUser1, token1_, "localhost", relay_->Port(), 10);
    ASSERT_TRUE(RunUntil([&] { return CountOf("OnLogin", true) == 1; }));
    EXPECT_TRUE(HeartBeat::Instance().Running());
    Hesk::V3SDKManager::Manager().FireEvent("OnApplicationQuit");
    EXPECT_FALSE(HeartBeat::Instance().Running());
}

TEST(ChatLocalAddress, FirstPrivateLookingIPv4Address) {
    const struct {
        std::vector<std::string> addresses;
        std::string expected;
    } cases[] = {
        {{"10.0.0.5", "192.168.1.4"}, "192.168.1.4"},
        {{"10.0.0.5"}, ""},
        {{"172.16.0.2", "192.168.1.4"}, "172.16.0.2"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        engine::Application::SetHostAddressHook([&] { return c.addresses; });
        EXPECT_EQ(CommonUtil::GetIPAddress(), c.expected);
    }
    engine::Application::SetHostAddressHook(nullptr);
}

}  // namespace
}  // namespace chattest
