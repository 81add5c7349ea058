// Purchases: product list, local order check, order creation, receipt verification with bounded
// repeats, and the order-service requests.
#include "hesk/sdk_pay_v3.h"

#include <engine/log.h>
#include <engine/task.h>
#include <hesk/errors.h>
#include <hesk/http2.h>
#include <hesk/names.h>
#include <hesk/pay_settings.h>
#include <hesk/sd.h>
#include <hesk/sdk_core.h>
#include <hesk/url_text.h>
#include <hesk/v3_sdk_manager.h>

#include "order_list.h"

namespace Hesk {
namespace {

using Code = SDKPayV3ErrorCode;

// Carries a purchase from the host to the store and back. BuyItem first has CheckLocalOrderList
// cancel a leftover open order, then creates an order at the service; OnOrderCreated records it in
// the list file and hands it to the provider's proxy. Verification is a separate path:
// HandleVerifyOrder takes the store's record, finds the listed entry by order number, asks the
// service and lets the proxy consume the product. Order-service requests go through Send, whose
// callbacks may run long after the starting call returned. The check flag and the proxy map are
// shared without a lock.
constexpr const char* kKeys[] = {"ClientID",    "AccountID",     "ServerID",   "Provider",
                                 "PayToken",    "ProductID",     "Quantity",   "CPProduct",
                                 "CharacterID", "ExtensionInfo", "ProductKey", "ProductName"};
// Doubles as a marker: BuyItem compares the message with this text to tell a refused second
// purchase from other failures, so both places must use the same constant.
constexpr const char* kBusy = "当前有未处理完的支付流程,请稍后尝试.";
constexpr const char* kCancelReason =
    "Prevent the inability to create a new order and cancel the current order.";

// Module state: the check flag and the proxies.
struct PayState {
    // Set when CheckLocalOrderList starts and held while its cancel request is under way; each way
    // out clears it before calling back, otherwise later purchases would be refused as busy.
    bool check_running = false;
    std::map<std::string, SDKPayV3Proxy*> proxies;
};

PayState& State() {
    // Built on first use, so a proxy that registers during static initialisation already finds a
    // valid map.
    static PayState state;
    return state;
}

std::string Text(const std::optional<std::string>& value) {
    return value.value_or("");
}

// Fields of the twelve keys, in key order.
std::array<std::optional<std::string>*, 12> Fields(BuyItemInfo& i) {
    // The order must match kKeys, because the conversions pair the two by index. The pointers lead
    // into the given object and are valid only while it lives. ServerName and CharacterName have
    // no key, so they are lost when an info is stored and read back.
    return {&i.ClientID,    &i.AccountID,     &i.ServerID,   &i.Provider,
            &i.PayToken,    &i.ProductID,     &i.Quantity,   &i.CPProduct,
            &i.CharacterID, &i.ExtensionInfo, &i.ProductKey, &i.ProductName};
}

JsonValue EntryOf(const BuyItemInfo& Info) {
    JsonValue entry = JsonValue::object();
    for (const auto& [key, value] : SDKPayV3::DictFromBuyItemInfo(Info)) {
        // An unset field becomes JSON null and so stays distinct from a field set to the empty
        // text.
        entry[key] = value ? JsonValue(*value) : JsonValue(nullptr);
    }
    return entry;
}

void Send(std::string path, SDKCore::Method method, JsonValue params,
          SDKPayV3::SDKPayV3CallBack callBack) {
    engine::StartTask(SDKCore::HeskCharacterRequest(
        SDKPayV3::ServerName, std::move(path), method, std::move(params),
        [callBack = std::move(callBack)](bool success, const std::string& message,
                                         const std::optional<std::string>& data) {
            // Callers may pass no callback, as CancelUnpaid does; calling an empty std::function
            // would throw.
            if (callBack) callBack(success, message, data);
        }));
}

// Gives a pointer into the object, valid until that object changes or dies. A non-object counts as
// having no members, so callers can chain lookups; a member that is present but null still gives a
// pointer, which is why callers test is_null separately.
const JsonValue* Member(const JsonValue& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void RemoveExpired() {
    auto list = pay::ReadOrderList();
    if (!list) return;
    const std::int64_t now = pay::NowSeconds();
    // The numbers are collected first and erased afterwards, because erasing inside the loop would
    // invalidate the iterator it runs on.
    std::vector<std::string> expired;
    for (const auto& [order_no, entry] : list->items()) {
        const JsonValue* time = Member(entry, SDKPayV3::ORDER_TIME);
        // Entries made by AddOrder carry no time, so they are not subject to expiry.
        if (!time) continue;
        std::int64_t created = 0;
        try {
            created = Jotra::ToInt64(*time);
        } catch (const std::exception&) {
            continue;  // no readable time: never expires
        }
        // The limit is 3 * 86400 = 259200 seconds. An entry created at 1000000 is still kept at
        // 1259200, where the difference equals the limit, and goes at 1259201.
        if (now - created > PaySettings::kOrderExpirySeconds) expired.push_back(order_no);
    }
    if (expired.empty()) return;
    for (const auto& order_no : expired) list->erase(order_no);
    // Tokens are dropped only once the shorter list is on disk; after a failed save the entries
    // are still listed and still need them.
    if (pay::SaveOrderList(list)) {
        for (const auto& order_no : expired) pay::ForgetPayToken(order_no);
    }
}

// Decides whether a new order may be created: the callback gets IAS_ERROR_NO_ERROR when nothing is
// open or the open order was cancelled. It is called without a null check, so it must not be
// empty.
void CheckLocalOrderList(SDKPayV3::GeneralCallback callback) {
    SD::LogError("[SDKPayV3]: BuyItem");
    auto& state = State();
    if (state.check_running) {
        callback(Code::IAS_ERROR_UNKNOWN_ERROR, kBusy, std::nullopt);
        return;
    }
    state.check_running = true;
    const auto list = pay::ReadOrderList();
    if (!list || list->empty()) {
        state.check_running = false;
        callback(Code::IAS_ERROR_NO_ERROR, "", std::nullopt);
        return;
    }
    std::optional<std::string> open;
    for (const auto& [order_no, entry] : list->items()) {
        const JsonValue* cancel = Member(entry, SDKPayV3::ORDER_CANCEL);
        // "0" marks an order that was created and not cancelled. With several of them the last in
        // iteration order wins, and one check cancels just that one: with A and B both at "0", B
        // is cancelled now and A is left for the next purchase.
        if (cancel && cancel->is_string() && cancel->get<std::string>() == "0") open = order_no;
    }
    if (!open) {
        state.check_running = false;
        callback(Code::IAS_ERROR_NO_ERROR, "", std::nullopt);
        // Runs after the callback and reads the list afresh, so it works on whatever the callback
        // left in the file. Cancelled entries marked "1" stay listed until this step finds them
        // too old.
        RemoveExpired();
        return;
    }
    // The flag stays set until the service answers, so a second BuyItem in the meantime gets the
    // busy answer instead of cancelling the same order twice.
    SDKPayV3::CancelOrder(
        *open,
        [order_no = *open, callback](bool success, const std::string& message,
                                     const SDKPayV3::Data& data) {
            State().check_running = false;
            if (!success) {
                callback(Code::IAS_ERROR_CANCEL_ORDER_FAILURE, message, data);
                return;
            }
            // The list is read again because it may have changed while the request was under way;
            // saving the earlier copy would undo those changes. An entry that has gone meanwhile
            // is not recreated.
            auto now = pay::ReadOrderList();
            if (now && now->contains(order_no) && (*now)[order_no].is_object()) {
                (*now)[order_no][SDKPayV3::ORDER_CANCEL] = "1";
                pay::SaveOrderList(now);
            }
            callback(Code::IAS_ERROR_NO_ERROR, "", std::nullopt);
        },
        kCancelReason, "");
}

// Handles the reply of QueryNotVerifyOrder by sending one cancel request for each listed order
// with an id. Nobody waits for the answers, and the local list is left alone.
void CancelUnpaid(bool success, const SDKPayV3::Data& data) {
    SD::LogError("[SDKPayV3]: 存在未支付, 也为取消的订单. 这里把订单都取消. ");
    if (!success) return;
    const auto reply = Jotra::Deserialize(data);
    if (!reply || !reply->is_object()) return;
    const JsonValue* list = Member(*reply, "order_list");
    if (!list || !list->is_array()) return;
    for (const auto& element : *list) {
        const JsonValue* id = Member(element, "order_id");
        if (!id || id->is_null()) continue;
        // TextForm lets the id be a number or a text in the reply.
        SDKPayV3::CancelOrder(Jotra::TextForm(*id), nullptr, "", "");
    }
}

// Checks the creation reply level by level and answers the host at the first level that fails. For
// {"code":0,"data":{"order":{"orderNo":"A17"}}} the code is zero and the number has three
// characters, so the order is listed and the proxy's Buy starts.
void OnOrderCreated(const BuyItemInfo& Info, const SDKPayV3::BuyItemCallBack& CallBack,
                    bool success, const std::string& message, const SDKPayV3::Data& data) {
    engine::Log::Info(FormatText("BuyItem : CreateOrder!  success:{0}    message:{1}    data:{2}",
                                 {ToText(success), message, Text(data)}));
    SD::LogError("[SDKPayV3]: CreateOrder is success : {0}", success);
    if (!success) {
        SD::LogError("[SDKPayV3]: 创建订单失败,回调支付失败");
        CallBack(Code::IAS_ERROR_CREATE_ORDER_FAILURE, message, data);
        return;
    }
    const auto reply = Jotra::Deserialize(data);
    if (!reply || !reply->is_object()) {
        CallBack(Code::IAS_ERROR_UNKNOWN_ERROR, "创建订单解析失败", data);
        return;
    }
    const JsonValue* code = Member(*reply, "code");
    std::string code_text;
    bool zero = false;
    if (code && !code->is_null()) {
        code_text = Jotra::TextForm(*code);
        try {
            // Both 0 and "0" count as success. Booleans and fractions are refused before the
            // conversion, and a text that fails to convert ends in the catch as not zero. A
            // missing code leaves code_text empty and is an error as well.
            zero = (code->is_number_integer() || code->is_string()) && Jotra::ToInt64(*code) == 0;
        } catch (const std::exception&) {
            zero = false;
        }
    }
    if (!zero) {
        CallBack(Code::IAS_ERROR_UNKNOWN_ERROR, "创建订单解析失败  errCode " + code_text, data);
        return;
    }
    engine::Log::Error("code:" + code_text);
    const JsonValue* order_data = Member(*reply, "data");
    if (!order_data || !order_data->is_object()) {
        CallBack(Code::IAS_ERROR_UNKNOWN_ERROR, "创建订单解析失败  orderData == null ", data);
        return;
    }
    const JsonValue* order = Member(*order_data, "order");
    // Only an absent "order" ends here. One that is null or not an object goes on with an empty
    // number and so reaches the branch that reads "error_msg".
    if (!order) {
        CallBack(Code::IAS_ERROR_UNKNOWN_ERROR, "创建订单解析失败  获取orderData错误 ", data);
        return;
    }
    const std::string order_no = order->is_object() ? Jotra::SafeGetString(*order, "orderNo") : "";
    engine::Log::Error("orderID:" + order_no);
    // A number shorter than two characters is treated as no order at all.
    if (order_no.size() >= 2) {
        JsonValue entry = EntryOf(Info);
        // The entry is written before Buy, so that a verification started by the store's answer
        // can find it by its number. "0" leaves it open for cancelling at the next purchase, and
        // the time, kept as text, is what RemoveExpired measures.
        entry[SDKPayV3::ORDER_CANCEL] = "0";
        entry[SDKPayV3::ORDER_TIME] = std::to_string(pay::NowSeconds());
        auto list = pay::ReadOrderList();
        // A file that holds no JSON object is started over with this order as its sole entry.
        if (!list) list = JsonValue::object();
        (*list)[order_no] = pay::StoredEntry(order_no, std::move(entry));
        pay::SaveOrderList(list);
        const std::string provider = Text(Info.Provider);
        // Without a proxy the order has already been created and listed; it stays at "0", so the
        // next BuyItem cancels it before creating another.
        if (auto* proxy = SDKPayV3Proxy::P(provider)) {
            SD::LogError("[SDKPayV3]: 发起三方购买 ");
            // The proxy also gets the raw creation reply, so it can read provider-specific parts
            // itself. Its result is passed to the host unchanged; no verification is started from
            // here.
            proxy->Buy(
                Info, order_no,
                [CallBack](Code c, const std::string& m, const SDKPayV3::Data& d) {
                    SD::LogError("[SDKPayV3]: 处理三方支付结果： {0}", ErrorCodeName(c));
                    CallBack(c, m, d);
                },
                data);
        } else {
            SD::LogError("[SDKPayV3]: 发起三方存在，直接购买 ");
            CallBack(Code::PAY_CP_CHANNEL_NOT_EXIST, provider + " channel not exist! ", data);
        }
        return;
    }
    const std::string err = Jotra::SafeGetString(*order_data, "error_msg");
    // The service refuses a new order while unpaid ones exist, recognised by this part of its
    // message. They are queried and cancelled in the background, while the present purchase still
    // fails below at once, so the host has to start it again.
    if (err.find("already has unpaid") != std::string::npos) {
        SDKPayV3::QueryNotVerifyOrder(
            Text(Info.ClientID), Text(Info.AccountID), Text(Info.ServerID), Text(Info.Provider),
            [](bool s, const std::string&, const SDKPayV3::Data& d) { CancelUnpaid(s, d); }, "");
    }
    SD::LogError("[SDKPayV3]: 创建订单失败,请稍后尝试,后台返回: ");
    CallBack(Code::IAS_ERROR_UNKNOWN_ERROR, "创建订单失败,请稍后尝试,后台返回: " + err, data);
}

// Declared ahead because the calls form a circle: an attempt calls Repeat, which starts
// RepeatLater, which calls the next attempt.
void VerifyAttempt(const std::string& data, const std::string& provider, std::size_t repeat);

// The texts are taken by value because the coroutine outlives the call that started it; references
// would dangle after the wait.
engine::Task<void> RepeatLater(std::string data, std::string provider, std::size_t repeat) {
    co_await engine::WaitSecondsRealtime(PaySettings::kVerifyRepeatDelaysSeconds[repeat]);
    VerifyAttempt(data, provider, repeat + 1);
}

// Starts the verification again after the next wait, while waits are left.
void Repeat(const std::string& data, const std::string& provider, std::size_t repeat) {
    // This check also keeps the index in RepeatLater within the array. Repeats 0, 1 and 2 wait 1,
    // 2 and 4 seconds, and 3 gives up: at most four attempts with seven seconds of waiting between
    // them.
    if (repeat >= PaySettings::kVerifyRepeatDelaysSeconds.size()) {
        SD::LogError("HandleVerifyOrder: giving up after {0} repeats", repeat);
        return;
    }
    engine::StartTask(RepeatLater(data, provider, repeat));
}

// The comparison is exact, so "TRUE" or "yes" does not count.
bool Truthy(const std::string& text) {
    return text == "True" || text == "true" || text == "1";
}

// Makes one verification attempt; repeat tells how many waits came before it. The outer try covers
// only the part up to sending the request. The callbacks run outside it, so they catch parse
// errors themselves.
void VerifyAttempt(const std::string& data, const std::string& provider, std::size_t repeat) {
    try {
        const auto record = Jotra::Deserialize(data);
        const std::string orderID = Jotra::SafeGetString(record, "order_id");
        const std::string product_id = Jotra::SafeGetString(record, "product_id");

        BuyItemInfo Info;
        {
            const auto list = pay::ReadOrderList();
            const JsonValue* entry = list ? Member(*list, orderID.c_str()) : nullptr;
            if (entry && entry->is_object()) {
                // The file holds an empty pay token, so it has to be restored before the
                // conversion; otherwise a listed order would look like one without a token.
                const JsonValue restored = pay::RestoredEntry(orderID, *entry);
                Info = SDKPayV3::DictToBuyItemInfo(&restored);
            } else {
                // An unlisted order goes on with empty texts, which the defaults further down
                // partly fill from the store's record.
                Info = SDKPayV3::DictToBuyItemInfo(nullptr);
            }
        }

        // Without a pay token a "gplay" purchase is verified by order number together with the
        // store's data and signature. Other providers take the normal route even when the token is
        // empty.
        if (Text(Info.PayToken).empty() && provider == "gplay") {
            const std::string iap = "iap_data=" + Jotra::SafeGetString(record, "iap_data") +
                                    "&signature=" + Jotra::SafeGetString(record, "signature");
            SDKPayV3::HonourExtWithOrderId(
                provider, orderID, iap,
                [data, provider, repeat, orderID, cp = Text(Info.CPProduct)](
                    bool success, const std::string&, const SDKPayV3::Data& reply) {
                    // Both routes share the same repeat count, but here only a failed request is
                    // repeated; the reply's error code is not looked at.
                    if (!success) return Repeat(data, provider, repeat);
                    const auto json = Jotra::Deserialize(reply);
                    std::string remove;
                    try {
                        remove = Jotra::SafeGetString(json, "need_remove_order");
                    } catch (const std::exception&) {
                    }
                    // An unreadable reply leaves the text empty, so it ends here: the product is
                    // not consumed and nothing is repeated.
                    if (!Truthy(remove)) return;
                    if (auto* proxy = SDKPayV3Proxy::P(provider)) {
                        proxy->ConsumeProduct(cp, orderID, data);
                    }
                });
            return;
        }

        std::string payload;
        // The lookup uses the provider stored in the entry, not the argument, and the payload
        // stays empty when no proxy has that name. It comes before the defaults, so the proxy sees
        // the fields as they were listed.
        if (auto* proxy = SDKPayV3Proxy::P(Text(Info.Provider))) {
            payload = proxy->CreatePayload(Info, data);
        }
        // A client id of up to five characters counts as unusable: "12345" is replaced by the
        // SDK's own id, while "123456" is kept.
        if (Text(Info.ClientID).size() <= 5) Info.ClientID = SDKCore::ClientId();
        if (Text(Info.CPProduct).empty()) Info.CPProduct = product_id;
        if (Text(Info.ProductID).empty()) Info.ProductID = product_id;
        if (Text(Info.Quantity).empty()) Info.Quantity = "1";
        SDKPayV3::VerifyOrder(
            Text(Info.ClientID), provider, Text(Info.PayToken), Text(Info.ProductID),
            Text(Info.Quantity), payload, Text(Info.CPProduct),
            [data, provider, repeat, orderID, cp = Text(Info.CPProduct)](
                bool success, const std::string&, const SDKPayV3::Data& reply) {
                std::string code;
                try {
                    code = Jotra::SafeGetString(Jotra::Deserialize(reply), "error_code");
                } catch (const std::exception&) {
                }
                // A failed request may come without a readable reply, so success is tested along
                // with the code. Code "0" goes on to consume the product; any other code,
                // including an empty one, ends the attempts without consuming it.
                if (!success || code == "5004") return Repeat(data, provider, repeat);
                if (code != "0") return;
                if (auto* proxy = SDKPayV3Proxy::P(provider)) {
                    proxy->ConsumeProduct(cp, orderID, data);
                }
            },
            "", Text(Info.ExtensionInfo));
    } catch (const std::exception& e) {
        // An exception before the request was sent, such as one from an unreadable record, is
        // logged and not repeated.
        SD::LogError(std::string("HandleVerifyOrder catch = ") + e.what());
    }
}

}  // namespace

SDKPayV3::RespondsToLog SDKPayV3::LogDelegate;
bool SDKPayV3Proxy::sDebugModeProxy = false;

std::string ErrorCodeName(SDKPayV3ErrorCode code) {
    switch (code) {
// The macro builds the case label and the returned text from one name, so they cannot drift apart.
// There is no default: a value outside the enum falls out of the switch and is returned as its
// number, 12 as "12".
#define PAY_CODE(name)            \
    case SDKPayV3ErrorCode::name: \
        return #name;
        PAY_CODE(IAS_ERROR_UNKNOWN_ERROR)
        PAY_CODE(IAS_ERROR_NO_ERROR)
        PAY_CODE(IAS_ERROR_PAYMENT_IS_PAYING)
        PAY_CODE(IAS_ERROR_PAYMENT_IS_CANCEL)
        PAY_CODE(IAS_ERROR_MISSING_PARAMETER)
        PAY_CODE(IAS_ERROR_JSON_ERROR)
        PAY_CODE(IAS_ERROR_CANCEL_ORDER_FAILURE)
        PAY_CODE(IAS_ERROR_CREATE_ORDER_FAILURE)
        PAY_CODE(PAY_CP_PRODUCT_NOT_EXIST)
        PAY_CODE(PAY_CP_CHANNEL_NOT_EXIST)
        PAY_CODE(IOS_ORDER_UNCONFIRMED)
        PAY_CODE(IOS_ORDER_NOT_FOUND)
        PAY_CODE(GPLAY_ORDER_UNCONFIRMED)
        PAY_CODE(GPLAY_ORDER_NOT_FOUND)
        PAY_CODE(HUAWEIHMS_USER_NOT_LOGIN)
        PAY_CODE(HUAWEIHMS_AREA_NOT_SUPPORTED)
#undef PAY_CODE
    }
    return std::to_string(static_cast<int>(code));
}

SDKPayV3::TextDict SDKPayV3::DictFromBuyItemInfo(const BuyItemInfo& Info) {
    // Fields needs a modifiable object, hence the copy. The result has one pair for each key, with
    // unset fields kept as none.
    BuyItemInfo copy = Info;
    const auto fields = Fields(copy);
    TextDict out;
    for (std::size_t i = 0; i < fields.size(); ++i) out.emplace_back(kKeys[i], *fields[i]);
    return out;
}

// The strict form: the first missing key in key order raises the error, and the partly filled info
// is discarded.
BuyItemInfo SDKPayV3::DictToBuyItemInfo(const std::map<std::string, std::string>& Data) {
    BuyItemInfo info;
    const auto fields = Fields(info);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto it = Data.find(kKeys[i]);
        if (it == Data.end()) {
            throw SdkError(std::string("The given key '") + kKeys[i] +
                           "' was not present in the dictionary.");
        }
        *fields[i] = it->second;
    }
    return info;
}

// The lenient form: afterwards each of the twelve fields is set, if only to the empty text. Code
// that uses the result must therefore test for emptiness, not for none.
BuyItemInfo SDKPayV3::DictToBuyItemInfo(const JsonValue* Data) {
    BuyItemInfo info;
    const auto fields = Fields(info);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        *fields[i] = Jotra::SafeGetString(Data, kKeys[i]);
    }
    return info;
}

