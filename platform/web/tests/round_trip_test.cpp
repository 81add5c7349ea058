// Requests of every kind against the devserver echo over HTTP and HTTPS, reply details, and the
// errors a caller gets before anything is sent.
#include <fstream>

#include "web_test_support.h"

namespace web::testing {
namespace {

// The string parameter is the URL scheme. Each TEST_P body runs once per scheme, and since gtest
// builds a new fixture object for each run, the engine, the server and its request log start fresh
// every time.
class WebRoundTrip : public WebTest, public ::testing::WithParamInterface<std::string> {
protected:
    std::string Url(std::string_view path) const {
        return GetParam() == "https" ? server_.HttpsUrl(path) : server_.HttpUrl(path);
    }
};

TEST_P(WebRoundTrip, EveryRequestKindReachesTheServerIntact) {
    // The length has to be given: the first byte is NUL, so building from the literal alone would
    // give an empty string. The 8 bytes are four raw ones, a space and "raw"; 0xfe and 0xff are
    // not valid UTF-8, so any text conversion on the way would show.
    const std::string binary("\x00\x01\xfe\xff raw", 8);
    // Pairs a request with the check of its echo. The check runs only after all requests are done,
    // so whatever it captures by reference must outlive the loop at the end of the test.
    struct Case {
        const char* label;
        WebRequest::Ptr request;
        std::function<void(const nlohmann::json&)> check;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"get", WebRequest::Get(Url("/echo/get?x=1&y=a%20b")), [](const nlohmann::json& e) {
             EXPECT_EQ(e["method"], "GET");
             EXPECT_EQ(e["query"]["x"], "1");
             // The server reports the query decoded, so a%20b comes back as "a b".
             EXPECT_EQ(e["query"]["y"], "a b");
             EXPECT_EQ(e["headers"]["x-game"], "7");
         }});
    // The request is shared through its pointer, so it can still be changed inside the list, as
    // long as that happens before the send loop. The echo lists header names in lower case, hence
    // "x-game" in the check.
    cases.back().request->SetRequestHeader("X-Game", "7");
    // The values hold the form's own separators. Sent unescaped, "a=b&c+d/e?" would break at the &
    // into two fields and its + would read as a space; the name adds a two-byte UTF-8 letter.
    cases.push_back(
        {"form",
         WebRequest::Post(Url("/echo/form"),
                          {{"name", "J\xC3\xB6rg & co"}, {"empty", ""}, {"sym", "a=b&c+d/e?"}}),
         [](const nlohmann::json& e) {
             EXPECT_EQ(e["method"], "POST");
             EXPECT_EQ(e["content_type"], "application/x-www-form-urlencoded");
             EXPECT_EQ(e["form"]["name"], "J\xC3\xB6rg & co");
             EXPECT_EQ(e["form"]["empty"], "");
             EXPECT_EQ(e["form"]["sym"], "a=b&c+d/e?");
         }});
    cases.push_back({"raw", WebRequest::Post(Url("/echo/raw"), binary, "application/x-bin"),
                     [&](const nlohmann::json& e) {
                         EXPECT_EQ(e["content_type"], "application/x-bin");
                         EXPECT_EQ(e["body_size"], binary.size());
                         // Base64 of the 8 bytes: two full groups of three and a rest of two, so
                         // 12 characters with one = of padding.
                         EXPECT_EQ(e["body_base64"], "AAH+/yByYXc=");
                     }});
    // An empty content type means that no such header is sent at all, not that a default takes its
    // place.
    cases.push_back({"raw without type", WebRequest::Post(Url("/echo/raw"), "{}", ""),
                     [](const nlohmann::json& e) {
                         EXPECT_FALSE(e["headers"].contains("content-type"));
                         EXPECT_EQ(e["body"], "{}");
                     }});
    cases.push_back(
        {"multipart",
         WebRequest::PostMultipart(Url("/echo/multi"),
                                   {MultipartPart::Field("nick", "ab"),
                                    MultipartPart::File("pic", "p.png", binary, "image/png")}),
         [](const nlohmann::json& e) {
             EXPECT_EQ(e["form"]["nick"], "ab");
             // Stops this check when the list has another size, because indexing a const json
             // array out of range is undefined. ASSERT leaves only the lambda; the loop over the
             // cases goes on.
             ASSERT_EQ(e["files"].size(), 1u);
             EXPECT_EQ(e["files"][0]["name"], "pic");
             EXPECT_EQ(e["files"][0]["filename"], "p.png");
             EXPECT_EQ(e["files"][0]["content_type"], "image/png");
             EXPECT_EQ(e["files"][0]["content_base64"], "AAH+/yByYXc=");
         }});
    cases.push_back({"put", WebRequest::Put(Url("/echo/put"), "k=v", "text/plain"),
                     [](const nlohmann::json& e) {
                         EXPECT_EQ(e["method"], "PUT");
                         EXPECT_EQ(e["body"], "k=v");
                         EXPECT_EQ(e["content_type"], "text/plain");
                     }});
    cases.push_back(
        {"delete", WebRequest::Delete(Url("/echo/del?id=3")), [](const nlohmann::json& e) {
             EXPECT_EQ(e["method"], "DELETE");
             EXPECT_EQ(e["query"]["id"], "3");
             EXPECT_EQ(e["body_size"], 0);
         }});

