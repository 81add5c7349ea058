// V3SDKManager: process-wide state of the service SDK (application description, session records),
// the event bus by type and by name, and the notification listeners.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "hesk/names_env.h"
#include "hesk/session_records.h"

namespace Hesk::testing {
void ResetSdkCoreState();
}  // namespace Hesk::testing

namespace Hesk {

// Identity of an event listener: any object, compared by address.
class EventListener {
public:
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) EventListener(const T* object)
        : id_(static_cast<const void*>(object)) {}
    EventListener(std::nullptr_t) {}
    const void* Id() const { return id_; }
    friend bool operator==(EventListener a, EventListener b) { return a.id_ == b.id_; }

private:
    const void* id_ = nullptr;
};

class V3SDKManager {
public:
    enum class V3EventType {
        RefreshMail = 0,
        NewMailToGroup = 1,
        GroupMemberLeave = 2,
        GroupMemberAdd = 3,
        SystemBufferText = 4,
        MailEnterMusRoom = 5,
        MailLeaveMusRoom = 6,
    };
    enum class V3NotificationType { Level1 = 0, Level2 = 1, Level3 = 2, Level4 = 3 };

    using EventArgs = std::vector<std::any>;
    using EventCallback = std::function<void(const EventArgs&)>;
    using ManagerCallback =
        std::function<void(bool success, const std::string& message, const std::string& data)>;
    using NotificationFunction = std::function<void(V3NotificationType type, const std::any& obj)>;
    // Notification actions and wrappers are compared by identity, so they travel as pointers.
    using NotificationAction = std::shared_ptr<const NotificationFunction>;
    using NotificationDelegate = std::shared_ptr<const NotificationFunction>;
    static NotificationAction MakeNotificationAction(NotificationFunction function);

    static constexpr std::string_view Version = "v21.5.13";

    static V3SDKManager& Manager();

    // Stores the description and starts the service directory; the callback runs once per
    // directory attempt.
    void Init(std::shared_ptr<SDKAppInfo> info, ManagerCallback callback);

    // Events by type. Fired over a copy: callbacks may register and unregister freely.
    void RegisterEvent(V3EventType type, EventCallback callback, EventListener listener);
    void UnregisterEvent(V3EventType type, EventListener listener);
    // Removes the listener from every by-type table (by-name tables are not touched).
    void UnregisterEvent(EventListener listener);
    void UnregisterEvent(V3EventType type);
    void FireEvent(V3EventType type, const EventArgs& args = {});

    // Events by name. Also fired over a copy, so a callback that changes the name's table does
    // not disturb the fire under way.
    void RegisterEvent(std::string_view eventName, EventCallback callback, EventListener listener);
    void UnregisterEvent(std::string_view eventName, EventListener listener);
    void UnregisterEvent(std::string_view eventName);
    void FireEvent(std::string_view eventName, const EventArgs& args = {});
    std::vector<std::string> GetEventNames() const;

    // Notification listeners, called in the order they were combined.
    void RegistNotificationListener(const NotificationAction& method);
    void PushNotification(V3NotificationType type, const std::any& obj = {});
    void RemoveNotification(const NotificationAction& method);
    // Removes the wrappers of registered actions; wrappers added directly stay.
    void RemoveAllNotification();
    // Direct subscription to the combined list (removal takes the last matching entry).
    void AddNotificationHandel(NotificationDelegate handler);
    void RemoveNotificationHandel(const NotificationDelegate& handler);

    // Session records; a getter creates an empty record when none is held.
    std::shared_ptr<SDKAuthResultInfo> AuthResultInfo();
    void SetAuthResultInfo(std::shared_ptr<SDKAuthResultInfo> info);
    std::shared_ptr<SDKGateWayResultInfo> GateWayResultInfo();
    void SetGateWayResultInfo(std::shared_ptr<SDKGateWayResultInfo> info);
    std::shared_ptr<SDKCharacterInfo> CharacterInfo();
    void SetCharacterInfo(std::shared_ptr<SDKCharacterInfo> info);

    std::string AccountToken();    // AuthResultInfo()->jwt
    std::string CharacterToken();  // GateWayResultInfo()->access_token
    std::string AccountId();       // AuthResultInfo()->account_id_str
    // Drops the three session records.
    void Logout();

    // The description given to the latest Init, or none.
    std::shared_ptr<SDKAppInfo> appInfo;
    // Host-side slots that the SDK neither reads nor writes.
    std::string ClientID;
    std::string ClientKey;
    std::string ClientVersion;
    // Environment reported by the build-configuration report.
    NamesEnv Env = NamesEnv::gold;
    bool IsInit = false;

    // Success flag of the latest directory completion.
    bool DirectoryReady() const { return isInit; }

    V3SDKManager(const V3SDKManager&) = delete;
    V3SDKManager& operator=(const V3SDKManager&) = delete;

private:
    friend void testing::ResetSdkCoreState();
    V3SDKManager() = default;
    void OnDirectory(const ManagerCallback& callback, bool success, const std::string& message);

    struct Entry {
        const void* listener;
        EventCallback callback;
    };
    using Table = std::vector<Entry>;
    static void Put(Table& table, EventListener listener, EventCallback callback);
    static void Remove(Table& table, EventListener listener);

    bool isInit = false;
    std::vector<std::pair<V3EventType, Table>> m_eventTable;
    std::vector<std::pair<std::string, Table>> m_eventList;
    std::vector<NotificationAction> m_methodList;
    std::vector<std::pair<NotificationAction, NotificationDelegate>> m_methodDict;
    std::shared_ptr<const std::vector<NotificationDelegate>> NotificationHandel;
    std::shared_ptr<SDKAuthResultInfo> mAuthResultInfo;
    std::shared_ptr<SDKGateWayResultInfo> mGateWayResultInfo;
    std::shared_ptr<SDKCharacterInfo> mCharacterInfo;
};

// Member name of an event type ("RefreshMail", ...).
std::string EventTypeName(V3SDKManager::V3EventType type);

}  // namespace Hesk
