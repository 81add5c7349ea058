// The game-service backend's directory, order service, file service, push registration,
// translation and build report, called directly over HTTPS.
#include "sdk_test_support.h"

namespace sdktest {
namespace {

// Exercises the directory, orders, files, push, translation and build report with raw HTTPS calls.
// SetUp obtains an account token and a character token for each case; orders, form uploads, push
// and translation are called with the character token, and several cases show the account token or
// no token refused with 401. The replies do not share one error style, so each check reads the
// member its route uses: code, error_code, status or the HTTP status. Order steps run in a fixed
// sequence, because each one changes what the backend holds for the next.
const std::string kQuery = "?client_id=game:1.2";

class BackendServices : public SdkTest {
protected:
    // The base set-up runs first because Tokens needs the backend. A fatal failure here keeps the
    // test body from running, so cases can rely on character_ being filled.
    void SetUp() override {
        SdkTest::SetUp();
        std::tie(jwt_, character_) = Tokens("buyer", "hero");
        ASSERT_FALSE(character_.empty());
    }
    Reply Order(const std::string& path, const httplib::Params& form) {
        return backend_.Post("/hesk/auth2" + path + kQuery, form, character_);
    }
    std::string jwt_, character_;
};

TEST_F(BackendServices, DirectoryListsRequestedServicesOnly) {
    const auto reply = backend_.Post(
        "/batchlocate/" + kQuery,
        {{"client_id", "game:1.2"}, {"services", "auth2,fileserver,pay2,chatserver.hesk"}});
    ASSERT_EQ(reply.status, 200);
    const auto& servers = reply.json["servers"];
    // Four services were asked for and two come back: the others are left out of the reply without
    // an error.
    EXPECT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers["auth2"]["schema"], "https");
    EXPECT_EQ(servers["auth2"]["host"], "127.0.0.1");
    EXPECT_EQ(servers["auth2"]["https_port"], std::to_string(server_.HttpsPort()));
    EXPECT_EQ(servers["fileserver"]["path"], "/hesk/fileserver");
    EXPECT_EQ(backend_.Post("/batchlocate/", {{"services", "auth2"}}).status, 400);

    // A chat service appears in the directory once it is configured. The next request sends no
    // services list and receives all six entries, the chat one among them.
    backend_.Admin(
        "config",
        {{"chat",
          {{"schema", "tcp"}, {"host", "127.0.0.1"}, {"https_port", "5222"}, {"path", ""}}}});
    const auto with_chat = backend_.Post("/batchlocate/" + kQuery, {{"client_id", "game:1.2"}});
    EXPECT_EQ(with_chat.json["servers"]["chatserver.hesk"]["https_port"], "5222");
    EXPECT_EQ(with_chat.json["servers"].size(), 6u);

