// The framework's event bus over both copies: untyped and typed keys, targets, multicast and
// single typed subscriptions, removal, changes made by callbacks during a firing, asynchronous
// callbacks, the subscriber's destruction and the root's forwards.
#include <engine/task.h>

#include <stdexcept>

#include "framework_fixture.h"

namespace tamskg_test {
namespace {

using namespace CasualGame::TamskGShared;

template <class Copy>
class DelegateMgr : public FrameworkTest<Copy> {
protected:
    void SetUp() override {
        this->OpenRoot();
        bus = this->OpenBus();
        a = this->NewListener("a");
        b = this->NewListener("b");
    }
    engine::Callback<void()> Ping(Listener<Copy>* l) {
        return engine::Callback<void()>::Bind(l, &Listener<Copy>::Ping);
    }
    engine::Callback<void()> Pong(Listener<Copy>* l) {
        return engine::Callback<void()>::Bind(l, &Listener<Copy>::Pong);
    }

    typename FrameworkTest<Copy>::Bus* bus = nullptr;
    Listener<Copy>* a = nullptr;
    Listener<Copy>* b = nullptr;
};
TYPED_TEST_SUITE(DelegateMgr, Copies);

using Heard = std::vector<std::string>;

TYPED_TEST(DelegateMgr, UntypedSubscriptionsAreMulticastAndRemovedOneAtATime) {
    auto* bus = this->bus;
    bus->SubAcion(*this->a, this->Ping(this->a), "go");
    bus->SubAcion(*this->a, this->Pong(this->a), "go");
    bus->SubAcion(*this->a, this->Ping(this->a), "go");
    EXPECT_TRUE(this->a->isEventSuber());
    bus->FireAction("go");
    EXPECT_EQ(this->a->heard, (Heard{"ping", "pong", "ping"}));

    // An equal callback (the same member on the same object, bound again) removes the last one.
    this->a->heard.clear();
    bus->UnSubAction(*this->a, engine::Callback<void()>::Bind(this->a, &Listener<TypeParam>::Ping),
                     "go");
    bus->FireAction("go");
    EXPECT_EQ(this->a->heard, (Heard{"ping", "pong"}));

    // Unknown key: logged, nothing changes.
    engine::LogCapture log;
    bus->UnSubAction(*this->a, this->Pong(this->a), "nobody");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "不存在delegate： nobody"));

    // Removing the remaining callbacks one by one leaves the subscriber without keys.
    bus->UnSubAction(*this->a, this->Ping(this->a), "go");
    bus->UnSubAction(*this->a, this->Pong(this->a), "go");
    this->a->heard.clear();
    bus->FireAction("go");
    EXPECT_TRUE(this->a->heard.empty());
    EXPECT_EQ(bus->SubscriberCount(), 0u);

    // The key, gone from the bus, comes back with a new subscription.
    bus->SubAcion(*this->b, this->Pong(this->b), "go");
    bus->FireAction("go");
    EXPECT_EQ(this->b->heard, Heard{"pong"});
}

TYPED_TEST(DelegateMgr, KeysTargetsAndTheirDefaults) {
    auto* bus = this->bus;
    auto* root = TestFixture::Game::Instance();
    engine::ObjectHandle other = engine::SceneObject::Create("other");
    auto hear = [](Listener<TypeParam>* l, std::string what) {
        return engine::Callback<void()>([l, what] { l->Hear(what); });
    };
    bus->SubAcion(*this->a, hear(this->a, "plain"), "  key\t");
    bus->SubAcion(*this->a, hear(this->a, "null"), nullptr);
    bus->SubAcion(*this->a, hear(this->a, "empty"), "");
    bus->SubAcion(*this->a, hear(this->a, "other"), "key", other);
    bus->SubAcion(*this->b, hear(this->b, "b"), "key");

    struct Case {
        EventText key;
        EventTarget target;
        Heard a, b;
    };
    const std::vector<Case> cases = {
        {"key", {}, {"plain"}, {"b"}},
        {" key ", root, {"plain"}, {"b"}},  // no target means the root
        {nullptr, {}, {"null"}, {}},
        {"", {}, {"empty"}, {}},
        {"key", other, {"other"}, {}},
        {"KEY", {}, {}, {}},
    };
    for (const Case& c : cases) {
        this->a->heard.clear();
        this->b->heard.clear();
        bus->FireAction(c.key, c.target);
        EXPECT_EQ(this->a->heard, c.a) << (c.key.IsNull() ? "<null>" : std::string(c.key.View()));
        EXPECT_EQ(this->b->heard, c.b) << (c.key.IsNull() ? "<null>" : std::string(c.key.View()));
    }

    // A destroyed target is still itself.
    engine::DestroyImmediate(other);
    this->a->heard.clear();
    bus->FireAction("key", other);
    EXPECT_EQ(this->a->heard, Heard{"other"});
}

