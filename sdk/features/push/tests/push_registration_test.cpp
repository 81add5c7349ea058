// Push front: proxy forwarding (with and without a proxy, in the editor) and the token
// registration against the devserver.
#include <features_testing/service_test.h>

#include <engine/task.h>
#include <hesk/sdk_push.h>

namespace {

using namespace std::chrono_literals;
using featuretest::ServiceTest;
using Hesk::DeviceRegisterSNSArgs;
using Hesk::SDKPush;
using Code = Hesk::SDKPush::ResultCode;

// Checks which proxy a push call reaches, and what result and form fields a token registration
// produces. A counting fake takes the proxy's place and answers Init at once, so forwarding can be
// checked without running frames. Registration tests start the SDK, sign in a character unless its
// absence is the point, and start the task through the fixture. They then run frames until the
// callback has written the shared answer, or for a fixed span when no callback is expected. Server
// faults replace the real reply where a test needs a particular one.
class FakePushProxy : public Hesk::Push::Proxy {
public:
    void Init(SDKPush::InitCallBack cb, const std::optional<std::string>& a,
              const std::optional<std::string>& b, bool debug) override {
        ++init_calls;
        text1 = a;
        text2 = b;
        debug_seen = debug;
        if (cb) cb(Code::OK, "proxy ready", std::any());
    }
    void AddTokenReceived(const SDKPush::OnTokenReceived& h) override {
        ++token_adds;
        token_handler = h;
    }
    void RemoveTokenReceived(const SDKPush::OnTokenReceived&) override { ++token_removes; }
    void AddMessageReceived(const SDKPush::OnMessageReceived&) override { ++message_adds; }
    void RemoveMessageReceived(const SDKPush::OnMessageReceived&) override { ++message_removes; }

    int init_calls = 0, token_adds = 0, token_removes = 0, message_adds = 0, message_removes = 0;
    std::optional<std::string> text1, text2;
    bool debug_seen = false;
    SDKPush::OnTokenReceived token_handler;
};

class PushRegistration : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Hesk::testing::ResetPushState();
    }
    void TearDown() override {
        // Reverses the order of SetUp. A fake proxy on the test's stack is already gone here, so
        // the map must drop its pointer before the base runs its last frames.
        Hesk::testing::ResetPushState();
        ServiceTest::TearDown();
    }

    // The code starts as OK, so an untouched answer looks like a success; calls has to be checked
    // as well.
    struct Answer {
        int calls = 0;
        Code code = Code::OK;
        std::string msg;
    };
    // Starts the task without waiting for it. The callback writes through this, so a test should
    // run frames until answer.calls changes before it ends.
    void Register(DeviceRegisterSNSArgs args) {
        engine::StartTask(SDKPush::RegistPushTokenToSNS(
            std::move(args), [this](Code code, const std::string& msg, const std::any&) {
                ++answer.calls;
                answer.code = code;
                answer.msg = msg;
            }));
    }
    // Fills the six required fields and leaves the optional ones unset, so a test can add or
    // remove one field and see its effect alone.
    static DeviceRegisterSNSArgs Args() {
        DeviceRegisterSNSArgs args;
        args.DeviceType = "android";
        args.DeviceToken = "push-token-1";
        args.Language = "en";
        args.UserID = "c-1";
        args.UserName = "Ana";
        args.UserAccount = "acc-1";
        return args;
    }

    Answer answer;
};

TEST_F(PushRegistration, InitGoesToTheModesProxyOrNowhere) {
    Answer init;
    auto record = [&](Code code, const std::string& msg, const std::any&) {
        ++init.calls;
        init.code = code;
        init.msg = msg;
    };
    // No proxy: nothing, not even the callback.
    SDKPush::Init(SDKPush::Mode::FCM, record, "a", "b", true);
    EXPECT_EQ(init.calls, 0);
    EXPECT_TRUE(Hesk::Push::SDKPushLogger::debugMode);

    FakePushProxy proxy;
    Hesk::Push::Proxy::Proxies[SDKPush::Mode::FCM] = &proxy;
    // The map has an entry for FCM alone, so this APNS call must not fall back to that proxy.
    SDKPush::Init(SDKPush::Mode::APNS, record, "a", "b", false);
    EXPECT_EQ(proxy.init_calls, 0);
    // A missing second text has to arrive as missing, not as an empty string.
    SDKPush::Init(SDKPush::Mode::FCM, record, "sender", std::nullopt, false);
    EXPECT_EQ(proxy.init_calls, 1);
    EXPECT_EQ(proxy.text1, "sender");
    EXPECT_FALSE(proxy.text2.has_value());
    EXPECT_EQ(init.calls, 1);
    EXPECT_EQ(init.msg, "proxy ready");

    SDKPush::OnTokenReceived on_token = [](const std::any&, const auto&) {};
    SDKPush::AddTokenReceived(SDKPush::Mode::FCM, on_token);
    SDKPush::RemoveTokenReceived(SDKPush::Mode::FCM, on_token);
    SDKPush::AddMessageReceived(SDKPush::Mode::FCM, [](const std::any&, const auto&) {});
    // This lambda is unrelated to the one added above. The fake counts calls and does not match
    // handlers, so the test proves forwarding, not removal.
    SDKPush::RemoveMessageReceived(SDKPush::Mode::FCM, [](const std::any&, const auto&) {});
    // No proxy is registered for this mode, so token_adds must stay at 1.
    SDKPush::AddTokenReceived(SDKPush::Mode::APNS_SANDBOX, on_token);
    EXPECT_EQ(proxy.token_adds, 1);
    EXPECT_EQ(proxy.token_removes, 1);
    EXPECT_EQ(proxy.message_adds, 1);
    EXPECT_EQ(proxy.message_removes, 1);

    // In the editor: OK at once, the proxy untouched.
    SDKPush::SetInEditor(true);
    // Cleared so that the count of 1 below can come from the editor call alone; the default code
    // is OK, so the code by itself would prove nothing.
    init = {};
    SDKPush::Init(SDKPush::Mode::FCM, record, "a", "b", false);
    SDKPush::AddTokenReceived(SDKPush::Mode::FCM, on_token);
    EXPECT_EQ(init.calls, 1);
    EXPECT_EQ(init.code, Code::OK);
    EXPECT_EQ(init.msg, "");
    // Both counts still hold the earlier FCM calls, which shows that the editor path passed the
    // proxy by.
    EXPECT_EQ(proxy.init_calls, 1);
    EXPECT_EQ(proxy.token_adds, 1);
}

