// SDKPush: forwards push initialisation and handler subscriptions to the host's proxy of a push
// mode, and registers a device's push token with the SDK's message service.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <engine/task.h>

namespace Hesk {

struct PushTokenReceivedEventArgs {
    std::any Token;
};
struct PushMessageReceivedEventArgs {};

// Fields of a registration; the optional ones are sent only when set.
struct DeviceRegisterSNSArgs {
    std::optional<std::string> DeviceType;
    std::optional<std::string> DeviceToken;
    std::optional<std::string> Language;
    std::optional<std::string> UserID;
    std::optional<std::string> UserName;
    std::optional<std::string> UserAccount;
    std::optional<std::string> BaiduAppID;
    std::optional<std::string> BaiduUserID;
    std::optional<std::string> BaiduChannel;
    std::optional<std::string> Location;
    std::optional<std::string> BundleID;
    std::optional<std::string> DeviceID;
};

class SDKPush {
public:
    enum class Mode { FCM = 0, APNS = 1, APNS_SANDBOX = 2 };
    enum class ResultCode { OK = 1, Error = 2 };

    using InitCallBack =
        std::function<void(ResultCode code, const std::string& msg, const std::any& data)>;
    using OnTokenReceived =
        std::function<void(const std::any& sender, const PushTokenReceivedEventArgs& args)>;
    using OnMessageReceived =
        std::function<void(const std::any& sender, const PushMessageReceivedEventArgs& args)>;

    SDKPush() = default;

    // Sets SDKPushLogger::debugMode. In the editor: cb(OK, "", none). On a device: the mode's
    // proxy's Init when one is registered, otherwise nothing.
    static void Init(Mode mode, InitCallBack cb, const std::optional<std::string>& text1,
                     const std::optional<std::string>& text2, bool debugMode);
    // The mode's proxy's operation on a device; nothing in the editor or without a proxy.
    static void AddTokenReceived(Mode mode, const OnTokenReceived& handler);
    static void RemoveTokenReceived(Mode mode, const OnTokenReceived& handler);
    static void AddMessageReceived(Mode mode, const OnMessageReceived& handler);
    static void RemoveMessageReceived(Mode mode, const OnMessageReceived& handler);

    // Form POST to "message" "/device/register/aws" with the character token. callBack (when set)
    // gets (OK, "success") for a reply whose "status" is true, else (Error, the reply's
    // "error_msg" when the service answered, or the request layer's message). A required field
    // that is none ends the task with ArgumentError before anything is sent.
    static engine::Task<void> RegistPushTokenToSNS(DeviceRegisterSNSArgs args,
                                                   InitCallBack callBack);

    // Whether the application runs inside the desktop editor (false here unless a test sets it).
    static bool InEditor();
    static void SetInEditor(bool editor);
};

namespace Push {

// Abstract base of the host's push proxies, one per mode.
class Proxy {
public:
    virtual ~Proxy() = default;

    virtual void Init(SDKPush::InitCallBack, const std::optional<std::string>&,
                      const std::optional<std::string>&, bool) {}
    virtual void AddTokenReceived(const SDKPush::OnTokenReceived&) {}
    virtual void RemoveTokenReceived(const SDKPush::OnTokenReceived&) {}
    virtual void AddMessageReceived(const SDKPush::OnMessageReceived&) {}
    virtual void RemoveMessageReceived(const SDKPush::OnMessageReceived&) {}

    // Filled by the host; proxies are not owned.
    static std::map<SDKPush::Mode, Proxy*> Proxies;
    static Proxy* P(SDKPush::Mode _mode);
};

struct SDKPushLogger {
    static bool debugMode;
};

}  // namespace Push

namespace testing {
// Empties the proxy map, clears the debug switch and the editor flag.
void ResetPushState();
}  // namespace testing

}  // namespace Hesk
