// Payment orders against the devserver with a fake "gplay" store proxy: the product list, the
// purchase road and its failures, the local order check and expiry, bounded verification
// repeats, pay tokens kept out of the list file, and saves that fail without harm.
#include <features_testing/service_test.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <engine/wall_clock.h>
#include <hesk/errors.h>
#include <hesk/pay_settings.h>
#include <hesk/sdk_pay_v3.h>
#include <hesk/v3_sdk_manager.h>

namespace {

using namespace std::chrono_literals;
using featuretest::ServiceTest;
using Hesk::BuyItemInfo;
using Hesk::JsonValue;
using Hesk::SDKPayV3;
using Code = Hesk::SDKPayV3ErrorCode;

// Sent as the pay token by default. The text is distinctive, so a search for it in the list file
// or the log hits only if the token itself was written there.
constexpr const char* kPayToken = "store-receipt-7f3a9c";

// A store proxy: Buy answers with the scripted code and, when it reports a purchase, calls
// HandleVerifyOrder with the purchase record; ConsumeProduct removes the local entry.
class FakeStore : public Hesk::SDKPayV3Proxy {
public:
    // Constructing the store is what makes its provider supported, since Register runs here.
    // Declare it before the BuyItem or Init call that should find it. A second store with the same
    // mode makes the constructor throw SdkError.
    explicit FakeStore(std::string mode = "gplay") : SDKPayV3Proxy(std::move(mode)) {
        Register(this);
    }
    // Answers before returning, so a test can read the message right after SDKPayV3::Init without
    // running the loop.
    void Init(InitCallBack cb, const std::string&) override {
        ++inits;
        cb(Code::IAS_ERROR_NO_ERROR, "store ready", std::nullopt);
    }
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack cb,
             const SDKPayV3::Data& extension) override {
        ++buys;
        order = orderID;
        buy_extension = extension;
        bought = info;
        // The purchase answer goes out before the verification starts. A test that has seen its
        // callback can therefore not assume that the server has been asked yet.
        cb(buy_code, "store says " + Hesk::ErrorCodeName(buy_code), std::nullopt);
        // With verify off, the purchase counts as successful but the order stays listed and
        // unverified, as when a store reports late.
        if (buy_code == Code::IAS_ERROR_NO_ERROR && verify) {
            JsonValue record = JsonValue::object();
            record["order_id"] = orderID;
            record["product_id"] = info.ProductID.value_or("");
            record["iap_data"] = "purchase-blob";
            record["signature"] = "sig";
            SDKPayV3::HandleVerifyOrder(record.dump(), Mode());
        }
    }
    void ConsumeProduct(const std::string& cp, const std::string& orderID,
                        const std::string& extensions) override {
        consumed.push_back({cp, orderID});
        consume_record = extensions;
        // Tests that wait for consumed to fill go on to expect the entry gone from the list file,
        // so the deletion belongs in this same call.
        SDKPayV3::DeleteOrder(orderID);
    }
    std::string CreatePayload(const BuyItemInfo&, const std::string&) override {
        return "payload-1";
    }

    Code buy_code = Code::IAS_ERROR_NO_ERROR;
    // Set to false before BuyItem to stop the road between purchase and verification and look at
    // the listed entry.
    bool verify = true;
    int inits = 0, buys = 0;
    std::string order;
    SDKPayV3::Data buy_extension;
    BuyItemInfo bought;
    std::vector<std::pair<std::string, std::string>> consumed;
    std::string consume_record;
};

