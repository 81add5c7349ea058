// Forced-update check against the entrance's minimum version, and the update panel's actions.
#include "launcher/ver_force_update.h"

#include <algorithm>
#include <cctype>

#include <engine/application.h>
#include <java/handles.h>

#include "launcher/app_info.h"
#include "launcher/d.h"
#include "launcher/entrance.h"
#include "launcher/launch.h"
#include "launcher/launch_loading.h"
#include "launcher/settings.h"
#include "launcher/version_code.h"

namespace Game::Utils {

// Decides whether the running app is too old and drives the panel that says so. The check compares
// the app's version with the minimum the entrance names, then looks at a flag on Launch. Both
// panel buttons end the process, the confirm button after opening a URL. That URL comes from the
// entrance if it gives one of an accepted form, and otherwise is built from the launcher settings.
std::string VerForceUpdateUtils::DefaultForceUrl() {
    const auto& settings = Morv::LauncherConfig::Current();
    return "https://" + settings.storeHost + "/store/apps/details?id=" + settings.storePackageId;
}

std::string VerForceUpdateUtils::forceUrl() {
    auto url = Morv::Entrance::GetEntranceInfo("force_update_url");
    if (!url || url->empty()) return DefaultForceUrl();
    return *url;
}

bool VerForceUpdateUtils::IsOpenableUrl(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    std::string lower(url.size(), '\0');
    std::transform(url.begin(), url.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* scheme : {"https://", "http://", "market://"}) {
        std::string_view s(scheme);
        if (lower.size() > s.size() && lower.compare(0, s.size(), s) == 0) return true;
    }
    return false;
}

bool VerForceUpdateUtils::IsNeedForceVerUpdate(bool isShowPanel) {
    // The empty server text makes CheckVersionUpdate read the minimum from the entrance. Returning
    // here also keeps the panel from being shown a second time below.
    if (CheckVersionUpdate(Morv::AppInfo::Version(), "", isShowPanel)) return true;
    if (Morv::Launch::IsNeedVerUpdate) {
        if (isShowPanel) ShowVerUpdatePanel();
        return true;
    }
    return false;
}

bool VerForceUpdateUtils::CheckVersionUpdate(const std::string& localVerStr,
                                             const std::string& serverClientVerStr,
                                             bool isShowPanel) {
    VersionCode local(localVerStr);
    std::string serverText = serverClientVerStr;
    if (serverText.empty()) {
        serverText = Morv::Entrance::GetEntranceInfo("min_compatible_version").value_or("");
        // A missing minimum or one without a dot counts as 1.0.0, so a bare "2" is not compared as
        // version 2.
        if (serverText.find('.') == std::string::npos) serverText = "1.0.0";
    }
    int r = local.Compare(VersionCode(serverText));
    // Local 1.2.3 against 1.3.0 gives -1 and needs the update; against 1.2 it gives 0 and does
    // not.
    if (r == -1 && isShowPanel) ShowVerUpdatePanel();
    return r == -1;
}

void VerForceUpdateUtils::ShowVerUpdatePanel() {
    using Morv::Launch;
    Morv::LaunchLoading::ShowMessage(
        Launch::GetLanString("SOCIAL_channel_name_notification"), Launch::GetLanString("Context_1"),
        Launch::GetLanString("MENU_cancel_cap"), Launch::GetLanString("MENU_confirm_cap"),
        &OnClickCancelBtn, &OnClickOKBtn);
}

void VerForceUpdateUtils::OnClickOKBtn() {
    std::string url = forceUrl();
    if (!IsOpenableUrl(url)) {
        Morv::D::Error("force_update_url is not an http(s) or store URL; opening the store page");
        url = DefaultForceUrl();
    }
    // The URL has to be opened first, because Quit ends the process.
    engine::Application::OpenURL(url);
    Quit();
}

void VerForceUpdateUtils::OnClickCancelBtn() {
    Quit();
}

void VerForceUpdateUtils::Quit() {
    try {
        java::ClassRef process("android.os.Process");
        std::int32_t pid = process.CallStatic<std::int32_t>("myPid");
        process.CallStatic<void>("killProcess", pid);
    } catch (const java::JavaException&) {
        // Reached when the process class or one of its calls throws; the engine's own quit then
        // takes over.
        engine::Application::Quit();
    }
}

}  // namespace Game::Utils
