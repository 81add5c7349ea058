// Installable stand-ins for the Java classes the launcher calls: the publisher's SDK
// (com.vantu.sdk.open.SDKOpenApi, com.vantu.sdk.common.utils.MetaUtils), the app's bridge class
// (com.plimb.tovr.PlatformBridge) and android.os.Process. For tests and the demo.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <java/value.h>

namespace Morv::standins {

// One call that reached a stand-in, with its arguments as text.
struct JavaCall {
    std::string className;
    std::string method;
    std::vector<std::string> args;
};

// What the stand-ins answer and what they saw. Safe to read and change from any thread through
// its methods; the plain fields are read under the same lock.
class LauncherJavaState {
public:
    struct Config {
        bool firstRun = false;                       // SDKOpenApi.isFirstRun
        std::optional<java::Bytes> launchImage;      // SDKOpenApi.launchImage (none: null)
        std::optional<std::int32_t> pid = 2080001;   // MetaUtils.pid (none: throws)
        std::string deviceId = "linux-device-0001";  // PlatformBridge.GetDeviceId
        // PlatformBridge.GetEnterGame answers true from this poll on (1: at once).
        int enterGameAfterPolls = 1;
        // Methods of PlatformBridge that throw a Java exception when called.
        std::vector<std::string> failingMethods;
        // android.os.Process.killProcess of the own pid; default asks the engine to quit.
        std::function<void()> onKillOwnProcess;
    };

    Config GetConfig() const;
    void Update(const std::function<void(Config&)>& change);
    std::vector<JavaCall> Calls() const;
    // Calls of one method (by its name), in order.
    std::vector<JavaCall> CallsTo(const std::string& method) const;
    void ClearCalls();

    // Used by the stand-ins.
    void Record(JavaCall call);
    int NextEnterGamePoll();

private:
    mutable std::mutex mutex_;
    Config config_;
    std::vector<JavaCall> calls_;
    int enterGamePolls_ = 0;
};

// Installs (or re-installs) the four classes; they answer from the returned state.
std::shared_ptr<LauncherJavaState> InstallLauncherJavaClasses(
    LauncherJavaState::Config config = {});
void UninstallLauncherJavaClasses();

}  // namespace Morv::standins