// Fixture for calls on SDKPayV3, whose functions are static: their state outlives a single test,
// so it is reset both before and after each one. The helpers read the list file from disk and the
// requests from the devserver, which checks what was really written and sent.
class PayOrders : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Hesk::testing::ResetPayState();
    }
    void TearDown() override {
        ServiceTest::TearDown();
        Hesk::testing::ResetPayState();
        // Drops the fixed clock that the expiry test installs, so that its time does not reach the
        // tests after it.
        engine::WallClock::SetSource(nullptr);
    }

    // The code starts out as the success value, so it means nothing until calls has been checked.
    // The counter also shows an answer that came twice.
    struct Answer {
        int calls = 0;
        Code code = Code::IAS_ERROR_NO_ERROR;
        std::string message;
    };
    // The callback holds a reference to answer, so the Answer must live until the callback can no
    // longer run. Use a fresh one for each purchase, or waiting for calls == 1 would end at once
    // on the old count.
    SDKPayV3::GeneralCallback Record(Answer& answer) {
        return [&answer](Code code, const std::string& message, const SDKPayV3::Data&) {
            ++answer.calls;
            answer.code = code;
            answer.message = message;
        };
    }
    // Has to come before any step that needs a running SDK and a signed-in character. The token is
    // kept so that a test can check that it never reaches the log.
    void Ready() {
        StartSdk();
        token_ = SignInCharacter();
    }
    // A complete purchase with every field set. Pass "" to get a purchase without a pay token,
    // which takes a different verification path.
    static BuyItemInfo Item(std::optional<std::string> pay_token = std::string(kPayToken)) {
        BuyItemInfo info;
        info.ClientID = "game:1.2";
        info.AccountID = "";
        info.ServerID = "s1";
        info.Provider = "gplay";
        info.PayToken = std::move(pay_token);
        info.ProductID = "gems_100";
        info.Quantity = "1";
        info.CPProduct = "cp.gems.100";
        info.CharacterID = "c-1";
        info.ExtensionInfo = "ext";
        info.ProductKey = "k";
        info.ProductName = "Gems";
        return info;
    }
    std::filesystem::path ListFile() const { return engine_.DataDir() / "ZEPH_HESK_ORDER_LIST"; }
    std::string ListText() const {
        std::ifstream in(ListFile(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // A missing or empty file reads as an empty object. Broken text gives a discarded value
    // instead of an exception, so the test fails on its expectation and not inside the parser.
    nlohmann::json List() const {
        return nlohmann::json::parse(ListText().empty() ? "{}" : ListText(), nullptr, false);
    }
    // Takes ordered_json because the order of entries matters to the local check: HO-A written
    // first must also be read first. The temporary stream closes at the end of the statement, so
    // the text is on disk before the SDK reads it.
    void WriteList(const nlohmann::ordered_json& list) const {
        std::ofstream(ListFile(), std::ios::binary) << list.dump();
    }
    std::vector<std::string> ServerStatuses() {
        std::vector<std::string> out;
        const auto state = backend_.State();
        for (const auto& order : state["orders"]) out.push_back(order["status"]);
        return out;
    }
    // Counts the pay-token path only. Purchases without a token go to the longer path ending in
    // without/paytoken and leave this count at zero.
    std::size_t VerifyRequests() { return Requests("/hesk/auth2/order/honour/ext").size(); }
    // Runs until n verifications were answered by the server and their answers were handled.
    bool AnsweredVerifications(std::size_t n) {
        // The count must match exactly, so one request too many makes the wait fail instead of
        // passing unnoticed. n must be at least 1, because back() is called once the sizes agree.
        // A status of 0 marks a request that has no answer yet.
        const bool answered = RunUntil([&] {
            const auto requests = Requests("/hesk/auth2/order/honour/ext");
            return requests.size() == n && requests.back()["status"] != 0;
        });
        // Gives the SDK time to handle the reply and set its next repeat. Advancing the clock
        // before that would measure the delay from the wrong moment.
        Settle(100ms);
        return answered;
    }

    std::string token_;
};

TEST_F(PayOrders, BuyItemInfoConversions) {
    const auto dict = SDKPayV3::DictFromBuyItemInfo(Item());
    std::vector<std::string> keys;
    for (const auto& [key, value] : dict) keys.push_back(key);
    // Comparing vectors fixes the order of the keys as well as their names.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"ClientID", "AccountID", "ServerID", "Provider", "PayToken",
                                        "ProductID", "Quantity", "CPProduct", "CharacterID",
                                        "ExtensionInfo", "ProductKey", "ProductName"}));
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : dict) map[key] = value.value_or("");
    EXPECT_EQ(SDKPayV3::DictToBuyItemInfo(map).CPProduct, "cp.gems.100");
    // One missing key is an error, while a null pointer below gives an item with empty fields. A
    // key that is present with a JSON null is a third case, with its own exception type.
    map.erase("ProductName");
    EXPECT_THROW(SDKPayV3::DictToBuyItemInfo(map), Hesk::SdkError);
    const auto empty = SDKPayV3::DictToBuyItemInfo(nullptr);
    EXPECT_EQ(empty.ProductID, "");
    const JsonValue with_null = JsonValue::parse(R"({"ClientID":null})");
    EXPECT_THROW(SDKPayV3::DictToBuyItemInfo(&with_null), Hesk::NullValueError);
}

