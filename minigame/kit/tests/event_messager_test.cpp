// EventMessager: order and results, the duplicate warning, sinks, listener changes made during a
// send, recycling, and pooled messages.
#include <engine/log.h>
#include <kit/event_messager.h>
#include <kit/kit_state.h>
#include <kit/msg_body.h>
#include <kit/object_pool.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Drell::MiniGameBase {
namespace {

// Listeners with identities: member functions of distinct objects.
struct Probe {
    std::string name;
    // All probes of a test write to the same vector, which makes the order of calls across
    // listeners visible.
    std::vector<std::string>* calls;
    std::function<void()> action;
    void On(int32_t, const std::any&) {
        // The name is recorded before the action runs, so a probe that throws or removes itself
        // still shows up in the sequence.
        calls->push_back(name);
        if (action) action();
    }
    // Binding the same object and member again gives an equal callback, so UnRegister(1, a.Fn())
    // finds the entry that an earlier a.Fn() registered.
    OnEvent Fn() { return OnEvent::Bind(this, &Probe::On); }
};

struct Sink : IEventSink {
    std::vector<int32_t> codes;
    void OnExcute(int32_t code, const std::any& context) override {
        // Code and context are folded into one number: code 5 with context 10 is stored as 15, and
        // with an empty context as 5.
        codes.push_back(code + (context.has_value() ? std::any_cast<int>(context) : 0));
    }
};

class EventMessagerTest : public ::testing::Test {
protected:
    // The messager is one shared instance, so listeners left by a test would otherwise point at
    // probes that no longer exist.
    ~EventMessagerTest() override { ResetKitState(); }
    EventMessager& M() { return EventMessager::Instance(); }
    std::vector<std::string> calls;
    Probe a{"a", &calls, {}}, b{"b", &calls, {}}, c{"c", &calls, {}}, d{"d", &calls, {}};
};

TEST_F(EventMessagerTest, OrderResultsAndDuplicateWarning) {
    // Send reports whether the key had a listener, so it is false for a key that was never
    // registered.
    EXPECT_FALSE(M().Send(1, 0));
    EXPECT_TRUE(M().Register(1, a.Fn()));
    EXPECT_TRUE(M().Register(1, b.Fn()));
    engine::LogCapture log;
    EXPECT_FALSE(M().Register(1, a.Fn()));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Already Register Same Event:1"));
    EXPECT_TRUE(M().Send(1, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    M().UnRegister(1, b.Fn());
    M().UnRegister(1, c.Fn());  // not registered: nothing
    M().UnRegister(7);          // no entry: nothing
    // Removing the last listener removes the key too, which is why KeyCount is 0 and not 1 with an
    // empty list.
    M().UnRegister(1, a.Fn());
    EXPECT_FALSE(M().Send(1, 0));
    EXPECT_EQ(M().KeyCount(), 0u);
}

TEST_F(EventMessagerTest, SinksAreCalledInRegistrationOrder) {
    Sink first, second;
    EXPECT_TRUE(EventMessager::RegisterEvent(5, &first));
    EXPECT_TRUE(EventMessager::RegisterEvent(5, &second));
    // A sink has its identity in its address, so the same pointer is refused for the same code and
    // is called once per send.
    EXPECT_FALSE(EventMessager::RegisterEvent(5, &first));
    EXPECT_TRUE(EventMessager::SendEvent(5, 10));
    EventMessager::UnRegisterEvent(5, &first);
    EXPECT_TRUE(EventMessager::SendEvent(5, std::any{}));
    EXPECT_EQ(first.codes, (std::vector<int32_t>{15}));
    EXPECT_EQ(second.codes, (std::vector<int32_t>{15, 5}));
}

TEST_F(EventMessagerTest, ChangesDuringASend) {
    struct Case {
        const char* name;
        std::function<void()> setup;  // registers a, b, c (and actions) for key 1
        // first is the call order of the send in which the actions run; second is that of a
        // following send with the actions cleared, which shows the list they left behind.
        std::vector<std::string> first, second;
    };
    // Only the callback is registered. The action is looked up when the probe is called, so it can
    // be set before or after this.
    auto reg = [&](std::initializer_list<Probe*> ps) {
        for (Probe* p : ps) M().Register(1, p->Fn());
    };
    std::vector<Case> cases = {
        {"self-removal",
         [&] {
             a.action = [&] { M().UnRegister(1, a.Fn()); };
             reg({&a, &b, &c});
         },
         {"a", "b", "c"},
         {"b", "c"}},
        {"add during send runs in it",
         [&] {
             // d is appended while b runs, and the send has not reached the end of the list yet,
             // so d is still called in the same pass.
             b.action = [&] { M().Register(1, d.Fn()); };
             reg({&a, &b, &c});
         },
         {"a", "b", "c", "d"},
         {"a", "b", "c", "d"}},
        {"remove the next, with a follower",
         [&] {
             // a removes the entry that would come next, so the send must continue with c and not
             // with the position it had already noted for b.
             a.action = [&] { M().UnRegister(1, b.Fn()); };
             reg({&a, &b, &c});
         },
         {"a", "c"},
         {"a", "c"}},
        {"remove the next, which is last",
         [&] {
             b.action = [&] { M().UnRegister(1, c.Fn()); };
             reg({&a, &b, &c});
         },
         {"a", "b"},
         {"a", "b"}},
        {"remove the key",
         [&] {
             // With the key gone the send has nothing to continue with, so it ends after a
             // although b and c had not been called.
             a.action = [&] { M().UnRegister(1); };
             reg({&a, &b, &c});
         },
         {"a"},
         {}},
        {"recycle everything",
         [&] {
             b.action = [&] { M().OnRecycled(); };
             reg({&a, &b, &c});
         },
         {"a", "b"},
         {}},
        {"remove self then re-add",
         [&] {
             a.action = [&] {
                 a.action = nullptr;  // once
                 M().UnRegister(1, a.Fn());
                 M().Register(1, a.Fn());
             };
             // Adding a again puts it behind b, so the running send reaches it a second time, and
             // the next send starts with b.
             reg({&a, &b});
         },
         {"a", "b", "a"},
         {"b", "a"}},
    };
    for (auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        // Actions set by the previous case would otherwise run in this one.
        for (Probe* p : {&a, &b, &c, &d}) p->action = nullptr;
        calls.clear();
        cs.setup();
        M().Send(1, 0);
        EXPECT_EQ(calls, cs.first);
        for (Probe* p : {&a, &b, &c, &d}) p->action = nullptr;
        calls.clear();
        M().Send(1, 0);
        EXPECT_EQ(calls, cs.second);
        // Leaves the messager empty, so that the next setup's registrations are not refused as
        // duplicates.
        M().OnRecycled();
    }
}

TEST_F(EventMessagerTest, ThrowingListenerEndsTheSendAndACleanSendFollows) {
    a.action = [&] {
        M().UnRegister(1, b.Fn());
        throw std::runtime_error("listener failed");
    };
    M().Register(1, a.Fn());
    M().Register(1, b.Fn());
    M().Register(1, c.Fn());
    // The exception passes out of Send, and c is not reached. The removal made before the throw
    // stands, so the next send calls a and c.
    EXPECT_THROW(M().Send(1, 0), std::runtime_error);
    a.action = nullptr;
    calls.clear();
    EXPECT_TRUE(M().Send(1, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(M().Instance().KeyCount(), 1u);
}

TEST_F(EventMessagerTest, RecycledWrapsNeverReturnToThePool) {
    M().Register(1, a.Fn());
    M().Register(2, b.Fn());
    // The count is taken with both keys in use, so any wrap handed back by OnRecycled would show
    // as a difference.
    int free_wraps = ObjectPool<EventMessager::ListenerWrap>::Count();
    M().OnRecycled();
    EXPECT_EQ(ObjectPool<EventMessager::ListenerWrap>::Count(), free_wraps);
    EXPECT_FALSE(M().Send(1, 0));
    EXPECT_TRUE(M().Register(1, a.Fn()));
    EXPECT_TRUE(M().Send(1, 0));
    // A key losing its last listener gives its holder and list back.
    int free_lists = ObjectPool<std::list<EventMessager::Listener>>::Count();
    M().UnRegister(1, a.Fn());
    EXPECT_EQ(ObjectPool<EventMessager::ListenerWrap>::Count(), free_wraps + 1);
    EXPECT_EQ(ObjectPool<std::list<EventMessager::Listener>>::Count(), free_lists + 1);
}

TEST_F(EventMessagerTest, LambdasWithoutIdentityAreDistinct) {
    int hits = 0;
    // Without an object and member to compare, equality comes from copying: copies of one callback
    // are equal, while a second lambda with the same body counts as another listener. Two
    // registrations therefore succeed and one send gives two hits.
    OnEvent one = [&](int32_t, const std::any&) { ++hits; };
    EXPECT_TRUE(M().Register(3, one));
    EXPECT_FALSE(M().Register(3, one));  // a copy is equal
    EXPECT_TRUE(M().Register(3, [&](int32_t, const std::any&) { ++hits; }));
    M().Send(3);
    EXPECT_EQ(hits, 2);
    // A callback with nothing in it is refused, so a send does not have to expect one.
    EXPECT_FALSE(M().Register(3, OnEvent{}));
}

struct Ping : MsgBody {
    int payload = 0;
};

TEST(MsgBody, AllocateAlwaysGivesAFreshReusableMessage) {
    Ping* p = MsgBody::Allocate<Ping>(12);
    EXPECT_EQ(p->EventID(), 12);
    EXPECT_TRUE(p->ReuseAble);
    EXPECT_FALSE(p->Processed);
    // Marked before release so that the next Allocate has a stale value to clear; the same address
    // comes back, which proves it was reused and not newly made.
    p->Processed = true;
    ObjectPool<>::Release(p);
    Ping* again = MsgBody::Allocate<Ping>(13);
    EXPECT_EQ(again, p);
    EXPECT_FALSE(again->Processed);
    EXPECT_TRUE(again->ReuseAble);
    // Recycle returns it to the pool of MsgBody itself.
    int base_free = ObjectPool<MsgBody>::Count();
    again->Recycle();
    // The message goes in as a MsgBody, so the pool of Ping stays empty and a later Allocate<Ping>
    // would not get this object back.
    EXPECT_EQ(ObjectPool<MsgBody>::Count(), base_free + 1);
    EXPECT_EQ(ObjectPool<Ping>::Count(), 0);
    // There is no fixture here to clean up, so the test empties the shared pools itself.
    ResetKitState();
}

}  // namespace
}  // namespace Drell::MiniGameBase
