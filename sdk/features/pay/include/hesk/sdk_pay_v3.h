// SDKPayV3: in-app purchases through the order service ("auth2", character token) and the
// host's store proxies, with a local list of created orders ("ZEPH_HESK_ORDER_LIST" in the data
// folder). Main thread only; every completion arrives there.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <hesk/jotra.h>

namespace Hesk {

// The host's description of a purchase; every field none until set.
struct BuyItemInfo {
    std::optional<std::string> ClientID, AccountID, ServerID, ServerName, Provider, PayToken,
        ProductID, Quantity, CPProduct, CharacterID, CharacterName, ExtensionInfo, ProductKey,
        ProductName;
};

enum class SDKPayV3ErrorCode {
    IAS_ERROR_UNKNOWN_ERROR = -1,
    IAS_ERROR_NO_ERROR = 0,
    IAS_ERROR_PAYMENT_IS_PAYING = 1,
    IAS_ERROR_PAYMENT_IS_CANCEL = 2,
    IAS_ERROR_MISSING_PARAMETER = 3,
    IAS_ERROR_JSON_ERROR = 6,
    IAS_ERROR_CANCEL_ORDER_FAILURE = 7,
    IAS_ERROR_CREATE_ORDER_FAILURE = 8,
    PAY_CP_PRODUCT_NOT_EXIST = 10,
    PAY_CP_CHANNEL_NOT_EXIST = 11,
    IOS_ORDER_UNCONFIRMED = 30,
    IOS_ORDER_NOT_FOUND = 31,
    GPLAY_ORDER_UNCONFIRMED = 32,
    GPLAY_ORDER_NOT_FOUND = 33,
    HUAWEIHMS_USER_NOT_LOGIN = 34,
    HUAWEIHMS_AREA_NOT_SUPPORTED = 35,
};
// Member name of a code ("IAS_ERROR_NO_ERROR", ...), or the number for other values.
std::string ErrorCodeName(SDKPayV3ErrorCode code);

class SDKPayV3Proxy;

class SDKPayV3 {
public:
    using Code = SDKPayV3ErrorCode;
    // Order in which the twelve carried fields appear in maps and list entries.
    using TextDict = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // Reply texts and error objects travel as their JSON text.
    using Data = std::optional<std::string>;
    using GeneralCallback =
        std::function<void(Code code, const std::string& message, const Data& data)>;
    using GetProductListCallBack =
        std::function<void(Code code, const std::string& message,
                           const std::optional<std::vector<JsonValue>>& buyList)>;
    using BuyItemCallBack = GeneralCallback;
    using SDKPayV3CallBack =
        std::function<void(bool success, const std::string& message, const Data& data)>;
    using RespondsToLog = std::function<void(const std::string& message)>;

    static constexpr const char* ORDER_CANCEL = "ORDER_CANCEL";
    static constexpr const char* ORDER_TIME = "ORDER_TIME";
    static constexpr const char* HESK_ORDER_LIST = "ZEPH_HESK_ORDER_LIST";
    static constexpr const char* ServerName = "auth2";

    static TextDict DictFromBuyItemInfo(const BuyItemInfo& Info);
    // SdkError naming the key when one of the twelve is missing.
    static BuyItemInfo DictToBuyItemInfo(const std::map<std::string, std::string>& Data);
    // Through Jotra::SafeGetString: missing keys (or no object) give empty texts; a null member
    // raises NullValueError.
    static BuyItemInfo DictToBuyItemInfo(const JsonValue* Data);

    // With a proxy for Provider: its Init; without: (0, "Provider :" + Provider + " not support!").
    static void Init(const std::string& ClientID, const std::string& Provider,
                     const std::string& CharacterID, GeneralCallback InitCallBack,
                     const std::string& Extension);
    // Product catalogue; Extensions[0] is the game id and [3] the package type (std::out_of_range
    // before any request when fewer than four are given).
    static void GetProductList(const std::string& Provider, GetProductListCallBack Callback,
                               const std::vector<std::string>& Extensions);
    // Local order check, order creation, then the provider's Buy.
    static void BuyItem(const BuyItemInfo& Info, BuyItemCallBack CallBack,
                        const std::vector<std::string>& Extension,
                        const std::optional<JsonValue>& paramValue);
    // Receipt verification with the store's purchase record (JSON text). Failed requests and
    // "5004" answers are repeated a bounded number of times (PaySettings).
    static void HandleVerifyOrder(const std::string& data, const std::string& provider);
    static void HandleCancelOrder(const std::string& OrderID, const std::string& reason);
    // SdkError when the order number is already listed.
    static void AddOrder(const std::string& orderID, const BuyItemInfo& Info);
    static void DeleteOrder(const std::string& OrderID);
    static void Log(const std::string&) {}

