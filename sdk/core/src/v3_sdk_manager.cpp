// SDK manager: application description, directory start-up, session records and the two buses.
#include "hesk/v3_sdk_manager.h"

#include <algorithm>

#include "hesk/names.h"
#include "hesk/sd.h"

namespace Hesk {

// Holds the process-wide session state and runs two buses. Init stores the app description and
// starts the directory, whose answer reaches OnDirectory and decides isInit. Events are callback
// tables keyed by enum type or by name, with one callback per listener; notifications are a list
// of shared functions matched by pointer. Firing and pushing walk a snapshot, so handlers may
// register or remove while running. Session records are created on first read and dropped by
// Logout. No method here takes a lock, so callers must keep to one thread.
std::string EventTypeName(V3SDKManager::V3EventType type) {
    using T = V3SDKManager::V3EventType;
    switch (type) {
        case T::RefreshMail:
            return "RefreshMail";
        case T::NewMailToGroup:
            return "NewMailToGroup";
        case T::GroupMemberLeave:
            return "GroupMemberLeave";
        case T::GroupMemberAdd:
            return "GroupMemberAdd";
        case T::SystemBufferText:
            return "SystemBufferText";
        case T::MailEnterMusRoom:
            return "MailEnterMusRoom";
        case T::MailLeaveMusRoom:
            return "MailLeaveMusRoom";
    }
    // A value outside the enum prints as its number, so the FireEvent error still identifies it.
    return std::to_string(static_cast<int>(type));
}

V3SDKManager& V3SDKManager::Manager() {
    static V3SDKManager* instance = new V3SDKManager();  // lives for the process
    return *instance;
}

// The pointer is the listener's identity. Wrapping the same function twice gives two listeners,
// and the caller must keep the result to remove it later.
V3SDKManager::NotificationAction V3SDKManager::MakeNotificationAction(
    NotificationFunction function) {
    return std::make_shared<const NotificationFunction>(std::move(function));
}

// A null info is accepted: the directory then starts from a default SDKAppInfo, and
// SDKCore::ClientId stays empty. Capturing this in the callback is fine because the manager is
// never destroyed.
void V3SDKManager::Init(std::shared_ptr<SDKAppInfo> info, ManagerCallback callback) {
    appInfo = std::move(info);
    const SDKAppInfo app = appInfo ? *appInfo : SDKAppInfo{};
    Names::SharedInstance().Init(app.GameId, app.GameVersion, app.Env, app.ServerUrl, app.Channel,
                                 app.BuildRes, app.Platform,
                                 [this, callback](bool success, const std::string& message) {
                                     OnDirectory(callback, success, message);
                                 });
}

void V3SDKManager::OnDirectory(const ManagerCallback& callback, bool success,
                               const std::string& message) {
    try {
        std::string text;
        std::string data;
        auto decoded = Jotra::Deserialize(message);
        // A message that is not a JSON object leaves both strings empty, and the callback still
        // gets the directory's success flag.
        if (decoded && decoded->is_object()) {
            text = Jotra::SafeGetString(*decoded, "message");
            data = Jotra::SafeGetString(*decoded, "data");
        }
        // The callback runs before isInit is updated, so code inside it still sees the old value.
        // If it throws, the handler below calls it a second time with false and the exception
        // text.
        if (callback) callback(success, text, data);
        isInit = success;
    } catch (const std::exception& e) {
        if (callback) callback(false, "Init Exception!", e.what());
        isInit = false;
    }
}

// Registering again under the same listener id replaces the callback in its old place, so the
// calling order does not change.
void V3SDKManager::Put(Table& table, EventListener listener, EventCallback callback) {
    for (auto& entry : table) {
        if (entry.listener == listener.Id()) {
            entry.callback = std::move(callback);
            return;
        }
    }
    table.push_back(Entry{listener.Id(), std::move(callback)});
}

void V3SDKManager::Remove(Table& table, EventListener listener) {
    std::erase_if(table, [&](const Entry& e) { return e.listener == listener.Id(); });
}

void V3SDKManager::RegisterEvent(V3EventType type, EventCallback callback, EventListener listener) {
    for (auto& [t, table] : m_eventTable) {
        if (t == type) return Put(table, listener, std::move(callback));
    }
    m_eventTable.emplace_back(type, Table{});
    // The callback is still intact here because the loop returns right after moving it. back() is
    // the table just added.
    Put(m_eventTable.back().second, listener, std::move(callback));
}

// The table stays even when its last listener goes, so a later FireEvent finds it and calls
// nobody. The overload taking only a type erases the table, after which FireEvent logs the error.
void V3SDKManager::UnregisterEvent(V3EventType type, EventListener listener) {
    for (auto& [t, table] : m_eventTable) {
        if (t == type) Remove(table, listener);
    }
}

// Clears the listener from the enum-keyed events only; its named events have to be removed by
// name.
void V3SDKManager::UnregisterEvent(EventListener listener) {
    for (auto& [t, table] : m_eventTable) Remove(table, listener);
}

void V3SDKManager::UnregisterEvent(V3EventType type) {
    std::erase_if(m_eventTable, [&](const auto& item) { return item.first == type; });
}

void V3SDKManager::FireEvent(V3EventType type, const EventArgs& args) {
    auto it = std::find_if(m_eventTable.begin(), m_eventTable.end(),
                           [&](const auto& item) { return item.first == type; });
    if (it == m_eventTable.end()) {
        SD::LogError("V3SDKError : method FireEvent -> " + EventTypeName(type) + "not exist!");
        return;
    }
    // Callbacks may change or erase the table while it is being walked. As the copy is fixed, a
    // listener removed by an earlier callback in this round is still called, and one added now
    // waits for the next.
    const Table copy = it->second;
    for (const auto& entry : copy) {
        if (entry.callback) entry.callback(args);
    }
}

void V3SDKManager::RegisterEvent(std::string_view eventName, EventCallback callback,
                                 EventListener listener) {
    for (auto& [name, table] : m_eventList) {
        if (name == eventName) return Put(table, listener, std::move(callback));
    }
    m_eventList.emplace_back(std::string(eventName), Table{});
    Put(m_eventList.back().second, listener, std::move(callback));
}

void V3SDKManager::UnregisterEvent(std::string_view eventName, EventListener listener) {
    for (auto& [name, table] : m_eventList) {
        if (name == eventName) Remove(table, listener);
    }
}

void V3SDKManager::UnregisterEvent(std::string_view eventName) {
    std::erase_if(m_eventList, [&](const auto& item) { return item.first == eventName; });
}

// An unknown name returns quietly, where the enum form logs an error.
void V3SDKManager::FireEvent(std::string_view eventName, const EventArgs& args) {
    auto it = std::find_if(m_eventList.begin(), m_eventList.end(),
                           [&](const auto& item) { return item.first == eventName; });
    if (it == m_eventList.end()) return;
    const Table copy = it->second;
    for (const auto& entry : copy) {
        if (entry.callback) entry.callback(args);
    }
}

// Names come in order of first registration and include those whose listeners have all been
// removed one by one.
std::vector<std::string> V3SDKManager::GetEventNames() const {
    std::vector<std::string> names;
    names.reserve(m_eventList.size());
    for (const auto& [name, table] : m_eventList) names.push_back(name);
    return names;
}

// Builds a new list and swaps it in instead of editing the current one, since a push in progress
// may be walking that list and holds it through its own shared pointer.
void V3SDKManager::AddNotificationHandel(NotificationDelegate handler) {
    if (!handler) return;
    auto next = NotificationHandel
                    ? std::make_shared<std::vector<NotificationDelegate>>(*NotificationHandel)
                    : std::make_shared<std::vector<NotificationDelegate>>();
    next->push_back(std::move(handler));
    NotificationHandel = std::move(next);
}

void V3SDKManager::RemoveNotificationHandel(const NotificationDelegate& handler) {
    if (!NotificationHandel || !handler) return;
    auto next = std::make_shared<std::vector<NotificationDelegate>>(*NotificationHandel);
    // Searching from the back removes the latest of several equal handlers, and one call removes
    // one entry.
    auto it = std::find(next->rbegin(), next->rend(), handler);
    if (it == next->rend()) return;
    // A reverse iterator's base() is one past its element, hence the std::next. For [A, B, A] and
    // handler A, it is at the last A, std::next(it).base() is index 2, and [A, B] remains.
    next->erase(std::next(it).base());
    if (next->empty()) {
        // An empty list is stored as null, which PushNotification takes as nobody to call.
        NotificationHandel.reset();
    } else {
        NotificationHandel = std::move(next);
    }
}

// Three places change together: m_methodList spots duplicates, m_methodDict maps the method to its
// wrapper, and NotificationHandel holds the wrapper that is called. Repeating a registration does
// nothing, so one push calls the method once.
void V3SDKManager::RegistNotificationListener(const NotificationAction& method) {
    if (!method) return;
    if (std::find(m_methodList.begin(), m_methodList.end(), method) != m_methodList.end()) return;
    NotificationAction inner = method;
    // The wrapper has its own pointer, so removing this registration cannot hit the same method
    // added directly through AddNotificationHandel. It holds inner by value, which keeps the
    // method alive.
    auto wrapper = std::make_shared<const NotificationFunction>(
        [inner](V3NotificationType type, const std::any& obj) { (*inner)(type, obj); });
    m_methodDict.emplace_back(method, wrapper);
    AddNotificationHandel(wrapper);
    m_methodList.push_back(method);
}

void V3SDKManager::PushNotification(V3NotificationType type, const std::any& obj) {
    const auto listeners = NotificationHandel;  // the list as it stands when the push begins
    if (!listeners) return;
    for (const auto& listener : *listeners) {
        if (listener && *listener) (*listener)(type, obj);
    }
}

void V3SDKManager::RemoveNotification(const NotificationAction& method) {
    auto it = std::find(m_methodList.begin(), m_methodList.end(), method);
    if (it == m_methodList.end()) return;
    auto entry = std::find_if(m_methodDict.begin(), m_methodDict.end(),
                              [&](const auto& item) { return item.first == method; });
    if (entry != m_methodDict.end()) {
        // NotificationHandel contains the wrapper, not the method, so the wrapper has to be looked
        // up. It must be passed on before the erase, which destroys the entry it is referenced
        // from.
        RemoveNotificationHandel(entry->second);
        m_methodDict.erase(entry);
    }
    m_methodList.erase(it);
}

// Handlers added directly through AddNotificationHandel are not in m_methodDict and stay
// registered.
void V3SDKManager::RemoveAllNotification() {
    for (const auto& [method, wrapper] : m_methodDict) RemoveNotificationHandel(wrapper);
    m_methodDict.clear();
    m_methodList.clear();
}

// Never returns null: the record is made on first use and shared, so a caller's edits are seen by
// later readers. Setting null through SetAuthResultInfo makes the next read start a new record.
// The gateway and character getters work alike.
std::shared_ptr<SDKAuthResultInfo> V3SDKManager::AuthResultInfo() {
    if (!mAuthResultInfo) mAuthResultInfo = std::make_shared<SDKAuthResultInfo>();
    return mAuthResultInfo;
}

void V3SDKManager::SetAuthResultInfo(std::shared_ptr<SDKAuthResultInfo> info) {
    mAuthResultInfo = std::move(info);
}

std::shared_ptr<SDKGateWayResultInfo> V3SDKManager::GateWayResultInfo() {
    if (!mGateWayResultInfo) mGateWayResultInfo = std::make_shared<SDKGateWayResultInfo>();
    return mGateWayResultInfo;
}

void V3SDKManager::SetGateWayResultInfo(std::shared_ptr<SDKGateWayResultInfo> info) {
    mGateWayResultInfo = std::move(info);
}

std::shared_ptr<SDKCharacterInfo> V3SDKManager::CharacterInfo() {
    if (!mCharacterInfo) mCharacterInfo = std::make_shared<SDKCharacterInfo>();
    return mCharacterInfo;
}

void V3SDKManager::SetCharacterInfo(std::shared_ptr<SDKCharacterInfo> info) {
    mCharacterInfo = std::move(info);
}

// Goes through the getter, so it also works before login or after Logout. TokenRequest treats an
// empty result as a missing token and sends nothing.
std::string V3SDKManager::AccountToken() {
    return AuthResultInfo()->jwt;
}

std::string V3SDKManager::CharacterToken() {
    return GateWayResultInfo()->access_token;
}

std::string V3SDKManager::AccountId() {
    return AuthResultInfo()->account_id_str;
}

// Drops only the manager's share: code still holding a record keeps the old values, while the next
// getter creates a new one. appInfo, isInit and the registered listeners are left alone.
void V3SDKManager::Logout() {
    mAuthResultInfo.reset();
    mGateWayResultInfo.reset();
    mCharacterInfo.reset();
}

}  // namespace Hesk
