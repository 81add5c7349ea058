// The hourly token refresh, driven by the frame loop on a manual clock: when it starts, what it
// sends, both tokens renewed after 3,600 s of frame time, the replies it reads or ignores, the
// expiry check before the character token, and a reply that arrives after a logout.
#include <hesk/accounts/sdk_auth_refresh_manager.h>
#include <hesk/v3_sdk_manager.h>

#include "accounts_fixture.h"

namespace accountstest {
namespace {

using Hesk::SDKAuthRefreshManager;
using Hesk::V3SDKManager;

// Frame time is fed by hand through FrameAfter, and once 3,600 s have been summed the manager asks
// for a new account token and then, with it, for a new character token. The tests watch this from
// outside, through the request log, the captured log and the tokens in V3SDKManager. The manager
// is reached through a static accessor, so its sum and action are shared by every caller.
class TokenRefresh : public AccountsTest {
protected:
    SDKAuthRefreshManager& Refresh() { return SDKAuthRefreshManager::Manager(); }
    int Starts() const {
        int n = 0;
        // Adds 1 for each matching entry. This counts refreshes only while no account token is
        // set; with one, a due refresh sends a request instead of logging this line.
        for (const auto& e : log_.Entries()) n += e.message == "HESKERROR : AccountToken is empty";
        return n;
    }
    // Signed in with a character and the refresh started.
    void Ready() {
        // The character can be set only after the sign-in, and Start comes last so that the sum
        // begins at zero when the test takes over.
        Bootstrap();
        StartSdk();
        SignInAnonymously();
        ASSERT_EQ(SetCharacter("c-1").code, Code::AUTH_SET_CHARACTER_SUCCESS);
        Refresh().Start();
    }
};

// Without an account token a due refresh logs that and ends, which shows when one starts.
TEST_F(TokenRefresh, StartsAfter3600SecondsOfFrameTimeCountedOnlyAfterStart) {
    // More than a whole interval passes here, yet the sum stays 0 because Start has not been
    // called.
    FrameAfter(5000);
    EXPECT_EQ(Refresh().OverTimeSce(), 0.0f);
    Refresh().Start();
    EXPECT_TRUE(Refresh().isInit());
    FrameAfter(1800);
    // 1800 + 1799.5 = 3599.5, half a second short. The next 0.5 makes exactly 3600, which shows
    // that reaching the interval is enough. Halves are exact in a float, so the sum does not
    // drift.
    FrameAfter(1799.5);
    EXPECT_EQ(Starts(), 0);
    EXPECT_FLOAT_EQ(Refresh().OverTimeSce(), 3599.5f);
    FrameAfter(0.5);
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(Refresh().OverTimeSce(), 0.0f);

    // The excess over the interval is dropped; Stop and quitting change nothing.
    FrameAfter(5000);
    // 5000 s give one start, not a second one early: the 1400 s left over are lost.
    EXPECT_EQ(Starts(), 2);
    EXPECT_EQ(Refresh().OverTimeSce(), 0.0f);
    Refresh().Stop();
    V3SDKManager::Manager().FireEvent("OnApplicationQuit");
    FrameAfter(100);
    EXPECT_FLOAT_EQ(Refresh().OverTimeSce(), 100.0f);
    // A second Start restarts the sum; the action acts on the manager whoever holds it.
    Refresh().Start();
    EXPECT_EQ(Refresh().OverTimeSce(), 0.0f);
    // A copy of the action, called without a frame. Its argument is the elapsed seconds, so 3600
    // is due at once and gives the third start.
    const auto feed = Refresh().UpdateFromEngine;
    feed(3600);
    EXPECT_EQ(Starts(), 3);
}

TEST_F(TokenRefresh, RenewsBothTokensOnTheFrameLoop) {
    Ready();
    auto& manager = V3SDKManager::Manager();
    // The old values are copied now because the refresh replaces them, and the request must be
    // shown to have carried them.
    const std::string account = manager.AccountToken();
    const std::string access = manager.AuthResultInfo()->access_token;
    const std::string character = manager.CharacterToken();
    // Requests made during the setup must not enter the counts below.
    server_.ClearRequestLog();

    // 5 x 719.9 = 3599.5, still short of the interval; the later 0.6 brings the sum to about
    // 3600.1.
    for (int i = 0; i < 5; ++i) FrameAfter(719.9);
    // Gives a request sent too early the time to show up before the log is checked.
    Settle();
    EXPECT_TRUE(Requests("/hesk/auth2/refresh/token").empty());
    FrameAfter(0.6);
    // The character token follows the account token in a second request, so both changes have to
    // be awaited.
    ASSERT_TRUE(RunUntil([&] {
        return manager.AccountToken() != account && manager.CharacterToken() != character;
    }));
    Secret(manager.AccountToken());
    Secret(manager.CharacterToken());
    EXPECT_GE(manager.AccountToken().size(), 2u);
    EXPECT_GE(manager.CharacterToken().size(), 2u);

    const auto refresh = Requests("/hesk/auth2/refresh/token");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].value("method", ""), "GET");
    EXPECT_EQ(QueryValue(refresh[0], "access_token"), access);
    EXPECT_EQ(QueryValue(refresh[0], "client_id"), "game:1.2");
    EXPECT_EQ(QueryValue(refresh[0], "scopes"), "auth,pay,message");
    EXPECT_EQ(refresh[0]["headers"].value("authorization", ""), "Bearer " + account);
    const auto gateway = Requests("/hesk/gateway/authorize/character");
    ASSERT_EQ(gateway.size(), 1u);
    // The refresh carried the old account token, but this request carries the new one, which
    // proves the order of the two steps.
    EXPECT_EQ(gateway[0]["headers"].value("authorization", ""), "Bearer " + manager.AccountToken());
    EXPECT_EQ(FormValue(gateway[0], "current_character_id"), "c-1");