void SDKPayV3::Init(const std::string&, const std::string& Provider, const std::string&,
                    GeneralCallback InitCallBack, const std::string& Extension) {
    if (auto* proxy = SDKPayV3Proxy::P(Provider)) {
        // The wrapper gives the proxy something it can call even when the host passed no callback.
        proxy->Init(
            [InitCallBack](Code code, const std::string& message, const Data& data) {
                if (InitCallBack) InitCallBack(code, message, data);
            },
            Extension);
        return;
    }
    if (InitCallBack) {
        // The code is IAS_ERROR_NO_ERROR here too, so only the message tells the host that nothing
        // was initialised.
        InitCallBack(Code::IAS_ERROR_NO_ERROR, "Provider :" + Provider + " not support!",
                     std::nullopt);
    }
}

// The proxy only has to exist; its own ProductList is not called. Callback is used without a null
// check, so it must not be empty.
void SDKPayV3::GetProductList(const std::string& Provider, GetProductListCallBack Callback,
                              const std::vector<std::string>& Extensions) {
    SD::LogError("SDKPayV3.GetProductList 111....");
    if (!SDKPayV3Proxy::P(Provider)) {
        Callback(Code::IAS_ERROR_UNKNOWN_ERROR, "Provider :" + Provider + " not support!",
                 std::nullopt);
        return;
    }
    SD::LogError("SDKPayV3.GetProductList 222....");
    const std::string game_id = Extensions.at(0);
    const std::string package_type = Extensions.at(3);
    auto& names = Names::SharedInstance();
    // Both values are encoded, so that a character such as "&" in them cannot split the query.
    const std::string url = names.GetNames(names.env) + "/api/v2/buylist/drell?game_id=" +
                            UrlText::EncodeQueryComponent(game_id) +
                            "&package_type=" + UrlText::EncodeQueryComponent(package_type);
    Http2::Get(url, [Callback](bool success, const std::string&,
                               const std::optional<std::string>& content) {
        const std::string reply = Text(content);
        engine::Log::Info("GetProductList CallBack:" + reply);
        if (!success) {
            Callback(Code::IAS_ERROR_UNKNOWN_ERROR, "Get Hesk product list error!", std::nullopt);
            return;
        }
        std::vector<JsonValue> list;
        try {
            const auto json = Jotra::Deserialize(reply);
            const JsonValue* data = json ? Member(*json, "data") : nullptr;
            const JsonValue* buy = data && data->is_object() ? Member(*data, "buy_list") : nullptr;
            // A missing, wrongly typed or empty list is thrown so that it shares the answer for
            // unparsable JSON. The callback for a good list stays outside the try, so an exception
            // from the host is not reported as a JSON error.
            if (!buy || !buy->is_array() || buy->empty()) throw SdkError("no buy_list");
            list.assign(buy->begin(), buy->end());
        } catch (const std::exception&) {
            Callback(Code::IAS_ERROR_UNKNOWN_ERROR, "Get Hesk product list is json error!" + reply,
                     std::nullopt);
            return;
        }
        // One product with a non-empty "cp_product" is enough, and then the whole list is passed
        // on: of three products with one named, the host gets all three.
        std::size_t named = 0;
        for (const auto& element : list) {
            const JsonValue* cp = Member(element, "cp_product");
            if (cp && cp->is_string() && !cp->get<std::string>().empty()) ++named;
        }
        if (named == 0) {
            Callback(Code::IAS_ERROR_UNKNOWN_ERROR,
                     "Get Hesk product list is empty! data = " + reply, std::nullopt);
            return;
        }
        Callback(Code::IAS_ERROR_NO_ERROR, "", list);
    });
}

