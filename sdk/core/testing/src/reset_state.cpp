// Reset of the SDK core's process-wide objects for tests.
#include "hesk/testing.h"

#include "hesk/build_config_warder.h"
#include "hesk/names.h"
#include "hesk/settings.h"
#include "hesk/thread_manager.h"
#include "hesk/v3_sdk_manager.h"

namespace Hesk::testing {

// Writes the singletons' fields straight back to their starting values, then empties the
// main-thread queue and restores the settings. These objects outlive a test case, so whatever one
// case left in them would reach the next. A directory base must be set after this call, as
// SdkFixture::SetUp does, or it is lost.
void ResetSdkCoreState() {
    V3SDKManager& m = V3SDKManager::Manager();
    m.appInfo.reset();
    m.ClientID.clear();
    m.ClientKey.clear();
    m.ClientVersion.clear();
    m.Env = NamesEnv::gold;
    m.IsInit = false;
    m.isInit = false;
    m.m_eventTable.clear();
    m.m_eventList.clear();
    m.m_methodList.clear();
    m.m_methodDict.clear();
    m.NotificationHandel.reset();
    m.Logout();

    Names& n = Names::SharedInstance();
    n.env = NamesEnv::gold;
    n.JsonString.clear();
    n._serverList.reset();
    n._servicesDict.reset();

    BuildConfigWarder& b = BuildConfigWarder::Instance();
    b._postSDKReq.reset();
    b._postSDKResult.clear();
    b._sdkBooks.reset();

    ThreadManager::Clear();
    SDKSettings::ResetToDefaults();
}

}  // namespace Hesk::testing
