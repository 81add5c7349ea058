// Installable stand-ins of the Android classes the foundation calls: build facts, settings, the
// player's activity with its resources and system services, Play services availability, the
// process, the battery intent, sysfs reads and external storage. ThisMachine() describes this
// Linux machine from /proc and /sys; where nothing corresponds, the Java side answers as an
// Android device without that facility would (null service, missing field, no battery).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace Hesk::Standins {

struct MemoryState {
    std::int64_t totalBytes = 0;
    std::int64_t availableBytes = 0;
};

// Extras of the sticky battery intent ("level", "scale", "status", "temperature").
using BatteryExtras = std::map<std::string, std::int32_t>;

struct AndroidDevice {
    // android.os.Build.MANUFACTURER; none: the field is absent.
    std::optional<std::string> manufacturer;
    // android.os.Build$VERSION.
    std::string release;
    std::int32_t sdkInt = 33;
    // Country of the activity's configuration locale.
    std::string country;
    // Data link of the activity's launch intent; none: the intent has no data.
    std::function<std::optional<std::string>()> launchLink;
    // Settings$System "android_id"; none: null.
    std::optional<std::string> androidId;
    // Pixel size of "status_bar_height"; 0: the resource does not exist.
    std::int32_t statusBarHeight = 0;
    std::int32_t rotation = 0;
    // Telephony network type; none: no "phone" service.
    std::optional<std::int32_t> networkType;
    // isGooglePlayServicesAvailable result (0 success, 1 service missing).
    std::int32_t playServicesStatus = 1;
    // None: the activity manager's query fails.
    std::function<std::optional<MemoryState>()> memory;
    // Private dirty memory of a process in KiB; none: the query fails.
    std::function<std::optional<std::int32_t>(std::int32_t pid)> privateDirtyKiB;
    // None: registerReceiver gives null (no sticky battery intent).
    std::function<std::optional<BatteryExtras>()> battery;
    // RandomAccessFile opens absolute paths below this folder.
    std::filesystem::path fileRoot = "/";
    // Environment.getExternalStorageDirectory(); none: the call fails.
    std::optional<std::string> externalStorage;
    std::int32_t pid = 0;
};

// This machine: kernel release, DMI vendor, locale country from the environment, an Android id
// derived from the machine id and the package name (never the machine id itself), memory from
// /proc/meminfo, private dirty memory from /proc/<pid>/smaps_rollup, the first battery under
// /sys/class/power_supply, no telephony, no Play services, $HOME as external storage.
AndroidDevice ThisMachine(const std::string& packageName);

// Installs every class, replacing classes of the same names; android.os.Process only when no
// other stand-in set has installed it already (that one's myPid then answers).
void Install(AndroidDevice device);
// Removes the classes Install put in.
void Uninstall();

}  // namespace Hesk::Standins
