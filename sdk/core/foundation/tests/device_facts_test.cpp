// Device facts read through the Java stand-ins and the engine, their fallbacks when a Java class
// fails, the summary record and the advertising-id request.
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include <engine/engine.h>
#include <engine/log.h>
#include <java/errors.h>

#include "foundation/java_names.h"
#include "foundation_fixture.h"

namespace Hesk::testing {
namespace {

using Facts = FoundationTest;

// Runs the Foundation device queries against the device described by the fixture. Java-side facts
// come from device_, and a change to it counts after Reinstall; engine-side facts come from facts_
// and are changed in place. The tests go from plain values and edge cases to queries with one Java
// class removed, where some fall back and others let the exception through. Later ones cover the
// JSON summary and the advertising-id request, and the last swaps the described device for the
// real machine.
TEST_F(Facts, ReadsTheDescribedDevice) {
    EXPECT_EQ(Foundation::OSVerison(), "13");
    EXPECT_EQ(Foundation::GetAndroidManufacturer(), "TestMaker");
    EXPECT_EQ(Foundation::LocaleCountryCode(), "DE");
    EXPECT_EQ(Foundation::GetURLScheme(), "qarn://open?x=1");
    EXPECT_EQ(Foundation::OpenUUIDs(), std::vector<std::string>{"a1b2c3d4e5f60718"});
    EXPECT_EQ(Foundation::AndroidID(), "engine-unique-0001");
    EXPECT_EQ(Foundation::DeviceName(), "Test Phone");
    EXPECT_TRUE(Foundation::IsPlayServicesAvailable());
    EXPECT_EQ(Foundation::GetAndroidStatusBarHeight(), 96);
    EXPECT_EQ(Foundation::GetAndroidScreenAngle(), 1);
    // 3.5 GiB total, 1.5 GiB free, 200 MiB private dirty.
    EXPECT_EQ(Foundation::GetMemorySize(), 3584);
    EXPECT_EQ(Foundation::GetUnusedMemory(), 1536);
    EXPECT_EQ(Foundation::GetCurrentAppUsedMemory(), 200);
    EXPECT_DOUBLE_EQ(Foundation::GetBattery(), 0.8);
    EXPECT_EQ(Foundation::GetBatteryStatus(), 2);
    EXPECT_DOUBLE_EQ(Foundation::GetBatteryTemperature(), 31.5);
    EXPECT_FLOAT_EQ(Foundation::ScreenSafeAreaMinY(), 80);
    EXPECT_FLOAT_EQ(Foundation::ScreenSafeAreaMaxX(), 1080);
    EXPECT_FLOAT_EQ(Foundation::ScreenSafeAreaMaxY(), 1840);
}

// Levels 23 and 24 lie on either side of the change from the configuration's locale field to
// getLocales(). The level is part of the country text, so an answer left over from the previous
// round would fail.
TEST_F(Facts, LocaleCountryUsesTheApiOfTheSdkLevel) {
    for (int sdk : {23, 24, 34}) {
        device_.sdkInt = sdk;
        device_.country = "BR" + std::to_string(sdk);
        Reinstall();
        EXPECT_EQ(Foundation::LocaleCountryCode(), "BR" + std::to_string(sdk));
    }
}

// Both inputs lie just below 1 MiB: 1,048,575 bytes and 1023 KiB. Rounding would give 1,
// truncation gives 0.
TEST_F(Facts, MemoryFiguresTruncateToWholeMebibytes) {
    device_.memory = [] { return std::optional<Standins::MemoryState>({(1LL << 20) - 1, 0}); };
    device_.privateDirtyKiB = [](std::int32_t) { return std::optional<std::int32_t>(1023); };
    Reinstall();
    EXPECT_EQ(Foundation::GetMemorySize(), 0);
    EXPECT_EQ(Foundation::GetCurrentAppUsedMemory(), 0);
}

// 4242 is the pid the fixture's device reports. Seeing it in the callback shows that the query
// takes its pid from the Java process class and passes it on; 4096 KiB then come back as 4 MiB.
TEST_F(Facts, ProcessMemoryIsAskedForThisProcessId) {
    std::int32_t asked = 0;
    device_.privateDirtyKiB = [&asked](std::int32_t pid) {
        asked = pid;
        return std::optional<std::int32_t>(4096);
    };
    Reinstall();
    EXPECT_EQ(Foundation::GetCurrentAppUsedMemory(), 4);
    EXPECT_EQ(asked, 4242);
}

// Extras that are missing count as 0, and the division is done in floating point: 40 / 0 gives
// infinity and 0 / 0 gives NaN. An empty map still means that a battery intent exists, so status
// and temperature are 0 and not the -1 of a device without one.
TEST_F(Facts, BatteryWithoutScaleDividesByZero) {
    device_.battery = [] { return std::optional<Standins::BatteryExtras>({{"level", 40}}); };
    Reinstall();
    EXPECT_TRUE(std::isinf(Foundation::GetBattery()));
    device_.battery = [] {
        return std::optional<Standins::BatteryExtras>(Standins::BatteryExtras{});
    };
    Reinstall();
    EXPECT_TRUE(std::isnan(Foundation::GetBattery()));
    EXPECT_EQ(Foundation::GetBatteryStatus(), 0);
    EXPECT_DOUBLE_EQ(Foundation::GetBatteryTemperature(), 0.0);
}

// Reachability decides first, so the telephony type 13 is ignored while there is no connection.
// Just the carrier case reports the type as text, with "-1" when the device has no "phone"
// service.
TEST_F(Facts, NetworkStateByReachability) {
    struct Case {
        NetworkReachability reachability;
        std::optional<std::int32_t> networkType;
        const char* name;
        const char* state;
    };
    const Case cases[] = {
        {NetworkReachability::ViaLocalAreaNetwork, std::nullopt, "wifi", "WIFI"},
        {NetworkReachability::NotReachable, 13, "", "NoNetwork"},
        {NetworkReachability::ViaCarrierDataNetwork, 13, "wwan", "13"},
        {NetworkReachability::ViaCarrierDataNetwork, std::nullopt, "wwan", "-1"},
    };
    for (const auto& c : cases) {
        facts_->reachability = c.reachability;
        device_.networkType = c.networkType;
        Reinstall();
        EXPECT_EQ(Foundation::CurrentNetworkReachability(), static_cast<int>(c.reachability));
        EXPECT_EQ(Foundation::CurrentNetworkName(), c.name);
        EXPECT_EQ(Foundation::GetNetworkState(), c.state);
    }
}

// The callback is set but returns no link, so the intent carries no data. The query answers "" for
// that and does not raise.
TEST_F(Facts, UrlSchemeWithoutDataLinkIsEmpty) {
    device_.launchLink = [] { return std::optional<std::string>(); };
    Reinstall();
    EXPECT_EQ(Foundation::GetURLScheme(), "");
}

// One Java class failing at a time: the catching queries give their fallbacks, the memory and
// battery ones log the failure at error level.
struct FallbackCase {
    const char* brokenClass;
    // Runs one query and tells whether it gave its fallback value. It is called after the class
    // has been removed.
    std::function<bool()> fallsBack;
    const char* logged;  // error-level text, or nullptr for none
    // GoogleTest finds this through argument-dependent lookup and prints the class name for a
    // failing case instead of the struct's raw bytes.
    friend void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.brokenClass; }
};

// GoogleTest wants parameter names that are unique and made of letters, digits and underscores.
// The index keeps the two android.content.Intent cases apart; case 0 becomes "0_android_os_Build".
std::string CaseName(const ::testing::TestParamInfo<FallbackCase>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.brokenClass; *p; ++p) {
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

class FactsFallback : public FoundationTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FactsFallback, GivesTheFallbackWhenOneClassFails) {
    const auto& c = GetParam();
    // The class is removed before the capture starts, so the log holds just what the query writes.
    // The missing class is also the source of the ClassNotFoundException text expected below.
    java::Registry::Uninstall(c.brokenClass);
    engine::LogCapture log;
    EXPECT_TRUE(c.fallsBack()) << c.brokenClass;
    if (c.logged) {
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged)) << c.brokenClass;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ClassNotFoundException"));
    } else {
        // Queries without an expected text must fall back silently, with no error line at all.
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << c.brokenClass;
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneClassFails, FactsFallback,
    ::testing::Values(
        FallbackCase{"android.os.Build", [] { return Foundation::GetAndroidManufacturer() == ""; },
                     nullptr},
        FallbackCase{"android.os.LocaleList", [] { return Foundation::LocaleCountryCode() == ""; },
                     nullptr},
        FallbackCase{"android.content.res.Resources",
                     [] { return Foundation::GetAndroidStatusBarHeight() == 0; }, nullptr},
        FallbackCase{"android.view.Display",
                     [] { return Foundation::GetAndroidScreenAngle() == 0; }, nullptr},
        FallbackCase{"android.app.ActivityManager$MemoryInfo",
                     [] { return Foundation::GetMemorySize() == -1; },
                     "QarnFoundation error : GetMemorySize error -> "},
        FallbackCase{"android.app.ActivityManager",
                     [] { return Foundation::GetUnusedMemory() == -1; },
                     "QarnFoundation error : GetUnusedMemory error -> "},
        FallbackCase{"android.os.Process",
                     [] { return Foundation::GetCurrentAppUsedMemory() == -1; },
                     "QarnFoundation error : GetCurrentAppUsedMemory error -> "},
        FallbackCase{"android.content.IntentFilter", [] { return Foundation::GetBattery() == -1; },
                     "QarnFoundation error : GetBattery error -> "},
        FallbackCase{"android.content.Intent", [] { return Foundation::GetBatteryStatus() == -1; },
                     "QarnFoundation error : GetBatteryStatus error -> "},
        FallbackCase{"android.content.Intent",
                     [] { return Foundation::GetBatteryTemperature() == -1; },
                     "QarnFoundation error : GetBatteryTemperature error -> "}),
    CaseName);