TEST_F(PushRegistration, RepliesGiveTheirCodeAndText) {
    StartSdk();
    SignInCharacter();
    struct Case {
        const char* name;
        const char* fault;  // empty: the real reply
        Code code;
        const char* msg;
    } cases[] = {
        {"status true", "", Code::OK, "success"},
        {"status false with error_msg", "replace:{\"status\":false,\"error_msg\":\"bad token\"}",
         Code::Error, "bad token"},
        {"status text True", "replace:{\"status\":\"True\"}", Code::OK, "success"},
        {"transport failure", "fail:1:503", Code::Error, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the count again from 0, so the wait below ends on this case's callback and not on
        // the previous one's.
        answer = {};
        // An empty fault text leaves the server alone, so the first case gets the backend's own
        // reply.
        if (*c.fault) server_.SetFault("/hesk/message/device/register/aws", c.fault);
        Register(Args());
        ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
        // Clears the fault before the next case, so that one case's reply cannot carry over.
        server_.ClearFaults();
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.msg, c.msg);
    }
    const auto state = backend_.State();
    // Just the first case runs without a fault, and after all four the backend must hold a single
    // registration.
    ASSERT_EQ(state["push_registrations"].size(), 1u);
    EXPECT_EQ(state["push_registrations"][0]["device_token"], "push-token-1");
}

TEST_F(PushRegistration, WithoutCharacterTokenNothingIsSent) {
    StartSdk();
    // No character is signed in. The failure has to come back through the callback as an Error, in
    // contrast to a missing field, which ends the task without calling it.
    Register(Args());
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    EXPECT_EQ(answer.code, Code::Error);
    EXPECT_NE(answer.msg.find("error : "), std::string::npos) << answer.msg;
    // Runs more frames after the callback, so that a request sent late would still reach the log
    // checked below.
    Settle(50ms);
    EXPECT_TRUE(Requests("/hesk/message/device/register/aws").empty());
}

TEST_F(PushRegistration, FieldsInOrderAndAbsentOptionalsNotSent) {
    StartSdk();
    SignInCharacter();
    auto args = Args();
    args.Location = "Lisbon";
    args.DeviceID = "dev-9";
    Register(args);
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    const auto requests = Requests("/hesk/message/device/register/aws");
    // An ASSERT, because the next step indexes the first request.
    ASSERT_EQ(requests.size(), 1u);
    const auto form = DecodeForm(requests[0]["body"].get<std::string>());
    std::vector<std::string> names;
    for (const auto& [name, value] : form) names.push_back(name);
    // The empty access_token is still sent, and sent first. The unset appID and the three Baidu
    // fields are absent, and client_id follows the fields that the registration itself adds.
    EXPECT_EQ(names, (std::vector<std::string>{"access_token", "device_type", "device_token",
                                               "user_id", "for_user", "user_name", "language",
                                               "location", "device_id", "client_id"}));
    // Index 7 is "location", after access_token and the six required fields.
    EXPECT_EQ(form[7].second, "Lisbon");
}

TEST_F(PushRegistration, MissingRequiredFieldEndsBeforeSending) {
    StartSdk();
    SignInCharacter();
    auto args = Args();
    // Language is the last required field to be checked, so the other five are already in the
    // parameters when the error is thrown, and still nothing may go out.
    args.Language.reset();
    Register(args);
    // No callback will mark the end, so the test runs frames for a fixed span instead of waiting
    // for an answer.
    Settle(100ms);
    EXPECT_EQ(answer.calls, 0);
    EXPECT_TRUE(Requests("/hesk/message/device/register/aws").empty());
    // The exception leaves the task and surfaces in the log, where the form key identifies the
    // missing field.
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Exception, "language"));
}

}  // namespace