void SDKPayV3::BuyItem(const BuyItemInfo& Info, BuyItemCallBack CallBack,
                       const std::vector<std::string>&,
                       const std::optional<JsonValue>& paramValue) {
    SD::LogError("[SDKPayV3]: BuyItem");
    auto answer = [CallBack](Code code, const std::string& message, const Data& data) {
        if (CallBack) CallBack(code, message, data);
    };
    // The info and parameters are captured by value because the check may wait for a cancel
    // request before it calls back.
    CheckLocalOrderList(
        [Info, answer, paramValue](Code code, const std::string& message, const Data& data) {
            if (code == Code::IAS_ERROR_UNKNOWN_ERROR && message == kBusy) {
                // Another purchase is being checked: refused as it is.
                answer(code, message, data);
                return;
            }
            if (code != Code::IAS_ERROR_NO_ERROR) {
                SD::LogError("[SDKPayV3]: CheckLocalOrderList end code:" + ErrorCodeName(code));
                SD::LogError("[SDKPayV3]: BuyItem Error IAS_ERROR_CREATE_ORDER_FAILURE");
                // A failed cancel is reported as a failed creation with a fixed message; the
                // service's own message is dropped, but its data is passed along.
                answer(Code::IAS_ERROR_CREATE_ORDER_FAILURE,
                       "cancel order failure , can not create new order", data);
                return;
            }
            SD::LogError("[SDKPayV3]: start CreateOrder");
            CreateOrder(
                Text(Info.ClientID), Text(Info.AccountID), Text(Info.ServerID), Text(Info.Provider),
                Text(Info.PayToken), Text(Info.ProductID), Text(Info.Quantity),
                [Info, answer](bool success, const std::string& m, const Data& d) {
                    OnOrderCreated(Info, answer, success, m, d);
                },
                "", Text(Info.CPProduct), Text(Info.CharacterID), Text(Info.ExtensionInfo), {},
                paramValue);
        });
}