    const auto products = backend_.Get("/api/v2/buylist/drell?game_id=game&package_type=1");
    ASSERT_FALSE(products.json["data"]["buy_list"].empty());
    EXPECT_FALSE(products.json["data"]["buy_list"][0]["cp_product"].get<std::string>().empty());
}

TEST_F(BackendServices, OrderLifecycle) {
    // The same form is posted three times below, so the outcomes differ purely through the orders
    // the backend already holds.
    const httplib::Params create = {
        {"access_token", ""},     {"client_id", "game:1.2"},        {"provider", "gplay"},
        {"pay_token", "pt-1"},    {"product_id", "com.hesk.gem60"}, {"quantity", "1"},
        {"cp_product", "gem_60"}, {"character_id", "hero"}};
    const auto created = Order("/api/v2/clientorder/create/drell", create);
    ASSERT_EQ(created.json["code"], 0);
    const std::string order = created.json["data"]["order"]["orderNo"];
    EXPECT_GE(order.size(), 2u);

    // A second order for the product while the first is unpaid still answers code 0 and carries an
    // order; the text in error_msg is what sets it apart from a fresh creation.
    const auto busy = Order("/api/v2/clientorder/create/drell", create);
    EXPECT_EQ(busy.json["code"], 0);
    EXPECT_TRUE(busy.json["data"].contains("order"));
    EXPECT_NE(busy.json["data"]["error_msg"].get<std::string>().find("already has unpaid"),
              std::string::npos);

    const auto unpaid =
        backend_.Get("/hesk/auth2/unpaid/clientorder" + kQuery + "&provider=gplay", character_);
    ASSERT_EQ(unpaid.json["order_list"].size(), 1u);
    EXPECT_EQ(unpaid.json["order_list"][0]["order_id"], order);

    // Cancelling the first order clears the way for the next creation, whose number is the one
    // that gets paid.
    EXPECT_EQ(Order("/cancel/clientorder", {{"order_id", order}, {"reason", "r"}}).json["code"], 0);
    const auto second = Order("/api/v2/clientorder/create/drell", create);
    const std::string paid = second.json["data"]["order"]["orderNo"];
    const httplib::Params verify = {
        {"provider", "gplay"}, {"pay_token", "pt-1"},    {"product_id", "com.hesk.gem60"},
        {"quantity", "1"},     {"cp_product", "gem_60"}, {"payload", "p"}};
    // The form names no order, so the backend has to find it from the purchase; the reply must
    // name the second order, not the cancelled one.
    const auto honoured = Order("/order/honour/ext", verify);
    EXPECT_EQ(honoured.json["error_code"], "0");
    EXPECT_EQ(honoured.json["data"]["order_id"], paid);
    // Honouring the same purchase again is refused with its own code, so a repeated call does not
    // pay out twice. A form lacking the purchase fields gets another code, and a paid order can no
    // longer be cancelled.
    EXPECT_EQ(Order("/order/honour/ext", verify).json["error_code"], "5002");
    EXPECT_EQ(Order("/order/honour/ext", {{"provider", "gplay"}}).json["error_code"], "5001");
    EXPECT_EQ(Order("/cancel/clientorder", {{"order_id", paid}}).json["code"], 4005);

    // Uses another product and sends no pay token, so the order must be settled by its number on
    // the route below.
    const auto third = Order("/api/v2/clientorder/create/drell",
                             {{"provider", "gplay"}, {"product_id", "com.hesk.gem300"}});
    const std::string no_token = third.json["data"]["order"]["orderNo"];
    const auto without = Order("/order/honour/ext/without/paytoken",
                               {{"provider", "gplay"},
                                {"order_id", no_token},
                                {"iap_info", "iap_data={\"a\":1}&signature=s"}});
    EXPECT_EQ(without.json["error_code"], "0");
    EXPECT_EQ(without.json["need_remove_order"], true);

    const auto bought =
        backend_.Get("/hesk/auth2/buylist" + kQuery + "&provider=gplay", character_);
    // Three orders were created in this case: one was cancelled and two were honoured, which
    // agrees with the count of two.
    EXPECT_EQ(bought.json["data"]["buy_list"].size(), 2u);
    EXPECT_EQ(Order("/order/exception/upload", {{"provider", "gplay"}, {"exception_payload", "x"}})
                  .json["code"],
              0);
    EXPECT_EQ(backend_.Get("/hesk/auth2/info" + kQuery, character_).json["code"], 0);
    EXPECT_EQ(backend_.Get("/hesk/auth2/status" + kQuery, character_).json["data"]["status"],
              "running");
    // Orders need the character token.
    EXPECT_EQ(backend_.Get("/hesk/auth2/status" + kQuery, jwt_).status, 401);
}

TEST_F(BackendServices, FilesAreStoredAndServed) {
    static constexpr const char* kForm = "application/x-www-form-urlencoded";
    // The name holds an encoded blank and dir_prefix tries to climb out of the directory; the
    // returned address must still lie under the file route.
    const auto picture = backend_.PostBody(
        "/hesk/fileserver/upload?access_token=&check_type=NoCheck&env=gold&data_mime=image/png"
        "&file_name=a%20b.png&dir_prefix=../../etc",
        R"({"content":"iVBORw0KGgo="})", kForm);
    ASSERT_EQ(picture.json["code"], 200);
    const std::string url = picture.json["result"]["url"];
    const std::string prefix = server_.HttpsUrl("/hesk/fileserver/files/");
    // rfind from position 0 tests that the address starts with the prefix.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    // The client takes a path, so the server's base address is cut off the front of the returned
    // one.
    const auto served = backend_.Get(url.substr(server_.HttpsUrl().size()));
    EXPECT_EQ(served.status, 200);
    // The length is given explicitly so that the comparison covers all 8 bytes, which the 12
    // base64 characters above decode to.
    EXPECT_EQ(served.body, std::string("\x89PNG\r\n\x1a\n", 8));

    // The oversized picture is computed: 1048576 / 3 * 4 + 4 is 1398104 characters, which decode
    // to 1048578 bytes, two more than a mebibyte. The length is a multiple of four, so the text is
    // valid base64 and size is the reason for the refusal.
    const struct {
        const char* label;
        std::string query;
        std::string body;
        const char* type;
        int code;
    } refusals[] = {
        {"bad check type", "check_type=Maybe", R"({"content":"AA=="})", kForm, 400},
        {"not base64", "check_type=NoCheck", R"({"content":"@@@"})", kForm, 400},
        {"not the JSON body", "check_type=NoCheck", "content=AA", kForm, 400},
        // Form-typed bodies above 8 KiB are refused by the HTTP library before the route runs,
        // so the picture limit is shown with another type.
        {"one mebibyte", "check_type=NoCheck",
         "{\"content\":\"" + std::string(1024 * 1024 / 3 * 4 + 4, 'A') + "\"}", "application/json",
         413},
    };
    for (const auto& r : refusals) {
        const auto reply = backend_.PostBody("/hesk/fileserver/upload?" + r.query, r.body, r.type);
        EXPECT_EQ(reply.json["code"], r.code) << r.label;
        EXPECT_TRUE(reply.json.contains("message")) << r.label;
    }

    // Each item is name, content, file name and content type; an empty file name makes it a plain
    // field.
    const httplib::MultipartFormDataItems file = {{"check_type", "WeakCheck", "", ""},
                                                  {"file", "bytes", "f.bin", "application/x-bin"}};
    const auto uploaded =
        backend_.PostMultipart("/hesk/fileserver/upload/new" + kQuery, file, character_);
    ASSERT_EQ(uploaded.json["code"], 200);
    EXPECT_EQ(uploaded.json["result"]["file_name"], "f.bin");
    EXPECT_EQ(backend_.PostMultipart("/hesk/fileserver/upload/new" + kQuery, file).status, 401);
    EXPECT_EQ(backend_.PostMultipart("/hesk/fileserver/upload/permanent" + kQuery, file, character_)
                  .json["code"],
              400);  // the profile upload names file_type 1
    const httplib::MultipartFormDataItems profile = {{"check_type", "StrongCheck", "", ""},
                                                     {"file_type", "1", "", ""},
                                                     {"file", "jpeg", "image.jpeg", "image/jpeg"}};
    const auto stored =
        backend_.PostMultipart("/hesk/fileserver/upload/permanent" + kQuery, profile, character_);
    EXPECT_EQ(stored.json["result"]["permanent"], true);
    EXPECT_EQ(backend_.Get("/hesk/fileserver/files/unknown/x").status, 404);
}

TEST_F(BackendServices, PushRegistrationAndTranslation) {
    const std::string push = "/hesk/message/device/register/aws" + kQuery;
    // Success is the boolean status in the JSON here, not a code. A form without device_token gets
    // false and a message, whereas the account token is stopped earlier with HTTP status 401.
    EXPECT_EQ(
        backend_.Post(push, {{"device_type", "android"}, {"device_token", "fcm-1"}}, character_)
            .json["status"],
        true);
    const auto missing = backend_.Post(push, {{"device_type", "android"}}, character_);
    EXPECT_EQ(missing.json["status"], false);
    EXPECT_FALSE(missing.json["error_msg"].get<std::string>().empty());
    EXPECT_EQ(backend_.Post(push, {{"device_type", "android"}, {"device_token", "t"}}, jwt_).status,
              401);

    // The text a&b=c is sent percent-encoded. A backend that decoded the query before splitting it
    // would see q as just "a" and fail this check.
    const auto translated =
        backend_.Get("/hesk/translate/translate" + kQuery + "&q=a%26b%3Dc&target=de", character_);
    EXPECT_EQ(translated.json["data"]["translations"][0]["translatedText"], "[de] a&b=c");
    // Without a target there is no data member, so a caller must test for it before reading
    // translations.
    const auto no_target = backend_.Get("/hesk/translate/translate" + kQuery + "&q=x", character_);
    EXPECT_FALSE(no_target.json.contains("data"));
}

TEST_F(BackendServices, BuildReportIsCheckedForItsShape) {
    // The two raw strings join into one JSON object, whose sdk list holds one named and versioned
    // entry.
    const std::string good =
        R"({"bundle_id":"b","env":"gold","client_version":"1","udid":"u","device_id":"d",)"
        R"("sdk":[{"name":"A","version":"1.0"}]})";
    const auto accepted = backend_.PostBody("/beta/sdk", good, "");
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.json["code"], 0);
    // Valid JSON that lacks the other members and text that is not JSON get the same status 400.
    EXPECT_EQ(backend_.PostBody("/beta/sdk", "{\"env\":\"gold\"}", "").status, 400);
    EXPECT_EQ(backend_.PostBody("/beta/sdk", "not json", "").status, 400);
}

}  // namespace
}  // namespace sdktest
