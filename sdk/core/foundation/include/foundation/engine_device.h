// Device and screen facts the engine offers beside its application facade, and the engine's
// asynchronous advertising-identifier request. Both are settable so a host or a test can
// describe another device; the defaults describe this machine.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Hesk {

struct ScreenRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Engine reachability values.
enum class NetworkReachability {
    NotReachable = 0,
    ViaCarrierDataNetwork = 1,
    ViaLocalAreaNetwork = 2
};

class EngineDeviceFacts {
public:
    virtual ~EngineDeviceFacts() = default;

    virtual std::string DeviceName();
    virtual std::string DeviceUniqueIdentifier();
    virtual std::string DeviceModel();
    virtual std::string OperatingSystem();
    virtual std::string ProcessorType();
    virtual int ProcessorCount();
    virtual int ProcessorFrequency();  // MHz
    virtual std::string GraphicsDeviceName();
    virtual std::string GraphicsDeviceType();  // name of the graphics API value
    virtual int GraphicsMemorySize();          // MB
    virtual NetworkReachability InternetReachability();
    virtual ScreenRect SafeArea();  // defaults to the whole screen
    virtual int ScreenOrientation();

    // The facts in use (this machine's unless replaced).
    static std::shared_ptr<EngineDeviceFacts> Current();
    // Replaces the facts; nullptr restores this machine's.
    static void Set(std::shared_ptr<EngineDeviceFacts> facts);
};

// Engine screen-orientation values.
enum class EngineScreenOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5
};

// The engine's asynchronous advertising-identifier request. A provider starts a request and
// later calls the callback on the main thread; it returns false when it cannot start one.
class AdvertisingIdentifier {
public:
    using Callback = std::function<void(const std::string& advertisingId, bool trackingEnabled,
                                        const std::string& errorMsg)>;
    using Provider = std::function<bool(Callback callback)>;

    // Error text of the default provider, which answers on the next frame that no
    // advertising identifier is available on this machine.
    static constexpr const char* kNotAvailable = "not available";

    static bool RequestAdvertisingIdentifierAsync(Callback callback);
    // Replaces the provider; nullptr restores the default.
    static void SetProvider(Provider provider);
};

}  // namespace Hesk
