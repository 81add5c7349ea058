// Event bus by type and by name, notification listeners and the session records of the manager.
#include <gtest/gtest.h>

#include <engine/log.h>
#include <hesk/testing.h>
#include <hesk/v3_sdk_manager.h>

namespace {

using Hesk::V3SDKManager;
using Type = V3SDKManager::V3EventType;
using Level = V3SDKManager::V3NotificationType;

// Drives the manager's two event buses, one keyed by V3EventType and one by text, then its
// notification listeners and session records. The tests work on one shared manager, so the fixture
// resets the SDK state before and after each of them. Most callbacks append to a local list or
// raise a counter, and the expected lists fix both who is called and in which order. Listeners are
// told apart by the addresses of the fixture's ints, whose values play no part.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Hesk::testing::ResetSdkCoreState(); }
    void TearDown() override { Hesk::testing::ResetSdkCoreState(); }
    // Bound when the fixture is constructed, before SetUp runs, so the tests rely on the reset
    // keeping the same manager object.
    V3SDKManager& m = V3SDKManager::Manager();
    int a = 0, b = 0, c = 0;  // listener identities
};

TEST_F(ManagerTest, FireByTypeWithoutTableLogsOneLineAndCallsNothing) {
    engine::LogCapture capture;
    m.FireEvent(Type::RefreshMail);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error,
                                 "V3SDKError : method FireEvent -> RefreshMailnot exist!"));
    m.RegisterEvent(
        Type::RefreshMail, [](const auto&) {}, &a);
    // Removes the table itself, not just its listener, so the next fire reports an error again
    // instead of quietly calling nobody.
    m.UnregisterEvent(Type::RefreshMail);
    // Drops the line from the first fire, so the count of 1 below belongs to the second.
    capture.Clear();
    m.FireEvent(Type::RefreshMail);
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
}

TEST_F(ManagerTest, FireByNameWithoutTableIsSilent) {
    engine::LogCapture capture;
    m.FireEvent("OnApplicationQuit", {std::any(1)});
    // An unknown name is not an error on this bus, unlike a type without a table.
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(ManagerTest, RegisteringAListenerTwiceKeepsOneEntryWithTheSecondCallback) {
    std::vector<std::string> calls;
    m.RegisterEvent(
        Type::GroupMemberAdd, [&](const auto&) { calls.push_back("first"); }, &a);
    m.RegisterEvent(
        Type::GroupMemberAdd, [&](const auto&) { calls.push_back("other"); }, &b);
    m.RegisterEvent(
        Type::GroupMemberAdd, [&](const auto&) { calls.push_back("second"); }, &a);
    m.FireEvent(Type::GroupMemberAdd);
    // The second callback takes over the place of the first, so it still runs before the listener
    // that was registered in between.
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "other"}));
}

TEST_F(ManagerTest, ArgumentsReachEveryCallback) {
    std::vector<int> got;
    // The cast needs the exact type that was put in: the 7 below is stored as an int, and reading
    // it as another type would throw.
    m.RegisterEvent(
        "ChatHandlerOnLogin",
        [&](const V3SDKManager::EventArgs& args) { got.push_back(std::any_cast<int>(args.at(0))); },
        &a);
    m.FireEvent("ChatHandlerOnLogin", {std::any(7)});
    EXPECT_EQ(got, std::vector<int>{7});
}

// Both buses fire over a snapshot: changes made by a callback apply to the next fire.
TEST_F(ManagerTest, CallbacksThatChangeTheirTableDoNotDisturbTheFire) {
    for (bool by_name : {false, true}) {
        SCOPED_TRACE(by_name ? "by name" : "by type");
        // The callbacks hold references to this round's calls list, so a round must not inherit
        // any from the one before.
        Hesk::testing::ResetSdkCoreState();
        std::vector<std::string> calls;
        auto reg = [&](auto cb, const int* who) {
            if (by_name) {
                m.RegisterEvent("Hesk.ChatUI.Notification", cb, who);
            } else {
                m.RegisterEvent(Type::NewMailToGroup, cb, who);
            }
        };
        auto unreg = [&](const int* who) {
            if (by_name) {
                m.UnregisterEvent("Hesk.ChatUI.Notification", who);
            } else {
                m.UnregisterEvent(Type::NewMailToGroup, who);
            }
        };
        auto fire = [&] {
            if (by_name) {
                m.FireEvent("Hesk.ChatUI.Notification");
            } else {
                m.FireEvent(Type::NewMailToGroup);
            }
        };
        reg(
            [&](const auto&) {
                calls.push_back("a");
                // The listener removes itself while its callback is running. The next line still
                // uses the captures of that callback, so the fire has to keep it alive until it
                // returns.
                unreg(&a);
                reg([&](const auto&) { calls.push_back("c"); }, &c);
            },
            &a);
        reg([&](const auto&) { calls.push_back("b"); }, &b);
        fire();
        // The new listener c is in the table by now but was not in the snapshot, so it has not
        // been called.
        EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
        calls.clear();
        fire();
        // The second fire sees both changes: a is gone and c runs after b.
        EXPECT_EQ(calls, (std::vector<std::string>{"b", "c"}));
    }
}

