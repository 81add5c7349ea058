// Test fixture: a fresh engine with temporary folders, the Android stand-ins describing a small
// test device, and every static switch of the foundation back at its start value.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <engine/application.h>
#include <engine/testing/engine_fixture.h>
#include <java/registry.h>

#include "foundation/engine_device.h"
#include "foundation/foundation.h"
#include "foundation/foundation_logger.h"
#include "foundation/game_file_util_android.h"
#include "foundation/qarn_open_udid.h"
#include "foundation/standins/android_device.h"

namespace Hesk::testing {

// Engine-side facts with settable values, defaulting to a small phone.
class TestDeviceFacts : public EngineDeviceFacts {
public:
    // The fields are public and the overrides return their current values, so a test can change a
    // fact through facts_ at any time without installing the object again.
    std::string deviceName = "Test Phone";
    std::string uniqueId = "engine-unique-0001";
    std::string model = "TP-1";
    std::string os = "Android OS 13";
    std::string cpu = "ARMv8";
    int cpuCount = 8;
    int cpuMhz = 2400;
    std::string gpu = "Test GPU";
    std::string gpuType = "Vulkan";
    int gpuMemory = 2048;
    NetworkReachability reachability = NetworkReachability::ViaLocalAreaNetwork;
    ScreenRect safeArea{0, 80, 1080, 1760};
    int orientation = 1;

    std::string DeviceName() override { return deviceName; }
    std::string DeviceUniqueIdentifier() override { return uniqueId; }
    std::string DeviceModel() override { return model; }
    std::string OperatingSystem() override { return os; }
    std::string ProcessorType() override { return cpu; }
    int ProcessorCount() override { return cpuCount; }
    int ProcessorFrequency() override { return cpuMhz; }
    std::string GraphicsDeviceName() override { return gpu; }
    std::string GraphicsDeviceType() override { return gpuType; }
    int GraphicsMemorySize() override { return gpuMemory; }
    NetworkReachability InternetReachability() override { return reachability; }
    ScreenRect SafeArea() override { return safeArea; }
    int ScreenOrientation() override { return orientation; }
};

// The device's folders lie below the given root, so removing that root at the end of a test
// removes them as well.
inline Standins::AndroidDevice TestDevice(const std::filesystem::path& root) {
    Standins::AndroidDevice d;
    d.manufacturer = "TestMaker";
    d.release = "13";
    d.sdkInt = 33;
    d.country = "DE";
    d.launchLink = [] { return std::optional<std::string>("qarn://open?x=1"); };
    d.androidId = "a1b2c3d4e5f60718";
    d.statusBarHeight = 96;
    d.rotation = 1;
    d.networkType = 13;
    d.playServicesStatus = 0;
    // The shifts turn MiB into bytes. 3584 << 20 is 3758096384, which does not fit a 32-bit int,
    // hence the LL suffix.
    d.memory = [] { return std::optional<Standins::MemoryState>({3584LL << 20, 1536LL << 20}); };
    d.privateDirtyKiB = [](std::int32_t) { return std::optional<std::int32_t>(204800); };
    // The level counts against the scale, not against 100: 40 of 50 is 80 percent. Code that
    // ignores the scale would report 40.
    d.battery = [] {
        return std::optional<Standins::BatteryExtras>(
            {{"level", 40}, {"scale", 50}, {"status", 2}, {"temperature", 315}});
    };
    d.fileRoot = root / "fs";
    d.externalStorage = (root / "sdcard").string();
    d.pid = 4242;
    return d;
}

// Construction resets the statics, then installs the facts and the device; destruction undoes this
// before the members go. State kept in statics would otherwise leak from one test into the next.
class FoundationTest : public ::testing::Test {
protected:
    FoundationTest() : engine_(1.0 / 60.0), root_(MakeTempDir()) {
        ResetStatics();
        facts_ = std::make_shared<TestDeviceFacts>();
        EngineDeviceFacts::Set(facts_);
        device_ = TestDevice(root_);
        Standins::Install(device_);
    }
    ~FoundationTest() override {
        Standins::Uninstall();
        EngineDeviceFacts::Set(nullptr);
        // A provider set by a test outlives that test, so it is removed here.
        AdvertisingIdentifier::SetProvider(nullptr);
        ResetStatics();
        // The error_code overload keeps a failed removal from throwing, since an exception leaving
        // a destructor ends the process.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    static std::filesystem::path MakeTempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and afterwards holds the real folder name.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "foundation-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    static void ResetStatics() { Foundation::ResetState(); }

    // Installs the device again after changing it.
    void Reinstall() { Standins::Install(device_); }

    engine::testing::EngineFixture engine_;
    std::filesystem::path root_;  // fake file system root and external storage
    std::shared_ptr<TestDeviceFacts> facts_;
    Standins::AndroidDevice device_;
};

}  // namespace Hesk::testing
