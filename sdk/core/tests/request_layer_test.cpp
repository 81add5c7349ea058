// Named-service requests against the devserver: query and form building with the client id,
// percent-encoding, methods, completion shapes and bearer tokens of the wrappers.
#include <engine/log.h>
#include <engine/task.h>
#include <hesk/http2.h>
#include <hesk/sdk_core.h>

#include "sdk_test_support.h"

namespace sdktest {
namespace {

using Hesk::JsonValue;
using Hesk::SDKCore;
using Method = SDKCore::Method;

class RequestLayerTest : public SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        StartSdk({"echo"});
        // StartSdk's own requests are wiped from the log afterwards, so a test that expects an
        // empty log judges only what it sent itself.
        server_.ClearRequestLog();
    }

    struct Answer {
        bool called = false;
        bool success = false;
        std::string message;
        std::optional<std::string> data;
        // Missing or broken data yields a discarded value here rather than a parse exception.
        nlohmann::json Json() const {
            return nlohmann::json::parse(data.value_or(""), nullptr, false);
        }
    };

    SDKCore::NamesRequestCallBack Into(Answer& answer) {
        return
            [&answer](bool ok, const std::string& message, const std::optional<std::string>& data) {
                answer = {true, ok, message, data};
            };
    }

    // Runs the request as a task and waits for the callback (or the task's end).
    engine::TaskHandle Run(engine::Task<void> task, Answer& answer) {
        auto handle = engine::StartTask(std::move(task));
        // Some errors end the task with no callback, so waiting for called alone would run into
        // the time limit.
        EXPECT_TRUE(RunUntil([&] { return answer.called || !handle.IsRunning(); }));
        return handle;
    }

    nlohmann::json LastRequest() const {
        const auto log = server_.RequestLog();
        return log.empty() ? nlohmann::json() : log.back();
    }
};

TEST_F(RequestLayerTest, QueryAndFormByMethod) {
    // Get and Delete put the parameters in the query, Post and Put in the form body; the client id
    // goes into the query every time and for Post and Put into the body too.
    const struct {
        const char* label;
        Method method;
        const char* path;
        JsonValue params;
        const char* method_seen;
        // The path may already have a query: "/p?x=1" is continued with &, giving
        // "/p?x=1&client_id=game:1.2". A client_id from the caller keeps its place but gets the
        // SDK's value.
        const char* target;
        // The two bodies are encoded differently: Post writes the colon of the client id as %3A,
        // while Put leaves it. Using one encoder for both would change what one of them sends.
        const char* body;
    } cases[] = {
        {"get without parameters", Method::Get, "/g", nullptr, "GET", "/echo/g?client_id=game:1.2",
         ""},
        {"get with a parameter", Method::Get, "/g", JsonValue{{"a", "x y&z=1"}}, "GET",
         "/echo/g?a=x%20y%26z%3D1&client_id=game:1.2", ""},
        {"caller's client id is replaced in place", Method::Get, "/g",
         JsonValue{{"client_id", "other"}, {"n", 5}, {"t", true}}, "GET",
         "/echo/g?client_id=game:1.2&n=5&t=True", ""},
        {"post to a path with a query", Method::Post, "/p?x=1", JsonValue{{"k", "a&b"}}, "POST",
         "/echo/p?x=1&client_id=game:1.2", "k=a%26b&client_id=game%3A1.2"},
        {"put", Method::Put, "/u", JsonValue{{"k", "v w"}}, "PUT", "/echo/u?client_id=game:1.2",
         "k=v%20w&client_id=game:1.2"},
        {"delete", Method::Delete, "/d", JsonValue{{"id", 3}}, "DELETE",
         "/echo/d?id=3&client_id=game:1.2", ""},
        {"patch is sent as get", Method::Patch, "/h", nullptr, "GET", "/echo/h?client_id=game:1.2",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server_.ClearRequestLog();
        Answer answer;
        Run(SDKCore::HeskResuest("echo", c.path, c.method, c.params, Into(answer)), answer);
        ASSERT_TRUE(answer.called);
        EXPECT_TRUE(answer.success);
        EXPECT_EQ(answer.message, "success");
        const auto request = LastRequest();
        EXPECT_EQ(request["method"], c.method_seen);
        EXPECT_EQ(request["target"], c.target);
        EXPECT_EQ(request["body"], c.body);
        if (c.method == Method::Put) {
            EXPECT_EQ(request["headers"]["content-type"], "application/x-www-form-urlencoded");
        }
        // For Delete the answer is this fixed text, not the body the server returned.
        if (c.method == Method::Delete) {
            EXPECT_EQ(answer.data, R"({"success":"success"})");
        } else {
            EXPECT_EQ(answer.Json()["target"], c.target);  // the reply body itself
        }
    }
}

TEST_F(RequestLayerTest, ErrorStatusAnswersErrorWithTheErrObject) {
    Answer answer;
    Run(SDKCore::HeskResuest("echo", "/status/503", Method::Get, nullptr, Into(answer)), answer);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.message, "error");
    // The error object is built from the status code and reason; the reply's own body isn't passed
    // on.
    EXPECT_EQ(answer.data, R"({"err":"HTTP 503 Service Unavailable"})");
}

