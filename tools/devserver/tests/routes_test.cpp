// Echo routes, the content folder with byte ranges, and HTTPS with the local authority.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include <devserver/test_server.h>

namespace {

// Checks the replies of the echo, content and HTTPS routes against a server started for each test.
// Requests go through httplib clients, and Json turns an echo reply into a value whose fields show
// how the server understood the request. Content tests first write files into the server's folder
// and then fetch them under /cdn/. The request log confirms which requests reached a route.
httplib::Client Client(const devserver::TestServer& server) {
    httplib::Client client("127.0.0.1", server.HttpPort());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    return client;
}

nlohmann::json Json(const httplib::Result& result) {
    EXPECT_TRUE(result);
    // A failed request gives a null value instead of dereferencing an empty result. Lookups in the
    // caller then yield null and fail their comparisons without a crash.
    if (!result) return {};
    return nlohmann::json::parse(result->body);
}

TEST(DevServerEcho, EchoesQueryHeadersFormAndMultipart) {
    devserver::TestServer server;
    auto client = Client(server);

    auto get = Json(client.Get("/echo/get?a=1&b=x%20y", {{"X-Custom", "v"}}));
    EXPECT_EQ(get["method"], "GET");
    EXPECT_EQ(get["path"], "/echo/get");
    EXPECT_EQ(get["query"]["a"], "1");
    EXPECT_EQ(get["query"]["b"], "x y");
    EXPECT_EQ(get["headers"]["x-custom"], "v");

    // Covers percent-encoded UTF-8, a key with an empty value, and '+' read as a space. The query
    // stays apart from the form, so "q" must not show up in it.
    auto form = Json(client.Post("/echo/form?q=1", "name=J%C3%B6rg&empty=&plus=a+b",
                                 "application/x-www-form-urlencoded"));
    EXPECT_EQ(form["form"]["name"], "J\xC3\xB6rg");
    EXPECT_EQ(form["form"]["empty"], "");
    EXPECT_EQ(form["form"]["plus"], "a b");
    EXPECT_EQ(form["query"]["q"], "1");
    EXPECT_FALSE(form["form"].contains("q"));

    // The length is given because the data starts with a NUL, which would otherwise end the string
    // at once. Five bytes make eight Base64 characters, the last one padding.
    const std::string binary("\x00\xff\x10zz", 5);
    auto raw = Json(client.Put("/echo/raw", binary, "application/octet-stream"));
    EXPECT_EQ(raw["method"], "PUT");
    EXPECT_EQ(raw["body_size"], 5);
    EXPECT_EQ(raw["body_base64"], "AP8Qeno=");

    // What sorts the parts is the file name: the one without it lands in "form", the other in
    // "files", hence a single file.
    httplib::MultipartFormDataItems items = {{"field", "value", "", ""},
                                             {"upload", binary, "a.bin", "image/png"}};
    auto multipart = Json(client.Post("/echo/multi", items));
    EXPECT_EQ(multipart["form"]["field"], "value");
    ASSERT_EQ(multipart["files"].size(), 1u);
    EXPECT_EQ(multipart["files"][0]["filename"], "a.bin");
    EXPECT_EQ(multipart["files"][0]["content_type"], "image/png");
    EXPECT_EQ(multipart["files"][0]["content_base64"], "AP8Qeno=");
}

TEST(DevServerEcho, StatusLargeAndUnknownRoutes) {
    devserver::TestServer server;
    auto client = Client(server);

    auto status = client.Delete("/echo/status/418");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 418);
    EXPECT_EQ(Json(status)["method"], "DELETE");

    auto large = client.Get("/large?bytes=100000&chunk=1000&interval_ms=0");
    ASSERT_TRUE(large);
    ASSERT_EQ(large->body.size(), 100000u);
    EXPECT_EQ(large->body[0], 'a');
    // The letters run on across chunk borders: 99999 % 26 is 3, so the last byte is 'd'.
    // Restarting the alphabet in each 1000-byte chunk would end on 999 % 26 = 11, an 'l'.
    EXPECT_EQ(large->body[99999], static_cast<char>('a' + 99999 % 26));