TEST_F(PayOrders, InitWithAndWithoutProxy) {
    Answer answer;
    SDKPayV3::Init("c", "gplay", "ch", Record(answer), "");
    // An unsupported provider still answers with the no-error code, so only the message tells this
    // case from a working store.
    EXPECT_EQ(answer.code, Code::IAS_ERROR_NO_ERROR);
    EXPECT_EQ(answer.message, "Provider :gplay not support!");
    FakeStore store;
    SDKPayV3::Init("c", "gplay", "ch", Record(answer), "");
    EXPECT_EQ(store.inits, 1);
    EXPECT_EQ(answer.message, "store ready");
    EXPECT_THROW(FakeStore("gplay"), Hesk::SdkError);
}

TEST_F(PayOrders, ProductListTable) {
    Ready();
    FakeStore store;
    // A reply whose buy_list is empty, or lies outside data, counts as a JSON error. A list with
    // entries of which none has a non-empty cp_product gets the separate "is empty!" message.
    struct Case {
        const char* name;
        const char* provider;
        const char* fault;
        Code code;
        const char* message_prefix;
    } cases[] = {
        {"no proxy", "ios", "", Code::IAS_ERROR_UNKNOWN_ERROR, "Provider :ios not support!"},
        {"request failed", "gplay", "fail:1:500", Code::IAS_ERROR_UNKNOWN_ERROR,
         "Get Hesk product list error!"},
        {"not JSON", "gplay", "replace:nope", Code::IAS_ERROR_UNKNOWN_ERROR,
         "Get Hesk product list is json error!nope"},
        {"empty list", "gplay", R"(replace:{"data":{"buy_list":[]}})",
         Code::IAS_ERROR_UNKNOWN_ERROR, "Get Hesk product list is json error!"},
        {"no data", "gplay", R"(replace:{"buy_list":[{"cp_product":"x"}]})",
         Code::IAS_ERROR_UNKNOWN_ERROR, "Get Hesk product list is json error!"},
        {"no named product", "gplay", R"(replace:{"data":{"buy_list":[{"cp_product":""},{}]}})",
         Code::IAS_ERROR_UNKNOWN_ERROR, "Get Hesk product list is empty! data = "},
        {"good list", "gplay", "", Code::IAS_ERROR_NO_ERROR, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty fault string means that the devserver answers normally.
        if (*c.fault) server_.SetFault("/api/v2/buylist/drell", c.fault);
        int calls = 0;
        Code code{};
        std::string message;
        std::optional<std::vector<JsonValue>> list;
        SDKPayV3::GetProductList(c.provider,
                                 [&](Code got, const std::string& m, const auto& l) {
                                     ++calls;
                                     code = got;
                                     message = m;
                                     list = l;
                                 },
                                 {"game", "x", "y", "full"});
        ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
        server_.ClearFaults();
        EXPECT_EQ(code, c.code);
        // rfind from position 0 is a starts-with test, needed because some messages end with the
        // reply text, such as "nope". The empty prefix of the good case matches any message.
        EXPECT_EQ(message.rfind(c.message_prefix, 0), 0u) << message;
        EXPECT_EQ(list.has_value(), c.code == Code::IAS_ERROR_NO_ERROR);
        if (list) {
            EXPECT_FALSE(list->empty());
            EXPECT_TRUE((*list)[0].contains("cp_product"));
        }
    }
    // The good list runs last, so back() is its request. The first of the four values arrives as
    // game_id and the fourth as package_type.
    const auto requests = Requests("/api/v2/buylist/drell");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["query"]["game_id"], "game");
    EXPECT_EQ(requests.back()["query"]["package_type"], "full");
    // With two values instead of four the call throws at once and does not report through the
    // callback.
    EXPECT_THROW(SDKPayV3::GetProductList("gplay", [](Code, const std::string&, const auto&) {},
                                          {"game", "x"}),
                 std::out_of_range);
}

