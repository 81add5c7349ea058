// The picture upload route reads its form-typed body itself: large pictures pass the library,
// bodies above the route's bound get 413, faults and the log still apply; and the admin route
// that drops stored files.
#include <gtest/gtest.h>
#include <httplib.h>

#include <devserver/test_server.h>

namespace {

std::string Base64Of(std::size_t bytes) {
    // "AAAA" decodes to three zero bytes.
    return std::string(bytes / 3 * 4, 'A');
}

httplib::Client Client(const devserver::TestServer& server) {
    httplib::Client client("127.0.0.1", server.HttpPort());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    return client;
}

TEST(DevServerUpload, FormTypedPictureBodiesAreReadByTheRoute) {
    devserver::TestServer server;
    auto client = Client(server);
    const char* path = "/hesk/fileserver/upload?check_type=NoCheck&file_name=p.png";
    const std::string body = R"({"content":")" + Base64Of(1048575) + "\"}";

    auto ok = client.Post(path, body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    const auto reply = nlohmann::json::parse(ok->body);
    EXPECT_EQ(reply["code"], 200) << ok->body;
    EXPECT_EQ(reply["result"]["size"], 1048575);
    auto log = server.RequestsTo("/hesk/fileserver/upload");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["body_size"], body.size());
    EXPECT_EQ(log[0]["status"], 200);

    // Above 2 MiB of body: 413 before decoding.
    const std::string huge = R"({"content":")" + std::string(2 * 1024 * 1024, 'A') + "\"}";
    auto refused = client.Post(path, huge, "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);

    // Faults apply before the body is read.
    server.SetFault("/hesk/fileserver/upload", "fail:1:503");
    auto failed = client.Post(path, body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 503);
}

TEST(DevServerUpload, FilesClearDropsStoredFiles) {
    devserver::TestServer server;
    auto client = Client(server);
    auto stored = client.Post("/hesk/fileserver/upload?check_type=NoCheck", R"({"content":"AAAA"})",
                              "application/json");
    ASSERT_TRUE(stored);
    const auto url = nlohmann::json::parse(stored->body)["result"]["url"].get<std::string>();
    const auto file_path = url.substr(url.find("/hesk/"));
    EXPECT_EQ(client.Get(file_path)->status, 200);
    auto cleared = client.Post("/_gameservice/files/clear", "{}", "application/json");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(nlohmann::json::parse(cleared->body)["dropped"], 1);
    EXPECT_EQ(client.Get(file_path)->status, 404);
}

}  // namespace