TEST_F(ManagerTest, UnregisterForms) {
    int calls = 0;
    auto count = [&](const auto&) { ++calls; };
    m.RegisterEvent(Type::RefreshMail, count, &a);
    m.RegisterEvent(Type::GroupMemberLeave, count, &a);
    m.RegisterEvent("name", count, &a);
    m.UnregisterEvent(&a);  // every by-type table, not the by-name ones
    m.FireEvent(Type::RefreshMail);
    m.FireEvent(Type::GroupMemberLeave);
    m.FireEvent("name");
    // The two fires by type reach nobody; the single call comes from the by-name table, which the
    // listener-only form leaves alone.
    EXPECT_EQ(calls, 1);
    // Without a listener this form drops the whole table, so the name also disappears from
    // GetEventNames.
    m.UnregisterEvent("name");
    EXPECT_TRUE(m.GetEventNames().empty());
    m.RegisterEvent("x", count, &a);
    m.RegisterEvent("y", count, &b);
    EXPECT_EQ(m.GetEventNames(), (std::vector<std::string>{"x", "y"}));
    m.UnregisterEvent("x", &b);  // not registered there: nothing
    m.FireEvent("x");
    // Listener b is registered under y, so removing it from x leaves a in place and the count goes
    // from 1 to 2.
    EXPECT_EQ(calls, 2);
}

TEST_F(ManagerTest, NotificationListeners) {
    std::vector<std::string> calls;
    auto make = [&](std::string name) {
        // The name is captured by copy, because the parameter is gone by the time the action is
        // called.
        return V3SDKManager::MakeNotificationAction([&calls, name](Level level, const std::any&) {
            // The number printed is one less than the one in the level's name: Level1 gives 0 and
            // Level2 gives 1.
            calls.push_back(name + std::to_string(static_cast<int>(level)));
        });
    };
    auto one = make("one"), two = make("two"), three = make("three");
    m.RegistNotificationListener(one);
    m.RegistNotificationListener(one);  // once only
    m.RegistNotificationListener(two);
    m.RegistNotificationListener(three);
    // Removal takes the same action object that was registered, so the tests keep it in a
    // variable.
    m.RemoveNotification(two);
    m.PushNotification(Level::Level2);
    EXPECT_EQ(calls, (std::vector<std::string>{"one1", "three1"}));

    calls.clear();
    auto direct = make("direct");
    m.AddNotificationHandel(direct);
    m.RemoveAllNotification();  // wrappers of registered actions only
    m.PushNotification(Level::Level1);
    // The actions one and three are gone, while the handler added directly stays until it is
    // removed by its own call.
    EXPECT_EQ(calls, (std::vector<std::string>{"direct0"}));
    m.RemoveNotificationHandel(direct);
    calls.clear();
    m.PushNotification(Level::Level1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ManagerTest, RecordsAreCreatedEmptyAndDroppedByLogout) {
    // Nothing has created the record before this call; the accessor supplies an empty one, so it
    // can be dereferenced at once.
    m.AuthResultInfo()->SetAuthInfo("account-token");
    m.AuthResultInfo()->SetAuthAcctountID("77");
    m.GateWayResultInfo()->access_token = "character-token";
    auto character = std::make_shared<Hesk::SDKCharacterInfo>();
    character->CharacterId = "c1";
    m.SetCharacterInfo(character);
    EXPECT_EQ(m.AccountToken(), "account-token");
    EXPECT_EQ(m.AuthResultInfo()->access_token, "account-token");
    EXPECT_EQ(m.AccountId(), "77");
    EXPECT_EQ(m.CharacterToken(), "character-token");
    // Compares addresses, not content: the manager keeps the object it was given and not a copy.
    EXPECT_EQ(m.CharacterInfo().get(), character.get());  // the host's own object
    m.Logout();
    EXPECT_EQ(m.AccountToken(), "");
    EXPECT_EQ(m.CharacterToken(), "");
    // After logout the accessor hands out a new empty record and not null, so reading a member
    // stays possible.
    EXPECT_EQ(m.CharacterInfo()->CharacterId, "");
    EXPECT_EQ(V3SDKManager::Version, "v21.5.13");
}

}  // namespace