void SDKPayV3::HandleVerifyOrder(const std::string& data, const std::string& provider) {
    // Each call starts its own count at 0, so calling again for the same record gives it a full
    // set of repeats, independent of those still waiting.
    VerifyAttempt(data, provider, 0);
}

void SDKPayV3::HandleCancelOrder(const std::string& OrderID, const std::string& reason) {
    CancelOrder(
        OrderID,
        [OrderID](bool success, const std::string&, const Data&) {
            // The entry goes only after the service confirmed the cancel. The check before a
            // purchase instead keeps its entry and marks it "1".
            if (success) DeleteOrder(OrderID);
        },
        reason, "");
}

void SDKPayV3::AddOrder(const std::string& orderID, const BuyItemInfo& Info) {
    auto list = pay::ReadOrderList();
    if (!list) list = JsonValue::object();
    // The test has to come before StoredEntry, which would already overwrite the existing order's
    // token in the credential storage.
    if (list->contains(orderID)) {
        throw SdkError("An item with the same key has already been added. Key: " + orderID);
    }
    (*list)[orderID] = pay::StoredEntry(orderID, EntryOf(Info));
    pay::SaveOrderList(list);
}

void SDKPayV3::DeleteOrder(const std::string& OrderID) {
    auto list = pay::ReadOrderList();
    // An order that is not listed causes no write, and its stored token is not touched either.
    if (!list || list->empty() || !list->contains(OrderID)) return;
    list->erase(OrderID);
    if (pay::SaveOrderList(list)) pay::ForgetPayToken(OrderID);
}

