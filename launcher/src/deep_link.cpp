// Deep-link manager: logs each URL and passes the non-empty ones to its subscribers.
#include "launcher/deep_link.h"

#include <engine/application.h>

#include "launcher/d.h"

namespace Morv {

// Receives deep-link URLs from the engine, logs them and broadcasts the non-empty ones. Init
// connects the engine listener and Shutdown removes it by the stored id.
Event<const std::string&> ProcessDeepLinkMgr::OnDeepLinkActivatedBroadcast;
std::vector<int> ProcessDeepLinkMgr::platformListeners_;

void ProcessDeepLinkMgr::Init() {
    platformListeners_.push_back(engine::Application::AddDeepLinkListener(
        [](const std::string& url) { OnDeepLinkActivated(url); }));
    // The URL that launched the application is broadcast during Init, so a subscriber must be
    // added before Init to receive it.
    OnDeepLinkActivated(engine::Application::LaunchUrl());
}

void ProcessDeepLinkMgr::Shutdown() {
    for (int id : platformListeners_) engine::Application::RemoveDeepLinkListener(id);
    platformListeners_.clear();
}

void ProcessDeepLinkMgr::OnDeepLinkActivated(const std::string& url) {
    D::Error("OnDeepLinkActivated: " + url);
    if (url.empty()) {
        D::Error("OnDeepLinkActivated: " + url + " is not a valid deeplink URL");
        return;
    }
    if (!OnDeepLinkActivatedBroadcast.Empty()) OnDeepLinkActivatedBroadcast.Invoke(url);
}

}  // namespace Morv
