// BuildConfigWarder: registry of the SDK modules a build carries and the build-configuration
// report (bundle id, environment, client version, device ids, modules with versions).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Hesk::testing {
void ResetSdkCoreState();
}  // namespace Hesk::testing

namespace Hesk {

// A module's package record; only VersionName reaches the report.
class BuildConfigUpm {
public:
    BuildConfigUpm(std::string name, std::string versionName, std::int32_t versionCode,
                   std::int64_t buildTime)
        : name_(std::move(name)),
          versionName_(std::move(versionName)),
          versionCode_(versionCode),
          buildTime_(buildTime) {}

    const std::string& Name() const { return name_; }
    const std::string& NameSpace() const { return nameSpace_; }
    void SetNameSpace(std::string value) { nameSpace_ = std::move(value); }
    const std::string& VersionName() const { return versionName_; }
    std::int32_t VersionCode() const { return versionCode_; }
    std::int64_t BuildTime() const { return buildTime_; }

private:
    std::string name_;
    std::string nameSpace_;
    std::string versionName_;
    std::int32_t versionCode_;
    std::int64_t buildTime_;
};

// The host's input to the report.
struct PostBuildConfig {
    std::string BundleID;
    std::string ClientVersion;
    std::string Udid;
    std::string DeviceID;
};

// The report body. Texts that were never set are none and are written as "".
struct BuildConfigSDKInfo {
    struct EachSDK {
        std::string name;
        std::string version;
    };
    std::optional<std::string> bundle_id;
    std::optional<std::string> env;
    std::optional<std::string> client_version;
    std::optional<std::string> udid;
    std::optional<std::string> device_id;
    std::optional<std::vector<EachSDK>> sdk;

    // Compact JSON: bundle_id, env, client_version, udid, device_id, sdk, in this order.
    std::string ToJson() const;
};

class BuildConfigWarder {
public:
    using Registry = std::vector<std::pair<std::string, std::shared_ptr<const BuildConfigUpm>>>;
    using PostBuildConfigCallBack =
        std::function<void(bool success, const std::string& message, const std::string& content,
                           const std::shared_ptr<const BuildConfigSDKInfo>& postBuildConfig)>;

    static BuildConfigWarder& Instance();

    // Registers a module under a name; an empty name or no record is ignored, and the first
    // registration of a name stays.
    void KeepSDK(const std::string& name, std::shared_ptr<const BuildConfigUpm> buildConfigUpm);
    // The registry in registration order, or none before the first registration.
    const std::optional<Registry>& SDKBooks() const { return _sdkBooks; }

    // A report listing the registered modules (other fields none), or an empty report.
    BuildConfigSDKInfo PayOut() const;

    // Sends the report to the build-report host + "/beta/sdk"; the callback gets the request
    // layer's success and message, the reply body and the report sent.
    void PostSDKBuild(const std::optional<PostBuildConfig>& postBuildConfig,
                      PostBuildConfigCallBack callBack);

    const std::string& PostSDKResult() const { return _postSDKResult; }

    BuildConfigWarder(const BuildConfigWarder&) = delete;
    BuildConfigWarder& operator=(const BuildConfigWarder&) = delete;

private:
    friend void testing::ResetSdkCoreState();
    BuildConfigWarder() = default;

    std::shared_ptr<const BuildConfigSDKInfo> _postSDKReq;
    std::string _postSDKResult;
    std::optional<Registry> _sdkBooks;
};

}  // namespace Hesk
