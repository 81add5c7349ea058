// Comparable callbacks and multicast events: equality by function and target, and what changes
// made by listeners during an invoke do.
#include <gtest/gtest.h>

#include <engine/event.h>
#include <engine/log.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {
namespace {

using engine::Callback;
using engine::Event;

// Checks when two callbacks count as equal and how an event relies on that to find the listener to
// remove. Counter offers two members with the same signature, so the function and the target can
// be varied one at a time. The event tests record calls in counters and lists, which show the
// order of listeners and the effect of adding, removing or throwing during an invoke.
struct Counter {
    int hits = 0;
    void Hit(int n) { hits += n; }
    void Other(int n) { hits -= n; }
    int Peek(int) const { return hits; }
};

int free_hits = 0;
void FreeHit(int n) {
    free_hits += n;
}
void FreeOther(int) {}

TEST(CallbackEquality, SameFunctionOnSameTargetIsEqual) {
    Counter a, b;
    using CB = Callback<void(int)>;
    // Kept in a variable so that two copies of one callback can be compared; lambdas written
    // separately are unequal even with the same body.
    auto lambda = CB([](int) {});
    struct Case {
        const char* what;
        CB x, y;
        bool equal;
    } cases[] = {
        {"same member, same object", CB::Bind(&a, &Counter::Hit), CB::Bind(&a, &Counter::Hit),
         true},
        {"same member, other object", CB::Bind(&a, &Counter::Hit), CB::Bind(&b, &Counter::Hit),
         false},
        {"other member, same object", CB::Bind(&a, &Counter::Hit), CB::Bind(&a, &Counter::Other),
         false},
        {"same free function", CB(&FreeHit), CB(&FreeHit), true},
        {"other free function", CB(&FreeHit), CB(&FreeOther), false},
        {"a lambda and its copy", lambda, lambda, true},
        {"two lambdas of the same text", CB([](int) {}), CB([](int) {}), false},
        {"same caller identity", CB::WithIdentity(&a, 7, [](int) {}),
         CB::WithIdentity(&a, 7, [](int) {}), true},
        {"other caller key", CB::WithIdentity(&a, 7, [](int) {}),
         CB::WithIdentity(&a, 8, [](int) {}), false},
        {"two empty callbacks", CB(), CB(), true},
        {"empty and set", CB(), CB(&FreeHit), false},
    };
    // For WithIdentity the target and key decide, not the lambda: &a with 7 equals &a with 7
    // although the lambdas differ, while key 8 makes it unequal.
    for (const auto& c : cases) EXPECT_EQ(c.x == c.y, c.equal) << c.what;

    auto peek = Callback<int(int)>::Bind(&a, &Counter::Peek);
    a.hits = 4;
    // The callback refers to the counter itself, so it sees the 4 stored after binding.
    EXPECT_EQ(peek(0), 4);
    EXPECT_EQ(peek.Target(), &a);
}

TEST(EventInvoke, CallsListenersInOrderAndRemovesByEquality) {
    Event<int> event;
    Counter a;
    std::vector<std::string> order;
    event.AddListener([&](int) { order.push_back("first"); });
    event.AddListener(Callback<void(int)>::Bind(&a, &Counter::Hit));
    event.AddListener([&](int) { order.push_back("last"); });
    event.AddListener(Callback<void(int)>::Bind(&a, &Counter::Hit));  // twice: runs twice
    event.Invoke(2);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(a.hits, 4);

    // A newly bound callback equals the ones added, so the caller need not keep the original. One
    // call removes one addition: the next invoke adds 1 to 4, not 2.
    event.RemoveListener(Callback<void(int)>::Bind(&a, &Counter::Hit));
    event.Invoke(1);
    EXPECT_EQ(a.hits, 5) << "one of the two additions is gone";
    event.RemoveListener(Callback<void(int)>::Bind(&a, &Counter::Other));  // never added
    EXPECT_EQ(event.ListenerCount(), 3u);

    engine::EventBase& base = event;
    base.RemoveAllListeners();
    event.Invoke(1);
    EXPECT_EQ(a.hits, 5);
    EXPECT_EQ(event.ListenerCount(), 0u);
}

TEST(EventInvoke, ChangesDuringAnInvokeApplyAsDocumented) {
    Event<> event;
    std::vector<std::string> calls;
    Callback<void()> late = [&] { calls.push_back("late"); };
    Callback<void()> victim = [&] { calls.push_back("victim"); };
    Callback<void()> self;
    // The lambda captures the variable by reference, so when it runs, self already holds the
    // callback that was added and the removal finds it.
    self = [&] {
        calls.push_back("self");
        event.RemoveListener(self);
    };
    event.AddListener([&] {
        calls.push_back("adder");
        // The list is cleared between the invokes, so its size is 1 here both times. The second
        // invoke adds late once more, but that addition has no turn yet, so late appears once in
        // the second result.
        if (calls.size() == 1) event.AddListener(late);
        event.RemoveListener(victim);
    });
    event.AddListener(self);
    event.AddListener(victim);

    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "self"}))
        << "the added one waits for the next invoke, the removed one is not called";
    calls.clear();
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "late"}));
}

TEST(EventInvoke, AThrowingListenerIsLoggedAndTheOthersStillRun) {
    engine::LogCapture log;
    Event<int> event;
    int after = 0;
    // The throwing listener is added first, so after can become 9 only if the invoke goes on past
    // the exception.
    event.AddListener([](int) { throw std::runtime_error("listener broke"); });
    event.AddListener([&](int v) { after = v; });
    event.Invoke(9);
    EXPECT_EQ(after, 9);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "listener broke"));
}

}  // namespace
}  // namespace enginetest
