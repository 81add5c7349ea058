// Step reports and calls into the app's Java bridge class.
#include "launcher/drell_sdk.h"

#include <optional>

#include "engine/wall_clock.h"
#include "launcher/d.h"
#include "launcher/string_dic.h"

namespace Morv {
namespace {

// Sends start-up steps and general SDK calls to a Java bridge class through one class reference.
// Java() creates the reference at first use and keeps it until ResetHandle, after which the next
// call looks the class up again.
std::optional<java::ClassRef>& Handle() {
    static std::optional<java::ClassRef> handle;
    return handle;
}

}  // namespace

// The texts go through the serializer, which adds their quotes and escapes, while the time stamp
// is written as a bare JSON number.
std::string DrellCountReportInfo::ToJson() const {
    return "{\"start_name\":" + Jotra_StringDic::Serialize(start_name) +
           ",\"error_info\":" + Jotra_StringDic::Serialize(error_info) +
           ",\"time_stamps\":" + std::to_string(time_stamps) + "}";
}

const java::ClassRef& DrellSDK::Java() {
    auto& handle = Handle();
    if (!handle) handle.emplace(kBridgeClass);
    return *handle;
}

void DrellSDK::ResetHandle() {
    Handle().reset();
}

std::string DrellSDK::GetDeviceID() {
    std::string id = Java().CallStatic<std::string>("GetDeviceId");
    (void)Java().CallStatic<std::string>("Test1");
    D::Log("deviceid:" + id);
    return id;
}

void DrellSDK::CountReportEvent(const std::string& name, const std::string& json_str) {
    Java().CallStatic<void>("CountReportEvent", name, json_str);
}

// The two asset update steps make their own tracking call first; every step then sends a
// "start_flow" report whose start_name is the step's number as text.
void DrellSDK::GameStep(EGameStep step) {
    if (step == EGameStep::AssetUpdateFinish) {
        Java().CallStatic<void>("TrackUpdateEnd");
    } else if (step == EGameStep::AssetUpdate) {
        Java().CallStatic<void>("TrackUpdateBegin");
    }
    DrellCountReportInfo info;
    info.start_name = std::to_string(static_cast<std::int32_t>(step));
    info.time_stamps = engine::WallClock::UtcUnixMilliseconds();
    CountReportEvent("start_flow", info.ToJson());
}

void DrellSDK::CallSdk(const std::string& methName, const std::string& parm1,
                       const std::string& parm2) {
    // A failed SDK call is logged and dropped here, whereas exceptions from the other bridge calls
    // reach their callers.
    try {
        Java().CallStatic<void>("SdkCall", methName, parm1, parm2);
    } catch (const std::exception& e) {
        D::Error("CallSdk:" + methName + parm1 + parm2 + " " + e.what());
    }
}

}  // namespace Morv