TYPED_TEST(DelegateMgr, TypedSubscriptionsByPayloadAndExtraKey) {
    auto* bus = this->bus;
    std::vector<int> got_a, got_b;
    bus->template Sub<int>(
        *this->a, [&](int v) { got_a.push_back(v); }, " speed ");
    bus->template Sub<int>(
        *this->a, [&](int v) { got_a.push_back(-v); }, "speed");  // ignored
    bus->template Sub<int>(*this->b, [&](int v) { got_b.push_back(v); });
    bus->template Sub<std::string>(*this->b, [&](std::string) { got_b.push_back(99); });

    bus->template Fire<int>(5, "speed");
    bus->template Fire<int>(6);
    bus->FireAction("int");
    bus->FireAction("speed");
    EXPECT_EQ(got_a, std::vector<int>{5});
    EXPECT_EQ(got_b, std::vector<int>{6});
    bus->template Fire<std::string>("x");
    EXPECT_EQ(got_b, (std::vector<int>{6, 99}));

    // UnSub removes whatever callback the subscriber holds under the key.
    bus->template UnSub<int>(*this->a, "speed");
    bus->template Fire<int>(7, "speed");
    EXPECT_EQ(got_a, std::vector<int>{5});

    engine::LogCapture log;
    bus->template UnSub<int>(*this->a, "nothing");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "不存在delegate： "));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "_nothing"));
}

TYPED_TEST(DelegateMgr, UnSubAllAndDestructionGiveKeySetsBack) {
    using KeySetPool = typename TestFixture::Bus::KeySetPool;
    auto* bus = this->bus;
    const size_t busy_before = KeySetPool::BusyCount();
    bus->SubAcion(*this->a, this->Ping(this->a), "one");
    bus->SubAcion(*this->a, this->Ping(this->a), "two");
    bus->template Sub<int>(*this->a, [this](int) { this->a->Hear("int"); });
    bus->SubAcion(*this->b, this->Ping(this->b), "one");
    EXPECT_EQ(KeySetPool::BusyCount(), busy_before + 2);

    bus->UnSubAll(*this->a);
    bus->FireAction("one");
    bus->FireAction("two");
    bus->template Fire<int>(1);
    EXPECT_TRUE(this->a->heard.empty());
    EXPECT_EQ(this->b->heard, Heard{"ping"});
    EXPECT_EQ(KeySetPool::BusyCount(), busy_before + 1);
    EXPECT_EQ(bus->ActionKeyCount(), 1u);
    EXPECT_EQ(bus->GenericKeyCount(), 0u);

    // A subscribed component removes its subscriptions when destroyed; one that never
    // subscribed leaves the bus as it was.
    auto* quiet = this->NewListener("quiet");
    engine::DestroyImmediate(quiet->OwnerHandle());
    EXPECT_EQ(bus->SubscriberCount(), 1u);
    engine::DestroyImmediate(this->b->OwnerHandle());
    EXPECT_EQ(bus->SubscriberCount(), 0u);
    EXPECT_EQ(bus->ActionKeyCount(), 0u);
    EXPECT_EQ(KeySetPool::BusyCount(), busy_before);
}