    // Order-service requests; parameters in the order the service documents.
    static void CreateOrder(const std::string& ClientID, const std::string& AccountID,
                            const std::string& ServerID, const std::string& Provider,
                            const std::string& PayToken, const std::string& ProductID,
                            const std::string& Quantity, SDKPayV3CallBack CallBack,
                            const std::string& AccessToken, const std::string& CPProduct,
                            const std::string& CharacterID, const std::string& ExtensionInfo,
                            const std::vector<std::string>& Extension,
                            const std::optional<JsonValue>& paramValue);
    static void CancelOrder(const std::string& OrderID, SDKPayV3CallBack CallBack,
                            const std::string& Reason, const std::string& AccessToken);
    static void QueryNotVerifyOrder(const std::string& ClientID, const std::string& AccountID,
                                    const std::string& ServerID, const std::string& Provider,
                                    SDKPayV3CallBack CallBack, const std::string& AccessToken);
    static void VerifyOrder(const std::string& ClientID, const std::string& Provider,
                            const std::string& PayToken, const std::string& ProductID,
                            const std::string& Quantity, const std::string& Payload,
                            const std::string& CPProduct, SDKPayV3CallBack CallBack,
                            const std::string& AccessToken, const std::string& ExtensionInfo);
    static void HonourExtWithOrderId(const std::string& Provider, const std::string& orderId,
                                     const std::string& IapInfo, SDKPayV3CallBack CallBack);
    static void ExceptionUpload(const std::string& Provider, const std::string& ExceptionPayload,
                                SDKPayV3CallBack CallBack);
    static void GetBuyList(const std::string& ClientID, const std::string& Provider,
                           SDKPayV3CallBack CallBack, const std::string& AccessToken,
                           const std::string& UserID);
    static void GetServerInfo(SDKPayV3CallBack CallBack);
    static void GetServerStatus(SDKPayV3CallBack CallBack);

    // True while a local order check runs.
    static bool CheckLoackFlag();
    static RespondsToLog LogDelegate;
};

// Base of the host's store proxies, registered under a provider name.
class SDKPayV3Proxy {
public:
    using InitCallBack = SDKPayV3::GeneralCallback;
    using GetProductListCallBack = SDKPayV3::GeneralCallback;
    using BuyItemCallBack = SDKPayV3::GeneralCallback;

    virtual ~SDKPayV3Proxy() = default;

    const std::string& Mode() const { return mode_; }

    virtual void Init(InitCallBack, const std::string&) {}
    virtual void ProductList(const std::vector<std::string>&, GetProductListCallBack,
                             const std::vector<std::string>&) {}
    virtual void Buy(const BuyItemInfo&, const std::string&, BuyItemCallBack,
                     const SDKPayV3::Data&) {}
    virtual void ConsumeProduct(const std::string&, const std::string&, const std::string&) {}
    virtual std::string CreatePayload(const BuyItemInfo&, const std::string&) { return {}; }

    // The proxy registered under the name, or none. Proxies are not owned.
    static SDKPayV3Proxy* P(const std::string& _mode);
    static std::map<std::string, SDKPayV3Proxy*>& Proxies();
    static void DebugProxy(const std::string&) {}
    static bool sDebugModeProxy;

protected:
    explicit SDKPayV3Proxy(std::string _mode) : mode_(std::move(_mode)) {}
    // Adds p under this proxy's Mode; SdkError when the name is taken.
    void Register(SDKPayV3Proxy* p);

private:
    std::string mode_;
};

namespace testing {
// Clears the proxies, the check flag and the repeat counters (main thread, nothing running).
void ResetPayState();
}  // namespace testing

}  // namespace Hesk