TEST_F(RequestLayerTest, ErrorsBeforeSendingEndTheTaskWithoutACallback) {
    Answer answer;
    // Without a callback there is nobody to tell, so the handle's Failed() state is the only sign.
    auto no_callback =
        Run(SDKCore::HeskResuest("echo", "/x", Method::Get, nullptr, nullptr), answer);
    EXPECT_TRUE(no_callback.Failed());

    // A null value has no text form, so the task fails before sending rather than put "k=" in the
    // query.
    auto null_value = Run(
        SDKCore::HeskResuest("echo", "/x", Method::Get, JsonValue{{"k", nullptr}}, Into(answer)),
        answer);
    EXPECT_TRUE(null_value.Failed());

    // Put sets Content-Type itself; a second one from the caller ends the task instead of
    // replacing it.
    auto duplicate = Run(SDKCore::HeskResuest("echo", "/x", Method::Put, nullptr, Into(answer),
                                              JsonValue{{"Content-Type", "text/plain"}}),
                         answer);
    EXPECT_TRUE(duplicate.Failed());
    // No run resets answer, so this one check covers both that passed a callback.
    EXPECT_FALSE(answer.called);
    Settle();
    EXPECT_TRUE(server_.RequestLog().empty());
}

TEST_F(RequestLayerTest, WrappersNeedTheirTokenAndSendItAsBearer) {
    struct Wrapper {
        const char* label;
        // A function pointer carries no default arguments, so the calls through send pass the
        // headers too, with nullptr for none.
        engine::Task<void> (*send)(std::string, std::string, Method, SDKCore::Params,
                                   SDKCore::NamesRequestCallBack, SDKCore::Params);
        const char* missing;
        std::function<void(const std::string&)> set_token;
    };
    auto& manager = Hesk::V3SDKManager::Manager();
    const Wrapper wrappers[] = {
        {"account", &SDKCore::HeskAccountRequest,
         "error : Authorization V3SDKManager.Manager.AccountToken is null!",
         [&](const std::string& t) { manager.AuthResultInfo()->jwt = t; }},
        {"character", &SDKCore::HeskCharacterRequest,
         "error : Authorization V3SDKManager.Manager.CharacterToken is null! ",
         [&](const std::string& t) { manager.GateWayResultInfo()->access_token = t; }},
    };
    for (const auto& w : wrappers) {
        SCOPED_TRACE(w.label);
        // Logout clears the tokens, so each wrapper begins without its own.
        manager.Logout();
        server_.ClearRequestLog();
        Answer missing;
        Run(w.send("echo", "/w", Method::Post, nullptr, Into(missing), nullptr), missing);
        EXPECT_FALSE(missing.success);
        // A missing token is reported through the callback, unlike the errors that merely fail the
        // task, and nothing is sent.
        EXPECT_EQ(missing.message, w.missing);
        EXPECT_FALSE(missing.data);
        Settle();
        EXPECT_TRUE(server_.RequestLog().empty());

        // The label inside the token shows which one was sent: "tok-account" in the character
        // round would fail.
        w.set_token(std::string("tok-") + w.label);
        Answer sent;
        Run(w.send("echo", "/w", Method::Post, JsonValue{{"a", 1}}, Into(sent),
                   JsonValue{{"X-Extra", "1"}}),
            sent);
        EXPECT_TRUE(sent.success);
        EXPECT_EQ(sent.Json()["headers"]["authorization"], std::string("Bearer tok-") + w.label);
        EXPECT_EQ(sent.Json()["headers"]["x-extra"], "1");

        // The wrapper adds its own Authorization header, so the caller's would be a second one;
        // the task fails without a callback instead of choosing between them.
        Answer duplicate;
        auto handle = Run(w.send("echo", "/w", Method::Get, nullptr, Into(duplicate),
                                 JsonValue{{"Authorization", "Bearer mine"}}),
                          duplicate);
        EXPECT_TRUE(handle.Failed());
        EXPECT_FALSE(duplicate.called);
    }
}

