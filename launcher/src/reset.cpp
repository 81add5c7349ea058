// Reset of every piece of the launcher's static state.
#include "launcher/testing/reset.h"

#include "engine/wall_clock.h"
#include "launcher/app_info.h"
#include "launcher/deep_link.h"
#include "launcher/develop_tools.h"
#include "launcher/drell_sdk.h"
#include "launcher/entrance.h"
#include "launcher/launch.h"
#include "launcher/launch_loading.h"
#include "launcher/ref_holder.h"
#include "launcher/settings.h"
#include "launcher/wexa_config.h"

namespace Morv::testing {

// Puts the launcher's static state back to its starting point, so that one test does not see what
// an earlier one left behind. Some owners are reset through their own functions, and other statics
// are cleared directly.
void ResetLauncherState() {
    AppInfo::appInfo.reset();
    AppInfo::OtaCloseLogMode(false);
    // The next LauncherConfig::Current() reads the launcher_settings asset again.
    LauncherConfig::Reset();
    DevelopTools::Shutdown();
    ProcessDeepLinkMgr::Shutdown();
    ProcessDeepLinkMgr::OnDeepLinkActivatedBroadcast.Clear();
    Entrance::ResetState();
    Launch::I.Reset();
    Launch::IsNeedVerUpdate = false;
    Launch::IsNeedVerForceUpdate = false;
    Launch::LoadingLanDict.reset();
    Launch::SetBundleResolver(nullptr);
    Launch::SetStartup(nullptr);
    LaunchLoading::ResetState();
    // Destroys the held entries, so pointers obtained earlier from Find must not be used after
    // this.
    LaunchRefHolder::Clear();
    DrellSDK::ResetHandle();
    WexaD2Config::I.Reset();
    engine::WallClock::SetSource(nullptr);
}

}  // namespace Morv::testing