void SDKPayV3::CreateOrder(const std::string& ClientID, const std::string& AccountID,
                           const std::string& ServerID, const std::string& Provider,
                           const std::string& PayToken, const std::string& ProductID,
                           const std::string& Quantity, SDKPayV3CallBack CallBack,
                           const std::string& AccessToken, const std::string& CPProduct,
                           const std::string& CharacterID, const std::string& ExtensionInfo,
                           const std::vector<std::string>&,
                           const std::optional<JsonValue>& paramValue) {
    engine::Log::Info("CreateOrder!");
    JsonValue p = JsonValue::object();
    p["access_token"] = AccessToken;
    p["client_id"] = ClientID;
    p["account_id"] = AccountID;
    p["server_id"] = ServerID;
    p["provider"] = Provider;
    p["pay_token"] = PayToken;
    p["product_id"] = ProductID;
    p["quantity"] = Quantity;
    p["cp_product"] = CPProduct;
    p["character_id"] = CharacterID;
    p["ext_info"] = ExtensionInfo;
    if (paramValue && paramValue->is_object()) {
        auto found = [&](const char* key) -> std::string {
            const JsonValue* v = Member(*paramValue, key);
            return v && !v->is_null() ? Jotra::TextForm(*v) : std::string();
        };
        engine::Log::Info(FormatText(
            "CreateOrder paramValue! userID:{0}   gameID:{1} OS:{2} package_type:{3}",
            {found("userId"), found("game_id"), found("platformFlag"), found("packageFlag")}));
        const std::pair<const char*, const char*> mapped[] = {
            {"userId", "userId"},
            {"game_id", "game_id"},
            {"platformFlag", "OS"},
            {"packageFlag", "package_type"},
            {"isThirdCreateOrder", "isThirdCreateOrder"},
            {"country", "country"}};
        for (const auto& [from, to] : mapped) {
            // An absent or null value leaves its key out of the request, unlike the fixed fields
            // above, which are sent even when empty. For example, "platformFlag" arrives at the
            // service as "OS", in text form.
            const JsonValue* v = Member(*paramValue, from);
            if (v && !v->is_null()) p[to] = Jotra::TextForm(*v);
        }
    }
    Send("/api/v2/clientorder/create/drell", SDKCore::Method::Post, std::move(p),
         std::move(CallBack));
}