    // Everything is sent before any waiting, so the requests are outstanding together and a mix-up
    // of replies between them would show in the checks.
    for (auto& c : cases) c.request->Send();
    ASSERT_TRUE(RunUntil([&] {
        return std::all_of(cases.begin(), cases.end(), [](auto& c) { return c.request->IsDone(); });
    }));
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.request->GetResult(), Result::Success) << c.request->Error();
        EXPECT_EQ(c.request->ResponseCode(), 200);
        EXPECT_EQ(c.request->Error(), "");
        const auto echo = Echo(*c.request);
        // Echo parses without exceptions and yields a discarded value for text that is not JSON.
        // Testing for an object first reports the raw text, where indexing that value would not.
        ASSERT_TRUE(echo.is_object()) << c.request->Text();
        c.check(echo);
    }
    const auto log = server_.RequestLog();
    // One log entry per case shows that nothing was lost or sent twice, and the scheme in each
    // entry proves that the parameter really chose the transport.
    ASSERT_EQ(log.size(), cases.size());
    for (const auto& entry : log) EXPECT_EQ(entry["scheme"], GetParam());
}

TEST_P(WebRoundTrip, ErrorStatusIsAProtocolErrorThatKeepsTheReply) {
    auto request = WebRequest::Get(Url("/echo/status/404"))->Send();
    ASSERT_TRUE(RunUntilDone(request));
    // State and result are separate: the exchange ran to its end, so the state is Finished, while
    // the 404 only decides the result.
    EXPECT_EQ(request->GetState(), State::Finished);
    EXPECT_EQ(request->GetResult(), Result::ProtocolError);
    EXPECT_STREQ(ResultName(request->GetResult()), "ProtocolError");
    EXPECT_EQ(request->ResponseCode(), 404);
    EXPECT_EQ(request->ReasonPhrase(), "Not Found");
    EXPECT_EQ(request->Error(), "HTTP 404 Not Found");
    EXPECT_EQ(request->ResponseHeader("content-type"), "application/json");
    EXPECT_EQ(Echo(*request)["path"], "/echo/status/404");
    EXPECT_EQ(request->HttpVersion(), "HTTP/1.1");

    // Below 400 is success, whatever the code.
    auto accepted = WebRequest::Get(Url("/echo/status/202"))->Send();
    ASSERT_TRUE(RunUntilDone(accepted));
    EXPECT_EQ(accepted->GetResult(), Result::Success);
    EXPECT_EQ(accepted->ResponseCode(), 202);
}

INSTANTIATE_TEST_SUITE_P(Schemes, WebRoundTrip, ::testing::Values("http", "https"));

TEST_F(WebTest, FileUrlsReadLocalFiles) {
    const auto path = engine_.PackagedDir() / "AssetBundles" / "a.ab";
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the request opens it.
    std::ofstream(path, std::ios::binary) << "bundle bytes";

    auto found = WebRequest::Get("file://" + path.string())->Send();
    auto missing = WebRequest::Get("file://" + (path.parent_path() / "none.ab").string())->Send();
    ASSERT_TRUE(RunUntil([&] { return found->IsDone() && missing->IsDone(); }));
    EXPECT_EQ(found->GetResult(), Result::Success) << found->Error();
    EXPECT_EQ(found->Text(), "bundle bytes");
    EXPECT_EQ(found->Error(), "");
    // With no server involved, a file that is not there counts as a connection error, not as a
    // protocol error.
    EXPECT_EQ(missing->GetResult(), Result::ConnectionError);
    EXPECT_FALSE(missing->Error().empty());
}

TEST_F(WebTest, RefusesWhatCannotBeSentBeforeSending) {
    for (const std::string url : {"", "ftp://127.0.0.1/x", "not a url", "gopher://h/", "http://"}) {
        SCOPED_TRACE(url);
        auto request = WebRequest::Get(url);
        // Get takes any string; the URL is judged in Send. A refused Send leaves the request
        // unsent.
        EXPECT_THROW(request->Send(), WebError);
        EXPECT_FALSE(request->IsSent());
    }
    auto request = WebRequest::Get(server_.HttpUrl("/echo"));
    // CR LF inside a value would end the header line and start another one. The x-injected test at
    // the end confirms that the refused call left nothing behind.
    EXPECT_THROW(request->SetRequestHeader("X-A", "v\r\nX-Injected: 1"), WebError);
    EXPECT_THROW(request->SetRequestHeader("Bad Name", "v"), WebError);
    EXPECT_THROW(request->SetRequestHeader("", "v"), WebError);
    request->SetRequestHeader("X-A", "1");
    request->SetRequestHeader("x-a", "2");  // replaces, whatever the case
    request->Send();
    // Once sent, a request can be neither sent again nor given a new time-out, and the refused
    // calls do not disturb the running transfer, which still completes below.
    EXPECT_THROW(request->Send(), WebError);
    EXPECT_THROW(request->SetTimeout(3), WebError);
    ASSERT_TRUE(RunUntilDone(request));
    EXPECT_EQ(Echo(*request)["headers"]["x-a"], "2");
    EXPECT_FALSE(Echo(*request)["headers"].contains("x-injected"));
}

}  // namespace
}  // namespace web::testing
