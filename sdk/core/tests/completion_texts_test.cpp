// Http2 over real loopback peers: each transport outcome and its fixed completion text, bad URLs,
// byte downloads, raw posts with headers and progress.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <engine/log.h>
#include <hesk/http2.h>

#include "sdk_test_support.h"

namespace sdktest {
namespace {

using Hesk::Http2;

// A TCP port that accepts connections (through the kernel's backlog) and never says a word, so
// a TLS handshake to it never completes.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname
        // below reads back which it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPort() { Close(); }
    // Setting fd_ to -1 makes a second call do nothing: without it the destructor would close the
    // same number again, which may by then belong to another socket. port_ is kept, so Port()
    // still answers after Close().
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class CompletionTest : public SdkTest {
protected:
    struct Answer {
        bool called = false;
        bool success = false;
        std::string message;
        // Stays empty for the transport failures below, whereas an error status still brings its
        // body.
        std::optional<std::string> content;
    };
    Http2::RequestCallBack Into(Answer& a) {
        return [&a](bool ok, const std::string& m, const std::optional<std::string>& c) {
            a = {true, ok, m, c};
        };
    }
};

TEST_F(CompletionTest, EachTransportOutcomeGivesItsText) {
    SilentPort silent;
    SilentPort closed;
    const std::string refused_url = "https://127.0.0.1:" + std::to_string(closed.Port()) + "/";
    // Giving up the port leaves a number on which nothing listens, so connecting to it is refused
    // at once instead of waiting.
    closed.Close();
    server_.SetFault("/echo/hang", "hang");
    server_.SetFault("/echo/cut", "truncate:5");

    struct Case {
        const char* label;
        std::string url;
        std::function<void(web::WebRequest&)> setup;
        bool abort_after_send;
        bool success;
        // Only the beginning is compared, since a transport error adds its own detail after the
        // fixed text.
        std::string message_prefix;
        bool has_content;
    };
    // An HTTP status decides success only once a full reply is in: 503 fails but has content, 304
    // counts as success. The refused, cut, timed-out and aborted cases have no content at all.
    const Case cases[] = {
        {"success", server_.HttpsUrl("/echo/ok"), {}, false, true, "Request success", true},
        {"http error",
         server_.HttpsUrl("/echo/status/503"),
         {},
         false,
         false,
         "Service Unavailable",
         true},
        {"connection refused",
         refused_url,
         {},
         false,
         false,
         "Request Finished with Error! ",
         false},
        {"cut short",
         server_.HttpsUrl("/echo/cut"),
         {},
         false,
         false,
         "Request Finished with Error! ",
         false},
        {"connect time-out", "https://127.0.0.1:" + std::to_string(silent.Port()) + "/",
         [](web::WebRequest& r) { r.SetConnectTimeout(1); }, false, false, "Connection Timed Out!",
         false},
        {"processing time-out", server_.HttpsUrl("/echo/hang"),
         [](web::WebRequest& r) { r.SetTimeout(1); }, false, false,
         "Processing the request Timed Out!", false},
        {"aborted", server_.HttpsUrl("/echo/hang"), {}, true, false, "Request Aborted!", false},
        // Last: the echo sends a body with its 304, which spoils the connection for reuse.
        {"not modified",
         server_.HttpsUrl("/echo/status/304"),
         {},
         false,
         true,
         "Request success",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Answer answer;
        // CreateRequest only prepares the request; nothing goes out until Send(), which leaves
        // room for setup to set time limits.
        auto request = Http2::CreateRequest(c.url, web::Method::Get, Into(answer));
        ASSERT_TRUE(request);
        if (c.setup) c.setup(*request);
        request->Send();
        if (c.abort_after_send) {
            ASSERT_TRUE(server_.WaitForRequest("/echo/hang", 5s));
            request->Abort();
        }
        ASSERT_TRUE(RunUntil([&] { return answer.called; }));
        EXPECT_EQ(answer.success, c.success);
        // rfind with position 0 can match only at the start, so this is a "begins with" check that
        // doesn't scan the rest.
        EXPECT_EQ(answer.message.rfind(c.message_prefix, 0), 0u) << answer.message;
        EXPECT_EQ(answer.content.has_value(), c.has_content);
        if (c.message_prefix == "Request Finished with Error! ") {
            EXPECT_GT(answer.message.size(), c.message_prefix.size());  // says what went wrong
        }
    }
}

TEST_F(CompletionTest, UrlsThatDoNotBeginWithHttpAreRefusedBeforeSending) {
    for (const std::string url : {"", "ftp://127.0.0.1/x", "127.0.0.1/x"}) {
        // The refusal comes through the callback before either call returns, so the results are
        // read without RunUntil. CreateRequest also gives back no request.
        Answer created, got;
        EXPECT_FALSE(Http2::CreateRequest(url, web::Method::Get, Into(created)));
        EXPECT_EQ(created.message, "error : url error -> url = " + url);
        Http2::Get(url, Into(got));
        EXPECT_FALSE(got.success);
        EXPECT_EQ(got.message, "error : url error -> url = " + url);
        EXPECT_FALSE(got.content);
        bool bytes_called = false;
        // bytes_called lives for one round of the loop, which suffices because the callback runs
        // inside this call.
        Http2::GetWithDownloadData(url, [&](bool ok, const std::string& m, const auto& data) {
            bytes_called = true;
            EXPECT_FALSE(ok);
            EXPECT_EQ(m, "error : url error -> url = " + url);
            EXPECT_FALSE(data);
        });
        EXPECT_TRUE(bytes_called);
    }
}

TEST_F(CompletionTest, ByteDownloadsDeliverBytesOrTheErrorBody) {
    struct Got {
        bool called = false, ok = false;
        std::string message;
        std::optional<Http2::Bytes> data;
    };
    Got good, missing;
    std::int64_t progress = 0;
    size_t streamed = 0;
    // The arguments after the result callback report progress and hand over fragments while the
    // download runs; the full bytes still come in the result.
    Http2::GetWithDownloadData(
        server_.HttpsUrl("/large?bytes=70000"),
        [&](bool ok, const std::string& m, const auto& d) {
            good = {true, ok, m, d};
        },
        [&](std::int64_t done, std::int64_t) { progress = done; },
        [&](std::string_view fragment, std::int32_t length) {
            EXPECT_EQ(fragment.size(), static_cast<size_t>(length));
            streamed += fragment.size();
        });
    Http2::GetWithDownloadData(server_.HttpsUrl("/echo/status/404"),
                               [&](bool ok, const std::string& m, const auto& d) {
                                   missing = {true, ok, m, d};
                               });
    ASSERT_TRUE(RunUntil([&] { return good.called && missing.called; }));
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.message, "Request success");
    ASSERT_TRUE(good.data);
    EXPECT_EQ(good.data->size(), 70000u);
    // 27 = 26 + 1, so 'b' fits a body that runs through a to z again and again; a lost or shifted
    // byte near the start would give another letter.
    EXPECT_EQ((*good.data)[27], static_cast<std::uint8_t>('b'));
    EXPECT_EQ(progress, 70000);
    EXPECT_EQ(streamed, 70000u);
    EXPECT_FALSE(missing.ok);
    // For an error status the byte download puts the reply body itself in the message, where a
    // plain request gives the reason phrase such as "Service Unavailable", and leaves data empty.
    EXPECT_EQ(nlohmann::json::parse(missing.message)["path"], "/echo/status/404");
    EXPECT_FALSE(missing.data);
}

TEST_F(CompletionTest, RawPostCarriesBodyHeadersAndUploadProgress) {
    Answer text, bytes;
    Http2::Post(server_.HttpsUrl("/echo/raw"), std::string_view("{\"k\":\"v\"}"), Into(text),
                {{"X-Game", "7"}});
    std::int64_t uploaded = 0;
    const Http2::Bytes payload(50000, 0xAB);
    Http2::Post(server_.HttpsUrl("/echo/bytes"), std::optional<Http2::Bytes>(payload), Into(bytes),
                {{"Content-Type", "application/octet-stream"}},
                [&](std::int64_t done, std::int64_t) { uploaded = done; });
    ASSERT_TRUE(RunUntil([&] { return text.called && bytes.called; }));
    const auto t = nlohmann::json::parse(*text.content);
    EXPECT_EQ(t["body"], "{\"k\":\"v\"}");
    EXPECT_EQ(t["headers"]["x-game"], "7");
    // A raw post adds no Content-Type of its own; a caller that needs one passes it, as the byte
    // post does.
    EXPECT_FALSE(t["headers"].contains("content-type"));
    const auto b = nlohmann::json::parse(*bytes.content);
    EXPECT_EQ(b["body_size"], 50000);
    EXPECT_EQ(uploaded, 50000);
}

TEST_F(CompletionTest, FormPostReportsTheResultName) {
    // Answers are told apart by position, so each post waits for the one before it to be stored.
    std::vector<std::tuple<bool, std::string, std::string>> got;
    auto keep = [&](bool ok, const std::string& result, const std::string& body) {
        got.emplace_back(ok, result, body);
    };
    // Unencoded, "1&2" would split at the & and a would read back as "1".
    Http2::Post(server_.HttpsUrl("/echo/form"), {{"a", "1&2"}}, keep);
    ASSERT_TRUE(RunUntil([&] { return got.size() == 1; }));
    Http2::Post(server_.HttpsUrl("/echo/status/500"), {}, keep);
    ASSERT_TRUE(RunUntil([&] { return got.size() == 2; }));
    SilentPort closed;
    const std::string refused = "https://127.0.0.1:" + std::to_string(closed.Port()) + "/";
    closed.Close();
    Http2::Post(refused, {}, keep);
    ASSERT_TRUE(RunUntil([&] { return got.size() == 3; }));
    EXPECT_TRUE(std::get<0>(got[0]));
    EXPECT_EQ(std::get<1>(got[0]), "Success");
    EXPECT_EQ(nlohmann::json::parse(std::get<2>(got[0]))["form"]["a"], "1&2");
    EXPECT_FALSE(std::get<0>(got[1]));
    // This overload names the result kind instead of the HTTP reason: an error status is
    // ProtocolError and a refused connection ConnectionError.
    EXPECT_EQ(std::get<1>(got[1]), "ProtocolError");
    EXPECT_FALSE(std::get<2>(got[1]).empty());  // the body as received
    EXPECT_EQ(std::get<1>(got[2]), "ConnectionError");

    // The capture starts after the earlier posts, so the one logged exception belongs to the bad
    // URL. Unlike Http2::Get, this post doesn't answer through its callback; got stays at 3.
    engine::LogCapture capture;
    Http2::Post("not a url", {}, keep);
    Settle(50ms);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(capture.Count(engine::LogLevel::Exception), 1u);
}

}  // namespace
}  // namespace sdktest