// Only asks the service; the local list is left to the callers, which mark or delete the entry
// when the answer comes.
void SDKPayV3::CancelOrder(const std::string& OrderID, SDKPayV3CallBack CallBack,
                           const std::string& Reason, const std::string& AccessToken) {
    JsonValue p = JsonValue::object();
    p["access_token"] = AccessToken;
    p["order_id"] = OrderID;
    p["reason"] = Reason;
    Send("/cancel/clientorder", SDKCore::Method::Post, std::move(p), std::move(CallBack));
}

void SDKPayV3::QueryNotVerifyOrder(const std::string& ClientID, const std::string& AccountID,
                                   const std::string& ServerID, const std::string& Provider,
                                   SDKPayV3CallBack CallBack, const std::string& AccessToken) {
    JsonValue p = JsonValue::object();
    p["access_token"] = AccessToken;
    p["client_id"] = ClientID;
    p["account_id"] = AccountID;
    p["server_id"] = ServerID;
    p["provider"] = Provider;
    Send("/unpaid/clientorder", SDKCore::Method::Get, std::move(p), std::move(CallBack));
}

// No order number is among the parameters, so a caller that needs it afterwards has to keep it in
// its callback, as VerifyAttempt does.
void SDKPayV3::VerifyOrder(const std::string& ClientID, const std::string& Provider,
                           const std::string& PayToken, const std::string& ProductID,
                           const std::string& Quantity, const std::string& Payload,
                           const std::string& CPProduct, SDKPayV3CallBack CallBack,
                           const std::string& AccessToken, const std::string& ExtensionInfo) {
    JsonValue p = JsonValue::object();
    p["access_token"] = AccessToken;
    p["client_id"] = ClientID;
    p["provider"] = Provider;
    p["pay_token"] = PayToken;
    p["product_id"] = ProductID;
    p["quantity"] = Quantity;
    p["cp_product"] = CPProduct;
    p["ext_info"] = ExtensionInfo;
    p["payload"] = Payload;
    Send("/order/honour/ext", SDKCore::Method::Post, std::move(p), std::move(CallBack));
}