TEST_F(PayOrders, WholeRoadFromOrderToConsumptionWithoutTokenInTheFile) {
    Ready();
    FakeStore store;
    Answer answer;
    SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    EXPECT_EQ(answer.code, Code::IAS_ERROR_NO_ERROR);
    EXPECT_EQ(store.buys, 1);
    EXPECT_GE(store.order.size(), 2u);
    ASSERT_TRUE(store.buy_extension.has_value());
    // The store receives the order number a second time, inside the extension text.
    EXPECT_NE(store.buy_extension->find(store.order), std::string::npos);
    // Needs its own wait: the purchase callback has already run, but consumption follows only
    // after the server has answered the verification.
    ASSERT_TRUE(RunUntil([&] { return !store.consumed.empty(); }));
    // The store is asked to consume the cp_product value, not the product_id "gems_100".
    EXPECT_EQ(store.consumed[0], std::make_pair(std::string("cp.gems.100"), store.order));
    EXPECT_EQ(ServerStatuses(), (std::vector<std::string>{"paid"}));
    EXPECT_FALSE(List().contains(store.order));

    const auto create = Requests("/hesk/auth2/api/v2/clientorder/create/drell");
    ASSERT_EQ(create.size(), 1u);
    const auto form = DecodeForm(create[0]["body"].get<std::string>());
    std::vector<std::string> names;
    for (const auto& [n, v] : form) names.push_back(n);
    // The field order of the form is checked too, since the tests read later forms by position.
    EXPECT_EQ(names,
              (std::vector<std::string>{"access_token", "client_id", "account_id", "server_id",
                                        "provider", "pay_token", "product_id", "quantity",
                                        "cp_product", "character_id", "ext_info"}));
    const auto verify = Requests("/hesk/auth2/order/honour/ext");
    ASSERT_EQ(verify.size(), 1u);
    const auto vform = DecodeForm(verify[0]["body"].get<std::string>());
    EXPECT_EQ(vform[3], std::make_pair(std::string("pay_token"), std::string(kPayToken)));
    EXPECT_EQ(vform[8], std::make_pair(std::string("payload"), std::string("payload-1")));
    ExpectNotLogged(kPayToken);
    ExpectNotLogged(token_);
}

TEST_F(PayOrders, ListedEntryHoldsNoPayTokenAndVerificationRestoresIt) {
    Ready();
    FakeStore store;
    // Keeps the entry in the list file, where consumption would otherwise have removed it before
    // it could be read.
    store.verify = false;
    Answer answer;
    SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    const std::string text = ListText();
    EXPECT_EQ(text.find(kPayToken), std::string::npos) << text;
    const auto entry = List()[store.order];
    // The key stays in the entry with an empty value; it is not left out.
    EXPECT_EQ(entry["PayToken"], "");
    EXPECT_EQ(entry["ORDER_CANCEL"], "0");
    EXPECT_EQ(entry["ProductName"], "Gems");
    // The store reports later: the restored token pays the order.
    JsonValue record = JsonValue::object();
    record["order_id"] = store.order;
    record["product_id"] = "gems_100";
    // This is the call the fake store would have made from Buy, with a record that names only the
    // order and the product.
    SDKPayV3::HandleVerifyOrder(record.dump(), "gplay");
    ASSERT_TRUE(RunUntil([&] { return !store.consumed.empty(); }));
    EXPECT_EQ(ServerStatuses(), (std::vector<std::string>{"paid"}));
    EXPECT_TRUE(List().empty());
}

