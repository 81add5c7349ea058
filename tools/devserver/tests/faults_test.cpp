// Fault switches from the command line and the control endpoint, and the request log.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

#include <devserver/test_server.h>

namespace {

using namespace std::chrono_literals;

// Starts a server for each test, sets faults through its options or SetFault, and compares what an
// HTTP client receives with what the request log recorded. Since no server is shared, fault counts
// and log entries cannot carry over between tests. The hang test depends on a request being logged
// on arrival, so it can wait for the entry before releasing the reply.
httplib::Client Client(const devserver::TestServer& server) {
    httplib::Client client("127.0.0.1", server.HttpPort());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    return client;
}

TEST(DevServerFaults, FailNextCountsDownPerRoute) {
    devserver::TestServerOptions options;
    // The text before '=' is the route, the rest the fault: fail the next 2 requests with 503. The
    // count drops 2, 1, 0, so the third request to the route gets 200.
    options.faults = {"/echo/a=fail:2:503"};
    devserver::TestServer server(options);
    auto client = Client(server);

    EXPECT_EQ(client.Get("/echo/a")->status, 503);
    EXPECT_EQ(client.Get("/echo/b")->status, 200);  // other routes untouched
    EXPECT_EQ(client.Get("/echo/a")->status, 503);
    EXPECT_EQ(client.Get("/echo/a")->status, 200);

    // Prefix routes, set through the control endpoint; status defaults to 500.
    server.SetFault("/echo/*", "fail:1");
    EXPECT_EQ(client.Get("/echo/c")->status, 500);
    EXPECT_EQ(client.Get("/echo/c")->status, 200);

    // The request to /echo/b is not counted here, and the third entry shows that requests are
    // still logged once the fault is used up.
    const auto log = server.RequestsTo("/echo/a");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["status"], 503);
    EXPECT_EQ(log[0]["faults"], nlohmann::json::array({"fail"}));
    EXPECT_EQ(log[2]["status"], 200);
}

TEST(DevServerFaults, ReplaceAndTruncateTheBody) {
    devserver::TestServer server;
    server.WriteContent("file.bin", std::string(1000, 'x'));
    auto client = Client(server);

    server.SetFault("/echo/r", "replace:not json, at all");
    auto replaced = client.Get("/echo/r");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status, 200);
    EXPECT_EQ(replaced->body, "not json, at all");

    // Both an in-memory body and a streamed file body stop short of their announced length.
    server.SetFault("/echo/t", "truncate:5");
    server.SetFault("/cdn/file.bin", "truncate:100");
    for (const std::string path : {"/echo/t", "/cdn/file.bin"}) {
        SCOPED_TRACE(path);
        std::string received;
        // The receiver collects bytes as they arrive, because a failed result has no response to
        // read them from. The call fails as the connection ends before the announced length.
        auto res = client.Get(path, [&](const char* data, size_t n) {
            received.append(data, n);
            return true;
        });
        EXPECT_FALSE(res);
        // Upper bounds only: at most 5 or 100 bytes may arrive, but the client may see fewer
        // before it notices the broken connection.
        EXPECT_LT(received.size(), path == "/echo/t" ? 6u : 101u);
    }

    server.ClearFaults();
    EXPECT_EQ(client.Get("/cdn/file.bin")->body.size(), 1000u);
}

TEST(DevServerFaults, DelayAndHangHoldTheReply) {
    devserver::TestServer server;
    server.SetFault("/echo/d", "delay:150");
    auto client = Client(server);
    // Taken before the request is sent, so the measured time includes the whole delay and can only
    // exceed 150 ms.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Get("/echo/d")->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

    server.SetFault("/echo/h", "hang");
    // Get blocks until the hang is released, so it runs on its own thread with a read timeout
    // longer than the waits below. The future is declared after the server and is destroyed first,
    // so its thread ends while the server still exists.
    auto hung = std::async(std::launch::async, [&] {
        auto c = Client(server);
        c.set_read_timeout(20);
        return c.Get("/echo/h")->status;
    });
    ASSERT_TRUE(server.WaitForRequest("/echo/h", 5s));
    EXPECT_EQ(hung.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(server.RequestsTo("/echo/h")[0]["status"], 0);  // arrived, not answered
    server.ReleaseHangs();
    EXPECT_EQ(hung.get(), 200);
}

TEST(DevServerFaults, BadSpecsAreRefused) {
    devserver::TestServer server;
    httplib::Client client("127.0.0.1", server.HttpPort());
    // In order: unknown fault, zero count, status 999, route without a leading slash, missing
    // fault, and a body that is not JSON.
    for (const std::string body :
         {R"({"route":"/x","fault":"explode"})", R"({"route":"/x","fault":"fail:0"})",
          R"({"route":"/x","fault":"fail:1:999"})", R"({"route":"x","fault":"hang"})",
          R"({"route":"/x"})", "not json"}) {
        SCOPED_TRACE(body);
        auto res = client.Post("/_control/faults", body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
    }
    // A refused request must leave no partial entry behind.
    EXPECT_EQ(client.Get("/_control/faults")->body, "{}");
}

TEST(DevServerLog, RecordsRequestsAndReadsFromASequenceNumber) {
    devserver::TestServer server;
    auto client = Client(server);
    client.Post("/echo/one?k=v", "a=1", "application/x-www-form-urlencoded");
    client.Get("/echo/two", {{"Authorization", "Bearer t"}});

    const auto log = server.RequestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["query"]["k"], "v");
    EXPECT_EQ(log[0]["body"], "a=1");
    EXPECT_EQ(log[0]["scheme"], "http");
    EXPECT_EQ(log[1]["headers"]["authorization"], "Bearer t");
    EXPECT_EQ(log[1]["status"], 200);

    // The sequence number is exclusive: asking from the first entry's number returns only the
    // second. The log request itself is not listed either.
    auto later = client.Get("/_control/log?since=" + log[0]["seq"].dump());
    auto entries = nlohmann::json::parse(later->body);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["path"], "/echo/two");

    server.ClearRequestLog();
    EXPECT_TRUE(server.RequestLog().empty());
}

}  // namespace
