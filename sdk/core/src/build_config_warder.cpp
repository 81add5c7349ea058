// Module registry and the build-configuration report.
#include "hesk/build_config_warder.h"

#include "hesk/http2.h"
#include "hesk/jotra.h"
#include "hesk/settings.h"
#include "hesk/v3_sdk_manager.h"

namespace Hesk {

// Keeps a list of named SDK records and posts it, with a few build values from the host, as one
// JSON report. KeepSDK fills the list, PayOut copies it into a report, and PostSDKBuild adds the
// build values and sends the text made by ToJson. Records have to be kept before PostSDKBuild
// runs, since an empty list ends in a failed callback and no request. ToJson writes unset fields
// as empty text and an unset list as an empty array, so the set of keys stays the same.
std::string BuildConfigSDKInfo::ToJson() const {
    JsonValue out = JsonValue::object();
    out["bundle_id"] = bundle_id.value_or("");
    out["env"] = env.value_or("");
    out["client_version"] = client_version.value_or("");
    out["udid"] = udid.value_or("");
    out["device_id"] = device_id.value_or("");
    JsonValue list = JsonValue::array();
    if (sdk) {
        for (const auto& each : *sdk) {
            JsonValue item = JsonValue::object();
            item["name"] = each.name;
            item["version"] = each.version;
            list.push_back(std::move(item));
        }
    }
    out["sdk"] = std::move(list);
    return Jotra::Serialize(out);
}

BuildConfigWarder& BuildConfigWarder::Instance() {
    static std::mutex padlock;
    static BuildConfigWarder* instance = nullptr;
    std::lock_guard lock(padlock);
    if (instance == nullptr) instance = new BuildConfigWarder();  // lives for the process
    return *instance;
}

// The first record kept under a name wins: a later one with the same name is dropped. Order of
// arrival is preserved and becomes the order in the report.
void BuildConfigWarder::KeepSDK(const std::string& name,
                                std::shared_ptr<const BuildConfigUpm> buildConfigUpm) {
    if (name.empty() || !buildConfigUpm) return;
    if (!_sdkBooks) _sdkBooks.emplace();
    for (const auto& [known, record] : *_sdkBooks) {
        if (known == name) return;
    }
    _sdkBooks->emplace_back(name, std::move(buildConfigUpm));
}

BuildConfigSDKInfo BuildConfigWarder::PayOut() const {
    BuildConfigSDKInfo report;
    // With nothing kept, the sdk member stays unset instead of holding an empty list.
    if (!_sdkBooks || _sdkBooks->empty()) return report;
    report.sdk.emplace();
    for (const auto& [name, record] : *_sdkBooks) {
        report.sdk->push_back({name, record->VersionName()});
    }
    return report;
}

void BuildConfigWarder::PostSDKBuild(const std::optional<PostBuildConfig>& postBuildConfig,
                                     PostBuildConfigCallBack callBack) {
    if (!postBuildConfig) {
        if (callBack) callBack(false, "postBuildConfig is empty", "", nullptr);
        return;
    }
    if (!_sdkBooks || _sdkBooks->empty()) {
        if (callBack) callBack(false, "no sdk books", "", nullptr);
        return;
    }
    // Shared ownership lets the completion handler, the caller's callback and _postSDKReq hold the
    // same report after this function returns.
    auto report = std::make_shared<BuildConfigSDKInfo>(PayOut());
    report->bundle_id = postBuildConfig->BundleID;
    report->env = EnvName(V3SDKManager::Manager().Env);
    report->client_version = postBuildConfig->ClientVersion;
    report->udid = postBuildConfig->Udid;
    report->device_id = postBuildConfig->DeviceID;
    _postSDKReq = report;

    const std::string url =
        SDKSettings::BuildReportHost() + std::string(SDKSettings::kBuildReportPath);
    Http2::Post(url, report->ToJson(),
                // Each completion hands out the report it belongs to, also when a later report
                // was sent meanwhile.
                [this, callBack, report](bool success, const std::string& message,
                                         const std::optional<std::string>& content) {
                    // A refused URL or failed transfer brings no content, which is stored and
                    // passed on as empty text.
                    _postSDKResult = content.value_or("");
                    if (callBack) callBack(success, message, _postSDKResult, report);
                },
                {});
}

}  // namespace Hesk
