// This machine's device facts for the engine side, and the advertising-identifier request.
#include "foundation/engine_device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include <engine/application.h>
#include <engine/main_thread_queue.h>

#include "foundation/machine_files.h"

namespace Hesk {

namespace {

namespace fs = std::filesystem;

// Answers device questions from system calls and the machine's /proc, /sys and /etc files, with
// fixed answers for graphics. Two process-wide slots, each with its own mutex, hold what a host
// may replace: the facts object and the advertising-identifier provider. An empty slot means the
// default, which is chosen when the slot is next used. Identifier requests go to the provider, or
// are answered through the main-thread queue.
struct FactsSlot {
    std::mutex mutex;  // guards facts: Set may come from a test or host thread
    std::shared_ptr<EngineDeviceFacts> facts;
};

FactsSlot& Slot() {
    static FactsSlot slot;
    return slot;
}

std::string KernelRelease() {
    utsname info{};
    if (uname(&info) != 0) return "";
    return info.release;
}

std::string Machine() {
    utsname info{};
    if (uname(&info) != 0) return "";
    return info.machine;
}

}  // namespace

std::string EngineDeviceFacts::DeviceName() {
    // The zeroed buffer with one byte held back keeps the name terminated even if gethostname cuts
    // it short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::string EngineDeviceFacts::DeviceUniqueIdentifier() {
    // The text is the HMAC message, so changing it or the length changes the identifier of each
    // machine.
    return detail::MachineScopedId("engine-device-unique-identifier", 32).value_or("");
}

std::string EngineDeviceFacts::DeviceModel() {
    for (const char* path : {"/sys/class/dmi/id/product_name", "/proc/device-tree/model"}) {
        if (auto model = detail::ReadFirstLine(path)) {
            // Device-tree strings end in a NUL.
            std::string text = detail::Trim(model->c_str());
            // A file holding only blanks does not count as an answer, and the next path is tried.
            if (!text.empty()) return text;
        }
    }
    return "";
}

std::string EngineDeviceFacts::OperatingSystem() {
    // Only the distribution name has a substitute; if uname fails, the text ends after "kernel ".
    const std::string name =
        detail::ReadKeyValue("/etc/os-release", "PRETTY_NAME", '=').value_or("Linux");
    return name + " / kernel " + KernelRelease();
}

std::string EngineDeviceFacts::ProcessorType() {
    // The key that names the processor differs between architectures, so the first one found wins;
    // with none, the machine type from uname is used.
    for (const char* key : {"model name", "Hardware", "Processor"}) {
        if (auto value = detail::ReadKeyValue("/proc/cpuinfo", key, ':')) return *value;
    }
    return Machine();
}

int EngineDeviceFacts::ProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count > 0) return static_cast<int>(count);
    // hardware_concurrency may itself return 0 when the count is unknown, so callers can see 0.
    return static_cast<int>(std::thread::hardware_concurrency());
}

int EngineDeviceFacts::ProcessorFrequency() {
    try {
        if (auto khz =
                detail::ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) {
            // The file gives kHz: 3600000 becomes 3600. Text that is not a number throws, and the
            // result is then 0 without trying /proc/cpuinfo.
            return std::stoi(*khz) / 1000;
        }
        if (auto mhz = detail::ReadKeyValue("/proc/cpuinfo", "cpu MHz", ':')) {
            return static_cast<int>(std::stod(*mhz));
        }
    } catch (const std::exception&) {
    }
    return 0;
}

// Headless: no graphics device.
std::string EngineDeviceFacts::GraphicsDeviceName() {
    return "Null Device";
}

std::string EngineDeviceFacts::GraphicsDeviceType() {
    return "Null";
}

int EngineDeviceFacts::GraphicsMemorySize() {
    return 0;
}

// A network interface other than loopback that is up counts as a local area network.
NetworkReachability EngineDeviceFacts::InternetReachability() {
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, and the answer is NotReachable.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/net", ec)) {
        if (entry.path().filename() == "lo") continue;
        const auto state = detail::ReadFirstLine(entry.path() / "operstate");
        // Other states, such as "unknown", do not count. A carrier interface that is up is also
        // reported as local area, since the kind of interface is not examined.
        if (state && detail::Trim(*state) == "up") return NetworkReachability::ViaLocalAreaNetwork;
    }
    return NetworkReachability::NotReachable;
}

ScreenRect EngineDeviceFacts::SafeArea() {
    return ScreenRect{0, 0, static_cast<float>(engine::Application::ScreenWidth()),
                      static_cast<float>(engine::Application::ScreenHeight())};
}

int EngineDeviceFacts::ScreenOrientation() {
    // A square screen counts as portrait.
    const bool portrait = engine::Application::ScreenHeight() >= engine::Application::ScreenWidth();
    return static_cast<int>(portrait ? EngineScreenOrientation::Portrait
                                     : EngineScreenOrientation::LandscapeLeft);
}

std::shared_ptr<EngineDeviceFacts> EngineDeviceFacts::Current() {
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // Also runs after Set(nullptr), which is how this machine's facts come back. Callers share
    // ownership, so an object they hold outlives its replacement.
    if (!slot.facts) slot.facts = std::make_shared<EngineDeviceFacts>();
    return slot.facts;
}

void EngineDeviceFacts::Set(std::shared_ptr<EngineDeviceFacts> facts) {
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.facts = std::move(facts);
}

namespace {

struct ProviderSlot {
    std::mutex mutex;  // guards provider
    AdvertisingIdentifier::Provider provider;
};

ProviderSlot& Providers() {
    static ProviderSlot slot;
    return slot;
}

// Returns true because the request did start; the callback gets its "not available" answer later
// from the queue, not inside this call.
bool NotAvailable(AdvertisingIdentifier::Callback callback) {
    engine::MainThreadQueue::Post([callback = std::move(callback)] {
        callback("", false, AdvertisingIdentifier::kNotAvailable);
    });
    return true;
}

}  // namespace

bool AdvertisingIdentifier::RequestAdvertisingIdentifierAsync(Callback callback) {
    // Refused before a provider sees it, since calling an empty std::function throws.
    if (!callback) return false;
    Provider provider;
    {
        auto& slot = Providers();
        std::lock_guard lock(slot.mutex);
        // Copied under the lock and called after its release, so a provider may itself call
        // SetProvider or start another request without deadlock.
        provider = slot.provider;
    }
    return provider ? provider(std::move(callback)) : NotAvailable(std::move(callback));
}

void AdvertisingIdentifier::SetProvider(Provider provider) {
    auto& slot = Providers();
    std::lock_guard lock(slot.mutex);
    // A null provider leaves the slot empty, which makes the next request take the default path.
    slot.provider = std::move(provider);
}

}  // namespace Hesk
