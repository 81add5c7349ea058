// Receive queue and main-thread queue: the per-call bounds, the background dispatch while
// paused, nested actions, and stanzas of an earlier session.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <engine/periodic_timer.h>
#include <hesk/chat/chat_implement.h>
#include <hesk/chat/chat_msg_mgr.h>
#include <hesk/chat/internal_chat_handler.h>
#include <hesk/chat/thread_mgr.h>
#include <hesk/chat/xml_element.h>

#include "chat_fixture.h"

namespace chattest {
namespace {

using Hesk::Chat::ChatImplement;
using Hesk::Chat::ChatMsgMgr;
using Hesk::Chat::XmlElement;
using Hesk::Chat::Utils::ThreadMgr;

// The entities decode to a body with just payloadTypeInEnum 0, which is enough to be delivered.
// The result of Parse is dereferenced unchecked, so the text built here has to stay well-formed.
XmlElement Message(int n) {
    return *XmlElement::Parse("<message type='chat' from='a@localhost/r' to='b@localhost' id='q" +
                              std::to_string(n) +
                              "'><body>{&quot;payloadTypeInEnum&quot;:0}</body></message>");
}

// Works without a server or a connection: the tests fill the static queues by hand and call Update
// themselves. As that state is shared by the whole process, it is reset both before and after each
// test.
class ChatReceiveQueue : public ::testing::Test {
protected:
    void SetUp() override {
        Hesk::Chat::testing::ResetChatState();
        handler_ = std::make_shared<RecordingHandler>();
        Hesk::Chat::GlobalValues::SetExternalChatHandler(handler_);
        // No cache file here: its per-message error lines would eat the dispatch time budget.
        Hesk::Chat::ChatImplement::SetSessionCacheEnable(false);
    }
    void TearDown() override {
        // One test switches the process-wide timer clock to manual. It is set back here rather
        // than in that test, so that a failed ASSERT there cannot leave it switched.
        engine::TimerClock::UseReal();
        Hesk::Chat::testing::ResetChatState();
    }
    // Without a connection the current generation is 0.
    static void Queue(int count, std::uint64_t generation = 0) {
        for (int i = 0; i < count; ++i) ChatMsgMgr::AddMsg(generation, Message(i));
    }
    std::size_t Received() const { return handler_->Named("OnReceiveMessage").size(); }

    std::shared_ptr<RecordingHandler> handler_;
};

// 120 stanzas come out as 50, 50 and 20, and the fourth call finds nothing. The numbers hold only
// while fifty dispatches fit into the time budget of one call.
TEST_F(ChatReceiveQueue, EachUpdateDispatchesAtMostFiftyStanzas) {
    Queue(120);
    std::vector<std::size_t> per_call;
    for (int i = 0; i < 4; ++i) {
        const auto before = Received();
        ChatImplement::Update();
        per_call.push_back(Received() - before);
    }
    EXPECT_EQ(per_call, (std::vector<std::size_t>{50, 50, 20, 0}));
}

TEST_F(ChatReceiveQueue, ASlowDispatchEndsTheCallAfterIt) {
    // The sleep has to exceed the time budget of a call. One stanza is still dispatched, because
    // the budget ends the call after a dispatch and not before it; the other two stay queued.
    handler_->on_receive = [](const auto&) { std::this_thread::sleep_for(30ms); };
    Queue(3);
    ChatImplement::Update();
    EXPECT_EQ(Received(), 1u);
    EXPECT_EQ(ChatMsgMgr::Count(), 2u);
}

TEST_F(ChatReceiveQueue, PausedQueueDrainsOneStanzaPerBackgroundTick) {
    // On the manual clock time moves only through Advance, so the ticks can be counted exactly. It
    // is chosen before the pause starts the timer.
    engine::TimerClock::UseManual();
    Queue(5);
    ChatImplement::OnApplicationPause(true);
    ChatImplement::OnApplicationPause(true);  // a second notice creates no second timer
    ASSERT_TRUE(ChatMsgMgr::BackgroundTimerRunning());
    std::vector<std::size_t> seen;
    for (int i = 0; i < 3; ++i) {
        engine::TimerClock::Advance(100ms);
        seen.push_back(Received());
    }
    // One stanza per 100 ms. A second timer would have doubled the pace and given 2, 4 and 5.
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3}));
    ChatImplement::OnApplicationPause(false);
    EXPECT_FALSE(ChatMsgMgr::BackgroundTimerRunning());
    // Long enough for five more ticks, so a timer that was still running would have drained the
    // last two stanzas before Update does.
    engine::TimerClock::Advance(500ms);
    EXPECT_EQ(Received(), 3u);
    ChatImplement::Update();
    EXPECT_EQ(Received(), 5u);
}