TYPED_TEST(DelegateMgr, ChangesDuringAFiring) {
    auto* bus = this->bus;
    auto* c = this->NewListener("c");
    auto* late = this->NewListener("late");
    engine::ObjectHandle c_object = c->OwnerHandle();
    Heard order;
    // a: removes b, destroys c, subscribes a newcomer and itself unsubscribes.
    bus->SubAcion(*this->a, engine::Callback<void()>([&, this] {
        order.push_back("a");
        bus->UnSubAll(*this->b);
        engine::DestroyImmediate(c_object);
        bus->SubAcion(*late, engine::Callback<void()>([&] { order.push_back("late"); }), "k");
        bus->UnSubAll(*this->a);
    }),
                  "k");
    bus->SubAcion(*this->b, engine::Callback<void()>([&] { order.push_back("b"); }), "k");
    bus->SubAcion(*c, engine::Callback<void()>([&] { order.push_back("c"); }), "k");
    bus->FireAction("k");
    EXPECT_EQ(order, Heard{"a"});
    order.clear();
    bus->FireAction("k");
    EXPECT_EQ(order, Heard{"late"});

    // A nested firing of the same key inside a callback sees the map as it is then.
    int depth = 0;
    Heard nested;
    bus->SubAcion(*this->b, engine::Callback<void()>([&] {
        nested.push_back("b" + std::to_string(depth));
        if (depth++ == 0) bus->FireAction("n");
    }),
                  "n");
    bus->FireAction("n");
    EXPECT_EQ(nested, (Heard{"b0", "b1"}));

    // Typed: a callback that removes the next subscriber.
    std::vector<int> got;
    bus->template Sub<int>(*this->a, [&](int v) {
        got.push_back(v);
        bus->template UnSub<int>(*this->b);
    });
    bus->template Sub<int>(*this->b, [&](int v) { got.push_back(v * 10); });
    bus->template Fire<int>(3);
    EXPECT_EQ(got, std::vector<int>{3});
}

engine::Task<void> AfterFrames(int frames, bool fail, int* done) {
    for (int i = 0; i < frames; ++i) co_await engine::NextFrame();
    if (fail) throw std::runtime_error("callback failed");
    ++*done;
}

engine::Task<void> AwaitInto(engine::Task<void> task, std::string* outcome) {
    try {
        co_await std::move(task);
        *outcome = "ok";
    } catch (const std::exception& e) {
        *outcome = e.what();
    }
}

TYPED_TEST(DelegateMgr, AsynchronousCallbacks) {
    auto* bus = this->bus;
    int done = 0;
    // No subscribers: no task.
    EXPECT_FALSE(bus->template FireAsync<int>(1).Valid());

    // Only plain callbacks: the task finishes as soon as it is awaited.
    int plain = 0;
    bus->template Sub<int>(
        *this->a, [&](int) { ++plain; }, "plain");
    std::string outcome;
    {
        auto task = bus->template FireAsync<int>(1, "plain");
        ASSERT_TRUE(task.Valid());
        EXPECT_EQ(plain, 1);
        engine::TaskHandle h = engine::StartTask(AwaitInto(std::move(task), &outcome));
        EXPECT_TRUE(h.IsDone());
        EXPECT_EQ(outcome, "ok");
    }

    // One failing callback: the task waits for all, then fails with that error.
    bus->template Sub<int>(*this->a, [&](int n) { return AfterFrames(n, false, &done); });
    bus->template Sub<int>(*this->b, [&](int n) { return AfterFrames(n, true, &done); });
    auto* c = this->NewListener("c");
    bus->template Sub<int>(*c, [&](int n) { return AfterFrames(n + 1, false, &done); });
    outcome.clear();
    {
        engine::LogCapture log;
        auto task = bus->template FireAsync<int>(1);
        engine::TaskHandle h = engine::StartTask(AwaitInto(std::move(task), &outcome));
        engine::Engine::RunFrames(1);
        EXPECT_FALSE(h.IsDone());
        engine::Engine::RunFrames(2);
        EXPECT_TRUE(h.IsDone());
    }
    EXPECT_EQ(outcome, "callback failed");
    EXPECT_EQ(done, 2);

    // Fire starts them and does not wait.
    done = 0;
    bus->template Fire<int>(1);
    EXPECT_EQ(done, 0);
    engine::Engine::RunFrames(3);
    EXPECT_EQ(done, 2);
}

TYPED_TEST(DelegateMgr, RootForwardsAndMissingBus) {
    using Game = typename TestFixture::Game;
    Game::SubAcion(*this->a, this->Ping(this->a), "fwd");
    Game::FireAction("fwd");
    EXPECT_EQ(this->a->heard, Heard{"ping"});
    Game::UnSubAll(*this->a);
    Game::FireAction("fwd");
    EXPECT_EQ(this->a->heard, Heard{"ping"});

    // A root whose bus is gone warns once it has tried, and does nothing.
    engine::DestroyImmediate(this->bus->OwnerHandle());
    Game::template RemoveMgr<typename TestFixture::Bus>();
    Game* root = Game::Instance();
    root->delegateMgr.Reset();
    root->triedGetDelegateMgr = true;
    engine::LogCapture log;
    Game::FireAction("fwd");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no delegate Mgr ,Tried"));
}

}  // namespace
}  // namespace tamskg_test