    // The renewed account token is one the backend accepts.
    EXPECT_EQ(SetCharacter("c-1").code, Code::AUTH_SET_CHARACTER_SUCCESS);
}

TEST_F(TokenRefresh, RepliesItReadsAndRepliesItLeaveAlone) {
    Ready();
    auto& manager = V3SDKManager::Manager();
    // AccountToken reads the jwt of this live record, so writing to the record resets the session
    // between cases.
    const auto record = manager.AuthResultInfo();
    const std::string jwt = record->jwt;
    const std::int64_t expire = record->expire_at;
    const std::int64_t future = std::time(nullptr) + 5000;
    struct Case {
        const char* name;
        std::string fault;
        std::string jwt;  // the account token afterwards
        std::int64_t expire_at;
        bool character_asked;
        const char* logged;
    };
    // Unlike SetAuthAccountInfo, a refresh reply without jwt keeps the old token. With "soon" as
    // expiry, the jwt is already stored when the conversion fails, so the new token stands beside
    // the old expiry and no character token is asked for.
    const Case cases[] = {
        {"no jwt: the expiry still moves and the character token is asked",
         "replace:{\"expire_at\":" + std::to_string(future) + "}", jwt, future, true, ""},
        {"expiry in the past", R"(replace:{"jwt":"jwt-from-reply","expire_at":"1000"})",
         "jwt-from-reply", 1000, false, "Account token expire_at 1000!"},
        {"not JSON", "replace:<html>busy</html>", jwt, expire, false, ""},
        {"expiry that is no number", R"(replace:{"jwt":"jwt-2","expire_at":"soon"})", "jwt-2",
         expire, false, ""},
        {"failed request", "fail:1:503", jwt, expire, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left another token or an expiry of 1000, so both are put back
        // first.
        record->jwt = jwt;
        record->expire_at = expire;
        const std::string character = manager.CharacterToken();
        server_.ClearFaults();
        server_.SetFault("/hesk/auth2/refresh/token", c.fault);
        server_.ClearRequestLog();
        log_.Clear();
        // The sum fell back to 0 at the previous refresh, so one full interval is due again in
        // every case.
        FrameAfter(3600);
        ASSERT_TRUE(server_.WaitForRequest("/hesk/auth2/refresh/token", 5s));
        // The wait above proves only that the request arrived. Most cases expect nothing further
        // to happen, so there is no condition to wait for, only time to let pass.
        Settle(300ms);
        EXPECT_EQ(manager.AccountToken(), c.jwt);
        EXPECT_EQ(manager.AuthResultInfo()->expire_at, c.expire_at);
        EXPECT_EQ(Requests("/hesk/gateway/authorize/character").size(),
                  c.character_asked ? 1u : 0u);
        // An empty text means that no error may be logged at all.
        if (*c.logged) {
            EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, c.logged));
        } else {
            // The streamed part is evaluated only when the check fails, and then there is at least
            // one entry, so front() has an element.
            EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u) << log_.Entries().front().message;
        }
        if (!c.character_asked) {
            EXPECT_EQ(manager.CharacterToken(), character);
        }
        Secret(manager.CharacterToken());
    }
}