// Here no class is missing; registerReceiver returns null instead. The outcome is the same -1 as
// for a missing class, with one error line for each of the three queries.
TEST_F(Facts, NoBatteryIntentGivesMinusOneAndLogs) {
    device_.battery = [] { return std::optional<Standins::BatteryExtras>(); };
    Reinstall();
    engine::LogCapture log;
    EXPECT_EQ(Foundation::GetBattery(), -1);
    EXPECT_EQ(Foundation::GetBatteryStatus(), -1);
    EXPECT_EQ(Foundation::GetBatteryTemperature(), -1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
}

// The counterpart of the fallback cases: these queries do not catch. The Uri case fails inside
// getIntent, which creates a Uri because the described device has a launch link.
TEST_F(Facts, UncaughtQueriesLetTheJavaErrorThrough) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"android.os.Build$VERSION", [] { Foundation::OSVerison(); }},
        {"android.provider.Settings$System", [] { Foundation::OpenUUIDs(); }},
        {"com.google.android.gms.common.GoogleApiAvailability",
         [] { Foundation::IsPlayServicesAvailable(); }},
        {"android.net.Uri", [] { Foundation::GetURLScheme(); }},
        // The device-id start-up passes them on to its caller.
        {"android.provider.Settings$System", [] { Foundation::Init(false, true); }},
        {"com.google.android.gms.common.GoogleApiAvailability",
         [] { Foundation::Init(false, true); }},
    };
    for (const auto& [cls, call] : cases) {
        // Puts back the class removed in the previous round, so that exactly one is missing at a
        // time.
        Reinstall();
        java::Registry::Uninstall(cls);
        EXPECT_THROW(call(), java::JavaException) << cls;
    }
}