// The blocks build on each other: the first leaves an unpaid order on the server, which the second
// needs in order to be refused. Changing their order changes the results.
TEST_F(PayOrders, PurchaseFailures) {
    Ready();
    {
        SCOPED_TRACE("no proxy: 11, the order still listed");
        Answer answer;
        // The order is created and listed before the missing proxy is noticed, so this failure
        // leaves an open entry behind.
        SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
        ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
        EXPECT_EQ(answer.code, Code::PAY_CP_CHANNEL_NOT_EXIST);
        EXPECT_EQ(answer.message, "gplay channel not exist! ");
        const auto list = List();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.begin().value()["ORDER_CANCEL"], "0");
    }
    // Without this the local check would find the open entry and cancel it first, and the server's
    // own refusal would never be seen.
    std::filesystem::remove(ListFile());
    {
        SCOPED_TRACE("an unpaid order on the server: -1 at once, the unpaid orders cancelled");
        Answer answer;
        SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
        ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
        EXPECT_EQ(answer.code, Code::IAS_ERROR_UNKNOWN_ERROR);
        EXPECT_EQ(answer.message,
                  "创建订单失败,请稍后尝试,后台返回: account already has unpaid order");
        // The purchase is answered before the cancelling is done, so the server state has to be
        // waited for separately.
        ASSERT_TRUE(RunUntil([&] { return ServerStatuses()[0] == "cancelled"; }));
        EXPECT_EQ(Requests("/hesk/auth2/unpaid/clientorder").size(), 1u);
    }
    {
        SCOPED_TRACE("reply texts");
        // Each reply gets one step further: not an object, a non-zero code, no data, data without
        // an order, and an order with an error_msg. The last one shows that error_msg decides even
        // when an order is present.
        struct Case {
            const char* fault;
            Code code;
            const char* message;
        } cases[] = {
            {"fail:1:500", Code::IAS_ERROR_CREATE_ORDER_FAILURE, "error"},
            {"replace:[1]", Code::IAS_ERROR_UNKNOWN_ERROR, "创建订单解析失败"},
            {R"(replace:{"code":3})", Code::IAS_ERROR_UNKNOWN_ERROR, "创建订单解析失败  errCode 3"},
            {R"(replace:{"code":0})", Code::IAS_ERROR_UNKNOWN_ERROR,
             "创建订单解析失败  orderData == null "},
            {R"(replace:{"code":0,"data":{}})", Code::IAS_ERROR_UNKNOWN_ERROR,
             "创建订单解析失败  获取orderData错误 "},
            {R"(replace:{"code":0,"data":{"order":{"orderNo":"x"},"error_msg":"short"}})",
             Code::IAS_ERROR_UNKNOWN_ERROR, "创建订单失败,请稍后尝试,后台返回: short"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.fault);
            server_.SetFault("/hesk/auth2/api/v2/clientorder/create/drell", c.fault);
            Answer answer;
            SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
            ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
            // Cleared before the expectations, so that a leftover fault cannot act on the next
            // case.
            server_.ClearFaults();
            EXPECT_EQ(answer.code, c.code);
            EXPECT_EQ(answer.message, c.message);
        }
    }
}

TEST_F(PayOrders, LocalCheckCancelsTheLaterOpenEntryAndRefusesASecondPurchase) {
    Ready();
    nlohmann::ordered_json list;
    // HO-A has a very old ORDER_TIME and must still be listed at the end: an open entry is not
    // dropped for its age.
    list["HO-A"] = {{"ORDER_CANCEL", "0"}, {"ORDER_TIME", "1"}};
    list["HO-B"] = {{"ORDER_CANCEL", "0"}};
    WriteList(list);
    // Holds the first purchase inside its local check long enough for the second one to meet it.
    server_.SetFault("/hesk/auth2/cancel/clientorder", "delay:200");
    Answer first, second;
    SDKPayV3::BuyItem(Item(), Record(first), {}, std::nullopt);
    // The flag is already up when BuyItem returns, which is what makes the refusal below certain.
    EXPECT_TRUE(SDKPayV3::CheckLoackFlag());
    SDKPayV3::BuyItem(Item(), Record(second), {}, std::nullopt);
    // The refusal comes inside the call itself, so no loop has to run before it is checked.
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, Code::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(second.message, "当前有未处理完的支付流程,请稍后尝试.");
    ASSERT_TRUE(RunUntil([&] { return first.calls == 1; }));
    // The flag must be down again once the purchase has ended, even though it ended with a
    // failure; otherwise each later purchase would be refused.
    EXPECT_FALSE(SDKPayV3::CheckLoackFlag());
    const auto cancels = Requests("/hesk/auth2/cancel/clientorder");
    ASSERT_EQ(cancels.size(), 1u);
    const auto form = DecodeForm(cancels[0]["body"].get<std::string>());
    EXPECT_EQ(form[1].second, "HO-B");
    EXPECT_EQ(form[2].second,
              "Prevent the inability to create a new order and cancel the current order.");
    const auto now = List();
    // One purchase cancels one entry. Of the two open ones the last in file order, HO-B, is chosen
    // and HO-A stays open.
    EXPECT_EQ(now["HO-A"]["ORDER_CANCEL"], "0");
    EXPECT_EQ(now["HO-B"]["ORDER_CANCEL"], "1");
    EXPECT_EQ(first.code, Code::PAY_CP_CHANNEL_NOT_EXIST);  // went on to a new order
}

