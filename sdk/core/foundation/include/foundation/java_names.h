// Names of the Java classes, members and texts the foundation reaches through the bridge.
#pragma once

namespace Hesk::JavaNames {

// The engine player class; its static field holds the current activity.
inline constexpr const char* kPlayer = "org.clientcore.engine.Player";
inline constexpr const char* kCurrentActivity = "currentActivity";

inline constexpr const char* kBuild = "android.os.Build";
inline constexpr const char* kBuildVersion = "android.os.Build$VERSION";
inline constexpr const char* kSettingsSystem = "android.provider.Settings$System";
inline constexpr const char* kIntentFilter = "android.content.IntentFilter";
inline constexpr const char* kMemoryInfo = "android.app.ActivityManager$MemoryInfo";
inline constexpr const char* kProcess = "android.os.Process";
inline constexpr const char* kApiAvailability =
    "com.google.android.gms.common.GoogleApiAvailability";
inline constexpr const char* kRandomAccessFile = "java.io.RandomAccessFile";
inline constexpr const char* kEnvironment = "android.os.Environment";

inline constexpr const char* kBatteryChanged = "android.intent.action.BATTERY_CHANGED";
inline constexpr const char* kAndroidId = "android_id";

}  // namespace Hesk::JavaNames
