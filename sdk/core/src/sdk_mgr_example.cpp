// The manager's example component.
#include "hesk/sdk_mgr_example.h"

#include <engine/type_registry.h>

#include "hesk/v3_sdk_manager.h"

namespace Hesk {

// Walks through both buses of the manager: Start registers and fires an event with this component
// as listener, then adds four notification listeners, removes the third and pushes to the rest.
void SDKMgrExample::RegisterType() {
    engine::TypeRegistry::Register<SDKMgrExample>("Hesk.SDKMgrExample");
}

void SDKMgrExample::Start() {
    V3SDKManager& manager = V3SDKManager::Manager();
    manager.RegisterEvent(
        V3SDKManager::V3EventType::RefreshMail, [](const V3SDKManager::EventArgs&) {}, this);
    manager.FireEvent(V3SDKManager::V3EventType::RefreshMail);

    std::vector<V3SDKManager::NotificationAction> listeners;
    // The manager tells listeners apart by pointer, so four identical lambdas count as four. The
    // vector keeps the pointers because removal needs the very one that was registered.
    for (int i = 0; i < 4; ++i) {
        listeners.push_back(V3SDKManager::MakeNotificationAction(
            [](V3SDKManager::V3NotificationType, const std::any&) {}));
        manager.RegistNotificationListener(listeners.back());
    }
    manager.RemoveNotification(listeners[2]);
    manager.PushNotification(V3SDKManager::V3NotificationType::Level1);
}

}  // namespace Hesk