TEST_F(PayOrders, FailingCancelAnswersCreateOrderFailure) {
    Ready();
    nlohmann::ordered_json list;
    list["HO-A"] = {{"ORDER_CANCEL", "0"}};
    WriteList(list);
    server_.SetFault("/hesk/auth2/cancel/clientorder", "fail:1:500");
    Answer answer;
    SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    EXPECT_EQ(answer.code, Code::IAS_ERROR_CREATE_ORDER_FAILURE);
    EXPECT_EQ(answer.message, "cancel order failure , can not create new order");
    EXPECT_TRUE(log_.Contains("CheckLocalOrderList end code:IAS_ERROR_CANCEL_ORDER_FAILURE"));
    // The entry is marked cancelled only after the server agreed. Here it stays open, so the local
    // record does not claim a cancellation that never happened.
    EXPECT_EQ(List()["HO-A"]["ORDER_CANCEL"], "0");
    EXPECT_TRUE(Requests("/hesk/auth2/api/v2/clientorder/create/drell").empty());
}

TEST_F(PayOrders, EntriesExpireStrictlyAfterThreeDays) {
    Ready();
    const std::int64_t now = 1800000000;
    // Half a second past: to the nearest second, halves to even (1800000000 is even).
    engine::WallClock::SetSource([now] {
        return engine::WallClock::TimePoint(std::chrono::milliseconds(now * 1000 + 500));
    });
    const auto limit = Hesk::PaySettings::kOrderExpirySeconds;
    nlohmann::ordered_json list;
    // Against a rounded time of 1800000000, HO-EXACT is exactly limit seconds old and stays, while
    // HO-OLDER is limit + 1 and goes. If the half second were rounded up to 1800000001, HO-EXACT
    // would be limit + 1 old as well and would be lost.
    list["HO-EXACT"] = {{"ORDER_CANCEL", "1"}, {"ORDER_TIME", std::to_string(now - limit)}};
    list["HO-OLDER"] = {{"ORDER_CANCEL", "1"}, {"ORDER_TIME", std::to_string(now - limit - 1)}};
    // An entry whose age cannot be worked out, with no time or with text that is no number, is
    // kept. All four entries are marked "1" so that the local check finds nothing to cancel.
    list["HO-NOTIME"] = {{"ORDER_CANCEL", "1"}};
    list["HO-BADTIME"] = {{"ORDER_CANCEL", "1"}, {"ORDER_TIME", "soon"}};
    WriteList(list);
    Answer answer;
    SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return answer.calls == 1; }));
    const auto after = List();
    EXPECT_TRUE(after.contains("HO-EXACT"));
    EXPECT_FALSE(after.contains("HO-OLDER"));
    EXPECT_TRUE(after.contains("HO-NOTIME"));
    EXPECT_TRUE(after.contains("HO-BADTIME"));
    // The new order's entry carries the creation time.
    int open = 0;
    for (const auto& [order_no, entry] : after.items()) {
        // With no store registered the new order stays open, which tells it apart from the
        // prepared entries.
        if (entry["ORDER_CANCEL"] != "0") continue;
        ++open;
        EXPECT_EQ(entry["ORDER_TIME"], std::to_string(now));
    }
    EXPECT_EQ(open, 1);
}

TEST_F(PayOrders, FailedVerificationsRepeatThreeTimesThenStop) {
    Ready();
    FakeStore store;
    server_.SetFault("/hesk/auth2/order/honour/ext", "fail:10");
    Answer answer;
    SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
    ASSERT_TRUE(AnsweredVerifications(1));
    for (std::size_t i = 0; i < Hesk::PaySettings::kVerifyRepeatDelaysSeconds.size(); ++i) {
        const double wait = Hesk::PaySettings::kVerifyRepeatDelaysSeconds[i];
        // Steps to 0.1 seconds before the repeat is due, then to 0.1 seconds after it. For i = 0
        // there must be one request before and two after, so a repeat that is early or late fails.
        Advance(wait - 0.1);
        Settle(50ms);
        EXPECT_EQ(VerifyRequests(), i + 1);
        Advance(0.2);
        ASSERT_TRUE(AnsweredVerifications(i + 2)) << "repeat " << i;
    }
    // Goes well past any further delay to show that no more repeats are waiting. The total of 4 is
    // the first request plus three repeats.
    Advance(60);
    Settle(200ms);
    EXPECT_EQ(VerifyRequests(), 4u);
    EXPECT_TRUE(store.consumed.empty());
    // Giving up keeps the entry, so the unverified purchase is still on record.
    EXPECT_TRUE(List().contains(store.order));
}