void SDKPayV3::HonourExtWithOrderId(const std::string& Provider, const std::string& orderId,
                                    const std::string& IapInfo, SDKPayV3CallBack CallBack) {
    JsonValue p = JsonValue::object();
    p["provider"] = Provider;
    p["order_id"] = orderId;
    p["iap_info"] = IapInfo;
    Send("/order/honour/ext/without/paytoken", SDKCore::Method::Post, std::move(p),
         std::move(CallBack));
}

void SDKPayV3::ExceptionUpload(const std::string& Provider, const std::string& ExceptionPayload,
                               SDKPayV3CallBack CallBack) {
    JsonValue p = JsonValue::object();
    p["provider"] = Provider;
    p["exception_payload"] = ExceptionPayload;
    Send("/order/exception/upload", SDKCore::Method::Post, std::move(p), std::move(CallBack));
}

// Passes the reply on as raw text, whereas GetProductList checks and unpacks its list before
// answering.
void SDKPayV3::GetBuyList(const std::string& ClientID, const std::string& Provider,
                          SDKPayV3CallBack CallBack, const std::string& AccessToken,
                          const std::string& UserID) {
    JsonValue p = JsonValue::object();
    p["access_token"] = AccessToken;
    p["client_id"] = ClientID;
    p["provider"] = Provider;
    p["user_id"] = UserID;
    Send("/buylist", SDKCore::Method::Get, std::move(p), std::move(CallBack));
}