// Removing the class shows that the prohibited query answers without going to Java: it gives
// false, and the same call throws once the prohibition is lifted. A status other than success,
// here 2, also gives false.
TEST_F(Facts, PlayServicesCanBeProhibited) {
    Foundation::ProhibitGooglePlay(true);
    java::Registry::Uninstall(JavaNames::kApiAvailability);
    EXPECT_FALSE(Foundation::IsPlayServicesAvailable());
    Foundation::ProhibitGooglePlay(false);
    EXPECT_THROW(Foundation::IsPlayServicesAvailable(), java::JavaException);
    device_.playServicesStatus = 2;
    Reinstall();
    EXPECT_FALSE(Foundation::IsPlayServicesAvailable());
}

TEST_F(Facts, CpuTemperatureReadsFirstLinesInListOrder) {
    const auto fs = device_.fileRoot;
    // Paths are given without a leading slash, because joining an absolute path would replace the
    // root and write outside the test folder.
    auto put = [&](const std::string& path, const std::string& text) {
        std::filesystem::create_directories((fs / path).parent_path());
        std::ofstream(fs / path) << text;
    };
    put("sys/class/thermal/thermal_zone0/temp", "45000\nsecond line\n");
    put("sys/devices/system/cpu/cpu0/cpufreq/cpu_temp", "38");
    put("sys/class/thermal/thermal_zone1/temp", "");          // empty: skipped
    // readLine gives "" here, not null as for the empty file above. Both are skipped, and the
    // query does not read on to the 51.
    put("sys/devices/platform/s5p-tmu/curr_temp", "\n51\n");  // empty first line: skipped
    // The carriage return is removed by readLine, so the result is "41000".
    put("sys/class/hwmon/hwmon0/device/temp1_input", "41000\r\n");
    EXPECT_EQ(Foundation::GetCPUTemperature(), (std::vector<std::string>{"38", "45000", "41000"}));
}

