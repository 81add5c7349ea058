// Environment switch from deep links: plain substring tests, dev before beta before gold.
#include "launcher/develop_tools.h"

#include "launcher/app_info.h"
#include "launcher/d.h"
#include "launcher/deep_link.h"

namespace Morv {

// Lets a deep link choose the environment and the log mode held by AppInfo. InitEnv subscribes to
// the deep-link broadcast once, and subscription_ holds the id, with 0 meaning not subscribed.
int DevelopTools::subscription_ = 0;

void DevelopTools::InitEnv() {
    if (subscription_ != 0) return;
    subscription_ = ProcessDeepLinkMgr::OnDeepLinkActivatedBroadcast.Add(
        [](const std::string& url) { ProcessStartupParams(url); });
}

void DevelopTools::Shutdown() {
    if (subscription_ != 0) ProcessDeepLinkMgr::OnDeepLinkActivatedBroadcast.Remove(subscription_);
    subscription_ = 0;
}

void DevelopTools::ProcessStartupParams(const std::string& urlData) {
    D::Error("ProcessStartupParams: urlData=" + urlData);
    if (!urlData.empty()) ProcessURLScheme(urlData);
}

// The first match wins, and without one the environment stays as it was. An AppInfo provider must
// be installed before an env value arrives.
void DevelopTools::ProcessURLScheme(const std::string& urlData) {
    auto has = [&](const char* part) { return urlData.find(part) != std::string::npos; };
    if (has("env=dev")) {
        AppInfo::OtaEntranceType(EnvironmentType::Dev);
    } else if (has("env=beta")) {
        AppInfo::OtaEntranceType(EnvironmentType::Beta);
    } else if (has("env=gold")) {
        AppInfo::OtaEntranceType(EnvironmentType::Gold);
    }
    // Set for each non-empty URL, so a later link without "log=none" turns the mode off again.
    AppInfo::OtaCloseLogMode(has("log=none"));
}

}  // namespace Morv