    auto missing = client.Get("/no/such/route");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // Requests that match no route are logged too.
    EXPECT_EQ(server.RequestsTo("/no/such/route").size(), 1u);
}

TEST(DevServerCdn, ServesFilesWithByteRanges) {
    devserver::TestServer server;
    server.WriteContent("android/AssetBundles/a.ab", "0123456789");
    server.WriteContent("empty.bin", "");
    auto client = Client(server);

    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string content_range;
    };
    // The file has 10 bytes, so its last position is 9. An end past that is cut back (8-20 becomes
    // 8-9) and a suffix longer than the file means all of it, still as 206. Only a start at or
    // past the size gives 416, with the size alone in Content-Range.
    const std::vector<Case> cases = {
        {"", 200, "0123456789", ""},
        {"bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"bytes=5-", 206, "56789", "bytes 5-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=-30", 206, "0123456789", "bytes 0-9/10"},
        {"bytes=8-20", 206, "89", "bytes 8-9/10"},
        {"bytes=10-20", 416, "", "bytes */10"},
        {"bytes=1-2,4-5", 200, "0123456789", ""},  // several ranges: whole file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        httplib::Headers headers;
        if (!c.range.empty()) headers.emplace("Range", c.range);
        auto res = client.Get("/cdn/android/AssetBundles/a.ab", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // The body of a 416 is left open; only its status and Content-Range are fixed.
        if (c.status != 416) {
            EXPECT_EQ(res->body, c.body);
        }
        EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
    }

    // Without a Range header an empty file is an ordinary 200, not a missing file or an
    // unsatisfiable range.
    auto empty = client.Get("/cdn/empty.bin");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "");
}

TEST(DevServerCdn, RefusesPathsOutsideTheFolder) {
    devserver::TestServer server;
    server.WriteContent("inside.txt", "ok");
    // A file next to the content folder that no request may reach.
    std::filesystem::path secret = server.ContentDir().parent_path() / "secret.txt";
    { std::ofstream(secret) << "secret"; }
    // The link's own path lies inside the folder, so comparing path text is not enough: the target
    // has to be resolved before the check.
    std::filesystem::create_symlink(secret, server.ContentDir() / "link.txt");

    auto client = Client(server);
    // The encoded form tests that ".." is recognised after decoding as well. The last two are
    // plain misses: an absent file and the folder itself.
    for (const std::string path : {"/cdn/../secret.txt", "/cdn/%2e%2e/secret.txt", "/cdn/link.txt",
                                   "/cdn/missing.txt", "/cdn/"}) {
        SCOPED_TRACE(path);
        auto res = client.Get(path);
        ASSERT_TRUE(res);
        EXPECT_NE(res->status, 200);
        // The word is both the file's content and part of its name, so an error body may not
        // repeat the requested path either.
        EXPECT_EQ(res->body.find("secret"), std::string::npos);
    }
    // Shows that the folder is being served, so the refusals above are not just a route that
    // answers nothing.
    EXPECT_EQ(client.Get("/cdn/inside.txt")->body, "ok");
}

TEST(DevServerTls, CertificateChainsToTheLocalAuthorityForLoopbackOnly) {
    devserver::TestServer server;

    httplib::SSLClient good("127.0.0.1", server.HttpsPort());
    good.set_ca_cert_path(server.CaFile().c_str());
    good.enable_server_certificate_verification(true);
    good.set_connection_timeout(5);
    auto ok = good.Get("/echo/tls");
    ASSERT_TRUE(ok) << httplib::to_string(ok.error());
    EXPECT_EQ(Json(ok)["path"], "/echo/tls");

    // Same address and same authority file as the good client; only the port differs, so the
    // refusal comes from the certificate presented there.
    httplib::SSLClient mismatch("127.0.0.1", server.MismatchPort());
    mismatch.set_ca_cert_path(server.CaFile().c_str());
    mismatch.enable_server_certificate_verification(true);
    mismatch.set_connection_timeout(5);
    auto refused = mismatch.Get("/echo/tls");
    EXPECT_FALSE(refused);

    auto log = server.RequestsTo("/echo/tls");
    // One entry, from the good client: the refused connection failed in the handshake and never
    // became a request.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["scheme"], "https");
}

}  // namespace