TEST_F(RequestLayerTest, RequestOverTheHttpClient) {
    auto& manager = Hesk::V3SDKManager::Manager();
    Answer nothing;
    // Request is a plain call, not a task. Options makes it do nothing: there is neither a
    // callback nor a request, so a caller waiting on the callback would wait in vain.
    SDKCore::Request("echo", "/r", Method::Options, nullptr, Into(nothing));
    Settle();
    EXPECT_FALSE(nothing.called);
    EXPECT_TRUE(server_.RequestLog().empty());

    Answer missing;
    SDKCore::Request("echo", "/r", Method::Get, nullptr, Into(missing));
    EXPECT_EQ(missing.message,
              "error : Authorization V3SDKManager.Manager.CharacterToken is null! ");
    Settle();
    EXPECT_TRUE(server_.RequestLog().empty());

    manager.GateWayResultInfo()->access_token = "ct";
    Answer get;
    // access_token is taken out of the parameters, since the token travels in the header: the
    // query keeps q and gains the client id.
    SDKCore::Request("echo", "/r", Method::Get, JsonValue{{"access_token", "x"}, {"q", "a b"}},
                     Into(get));
    ASSERT_TRUE(RunUntil([&] { return get.called; }));
    EXPECT_TRUE(get.success);
    EXPECT_EQ(get.message, "Request success");
    EXPECT_EQ(get.Json()["target"], "/echo/r?q=a%20b&client_id=game:1.2");
    EXPECT_EQ(get.Json()["headers"]["authorization"], "Bearer ct");

    Answer post;
    SDKCore::Request("echo", "/r", Method::Post, JsonValue{{"q", "1"}}, Into(post));
    ASSERT_TRUE(RunUntil([&] { return post.called; }));
    // The client id appears in both the query and the form, q only in the form.
    EXPECT_EQ(post.Json()["target"], "/echo/r?client_id=game:1.2");
    EXPECT_EQ(post.Json()["form"]["q"], "1");
    EXPECT_EQ(post.Json()["form"]["client_id"], "game:1.2");

    Answer failed;
    SDKCore::Request("echo", "/status/404", Method::Get, nullptr, Into(failed));
    ASSERT_TRUE(RunUntil([&] { return failed.called; }));
    EXPECT_FALSE(failed.success);
    // Here a failure gives the reason phrase and keeps the reply body, whereas HeskResuest gives
    // "error" and an object of its own.
    EXPECT_EQ(failed.message, "Not Found");
    EXPECT_TRUE(failed.data);
}

