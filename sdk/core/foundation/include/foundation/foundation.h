// Static facade of device and application facts, the device-id entry points, emoji tagging of
// texts and the foundation's debug-trace switches.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/emoji_code_point.h"
#include "foundation/engine_device.h"
#include "foundation/errors.h"

namespace Hesk {

class Foundation {
public:
    using GoogleAdvertisingIDResponse = std::function<void(const std::string& advertisingID)>;
    using OpenUUIDsResponse = std::function<void(const std::vector<std::string>& openUUIDs)>;

    enum class AndroidScreenAngle { Angle_0 = 0, Angle_90 = 1, Angle_180 = 2, Angle_270 = 3 };

    static constexpr const char* DllName = "qarnfoundation";

    // Debug-trace switches: the global one and one per class name.
    static inline bool GlobalDebugLogEnable = false;
    static inline std::map<std::string, bool> ClassDebugLogEnableDict;
    // Free slot for a device id, read and written only by the host.
    static inline std::optional<std::string> uUdId;
    // Whether Play services may be asked at all; changed by ProhibitGooglePlay.
    static inline bool mOPenGooglePlayServices = true;

    // Every static switch, slot and waiting response of the foundation (and of its loggers, the
    // device id and the file helper) back to its start value. Main thread only.
    static void ResetState();

    // Identity, platform and locale.
    static int Platform();
    static std::string PlatformName();
    static std::string BundleIdentifier();
    static std::string AppVersion();
    static std::string OSVerison();
    static std::string DeviceName();
    static std::string GetAndroidManufacturer();
    static std::string LocaleCountryCode();
    static std::string LocaleLanguageCode();
    static std::string GetURLScheme();

    // Identifiers.
    static std::string AndroidID();
    static std::vector<std::string> OpenUUIDs();
    static bool RequestOpenUUIDs(const OpenUUIDsResponse& response);
    static bool RequestGoogleAdvertisingID(GoogleAdvertisingIDResponse response);
    static void ProhibitGooglePlay(bool flag);
    static bool IsPlayServicesAvailable();
    static std::string IOSAdvertisingID() { return ""; }
    static std::string IOSVendorID() { return ""; }
    static std::string MobileSerialNumber() { return ""; }
    static std::string MACAddress() { return ""; }
    static int DeviceRootState() { return -1; }
    static int SimulatorState() { return -1; }
    static float Latitude() { return 9999; }
    static float Longitude() { return 9999; }
    static float Altitude() { return 9999; }
    static std::string GetUDID();
    static void Init(bool judgetADID, bool useAndroidID);

    // Network.
    static int CurrentNetworkReachability();
    static std::string CurrentNetworkName();
    static std::string GetNetworkState();

    // Memory (MiB), battery and temperature; -1 on failure, logged at error level.
    static std::int64_t GetMemorySize();
    static std::int64_t GetUnusedMemory();
    static int GetCurrentAppUsedMemory();
    static double GetBattery();
    static int GetBatteryStatus();
    static double GetBatteryTemperature();
    static std::vector<std::string> GetCPUTemperature();

    // Processor, graphics and the summary record.
    static std::string GetDeviceModel();
    static std::string GetOperatingSystem();
    static std::string GetProcessorType();
    static std::string GetProcessorCount();
    static std::string GetProcessorFrequency();
    static std::string GetGPUName();
    static std::string GetGPUType();
    static std::string GetGPUMemorySize();
    static std::string DeviceInfo();

    // Screen.
    static ScreenRect ScreenSafeArea();
    static float ScreenSafeAreaMinX();
    static float ScreenSafeAreaMinY();
    static float ScreenSafeAreaMaxX();
    static float ScreenSafeAreaMaxY();
    static int ScreenWidth();
    static int ScreenHeight();
    static int CurrentScreenOrientation();
    static int GetAndroidStatusBarHeight();
    static int GetAndroidScreenAngle();

    // Emoji tagging. Item positions count UTF-16 code units; the UTF-8 forms convert to UTF-16
    // and back (malformed UTF-8 raises FoundationArgumentError). keepEmojiCode has no effect.
    static std::u16string ReplaceEmojiInStringWithTag(std::u16string_view originString,
                                                      std::u16string_view startTag,
                                                      std::u16string_view endTag,
                                                      bool keepEmojiCode);
    static std::u16string ReplaceEmojiInStringWithTagEx(
        std::u16string_view originString, std::vector<EmojiCodePoint>& emojiCodePointList,
        std::u16string_view startTag, std::u16string_view endTag, bool keepEmojiCode);
    static std::string ReplaceEmojiInStringWithTag(std::string_view originString,
                                                   std::string_view startTag,
                                                   std::string_view endTag, bool keepEmojiCode);
    static std::string ReplaceEmojiInStringWithTagEx(
        std::string_view originString, std::vector<EmojiCodePoint>& emojiCodePointList,
        std::string_view startTag, std::string_view endTag, bool keepEmojiCode);

    // Debug-trace switches.
    static bool DebugLogEnable(const std::string& className);
    // Raises FoundationArgumentError when className is already enabled.
    static void SetDebugLogEnable(const std::string& className, bool isJsonString);
    // Checks the debug configuration file in the data folder.
    static void GetLogConfigAtFile();

    // Native open-id answer of the iOS path: a comma-separated text, or null.
    static void OnOpenUUIDsResponse(const char* ptr);
};

// Load-time hook: checks the debug configuration file once per process; does nothing before the
// engine knows its data folder.
void QarnFoundationRuntimeInit();

}  // namespace Hesk