TEST_F(PayOrders, BusyVerificationIsRepeatedAndThenConsumed) {
    Ready();
    FakeStore store;
    // Makes the server answer busy once; the repeat then succeeds, which gives the two requests
    // counted below.
    backend_.Admin("orders/busy", {{"count", 1}});
    Answer answer;
    SDKPayV3::BuyItem(Item(), Record(answer), {}, std::nullopt);
    ASSERT_TRUE(AnsweredVerifications(1));
    EXPECT_TRUE(store.consumed.empty());
    // Must reach the first value of kVerifyRepeatDelaysSeconds. If that delay is raised, this
    // number has to follow.
    Advance(1.1);
    ASSERT_TRUE(RunUntil([&] { return !store.consumed.empty(); }));
    EXPECT_EQ(VerifyRequests(), 2u);
    EXPECT_EQ(ServerStatuses(), (std::vector<std::string>{"paid"}));
}

TEST_F(PayOrders, GplayWithoutPayTokenHonoursByOrderId) {
    Ready();
    FakeStore store;
    Answer answer;
    SDKPayV3::BuyItem(Item(""), Record(answer), {}, std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return !store.consumed.empty(); }));
    const auto honour = Requests("/hesk/auth2/order/honour/ext/without/paytoken");
    ASSERT_EQ(honour.size(), 1u);
    const auto form = DecodeForm(honour[0]["body"].get<std::string>());
    EXPECT_EQ(form[1], std::make_pair(std::string("order_id"), store.order));
    // The store's purchase data travels as one form value, with its own name=value pairs joined
    // inside it.
    EXPECT_EQ(form[2].second, "iap_data=purchase-blob&signature=sig");
    EXPECT_EQ(VerifyRequests(), 0u);
    EXPECT_EQ(ServerStatuses(), (std::vector<std::string>{"paid"}));
    // The purchase data is handed on to ConsumeProduct as well, in its extensions argument.
    EXPECT_NE(store.consume_record.find("purchase-blob"), std::string::npos);
}

TEST_F(PayOrders, VerificationOfAnUnlistedOrderFillsTheGaps) {
    Ready();
    // The order is in no list and the record has only two fields, so the rest of the form must
    // come from elsewhere: the client ID from the SDK, "1" at position 5, and the product ID
    // repeated at position 6.
    SDKPayV3::HandleVerifyOrder(R"({"order_id":"HO-X","product_id":"gems_5"})", "ios");
    ASSERT_TRUE(RunUntil([&] { return VerifyRequests() == 1; }));
    const auto form =
        DecodeForm(Requests("/hesk/auth2/order/honour/ext")[0]["body"].get<std::string>());
    EXPECT_EQ(form[1].second, "game:1.2");
    EXPECT_EQ(form[4].second, "gems_5");
    EXPECT_EQ(form[5].second, "1");
    EXPECT_EQ(form[6].second, "gems_5");
}

TEST_F(PayOrders, FailedSaveLeavesTheOldFileWhole) {
    Ready();
    SDKPayV3::AddOrder("HO-1", Item());
    const std::string before = ListText();
    // An order number may be added only once; the second attempt throws and does not overwrite the
    // entry.
    EXPECT_THROW(SDKPayV3::AddOrder("HO-1", Item()), Hesk::SdkError);
    // The temporary file cannot be created: a folder holds its name.
    std::filesystem::create_directory(ListFile().string() + ".tmp");
    // Unlike a duplicate, a failed save does not throw. It shows only in the log, and the old file
    // keeps its exact text.
    SDKPayV3::AddOrder("HO-2", Item());
    EXPECT_TRUE(log_.Contains("SaveOrderListJson = "));
    EXPECT_EQ(ListText(), before);
    // The folder has to go first, or saving the deletion would fail in the same way.
    std::filesystem::remove(ListFile().string() + ".tmp");
    SDKPayV3::DeleteOrder("HO-1");
    // Empty although HO-2 was added: an order whose save failed does not come back with the next
    // successful save.
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(before.find(kPayToken), std::string::npos);
}

}  // namespace
