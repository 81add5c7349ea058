// Android class stand-ins over the bridge, backed by an AndroidDevice description.
#include "foundation/standins/android_device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <engine/application.h>
#include <java/handles.h>
#include <java/registry.h>
#include <java/testing/process_standin.h>

#include "foundation/java_arrays.h"
#include "foundation/java_names.h"
#include "foundation/machine_files.h"

namespace Hesk::Standins {

namespace {

namespace N = JavaNames;
namespace fs = std::filesystem;
using java::Args;
using java::Instance;
using java::Value;

// Registers Java classes in the bridge's registry that answer from one shared, read-only
// AndroidDevice, so code that goes through Java gets its values from a plain description. Install
// moves the description into a shared_ptr and passes it to the four Install helpers, whose lambdas
// hold that pointer for as long as the classes need it. Apart from the player's activity, objects
// are created by class name when a method runs, so one helper may refer to classes that another
// installs. ThisMachine fills a description from /proc, /sys and the environment, and Uninstall
// undoes an Install by walking kClasses.
constexpr const char* kActivity = "android.app.Activity";
constexpr const char* kResources = "android.content.res.Resources";
constexpr const char* kConfiguration = "android.content.res.Configuration";
constexpr const char* kLocaleList = "android.os.LocaleList";
constexpr const char* kLocale = "java.util.Locale";
constexpr const char* kIntent = "android.content.Intent";
constexpr const char* kUri = "android.net.Uri";
constexpr const char* kContentResolver = "android.content.ContentResolver";
constexpr const char* kActivityManager = "android.app.ActivityManager";
constexpr const char* kDebugMemoryInfo = "android.os.Debug$MemoryInfo";
constexpr const char* kTelephonyManager = "android.telephony.TelephonyManager";
constexpr const char* kWindowManager = "android.view.WindowManager";
constexpr const char* kDisplay = "android.view.Display";
constexpr const char* kFile = "java.io.File";
// Links two methods of the resources class: getIdentifier hands this id out and
// getDimensionPixelSize accepts no other. It must differ from 0, which stands for a resource that
// does not exist.
constexpr int kStatusBarHeightId = 0x01050000;
// Upper limit of what a RandomAccessFile object loads. Content after the first 65,536 bytes is cut
// off, and readLine then reports the end there.
constexpr std::size_t kMaxFileRead = 64 * 1024;

const char* const kClasses[] = {
    N::kPlayer,
    N::kBuild,
    N::kBuildVersion,
    N::kSettingsSystem,
    N::kIntentFilter,
    N::kMemoryInfo,
    N::kApiAvailability,
    N::kRandomAccessFile,
    N::kEnvironment,
    kActivity,
    kResources,
    kConfiguration,
    kLocaleList,
    kLocale,
    kIntent,
    kUri,
    kContentResolver,
    kActivityManager,
    kDebugMemoryInfo,
    kTelephonyManager,
    kWindowManager,
    kDisplay,
    kFile,
};

// Lambdas without a declared return type must return the same type on each path, so objects are
// turned into a Value here and can stand beside the null Value().
Value Obj(const java::ObjectRef& ref) {
    return Value(ref.Ptr());
}

// Looks the class up by name at the moment of the call, so the class must be registered by then,
// not yet when the calling lambda is installed.
java::ObjectRef NewOf(const char* cls) {
    return java::ClassRef(cls).New();
}

// Extras of an intent are kept as "key=value;" text in one field.
std::string EncodeExtras(const BatteryExtras& extras) {
    // {"level": 80, "scale": 100} becomes "level=80;scale=100;", in key order because the map is
    // sorted. Nothing is escaped, so a key must contain neither '=' nor ';'.
    std::string out;
    for (const auto& [key, value] : extras) out += key + "=" + std::to_string(value) + ";";
    return out;
}

// Compares the whole text before '=', so "temp" does not match "temperature=315". Pieces without
// '=' are passed over, and a missing key gives nullopt, which getIntExtra turns into the caller's
// default.
std::optional<std::int32_t> FindExtra(const std::string& encoded, const std::string& key) {
    std::istringstream in(encoded);
    std::string item;
    while (std::getline(in, item, ';')) {
        const auto eq = item.find('=');
        if (eq != std::string::npos && item.substr(0, eq) == key) {
            // The text was written by EncodeExtras from an int32 with to_string, so it parses back
            // without overflow.
            return std::stoi(item.substr(eq + 1));
        }
    }
    return std::nullopt;
}

// Of the classes registered here, just the resources read the device. The others are holders:
// whoever creates the object sets its fields, and the getters hand them back.
void InstallPlainClasses(const std::shared_ptr<const AndroidDevice>& device) {
    java::Registry::Install(kLocale)
        .Field("country", java::ValueKind::String)
        .Method("getCountry", [](Instance& self, const Args&) { return self.GetField("country"); });
    java::Registry::Install(kLocaleList)
        .Field("first", java::ValueKind::Object)
        .Method("get", [](Instance& self, const Args& args) {
            if (java::Arg<std::int32_t>(args, 0) != 0) {
                java::Throw("java.lang.IndexOutOfBoundsException", "locale list has one entry");
            }
            return self.GetField("first");
        });
    // The same locale is reachable as the plain field and through getLocales().get(0). Callers
    // written for either side of Android's API 24 change therefore get the same country.
    java::Registry::Install(kConfiguration)
        .Field("locale", java::ValueKind::Object)
        .Method("getLocales", [](Instance& self, const Args&) {
            java::ObjectRef list = NewOf(kLocaleList);
            list.Set("first", self.GetField("locale"));
            return Obj(list);
        });
    java::Registry::Install(kResources)
        .Method("getConfiguration",
                [device](Instance&, const Args&) {
                    java::ObjectRef locale = NewOf(kLocale);
                    locale.Set("country", device->country);
                    java::ObjectRef configuration = NewOf(kConfiguration);
                    configuration.Set("locale", locale);
                    return Obj(configuration);
                })
        .Method("getIdentifier",
                [device](Instance&, const Args& args) {
                    // Name, type and package must all match. A height of 0 or less counts as a
                    // missing resource, so such a device gives 0 here and an exception from
                    // getDimensionPixelSize.
                    const bool statusBar = java::Arg<std::string>(args, 0) == "status_bar_height" &&
                                           java::Arg<std::string>(args, 1) == "dimen" &&
                                           java::Arg<std::string>(args, 2) == "android";
                    return Value(std::int32_t{
                        statusBar && device->statusBarHeight > 0 ? kStatusBarHeightId : 0});
                })
        .Method("getDimensionPixelSize", [device](Instance&, const Args& args) {
            if (java::Arg<std::int32_t>(args, 0) != kStatusBarHeightId ||
                device->statusBarHeight <= 0) {
                java::Throw("android.content.res.Resources$NotFoundException", "no such resource");
            }
            return Value(device->statusBarHeight);
        });
    java::Registry::Install(kUri)
        .Field("text", java::ValueKind::String)
        .Method("toString", [](Instance& self, const Args&) { return self.GetField("text"); });
    java::Registry::Install(kIntent)
        .Field("data", java::ValueKind::Object)
        .Field("extras", java::ValueKind::String)
        .Method("getData", [](Instance& self, const Args&) { return self.GetField("data"); })
        .Method("getIntExtra", [](Instance& self, const Args& args) {
            // A launch intent is created without extras, so the string may be absent. That case
            // and a missing key both end in the default from argument 1: "level=40;" asked for
            // "scale" with default 0 gives 0.
            const Value extras = self.GetField("extras");
            const auto* encoded = extras.AsString();
            const auto value =
                encoded ? FindExtra(*encoded, java::Arg<std::string>(args, 0)) : std::nullopt;
            return Value(value.value_or(java::Arg<std::int32_t>(args, 1)));
        });
    java::Registry::Install(N::kIntentFilter)
        .Field("action", java::ValueKind::String)
        .Ctor([](Instance& self, const Args& args) {
            self.SetField("action", Value(java::Arg<std::string>(args, 0)));
        });
    java::Registry::Install(kContentResolver);
    // Used as an out-parameter: the caller creates the object and getMemoryInfo of the activity
    // manager writes both fields into it.
    java::Registry::Install(N::kMemoryInfo)
        .Field("totalMem", java::ValueKind::Long)
        .Field("availMem", java::ValueKind::Long);
    java::Registry::Install(kDebugMemoryInfo)
        .Field("totalPrivateDirty", java::ValueKind::Int)
        .Method("getTotalPrivateDirty",
                [](Instance& self, const Args&) { return self.GetField("totalPrivateDirty"); });
    java::Registry::Install(kDisplay)
        .Field("rotation", java::ValueKind::Int)
        .Method("getRotation",
                [](Instance& self, const Args&) { return self.GetField("rotation"); });
    java::Registry::Install(kFile)
        .Field("path", java::ValueKind::String)
        .Method("getAbsolutePath",
                [](Instance& self, const Args&) { return self.GetField("path"); });
}

// Registers the classes that the activity's getSystemService hands out. Their methods consult the
// device on each call, so figures that come from a callback are as fresh as the call.
void InstallServices(const std::shared_ptr<const AndroidDevice>& device) {
    java::Registry::Install(kActivityManager)
        .Method("getMemoryInfo",
                [device](Instance&, const Args& args) {
                    auto info = java::Arg<java::InstancePtr>(args, 0);
                    if (!info) java::Throw("java.lang.NullPointerException", "outInfo is null");
                    // Calling an empty std::function would throw std::bad_function_call. An unset
                    // callback is therefore treated like one that returns nullopt, and both
                    // surface as a Java exception.
                    const auto state = device->memory ? device->memory() : std::nullopt;
                    if (!state) java::Throw(java::kRuntimeException, "memory info unavailable");
                    info->SetField("totalMem", Value(state->totalBytes));
                    info->SetField("availMem", Value(state->availableBytes));
                    return Value();
                })
        .Method("getProcessMemoryInfo", [device](Instance&, const Args& args) {
            java::ObjectRef pids(java::Arg<java::InstancePtr>(args, 0));
            if (!pids) java::Throw("java.lang.NullPointerException", "pids is null");
            std::vector<java::ObjectRef> infos;
            // Gives one info object per pid, in the order of the input array. A single pid without
            // a figure fails the whole call instead of leaving a gap in the result.
            for (std::int32_t i = 0; i < JavaArrays::Length(pids); ++i) {
                const auto pid = JavaArrays::IntAt(pids, i);
                const auto kib =
                    device->privateDirtyKiB ? device->privateDirtyKiB(pid) : std::nullopt;
                if (!kib) java::Throw(java::kRuntimeException, "process memory unavailable");
                java::ObjectRef info = NewOf(kDebugMemoryInfo);
                info.Set("totalPrivateDirty", *kib);
                infos.push_back(info);
            }
            return Obj(JavaArrays::NewObjectArray(infos));
        });
    java::Registry::Install(kTelephonyManager)
        .Method("getNetworkType", [device](Instance&, const Args&) {
            // getSystemService offers no "phone" service while networkType is unset, so the 0,
            // Android's unknown network type, matters just for an object obtained some other way.
            return Value(device->networkType.value_or(0));
        });
    java::Registry::Install(kWindowManager)
        .Method("getDefaultDisplay", [device](Instance&, const Args&) {
            java::ObjectRef display = NewOf(kDisplay);
            display.Set("rotation", device->rotation);
            return Obj(display);
        });
}

// The getters build a new object per call, so two intents share no state. They still agree with
// each other as far as they draw on the same description.
void InstallActivity(const std::shared_ptr<const AndroidDevice>& device) {
    java::Registry::Install(kActivity)
        .Method("getResources", [](Instance&, const Args&) { return Obj(NewOf(kResources)); })
        .Method("getContentResolver",
                [](Instance&, const Args&) { return Obj(NewOf(kContentResolver)); })
        .Method("getIntent",
                [device](Instance&, const Args&) {
                    java::ObjectRef intent = NewOf(kIntent);
                    // The link is asked for on each getIntent call, and the Uri object is created
                    // right here. Without a link "data" stays unset and no Uri class is needed.
                    const auto link = device->launchLink ? device->launchLink() : std::nullopt;
                    if (link) {
                        java::ObjectRef uri = NewOf(kUri);
                        uri.Set("text", *link);
                        intent.Set("data", uri);
                    }
                    return Obj(intent);
                })
        .Method("getSystemService",
                [device](Instance&, const Args& args) {
                    const auto name = java::Arg<std::string>(args, 0);
                    if (name == "activity") return Obj(NewOf(kActivityManager));
                    if (name == "window") return Obj(NewOf(kWindowManager));
                    // A device without a network type looks like one without telephony: the
                    // request falls through to the same null as an unknown service name.
                    if (name == "phone" && device->networkType) {
                        return Obj(NewOf(kTelephonyManager));
                    }
                    return Value();
                })
        .Method("registerReceiver", [device](Instance&, const Args& args) {
            java::ObjectRef filter(java::Arg<java::InstancePtr>(args, 1));
            // No receiver is registered and argument 0 is not looked at; just the sticky battery
            // intent is served. A battery callback that returns an empty map still yields an
            // intent, whose lookups then give their defaults, while nullopt yields null.
            if (!filter || filter.Get<std::string>("action") != N::kBatteryChanged) return Value();
            const auto extras = device->battery ? device->battery() : std::nullopt;
            if (!extras) return Value();
            java::ObjectRef intent = NewOf(kIntent);
            intent.Set("extras", EncodeExtras(*extras));
            return Obj(intent);
        });
    // This object is created during installation and not on demand, so kActivity has to be
    // registered before this statement runs.
    java::Registry::Install(N::kPlayer).StaticField(N::kCurrentActivity, Obj(NewOf(kActivity)));
}

// True while the registered process class was put there by Install. It lets a repeated Install
// replace the class with one for the new device, and keeps Uninstall from removing a class of
// another set. Callers assign through the returned reference.
bool& OwnProcessClass() {
    static bool own = false;
    return own;
}

// The Build fields receive their values once, here, while the lambdas read the description when
// called. Both show the same data because the shared device is const.
void InstallStatics(const std::shared_ptr<const AndroidDevice>& device) {
    auto build = java::Registry::Install(N::kBuild);
    if (device->manufacturer) build.StaticField("MANUFACTURER", Value(*device->manufacturer));
    java::Registry::Install(N::kBuildVersion)
        .StaticField("RELEASE", Value(device->release))
        .StaticField("SDK_INT", Value(device->sdkInt));
    java::Registry::Install(N::kSettingsSystem).Static("getString", [device](const Args& args) {
        // Another setting name and a device without an Android id look the same to the caller:
        // both give null.
        if (java::Arg<std::string>(args, 1) == N::kAndroidId && device->androidId) {
            return Value(*device->androidId);
        }
        return Value();
    });
    // Another stand-in set may already offer android.os.Process with more members; keep it.
    if (!java::Registry::IsInstalled(N::kProcess) || OwnProcessClass()) {
        OwnProcessClass() = true;
        java::testing::InstallProcess({[device] { return device->pid; }, {}, {}});
    }
    java::Registry::Install(N::kApiAvailability)
        .Static("getInstance", [](const Args&) { return Obj(NewOf(N::kApiAvailability)); })
        .Method("isGooglePlayServicesAvailable",
                [device](Instance&, const Args&) { return Value(device->playServicesStatus); });
    java::Registry::Install(N::kEnvironment)
        .Static("getExternalStorageDirectory", [device](const Args&) {
            if (!device->externalStorage) {
                java::Throw(java::kRuntimeException, "no external storage");
            }
            java::ObjectRef file = NewOf(kFile);
            file.Set("path", *device->externalStorage);
            return Obj(file);
        });
    java::Registry::Install(N::kRandomAccessFile)
        .Field("content", java::ValueKind::String)
        .Field("position", java::ValueKind::Int)
        .Field("closed", java::ValueKind::Bool)
        .Ctor([device](Instance& self, const Args& args) {
            const auto path = java::Arg<std::string>(args, 0);
            // Joining with an absolute path would discard fileRoot, so the leading slash is
            // dropped first: root "/tmp/r" and "/sys/x" give "/tmp/r/sys/x".
            const fs::path full = device->fileRoot / fs::path(path).relative_path();
            std::ifstream in(full, std::ios::binary);
            // An empty path would resolve to fileRoot itself, and opening a folder for reading can
            // succeed on Linux, so it is refused explicitly.
            if (path.empty() || !in) {
                java::Throw("java.io.FileNotFoundException", path + " (No such file or directory)");
            }
            // The content is loaded at once, so readLine works on a string and no file stays open.
            // A file shorter than the buffer sets failbit along with eofbit, which is the normal
            // case; hence just bad() counts as an error, and gcount() gives the real length.
            std::string content(kMaxFileRead, '\0');
            in.read(content.data(), static_cast<std::streamsize>(content.size()));
            if (in.bad()) java::Throw("java.io.IOException", path + " (read error)");
            content.resize(static_cast<std::size_t>(in.gcount()));
            self.SetField("content", Value(content));
        })
        .Method("readLine",
                [](Instance& self, const Args&) {
                    if (*self.GetField("closed").AsBool()) {
                        java::Throw("java.io.IOException", "Stream Closed");
                    }
                    // "position" is the offset of the next line. With "45000\r\nx" the first call
                    // finds the newline at 6, returns "45000" and stores 7; the second returns "x"
                    // and stores 9, which is past the end, so the third gives null. An empty line
                    // gives "" and so differs from the end.
                    const std::string content = *self.GetField("content").AsString();
                    const auto pos = static_cast<std::size_t>(*self.GetField("position").AsInt());
                    if (pos >= content.size()) return Value();
                    auto end = content.find('\n', pos);
                    if (end == std::string::npos) end = content.size();
                    std::string line = content.substr(pos, end - pos);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    self.SetField("position", Value(static_cast<std::int32_t>(end + 1)));
                    return Value(line);
                })
        .Method("close", [](Instance& self, const Args&) {
            // Just sets the flag that readLine checks; the file itself was closed when the
            // constructor's stream went out of scope.
            self.SetField("closed", Value(true));
            return Value();
        });
}

// stoll stops at the first character after the digits, so a unit behind the number does no harm:
// "2048 kB" gives 2048 * 1024 = 2097152 bytes. A missing key or text without a number gives
// nullopt.
std::optional<std::int64_t> MeminfoBytes(const char* key) {
    const auto value = detail::ReadKeyValue("/proc/meminfo", key, ':');
    if (!value) return std::nullopt;
    try {
        return std::stoll(*value) * 1024;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The first variable that is set and not empty decides, even if it names no country: LC_ALL=C
// gives "" although LANG may hold one. "de_DE.UTF-8" is cut to "de_DE" and yields "DE";
// "sr_RS@latin" yields "RS".
std::string LocaleCountry() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string locale = value;
        locale = locale.substr(0, locale.find_first_of(".@"));
        const auto sep = locale.find('_');
        if (sep == std::string::npos) return "";
        return locale.substr(sep + 1);
    }
    return "";
}

// Android's BatteryManager status values.
std::int32_t BatteryStatus(const std::string& text) {
    if (text == "Charging") return 2;
    if (text == "Discharging") return 3;
    if (text == "Not charging") return 4;
    if (text == "Full") return 5;
    // Android's value for an unknown status. It also covers a missing status file, for which
    // ReadBattery passes "".
    return 1;
}

// Reports one battery: the first entry of type Battery in directory order, which the file system
// determines. Mains adapters and other supplies are skipped, and nullopt means that no battery was
// found.
std::optional<BatteryExtras> ReadBattery() {
    std::error_code ec;
    // With the error_code overload a folder that cannot be opened gives an empty range instead of
    // an exception, which leads to the nullopt below.
    for (const auto& entry : fs::directory_iterator("/sys/class/power_supply", ec)) {
        const auto type = detail::ReadFirstLine(entry.path() / "type");
        if (!type || detail::Trim(*type) != "Battery") continue;
        BatteryExtras extras;
        // Text that is not a number ends the parsing but keeps what was stored before. "scale" is
        // written just after "level" has parsed, so the two appear together or not at all, and
        // "status" is added in either case.
        try {
            if (auto capacity = detail::ReadFirstLine(entry.path() / "capacity")) {
                extras["level"] = std::stoi(*capacity);
                extras["scale"] = 100;
            }
            if (auto temp = detail::ReadFirstLine(entry.path() / "temp")) {
                extras["temperature"] = std::stoi(*temp);  // tenths of a degree, as on Android
            }
        } catch (const std::exception&) {
        }
        extras["status"] = BatteryStatus(
            detail::Trim(detail::ReadFirstLine(entry.path() / "status").value_or("")));
        return extras;
    }
    return std::nullopt;
}

}  // namespace

// Facts that stay fixed are read now, whereas the link, memory and battery callbacks read when
// they are called. Fields left alone keep their defaults, which is how status bar, rotation,
// telephony and Play services come out as zero or absent.
AndroidDevice ThisMachine(const std::string& packageName) {
    AndroidDevice device;
    if (auto vendor = detail::ReadFirstLine("/sys/class/dmi/id/sys_vendor")) {
        const std::string text = detail::Trim(*vendor);
        // A blank vendor leaves manufacturer unset, so the Java field is absent instead of holding
        // an empty string.
        if (!text.empty()) device.manufacturer = text;
    }
    device.release = detail::Trim(detail::ReadFirstLine("/proc/sys/kernel/osrelease").value_or(""));
    device.country = LocaleCountry();
    device.launchLink = []() -> std::optional<std::string> {
        const std::string& url = engine::Application::LaunchUrl();
        if (url.empty()) return std::nullopt;
        return url;
    };
    device.androidId = detail::MachineScopedId("android_id:" + packageName, 16);
    device.memory = []() -> std::optional<MemoryState> {
        const auto total = MeminfoBytes("MemTotal");
        const auto available = MeminfoBytes("MemAvailable");
        // Both figures are required; with one missing, getMemoryInfo raises instead of reporting a
        // half-filled state.
        if (!total || !available) return std::nullopt;
        return MemoryState{*total, *available};
    };
    device.privateDirtyKiB = [](std::int32_t pid) -> std::optional<std::int32_t> {
        // The kernel gives this figure in kB, the unit privateDirtyKiB promises, so it is not
        // scaled. Without a usable number the result is nullopt, which getProcessMemoryInfo raises
        // as an exception.
        const auto value = detail::ReadKeyValue("/proc/" + std::to_string(pid) + "/smaps_rollup",
                                                "Private_Dirty", ':');
        if (!value) return std::nullopt;
        try {
            return std::stoi(*value);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    device.battery = ReadBattery;
    if (const char* home = std::getenv("HOME"); home && *home) device.externalStorage = home;
    device.pid = static_cast<std::int32_t>(getpid());
    return device;
}

// Takes its own copy and makes it const, so later changes to the caller's AndroidDevice have no
// effect until Install is called again.
void Install(AndroidDevice device) {
    auto shared = std::make_shared<const AndroidDevice>(std::move(device));
    InstallPlainClasses(shared);
    InstallServices(shared);
    InstallStatics(shared);
    InstallActivity(shared);
}

void Uninstall() {
    for (const char* name : kClasses) java::Registry::Uninstall(name);
    if (OwnProcessClass()) java::testing::UninstallProcess();
    // Cleared so that the next Install checks anew whether another set already offers the process
    // class.
    OwnProcessClass() = false;
}

}  // namespace Hesk::Standins