void SDKPayV3::GetServerInfo(SDKPayV3CallBack CallBack) {
    Send("/info", SDKCore::Method::Get, JsonValue::object(), std::move(CallBack));
}

void SDKPayV3::GetServerStatus(SDKPayV3CallBack CallBack) {
    Send("/status", SDKCore::Method::Get, JsonValue::object(), std::move(CallBack));
}

// Already false when the check calls back, so it does not cover the order creation or the store
// purchase that follow.
bool SDKPayV3::CheckLoackFlag() {
    return State().check_running;
}

SDKPayV3Proxy* SDKPayV3Proxy::P(const std::string& _mode) {
    const auto& proxies = State().proxies;
    const auto it = proxies.find(_mode);
    return it == proxies.end() ? nullptr : it->second;
}

// Gives the live map, so changes take effect at once and skip the duplicate test in Register.
std::map<std::string, SDKPayV3Proxy*>& SDKPayV3Proxy::Proxies() {
    return State().proxies;
}

// The key is the Mode of the object it is called on, not that of p. Only the pointer is kept, so p
// must stay alive for as long as it is listed.
void SDKPayV3Proxy::Register(SDKPayV3Proxy* p) {
    auto& proxies = State().proxies;
    if (proxies.contains(mode_)) {
        throw SdkError("An item with the same key has already been added. Key: " + mode_);
    }
    proxies[mode_] = p;
}

namespace testing {
void ResetPayState() {
    // Drops the proxy pointers without deleting the proxies, and leaves the order file and stored
    // tokens alone. Repeat counts travel as arguments of the waiting attempts, so an attempt still
    // waiting would carry on.
    State() = PayState{};
    SDKPayV3Proxy::sDebugModeProxy = false;
}
}  // namespace testing

}  // namespace Hesk