TEST_F(RequestLayerTest, BearerTokensReachTheBackendsChecks) {
    auto [jwt, character] = Tokens();
    ASSERT_FALSE(jwt.empty());
    auto& manager = Hesk::V3SDKManager::Manager();
    manager.AuthResultInfo()->jwt = jwt;
    manager.GateWayResultInfo()->access_token = character;

    Answer characters;
    Run(SDKCore::HeskAccountRequest("gateway", "/characters", Method::Post,
                                    JsonValue{{"account_name", "player"}}, Into(characters)),
        characters);
    ASSERT_TRUE(characters.success) << characters.message << " " << characters.data.value_or("");
    EXPECT_EQ(characters.Json()["characters"][0]["character_id"], "c-1");

    Answer translated;
    // Sent unencoded, "a&b=c d" would split into q=a and b=c d; the whole text in the translation
    // shows that it arrived as one value.
    Run(SDKCore::HeskCharacterRequest("translate", "/translate", Method::Get,
                                      JsonValue{{"q", "a&b=c d"}, {"target", "fr"}},
                                      Into(translated)),
        translated);
    ASSERT_TRUE(translated.success);
    EXPECT_EQ(translated.Json()["data"]["translations"][0]["translatedText"], "[fr] a&b=c d");

    // An account token is refused where the character token is needed.
    manager.GateWayResultInfo()->access_token = jwt;
    Answer refused;
    Run(SDKCore::HeskCharacterRequest("translate", "/translate", Method::Get,
                                      JsonValue{{"q", "x"}, {"target", "fr"}}, Into(refused)),
        refused);
    EXPECT_FALSE(refused.success);
    // The wrapper checks that a token is set, not what kind it is; refusing the wrong one is the
    // backend's part, seen as a 401.
    EXPECT_EQ(refused.data, R"({"err":"HTTP 401 Unauthorized"})");
}

TEST_F(RequestLayerTest, TokensNeverReachTheLog) {
    // The capture has to be in place before the first request, or its log lines would be missed.
    engine::LogCapture capture;
    auto& manager = Hesk::V3SDKManager::Manager();
    // Each secret is different and takes its own way out: the account header, the character
    // header, a query parameter and two URLs. A failing entry thus shows which way leaks.
    manager.AuthResultInfo()->jwt = "jwt-secret-1";
    manager.GateWayResultInfo()->access_token = "char-secret-2";

    // A refresh-style request carries the token in its query as well as in the header.
    Answer refresh;
    Run(SDKCore::HeskAccountRequest("echo", "/refresh", Method::Get,
                                    JsonValue{{"access_token", "query-secret-3"}}, Into(refresh)),
        refresh);
    ASSERT_TRUE(refresh.success);
    Answer get;
    Hesk::Http2::Get(server_.HttpsUrl("/echo/x?access_token=url-secret-4&a=1"),
                     [&](bool ok, const std::string& m, const std::optional<std::string>& c) {
                         get = {true, ok, m, c};
                     });
    bool posted = false;
    Hesk::Http2::Post(server_.HttpsUrl("/echo/y?refresh_token=url-secret-5"), {{"k", "v"}},
                      [&](bool, const std::string&, const std::string&) { posted = true; });
    SDKCore::Request("echo", "/z", Method::Get, JsonValue{{"q", "1"}}, Into(get));
    ASSERT_TRUE(RunUntil([&] { return get.called && posted; }));
    Settle();
    // Without these three checks, a log with no lines at all would pass the search for secrets.
    EXPECT_TRUE(capture.Contains("Http2 CreateRequest: "));
    EXPECT_TRUE(capture.Contains("http2.post: "));
    EXPECT_TRUE(capture.Contains("HTTPRequest CreateRequest: "));
    for (const auto& entry : capture.Entries()) {
        for (const char* secret :
             {"jwt-secret-1", "char-secret-2", "query-secret-3", "url-secret-4", "url-secret-5"}) {
            EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
        }
    }
}

}  // namespace
}  // namespace sdktest
