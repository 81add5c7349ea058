// ProcessDeepLinkMgr: hands the launch URL and later activation URLs to its subscribers.
#pragma once

#include <string>
#include <vector>

#include "launcher/event.h"

namespace Morv {

class ProcessDeepLinkMgr {
public:
    static Event<const std::string&> OnDeepLinkActivatedBroadcast;

    // Subscribes to the platform's deep-link activation, then handles the launch URL at once.
    static void Init();
    // Drops the platform subscriptions made by Init (engine restart, tests).
    static void Shutdown();

private:
    static void OnDeepLinkActivated(const std::string& url);
    static std::vector<int> platformListeners_;
};

}  // namespace Morv
