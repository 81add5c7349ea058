// Push front: proxy forwarding per mode and the push-token registration.
#include "hesk/sdk_push.h"

#include <hesk/errors.h>
#include <hesk/jotra.h>
#include <hesk/sdk_core.h>

namespace Hesk {
namespace {

// Forwards push calls to the proxy held for a mode, and posts a device's push token to the message
// service. Forwarding looks the proxy up at the moment of the call, so a handler passed before its
// proxy is in the map is dropped, not queued. Registration gathers its fields first, then hands
// them to the core request with a callback that turns the reply into a result code. The proxy map,
// debug switch and editor flag are process-wide, so tests must reset them.
constexpr const char* kService = "message";
constexpr const char* kPath = "/device/register/aws";

// Returned by reference so that InEditor and SetInEditor work on the same function-local static.
bool& EditorFlag() {
    static bool editor = false;
    return editor;
}

// The proxy to forward to: only on a device.
Push::Proxy* DeviceProxy(SDKPush::Mode mode) {
    return SDKPush::InEditor() ? nullptr : Push::Proxy::P(mode);
}

// An empty string passes; just a missing value throws. The error names the form key, so a missing
// UserAccount is reported as "for_user".
void Required(JsonValue& params, const char* key, const std::optional<std::string>& value) {
    if (!value) throw SdkError(std::string("Value cannot be null. Parameter name: ") + key);
    params[key] = *value;
}

void Optional(JsonValue& params, const char* key, const std::optional<std::string>& value) {
    if (value) params[key] = *value;
}

}  // namespace

std::map<SDKPush::Mode, Push::Proxy*> Push::Proxy::Proxies;
bool Push::SDKPushLogger::debugMode = false;

// Uses find rather than operator[], so asking for an unregistered mode does not add a null entry
// to the map.
Push::Proxy* Push::Proxy::P(SDKPush::Mode _mode) {
    const auto it = Proxies.find(_mode);
    return it == Proxies.end() ? nullptr : it->second;
}

bool SDKPush::InEditor() {
    return EditorFlag();
}

void SDKPush::SetInEditor(bool editor) {
    EditorFlag() = editor;
}

void SDKPush::Init(Mode mode, InitCallBack cb, const std::optional<std::string>& text1,
                   const std::optional<std::string>& text2, bool debugMode) {
    // Set ahead of the editor check, so the switch changes even when no proxy takes the call.
    Push::SDKPushLogger::debugMode = debugMode;
    if (InEditor()) {
        if (cb) cb(ResultCode::OK, "", std::any());
        return;
    }
    if (auto* proxy = Push::Proxy::P(mode)) proxy->Init(std::move(cb), text1, text2, debugMode);
}

void SDKPush::AddTokenReceived(Mode mode, const OnTokenReceived& handler) {
    if (auto* proxy = DeviceProxy(mode)) proxy->AddTokenReceived(handler);
}
void SDKPush::RemoveTokenReceived(Mode mode, const OnTokenReceived& handler) {
    if (auto* proxy = DeviceProxy(mode)) proxy->RemoveTokenReceived(handler);
}
void SDKPush::AddMessageReceived(Mode mode, const OnMessageReceived& handler) {
    if (auto* proxy = DeviceProxy(mode)) proxy->AddMessageReceived(handler);
}
void SDKPush::RemoveMessageReceived(Mode mode, const OnMessageReceived& handler) {
    if (auto* proxy = DeviceProxy(mode)) proxy->RemoveMessageReceived(handler);
}

// Both parameters are taken by value: the coroutine keeps its own copies, which stay valid while
// it is suspended.
engine::Task<void> SDKPush::RegistPushTokenToSNS(DeviceRegisterSNSArgs args,
                                                 InitCallBack callBack) {
    JsonValue params = JsonValue::object();
    // The account access token of this system is always empty.
    params["access_token"] = "";
    // The order of these calls is the order of the form fields, and a test checks it. The first
    // missing field throws, so callBack is not called and the request is not created.
    Required(params, "device_type", args.DeviceType);
    Required(params, "device_token", args.DeviceToken);
    Required(params, "user_id", args.UserID);
    Required(params, "for_user", args.UserAccount);
    Required(params, "user_name", args.UserName);
    Required(params, "language", args.Language);
    Optional(params, "location", args.Location);
    Optional(params, "baidu_appid", args.BaiduAppID);
    Optional(params, "baidu_user", args.BaiduUserID);
    Optional(params, "baidu_channel", args.BaiduChannel);
    Optional(params, "appID", args.BundleID);
    Optional(params, "device_id", args.DeviceID);

    SDKCore::NamesRequestCallBack done = [callBack](bool success, const std::string& message,
                                                    const std::optional<std::string>& reply) {
        if (!callBack) return;
        const auto json = Jotra::Deserialize(reply);
        const JsonValue* object = json && json->is_object() ? &*json : nullptr;
        const auto status = Jotra::SafeGetString(object, "status");
        // The status is compared as text, so the JSON string "True" counts as well as a true
        // value.
        if (success && status == "True") {
            callBack(ResultCode::OK, "success", std::any());
            return;
        }
        const auto error = Jotra::SafeGetString(object, "error_msg");
        // The message "success" means the service did answer, so its own error_msg is the useful
        // text. A false status with "bad token" gives (Error, "bad token"), while a 503 passes on
        // the request layer's "error".
        callBack(ResultCode::Error, message == "success" ? error : message, std::any());
    };
    // Temporaries inside a co_await operand are not safe with this compiler: name them.
    auto request = SDKCore::HeskCharacterRequest(kService, kPath, SDKCore::Method::Post,
                                                 std::move(params), std::move(done));
    co_await std::move(request);
}

namespace testing {
void ResetPushState() {
    // Drops the pointers without deleting the proxies, which belong to whoever registered them.
    Push::Proxy::Proxies.clear();
    Push::SDKPushLogger::debugMode = false;
    SDKPush::SetInEditor(false);
}
}  // namespace testing

}  // namespace Hesk