TEST_F(TokenRefresh, AnExpiredAccountTokenIsNotUsedForTheCharacterToken) {
    Ready();
    auto& manager = V3SDKManager::Manager();
    const std::string character = manager.CharacterToken();
    // Tokens the backend issues from now on expire at once.
    backend_.Admin("config", {{"account_token_seconds", 0}});
    server_.ClearRequestLog();
    FrameAfter(3600);
    ASSERT_TRUE(RunUntil([&] { return log_.Contains("Account token expire_at "); }));
    // Read after the log line has appeared, since the refresh stores the new expiry before it
    // compares it.
    const std::int64_t expire_at = manager.AuthResultInfo()->expire_at;
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error,
                              "Account token expire_at " + std::to_string(expire_at) + "!"));
    // A lifetime of 0 s puts the expiry at the moment of issue, which cannot lie after the
    // present.
    EXPECT_LE(expire_at, std::time(nullptr));
    Secret(manager.AccountToken());
    EXPECT_EQ(manager.CharacterToken(), character);
    EXPECT_TRUE(Requests("/hesk/gateway/authorize/character").empty());
}

TEST_F(TokenRefresh, WithoutACharacterOnlyTheAccountTokenIsRenewed) {
    Bootstrap();
    StartSdk();
    SignInAnonymously();
    Refresh().Start();
    const std::string account = V3SDKManager::Manager().AccountToken();
    FrameAfter(3600);
    // With no character there is no token change to wait for, so this message marks the end of the
    // refresh. The account token has been replaced by then.
    ASSERT_TRUE(RunUntil([&] { return log_.Contains("characterId is empty!"); }));
    EXPECT_NE(V3SDKManager::Manager().AccountToken(), account);
    EXPECT_EQ(V3SDKManager::Manager().CharacterToken(), "");
}

TEST_F(TokenRefresh, AReplyThatArrivesAfterTheTokenWentAwayIsDropped) {
    Ready();
    auto& manager = V3SDKManager::Manager();
    // The reply is held back while the session changes under it.
    const std::int64_t future = std::time(nullptr) + 5000;
    // The delay leaves time to change the session while the request is under way. The reply has no
    // jwt, so it cannot refill the token cleared below.
    server_.SetFault("/hesk/auth2/refresh/token",
                     "delay:300,replace:{\"expire_at\":" + std::to_string(future) + "}");
    FrameAfter(3600);
    ASSERT_TRUE(server_.WaitForRequest("/hesk/auth2/refresh/token", 5s));
    manager.AuthResultInfo()->jwt.clear();
    // The token is checked again after the reply, not only when the refresh starts.
    ASSERT_TRUE(RunUntil([&] { return log_.Contains("Account token is empty!"); }));

    // After a logout the reply is not written into the next session.
    server_.ClearFaults();
    server_.SetFault("/hesk/auth2/refresh/token", "delay:300");
    // The token was emptied above, and without one a due refresh sends no request to wait for.
    SignInAnonymously();
    server_.ClearRequestLog();
    FrameAfter(3600);
    ASSERT_TRUE(server_.WaitForRequest("/hesk/auth2/refresh/token", 5s));
    manager.Logout();
    // Twice the delay, so the late reply has come in before the tokens are checked. It is a
    // genuine one, and storing it would leave a token behind.
    Settle(600ms);
    EXPECT_EQ(manager.AccountToken(), "");
    EXPECT_EQ(manager.CharacterToken(), "");
    EXPECT_TRUE(Requests("/hesk/gateway/authorize/character").empty());
}

}  // namespace
}  // namespace accountstest
