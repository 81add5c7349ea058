// DrellSDK: start-up step reports ("start_flow") and other calls into the app's Java bridge
// class com.plimb.tovr.PlatformBridge; the step numbers EGameStep.
#pragma once

#include <cstdint>
#include <string>

#include <java/handles.h>

namespace Morv {

enum class EGameStep : std::int32_t {
    None = 0,
    Loading = 1,
    Entrance_st = 2,
    Entrance_ed = 3,
    CheckVer = 4,
    VerDownFnish = 5,
    AssetUpdate = 6,
    AssetUpdateFinish = 7,
    AutoRoleLogin = 8,
    RoleLoginResult = 9,
    LoadingFinish = 10,
    CheckGateFail = 110,
    CheckLoginFail = 111,
    CheckNotice_1 = 112,
    CheckNotice_2 = 113,
    CheckPrivacySettiongs_st = 114,
    CheckPrivacySettiongs_ed = 115,
    CheckGamePfFail = 116,
    CheckGameSDKFail = 117,
    CheckGameServerId = 118,
    ReceiveSDKSessionMsg = 119,
    SizePackageBegin = 120,
    SizePackageProgress = 121,
    SizePackageEnd = 122,
    MainRestart = 123,
};

enum class PackageType : std::int32_t {
    America = 0,
    Europe = 1,
    Asia = 2,
    America2 = 3,
    Europe2 = 4,
    Asia2 = 5,
    Russia = 6,
    Russia_HuaWei = 7,
};

// One step report.
struct DrellCountReportInfo {
    std::string start_name;
    std::string error_info;
    std::int64_t time_stamps = 0;  // milliseconds since 1970-01-01 00:00 UTC

    // Compact JSON with the fields in declared order.
    std::string ToJson() const;
};

class DrellSDK {
public:
    static constexpr const char* kBridgeClass = "com.plimb.tovr.PlatformBridge";

    // The bridge class handle, created on first use and kept. Java errors reach the caller.
    static const java::ClassRef& Java();
    static std::string GetDeviceID();
    static void CountReportEvent(const std::string& name, const std::string& json_str);
    // Track calls for steps 6 and 7, then the "start_flow" report. Java errors reach the caller.
    static void GameStep(EGameStep step);
    // Errors are logged, never passed on.
    static void CallSdk(const std::string& methName, const std::string& parm1,
                        const std::string& parm2);

    // Drops the kept handle (engine restart, tests).
    static void ResetHandle();
};

}  // namespace Morv