TEST_F(ChatReceiveQueue, NestedActionsRunInTheSameUpdate) {
    std::vector<int> order;
    ThreadMgr::RunInMainThread([&] {
        order.push_back(1);
        // The nested action is queued behind the one that is already waiting, hence the order 1,
        // 2, 3 within one Update.
        ThreadMgr::RunInMainThread([&] { order.push_back(3); });
    });
    ThreadMgr::RunInMainThread([&] { order.push_back(2); });
    ChatImplement::Update();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // A throwing action leaves Update; the rest wait for the next one, and so do the stanzas.
    Queue(1);
    ThreadMgr::RunInMainThread([] { throw std::runtime_error("boom"); });
    ThreadMgr::RunInMainThread([&] { order.push_back(4); });
    EXPECT_THROW(ChatImplement::Update(), std::runtime_error);
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(Received(), 0u);
    // The throwing action is not tried again, or this call would throw as well. Actions run ahead
    // of the stanzas, so the queued stanza is dispatched only now.
    ChatImplement::Update();
    EXPECT_EQ(order.back(), 4);
    EXPECT_EQ(Received(), 1u);
}

TEST_F(ChatReceiveQueue, StanzasOfAnEarlierSessionAreDropped) {
    Queue(3, 41);  // read by a session that is gone
    Queue(2);
    // The current generation is 0, so the three stanzas of generation 41 are taken off the queue
    // without a callback. The count of zero below shows that they do not stay behind.
    ChatImplement::Update();
    EXPECT_EQ(Received(), 2u);
    EXPECT_EQ(ChatMsgMgr::Count(), 0u);
}

TEST_F(ChatReceiveQueue, FinishedThreadsLeaveTheRegistry) {
    ThreadMgr::Init();
    std::atomic<bool> go{false};
    // This thread is held by the flag so that it is still registered when IsBackground is asked
    // about it. The other one may end at once, so nothing is checked through its id.
    const int fg = ThreadMgr::OpenThread(
        [&] {
            while (!go) std::this_thread::sleep_for(1ms);
        },
        false);
    const int bg = ThreadMgr::OpenThread([] {}, true);
    EXPECT_NE(fg, 0);
    EXPECT_FALSE(ThreadMgr::IsBackground(fg));
    EXPECT_TRUE(ThreadMgr::IsMainThread());
    go = true;
    // The limit turns a thread that never leaves the registry into a failed check instead of an
    // endless loop. FixedUpdate is called in every round while waiting.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ThreadMgr::ThreadCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        ThreadMgr::FixedUpdate();
    }
    EXPECT_EQ(ThreadMgr::ThreadCount(), 0);
    (void)bg;
}

}  // namespace
}  // namespace chattest

namespace chattest {
namespace {

using Hesk::Chat::CallbackName;

TEST_F(ChatReceiveQueue, PendingCallbacksAnswerOnlyFromTheRequestsAddress) {
    std::vector<std::vector<std::any>> calls;
    const auto record = [&](const std::vector<std::any>& args) { calls.push_back(args); };
    ChatImplement::AddStanzaCallback("enter1", CallbackName::OnEnterMucRoom,
                                     "hall@conference.localhost/me", record);
    const auto presence = [](const std::string& from, const std::string& extra = "") {
        return *XmlElement::Parse("<presence id='enter1' from='" + from + "'" + extra + "/>");
    };
    // Both have the right id but the wrong address: the first differs only in the resource, the
    // second entirely. Neither may use up the entry, so the true reply is still answered
    // afterwards.
    ChatImplement::OnReceiveStanza(presence("hall@conference.localhost/other"));
    ChatImplement::OnReceiveStanza(presence("mallory@localhost/x"));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(ChatImplement::HasStanzaCallback("enter1"));
    ChatImplement::OnReceiveStanza(presence("hall@conference.localhost/me"));
    ASSERT_EQ(calls.size(), 1u);
    // The callback gets the room's bare address without the resource, then the success flag. The
    // entry is used once and is gone after the call.
    EXPECT_EQ(std::any_cast<std::string>(calls[0].at(0)), "hall@conference.localhost");
    EXPECT_TRUE(std::any_cast<bool>(calls[0].at(1)));
    EXPECT_FALSE(ChatImplement::HasStanzaCallback("enter1"));

    // A name outside the known ones removes the entry without a call.
    ChatImplement::AddStanzaCallback("odd", static_cast<CallbackName>(9), "", record);
    ChatImplement::OnReceiveStanza(*XmlElement::Parse("<iq type='result' id='odd'/>"));
    EXPECT_FALSE(ChatImplement::HasStanzaCallback("odd"));
    EXPECT_EQ(calls.size(), 1u);
}

TEST(ChatIds, MessageIdsAndBareAddresses) {
    const auto id = ChatImplement::NewMessageId();
    EXPECT_EQ(id.size(), 22u);
    EXPECT_NE(id, ChatImplement::NewMessageId());
    // The cut is made at the first slash, so a resource that contains a slash itself is removed as
    // a whole. An address without one comes back unchanged.
    EXPECT_EQ(ChatImplement::GetBareID("a@b/c/d"), "a@b");
    EXPECT_EQ(ChatImplement::GetBareID("a@b"), "a@b");
    EXPECT_EQ(ChatImplement::GetBareID(""), "");
}

}  // namespace
}  // namespace chattest
