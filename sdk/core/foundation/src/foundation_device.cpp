// Device and application facts of the foundation, read afresh on each call, mostly from Java
// classes on the engine player's current activity.
#include <nlohmann/json.hpp>

#include <engine/application.h>
#include <engine/log.h>
#include <java/handles.h>

#include "foundation/foundation.h"
#include "foundation/foundation_logger.h"
#include "foundation/game_file_util_android.h"
#include "foundation/java_arrays.h"
#include "foundation/java_names.h"
#include "foundation/qarn_iso639.h"
#include "foundation/qarn_open_udid.h"

namespace Hesk {

namespace {

namespace N = JavaNames;

// At most one advertising id request waits here. While it is set, RequestGoogleAdvertisingID
// refuses a second caller, and both paths that answer move it out and clear it before calling it.
Foundation::GoogleAdvertisingIDResponse sWaitingGoogleAdvertisingIDResponse;
Foundation::OpenUUIDsResponse sWaitingOpenUUIDsResponse;

java::ObjectRef Activity() {
    // The activity is looked up again on each use instead of being kept, so a replaced activity is
    // picked up with no cache to refresh.
    return java::ClassRef(N::kPlayer).GetStatic<java::ObjectRef>(N::kCurrentActivity);
}

java::ObjectRef SystemService(const char* name) {
    return Activity().Call<java::ObjectRef>("getSystemService", name);
}

java::ObjectRef BatteryIntent() {
    java::ObjectRef filter = java::ClassRef(N::kIntentFilter).New(N::kBatteryChanged);
    // Android keeps the last battery broadcast. Registering an empty receiver for it subscribes
    // nothing and returns that last intent at once, so there is nothing to unregister later.
    return Activity().Call<java::ObjectRef>("registerReceiver", java::Value(), filter);
}

// The error's full text: the Java exception type with its message, or the message.
std::string FullText(const std::exception& e) {
    // A Java exception keeps its class name apart from its message, and what() is used only when
    // the cast fails. Class C with message M gives "C: M".
    if (const auto* je = dynamic_cast<const java::JavaException*>(&e)) {
        return je->JavaClassName() + ": " + je->Message();
    }
    return e.what();
}

// Shared by the memory and battery getters, which answer -1 on failure: the log names the
// operation and the cause while the caller sees only the number.
void LogFailure(const char* operation, const std::exception& e) {
    engine::Log::Error(std::string("QarnFoundation error : ") + operation + " error -> " +
                       FullText(e));
}

java::ObjectRef MemoryInfo() {
    // getMemoryInfo fills the object it is given and returns nothing, so an empty one is built
    // first and handed back after the call. A Java failure passes through to GetMemorySize or
    // GetUnusedMemory, which catch it.
    java::ObjectRef info = java::ClassRef(N::kMemoryInfo).New();
    SystemService("activity").Call("getMemoryInfo", info);
    return info;
}

// Bytes in one MiB, 1024 * 1024. Division by it is integral and rounds down: 3221225471 bytes, one
// short of 3 GiB, gives 3071.
constexpr std::int64_t kMiB = 1048576;

}  // namespace

int Foundation::Platform() {
    return static_cast<int>(engine::Application::Platform());
}

std::string Foundation::PlatformName() {
    // Desktop platforms have a name only inside the editor and mobile ones only outside it. An
    // Android player gives "ANDROID", while a Windows player gives an empty string, as do
    // platforms without a case here.
    const bool editor = engine::Application::IsEditor();
    switch (engine::Application::Platform()) {
        case engine::PlatformId::MacOS:
            return editor ? "OSXEditor" : "";
        case engine::PlatformId::Windows:
            return editor ? "WindowsEditor" : "";
        case engine::PlatformId::IOS:
            return editor ? "" : "IOS";
        case engine::PlatformId::Android:
            return editor ? "" : "ANDROID";
        default:
            return "";
    }
}

std::string Foundation::BundleIdentifier() {
    return engine::Application::Identifier();
}

std::string Foundation::AppVersion() {
    return engine::Application::Version();
}

std::string Foundation::OSVerison() {
    // A Java failure is not caught here and reaches the caller, unlike in GetAndroidManufacturer,
    // which turns it into an empty string.
    return java::ClassRef(N::kBuildVersion).GetStatic<std::string>("RELEASE");
}

std::string Foundation::DeviceName() {
    return EngineDeviceFacts::Current()->DeviceName();
}

std::string Foundation::GetAndroidManufacturer() {
    try {
        return java::ClassRef(N::kBuild).GetStatic<std::string>("MANUFACTURER");
    } catch (const std::exception&) {
        return "";
    }
}

// An empty result has two meanings: the locale names no region, or one of the Java calls failed.
std::string Foundation::LocaleCountryCode() {
    try {
        const auto sdk = java::ClassRef(N::kBuildVersion).GetStatic<std::int32_t>("SDK_INT");
        java::ObjectRef configuration = Activity()
                                            .Call<java::ObjectRef>("getResources")
                                            .Call<java::ObjectRef>("getConfiguration");
        // API level 24 replaced the single locale with a list ordered by preference, and
        // getLocales does not exist before it. Level 23 therefore reads the field, and level 24
        // takes item 0 of the list.
        java::ObjectRef locale = sdk < 24 ? configuration.Get<java::ObjectRef>("locale")
                                          : configuration.Call<java::ObjectRef>("getLocales")
                                                .Call<java::ObjectRef>("get", std::int32_t{0});
        return locale.Call<std::string>("getCountry");
    } catch (const std::exception&) {
        return "";
    }
}

std::string Foundation::LocaleLanguageCode() {
    const auto language = engine::Application::GetSystemLanguage();
    // The engine's name for the language is the key of the table, so German gives "de". A name
    // that the table lacks falls back to English.
    return QarnIso639::Lookup(engine::SystemLanguageName(language)).value_or("en");
}

std::string Foundation::GetURLScheme() {
    java::ObjectRef data =
        Activity().Call<java::ObjectRef>("getIntent").Call<java::ObjectRef>("getData");
    // Started without a data link: no link text.
    if (!data) return "";
    return data.Call<std::string>("toString");
}

std::string Foundation::AndroidID() {
    // The engine supplies this id, while OpenUUIDs reads the Android setting itself, so the two
    // values need not match.
    return EngineDeviceFacts::Current()->DeviceUniqueIdentifier();
}

std::vector<std::string> Foundation::OpenUUIDs() {
    java::ObjectRef resolver = Activity().Call<java::ObjectRef>("getContentResolver");
    // A normal return holds exactly one element. QarnOpenUDID takes that first element as the
    // Android id and stores it in the preferences.
    return {java::ClassRef(N::kSettingsSystem)
                .CallStatic<std::string>("getString", resolver, N::kAndroidId)};
}

bool Foundation::RequestOpenUUIDs(const OpenUUIDsResponse& response) {
    if (response) response({""});
    return true;
}

void Foundation::OnOpenUUIDsResponse(const char* ptr) {
    // A null pointer counts as empty text, because building a std::string from null is undefined.
    const std::string text = ptr ? ptr : "";
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        // Empty pieces are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty
        // piece, so the list has at least one element. For the last piece comma is npos, and npos
        // - start is still large enough for substr to run to the end.
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    auto waiting = std::move(sWaitingOpenUUIDsResponse);
    sWaitingOpenUUIDsResponse = nullptr;
    if (waiting) waiting(parts);
}

// Restores the shared switches and drops cached values. Waiting callbacks are discarded without
// being called, and ids already saved in the preferences store stay there.
void Foundation::ResetState() {
    GlobalDebugLogEnable = false;
    ClassDebugLogEnableDict.clear();
    uUdId.reset();
    mOPenGooglePlayServices = true;
    sWaitingGoogleAdvertisingIDResponse = nullptr;
    sWaitingOpenUUIDsResponse = nullptr;
    QarnLogManager::respondstoLogEvent = nullptr;
    QarnOpenUDID::mUseAndroidID = true;
    GameFileUtilAndroid::mCanWriteStorage = false;
    GameFileUtilAndroid::mExternalStorageDirectoryPath.clear();
}

// False means that the response was empty or that another request is still waiting, and this
// response is not kept. True means that it was taken, even if the platform request then fails to
// start.
bool Foundation::RequestGoogleAdvertisingID(GoogleAdvertisingIDResponse response) {
    if (!response) return false;
    if (sWaitingGoogleAdvertisingIDResponse) return false;
    // Stored before the request starts, because the callback below finds it only through this
    // variable and must see it even if the answer comes before the call returns.
    sWaitingGoogleAdvertisingIDResponse = std::move(response);
    const bool started = AdvertisingIdentifier::RequestAdvertisingIdentifierAsync(
        [](const std::string& advertisingId, bool, const std::string&) {
            // The slot may be empty by now if ResetState ran in between, and then the late answer
            // is dropped.
            auto waiting = std::move(sWaitingGoogleAdvertisingIDResponse);
            // Moving out need not leave the slot empty, so it is cleared explicitly. Doing so
            // before the call lets the response start a new request from within itself, which
            // would otherwise be refused.
            sWaitingGoogleAdvertisingIDResponse = nullptr;
            if (waiting) waiting(advertisingId);
        });
    if (!started) {
        // With no platform request under way nothing else would answer, so the response gets an
        // empty id at once and the slot is freed for the next caller.
        auto waiting = std::move(sWaitingGoogleAdvertisingIDResponse);
        sWaitingGoogleAdvertisingIDResponse = nullptr;
        if (waiting) waiting("");
    }
    return true;
}

void Foundation::ProhibitGooglePlay(bool flag) {
    // Stored inverted: passing true turns Play services off, and IsPlayServicesAvailable then
    // answers false without touching Java.
    mOPenGooglePlayServices = !flag;
}

bool Foundation::IsPlayServicesAvailable() {
    if (!mOPenGooglePlayServices) return false;
    java::ObjectRef availability =
        java::ClassRef(N::kApiAvailability).CallStatic<java::ObjectRef>("getInstance");
    // The Java call returns a ConnectionResult code, where 0 is success. Other codes, such as 1
    // for a missing service or 2 for one that needs an update, count as unavailable.
    return availability.Call<std::int32_t>("isGooglePlayServicesAvailable", Activity()) == 0;
}

std::string Foundation::GetUDID() {
    return QarnOpenUDID::GetUDID();
}

void Foundation::Init(bool judgetADID, bool useAndroidID) {
    // The second argument decides which form of id a later GetUDID builds when none is saved yet,
    // so this call belongs before it.
    QarnOpenUDID::Init(judgetADID, useAndroidID);
}

int Foundation::CurrentNetworkReachability() {
    // The engine's enum is passed on as its number. CurrentNetworkName and GetNetworkState read 1
    // as mobile data, 2 as Wi-Fi and the rest as no connection.
    return static_cast<int>(EngineDeviceFacts::Current()->InternetReachability());
}

std::string Foundation::CurrentNetworkName() {
    switch (CurrentNetworkReachability()) {
        case 1:
            return "wwan";
        case 2:
            return "wifi";
        default:
            return "";
    }
}

std::string Foundation::GetNetworkState() {
    const int reachability = CurrentNetworkReachability();
    if (reachability == 2) return "WIFI";
    if (reachability != 1) return "NoNetwork";
    try {
        // On mobile data the result is the telephony type number as text, for example "13" for
        // LTE, so callers must expect digits beside "WIFI" and "NoNetwork". A failed read, such as
        // one refused for lack of permission, gives "-1".
        return std::to_string(SystemService("phone").Call<std::int32_t>("getNetworkType"));
    } catch (const std::exception&) {
        return "-1";
    }
}

std::int64_t Foundation::GetMemorySize() {
    try {
        // Whole MiB of memory on the device. Failure gives -1, which a real size cannot produce.
        return MemoryInfo().Get<std::int64_t>("totalMem") / kMiB;
    } catch (const std::exception& e) {
        LogFailure("GetMemorySize", e);
        return -1;
    }
}

std::int64_t Foundation::GetUnusedMemory() {
    try {
        // This figure covers the whole device and changes from call to call, while
        // GetCurrentAppUsedMemory looks at this process alone.
        return MemoryInfo().Get<std::int64_t>("availMem") / kMiB;
    } catch (const std::exception& e) {
        LogFailure("GetUnusedMemory", e);
        return -1;
    }
}

int Foundation::GetCurrentAppUsedMemory() {
    try {
        const auto pid = java::ClassRef(N::kProcess).CallStatic<std::int32_t>("myPid");
        // The Java method takes an int[] of process ids and returns one entry for each in the same
        // order, so with a single id the entry at index 0 is this process.
        java::ObjectRef infos =
            SystemService("activity")
                .Call<java::ObjectRef>("getProcessMemoryInfo", JavaArrays::NewIntArray({pid}));
        // The value is in kB, so 204800 gives 200 MiB. Only private dirty pages count, which
        // leaves out memory shared with other processes.
        return JavaArrays::ObjectAt(infos, 0).Call<std::int32_t>("getTotalPrivateDirty") / 1024;
    } catch (const std::exception& e) {
        LogFailure("GetCurrentAppUsedMemory", e);
        return -1;
    }
}

double Foundation::GetBattery() {
    try {
        java::ObjectRef intent = BatteryIntent();
        const auto level = intent.Call<std::int32_t>("getIntExtra", "level", std::int32_t{0});
        const auto scale = intent.Call<std::int32_t>("getIntExtra", "scale", std::int32_t{0});
        // The level is counted in units of the scale: 45 out of 100 gives 0.45. Both are cast
        // first because an integer division would give 0 for anything below a full charge.
        return static_cast<double>(level) / static_cast<double>(scale);
    } catch (const std::exception& e) {
        LogFailure("GetBattery", e);
        return -1;
    }
}

int Foundation::GetBatteryStatus() {
    try {
        // The raw BatteryManager code is returned, such as 2 for charging or 5 for full. The
        // default 0 shows that the intent carried no status, and -1 that the read failed.
        return BatteryIntent().Call<std::int32_t>("getIntExtra", "status", std::int32_t{0});
    } catch (const std::exception& e) {
        LogFailure("GetBatteryStatus", e);
        return -1;
    }
}

double Foundation::GetBatteryTemperature() {
    try {
        // Android reports tenths of a degree Celsius, so 315 becomes 31.5. Dividing by 10.0
        // instead of 10 keeps the fraction.
        return BatteryIntent().Call<std::int32_t>("getIntExtra", "temperature", std::int32_t{0}) /
               10.0;
    } catch (const std::exception& e) {
        LogFailure("GetBatteryTemperature", e);
        return -1;
    }
}

std::vector<std::string> Foundation::GetCPUTemperature() {
    // Which of these files exists depends on the chip and its kernel, so they are all tried. Some
    // paths can lead to the same sensor, as the two for thermal_zone0 do, and its reading may then
    // appear twice.
    static const char* const kFiles[] = {
        "/sys/devices/system/cpu/cpu0/cpufreq/cpu_temp",
        "/sys/devices/system/cpu/cpu0/cpufreq/FakeShmoo_cpu_temp",
        "/sys/class/thermal/thermal_zone1/temp",
        "/sys/class/i2c-adapter/i2c-4/4-004c/temperature",
        "/sys/devices/platform/tegra-i2c.3/i2c-4/4-004c/temperature",
        "/sys/devices/platform/omap/omap_temp_sensor.0/temperature",
        "/sys/devices/platform/tegra_tmon/temp1_input",
        "/sys/kernel/debug/tegra_thermal/temp_tj",
        "/sys/devices/platform/s5p-tmu/temperature",
        "/sys/class/thermal/thermal_zone0/temp",
        "/sys/devices/virtual/thermal/thermal_zone0/temp",
        "/sys/class/hwmon/hwmon0/device/temp1_input",
        "/sys/devices/virtual/thermal/thermal_zone1/temp",
        "/sys/devices/platform/s5p-tmu/curr_temp",
    };
    std::vector<std::string> lines;
    // Lines are kept as raw text without their path. Drivers differ in unit, so 42 degrees may
    // read as "42" or "42000", and the caller has to tell them apart.
    for (const char* path : kFiles) {
        // The catch sits inside the loop, so a missing or unreadable file skips that path alone
        // and the list may end up empty.
        try {
            java::ObjectRef file = java::ClassRef(N::kRandomAccessFile).New(path, "r");
            const auto line = file.Call<std::string>("readLine");
            // Closing has its own catch so that a failure there does not lose the line already
            // read.
            try {
                file.Call("close");
            } catch (const std::exception&) {
            }
            if (!line.empty()) lines.push_back(line);
        } catch (const std::exception&) {
        }
    }
    return lines;
}

std::string Foundation::GetDeviceModel() {
    return EngineDeviceFacts::Current()->DeviceModel();
}

std::string Foundation::GetOperatingSystem() {
    return EngineDeviceFacts::Current()->OperatingSystem();
}

std::string Foundation::GetProcessorType() {
    return EngineDeviceFacts::Current()->ProcessorType();
}

std::string Foundation::GetProcessorCount() {
    return std::to_string(EngineDeviceFacts::Current()->ProcessorCount());
}

std::string Foundation::GetProcessorFrequency() {
    return std::to_string(EngineDeviceFacts::Current()->ProcessorFrequency());
}

std::string Foundation::GetGPUName() {
    return EngineDeviceFacts::Current()->GraphicsDeviceName();
}

std::string Foundation::GetGPUType() {
    return EngineDeviceFacts::Current()->GraphicsDeviceType();
}

std::string Foundation::GetGPUMemorySize() {
    return std::to_string(EngineDeviceFacts::Current()->GraphicsMemorySize());
}

std::string Foundation::DeviceInfo() {
    // Written by the JSON writer so that quotes or backslashes in a fact cannot break the record.
    nlohmann::ordered_json record;
    // The ordered JSON type keeps keys in the order they are added here, where the plain type
    // would sort them. Values are all text, numbers included.
    record["model"] = GetDeviceModel();
    // A failed memory read appears in the record as "-1" and does not stop the other facts from
    // being collected.
    record["memory"] = std::to_string(GetMemorySize());
    record["os"] = GetOperatingSystem();
    record["CPUCou"] = GetProcessorCount();
    record["CPUFre"] = GetProcessorFrequency();
    record["CPUTyp"] = GetProcessorType();
    record["GPUNam"] = GetGPUName();
    record["GPUMem"] = GetGPUMemorySize();
    record["GPUTyp"] = GetGPUType();
    record["network"] = GetNetworkState();
    // The -1 asks for one compact line, and false leaves non-ASCII text as UTF-8. With the replace
    // handler, invalid UTF-8 bytes become the replacement character, where the default handler
    // would throw.
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ScreenRect Foundation::ScreenSafeArea() {
    return EngineDeviceFacts::Current()->SafeArea();
}

float Foundation::ScreenSafeAreaMinX() {
    return ScreenSafeArea().x;
}

float Foundation::ScreenSafeAreaMinY() {
    return ScreenSafeArea().y;
}

float Foundation::ScreenSafeAreaMaxX() {
    // The rectangle is read once so that both numbers belong to the same moment even if the screen
    // turns. With x 44 and width 2000 the edge lies at 2044.
    const auto area = ScreenSafeArea();
    return area.x + area.width;
}

float Foundation::ScreenSafeAreaMaxY() {
    // One reading serves both terms here too: y 34 and height 1000 give 1034.
    const auto area = ScreenSafeArea();
    return area.y + area.height;
}

int Foundation::ScreenWidth() {
    return engine::Application::ScreenWidth();
}

int Foundation::ScreenHeight() {
    return engine::Application::ScreenHeight();
}

int Foundation::CurrentScreenOrientation() {
    return EngineDeviceFacts::Current()->ScreenOrientation();
}

int Foundation::GetAndroidStatusBarHeight() {
    try {
        java::ObjectRef resources = Activity().Call<java::ObjectRef>("getResources");
        // The height is looked up by resource name in the "android" package. An unknown name gives
        // id 0, and asking for the size of that id would throw, hence the check before the second
        // call. The result is in pixels.
        const auto id =
            resources.Call<std::int32_t>("getIdentifier", "status_bar_height", "dimen", "android");
        return id > 0 ? resources.Call<std::int32_t>("getDimensionPixelSize", id) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int Foundation::GetAndroidScreenAngle() {
    try {
        // The value is a Surface rotation constant, not degrees: 0, 1, 2 and 3 stand for 0, 90,
        // 180 and 270. A failure gives 0 too, the same as the natural orientation.
        return SystemService("window")
            .Call<java::ObjectRef>("getDefaultDisplay")
            .Call<std::int32_t>("getRotation");
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace Hesk