TEST_F(Facts, DeviceInfoIsAnEscapedJsonRecordInFieldOrder) {
    // Quote, backslash and newline must be escaped in JSON. Parsing the record and comparing with
    // the original text shows that they survive unchanged.
    facts_->model = "Pixel \"8\" \\ Pro";
    facts_->gpu = "line\nbreak";
    const std::string text = Foundation::DeviceInfo();
    // ordered_json keeps the keys in the order of the text; plain nlohmann::json sorts them and
    // would hide a wrong order.
    const auto record = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "memory", "os", "CPUCou", "CPUFre", "CPUTyp",
                                              "GPUNam", "GPUMem", "GPUTyp", "network"}));
    EXPECT_EQ(record["model"], "Pixel \"8\" \\ Pro");
    // Numbers are stored as JSON strings, so the comparison is with text.
    EXPECT_EQ(record["memory"], "3584");
    EXPECT_EQ(record["os"], "Android OS 13");
    EXPECT_EQ(record["CPUCou"], "8");
    EXPECT_EQ(record["CPUFre"], "2400");
    EXPECT_EQ(record["CPUTyp"], "ARMv8");
    EXPECT_EQ(record["GPUNam"], "line\nbreak");
    EXPECT_EQ(record["GPUMem"], "2048");
    EXPECT_EQ(record["GPUTyp"], "Vulkan");
    EXPECT_EQ(record["network"], "WIFI");
}

TEST_F(Facts, PlatformNamesAndLanguageCodes) {
    const std::pair<engine::PlatformId, const char*> platforms[] = {
        {engine::PlatformId::Android, "ANDROID"},
        {engine::PlatformId::IOS, "IOS"},
        {engine::PlatformId::Linux, ""},
        {engine::PlatformId::Windows, ""},
        {engine::PlatformId::MacOS, ""}};
    // Android and iOS have names and the other ids listed give "", while Platform() returns the
    // engine's number for each of them.
    for (const auto& [id, name] : platforms) {
        engine::Application::SetPlatform(id);
        EXPECT_EQ(Foundation::PlatformName(), name);
        EXPECT_EQ(Foundation::Platform(), static_cast<int>(id));
    }
    // Hindi and Unknown show the fallback: a language that has no code in the table is reported as
    // "en".
    const std::pair<engine::SystemLanguage, const char*> languages[] = {
        {engine::SystemLanguage::English, "en"},
        {engine::SystemLanguage::ChineseTraditional, "zh"},
        {engine::SystemLanguage::SerboCroatian, "sh"},
        {engine::SystemLanguage::Hindi, "en"},
        {engine::SystemLanguage::Unknown, "en"}};
    for (const auto& [language, code] : languages) {
        engine::Application::SetSystemLanguage(language);
        EXPECT_EQ(Foundation::LocaleLanguageCode(), code);
    }
}

TEST_F(Facts, FixedAnswersOfOtherPlatforms) {
    EXPECT_EQ(Foundation::IOSAdvertisingID(), "");
    EXPECT_EQ(Foundation::MACAddress(), "");
    EXPECT_EQ(Foundation::DeviceRootState(), -1);
    EXPECT_EQ(Foundation::Latitude(), 9999.0f);
    // The starting value "x" would reveal a callback that never ran. The answer arrives before the
    // call returns and is one empty string, not an empty list.
    std::vector<std::string> answer{"x"};
    EXPECT_TRUE(Foundation::RequestOpenUUIDs([&](const auto& ids) { answer = ids; }));
    EXPECT_EQ(answer, std::vector<std::string>{""});
}

