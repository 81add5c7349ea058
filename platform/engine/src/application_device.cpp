// Application facade, device side: network reachability, the device's own addresses and the
// quit listeners.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/application.h"
#include "engine/log.h"

namespace engine {
namespace {

// Keeps the replaceable device facts: a reachability value, a hook for the host addresses and the
// listeners told about quitting. Reachability is atomic and read without the lock, while one mutex
// guards the rest. Callbacks are copied under the lock and called after its release, so they may
// register, leave or change the hook without deadlock. Application::Quit enters through
// NotifyQuitListeners.
struct QuitListener {
    int id;
    std::function<void()> fn;
};

struct DeviceState {
    std::atomic<NetworkReachability> reachability{
        NetworkReachability::ReachableViaLocalAreaNetwork};
    std::mutex mutex;  // guards the hook and the listeners
    std::function<std::vector<std::string>()> host_address_hook;
    std::vector<QuitListener> quit_listeners;
    int next_id = 1;
};

DeviceState& Device() {
    static DeviceState s;
    return s;
}

std::vector<std::string> ResolveOwnAddresses() {
    std::vector<std::string> out;
    char name[256] = {};
    // The buffer is zeroed and its last byte withheld, so the name ends in a null even if it was
    // cut short.
    if (::gethostname(name, sizeof name - 1) != 0) return out;
    addrinfo hints{};
    // Only IPv4 is asked for, which the cast to sockaddr_in below depends on. Fixing the socket
    // type avoids one entry per type for the same address.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0) return out;
    for (auto* a = list; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            // Keeps the first occurrence of an address and the resolver's order.
            if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
        }
    }
    ::freeaddrinfo(list);
    return out;
}

}  // namespace

namespace detail {

void NotifyQuitListeners() {
    std::vector<QuitListener> listeners;
    {
        std::lock_guard lock(Device().mutex);
        listeners = Device().quit_listeners;
    }
    for (auto& l : listeners) {
        // A std::exception from one listener is logged and the next is still called.
        try {
            l.fn();
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
}

void ResetDeviceState() {
    DeviceState& d = Device();
    d.reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    std::lock_guard lock(d.mutex);
    d.host_address_hook = nullptr;
    // next_id keeps counting, so an id from before the reset cannot remove a listener added
    // afterwards.
    d.quit_listeners.clear();
}

}  // namespace detail

NetworkReachability Application::InternetReachability() {
    return Device().reachability.load();
}

void Application::SetInternetReachability(NetworkReachability reachability) {
    Device().reachability = reachability;
}

std::vector<std::string> Application::HostAddresses() {
    std::function<std::vector<std::string>()> hook;
    {
        std::lock_guard lock(Device().mutex);
        hook = Device().host_address_hook;
    }
    // Runs unlocked because the name lookup can block for long. A set hook has the last word: its
    // empty list is returned as it is, without falling back to the lookup.
    return hook ? hook() : ResolveOwnAddresses();
}

void Application::SetHostAddressHook(std::function<std::vector<std::string>()> hook) {
    std::lock_guard lock(Device().mutex);
    Device().host_address_hook = std::move(hook);
}

int Application::AddQuitListener(std::function<void()> listener) {
    std::lock_guard lock(Device().mutex);
    const int id = Device().next_id++;
    Device().quit_listeners.push_back({id, std::move(listener)});
    return id;
}

void Application::RemoveQuitListener(int id) {
    std::lock_guard lock(Device().mutex);
    auto& l = Device().quit_listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [id](const QuitListener& x) { return x.id == id; }),
            l.end());
}

}  // namespace engine