// An advertising-id provider that keeps the callback until the test answers.
struct HeldProvider {
    // Filled by an accepted start and empty before that, so a test must make a successful request
    // before it calls this.
    AdvertisingIdentifier::Callback held;
    int starts = 0;
    bool accept = true;
    void Install() {
        // The lambda keeps a pointer to this object, so the object must outlive the last request
        // that can reach the provider.
        AdvertisingIdentifier::SetProvider([this](AdvertisingIdentifier::Callback cb) {
            // Counts refused starts too, since it comes before the check of accept.
            ++starts;
            if (!accept) return false;
            held = std::move(cb);
            return true;
        });
    }
};

// There is one slot for a waiting response. A null callback is refused, and so is a second request
// while the first waits; starts staying at 1 shows that the second never reached the provider.
TEST_F(Facts, AdvertisingIdRequestKeepsOneWaitingResponse) {
    HeldProvider provider;
    provider.Install();
    EXPECT_FALSE(Foundation::RequestGoogleAdvertisingID(nullptr));

    std::vector<std::string> first, second;
    EXPECT_TRUE(
        Foundation::RequestGoogleAdvertisingID([&](const auto& id) { first.push_back(id); }));
    EXPECT_FALSE(
        Foundation::RequestGoogleAdvertisingID([&](const auto& id) { second.push_back(id); }));
    EXPECT_EQ(provider.starts, 1);
    provider.held("ad-123", true, "");
    EXPECT_EQ(first, std::vector<std::string>{"ad-123"});
    EXPECT_TRUE(second.empty());

    // The slot is free again; a refused start answers at once with "".
    provider.accept = false;
    // The result is true although the provider refused, because the response was delivered, with
    // "" as the id.
    EXPECT_TRUE(
        Foundation::RequestGoogleAdvertisingID([&](const auto& id) { second.push_back(id); }));
    EXPECT_EQ(second, std::vector<std::string>{""});
    provider.accept = true;
    // Being accepted again shows that the refused start released the slot as well. This request is
    // still unanswered when the test ends.
    EXPECT_TRUE(
        Foundation::RequestGoogleAdvertisingID([&](const auto& id) { second.push_back(id); }));
}

TEST_F(Facts, DefaultAdvertisingProviderAnswersNotAvailableOnALaterFrame) {
    std::string error = "unset";
    ASSERT_TRUE(AdvertisingIdentifier::RequestAdvertisingIdentifierAsync(
        [&](const std::string& id, bool tracking, const std::string& e) {
            EXPECT_EQ(id, "");
            EXPECT_FALSE(tracking);
            error = e;
        }));
    // The request has returned but the callback has not run yet; running one engine frame delivers
    // the answer.
    EXPECT_EQ(error, "unset");
    engine::Engine::RunFrame();
    EXPECT_EQ(error, AdvertisingIdentifier::kNotAvailable);
}

// Replaces the described device with the real machine, so the checks are limited to what a Linux
// host can promise: the kernel release must match exactly, the memory figures just have lower
// bounds, and facts with no counterpart give 0 or false.
TEST_F(Facts, ThisMachineStandInsAnswerEveryQuery) {
    Standins::Uninstall();
    EngineDeviceFacts::Set(nullptr);
    Standins::Install(Standins::ThisMachine(engine::Application::Identifier()));
    std::ifstream release("/proc/sys/kernel/osrelease");
    std::string expected;
    std::getline(release, expected);
    EXPECT_EQ(Foundation::OSVerison(), expected);
    EXPECT_GT(Foundation::GetMemorySize(), 0);
    EXPECT_GE(Foundation::GetUnusedMemory(), 0);
    EXPECT_GE(Foundation::GetCurrentAppUsedMemory(), 0);
    EXPECT_FALSE(Foundation::IsPlayServicesAvailable());
    EXPECT_EQ(Foundation::GetAndroidStatusBarHeight(), 0);
    EXPECT_EQ(Foundation::GetAndroidScreenAngle(), 0);
    const auto ids = Foundation::OpenUUIDs();
    ASSERT_EQ(ids.size(), 1u);
    // The id is either empty, when none could be derived, or has the 16 characters that
    // ThisMachine asks for.
    EXPECT_TRUE(ids[0].empty() || ids[0].size() == 16);
    EXPECT_GT(std::stoi(Foundation::GetProcessorCount()), 0);
    // Sensor files differ between machines and may be missing, so the list itself is not checked,
    // just that the query does not throw.
    EXPECT_NO_THROW(Foundation::GetCPUTemperature());
    EXPECT_TRUE(nlohmann::json::accept(Foundation::DeviceInfo()));
}

}  // namespace
}  // namespace Hesk::testing
