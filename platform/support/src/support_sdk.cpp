// The customer-support stand-in: one record of calls and callbacks behind a lock.
#include "support/support_sdk.h"

namespace support {
namespace {

// SDK operations are turned into a name with text arguments and appended to one process-wide
// record, which tests read back as copies. Callbacks and the last user info are kept beside the
// calls. Firing copies a callback under the lock and runs it after the lock is released, so the
// callback may itself use the SDK. Reset empties everything, so one test's calls and callbacks do
// not reach the next.
struct Record {
    std::mutex mutex;  // guards every member; never held while a callback runs
    std::vector<Call> calls;
    std::function<void()> initialized;
    std::function<void(int)> unread;
    UserConfig last_user;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe.
Record& R() {
    static Record record;
    return record;
}

void Add(std::string name, std::vector<std::string> args) {
    // The mutex is not recursive, so no caller may hold it when calling Add.
    std::lock_guard lock(R().mutex);
    R().calls.push_back({std::move(name), std::move(args)});
}

const char* PlatformName(PushPlatform platform) {
    return platform == PushPlatform::Firebase ? "Firebase" : "APNS";
}

}  // namespace

void SupportSdk::Init(const std::string& appKey, const std::string& domain,
                      const std::string& appId) {
    Add("Init", {appKey, domain, appId});
}

void SupportSdk::SetInitializedCallback(std::function<void()> callback) {
    // Recorded before the lock below is taken, since Add locks the same mutex and would otherwise
    // deadlock.
    Add("SetInitializedCallback", {});
    std::lock_guard lock(R().mutex);
    R().initialized = std::move(callback);
}

std::string SupportSdk::GetSDKVersion() {
    Add("GetSDKVersion", {});
    return kVersion;
}

void SupportSdk::UpdateSDKLanguage(const std::string& language) {
    Add("UpdateSDKLanguage", {language});
}

void SupportSdk::UpdateUserInfo(const UserConfig& config) {
    // The first six arguments have fixed positions, so tests can read them by index.
    std::vector<std::string> args = {config.userId,     config.userName,
                                     config.serverId,   config.userTags,
                                     config.customData, config.syncCrm ? "true" : "false"};
    // Push details become arguments seven and eight only when given; the stored copy of the config
    // keeps all fields either way.
    if (config.hasPush) {
        args.push_back(config.pushToken);
        args.push_back(PlatformName(config.pushPlatform));
    }
    Add("UpdateUserInfo", std::move(args));
    std::lock_guard lock(R().mutex);
    R().last_user = config;
}

void SupportSdk::SetPushTokenAndPlatform(const std::string& token, PushPlatform platform) {
    Add("SetPushTokenAndPlatform", {token, PlatformName(platform)});
}

void SupportSdk::ShowOperation(const OperationConfig& config, const std::string& entranceId) {
    Add("ShowOperation", {config.conversationTitle, entranceId});
}

void SupportSdk::ShowConversation(const ConversationConfig& config) {
    Add("ShowConversation",
        {config.intent == ConversationIntent::HumanSupport ? "HumanSupport" : "Normal",
         config.welcomeMessage});
}

void SupportSdk::StartUnreadMessageFetch(std::function<void(int count)> callback) {
    Add("StartUnreadMessageFetch", {});
    std::lock_guard lock(R().mutex);
    R().unread = std::move(callback);
}

void SupportSdk::FireInitialized() {
    std::function<void()> callback;
    {
        std::lock_guard lock(R().mutex);
        callback = R().initialized;
    }
    // Calling an empty std::function would throw, so firing with nothing registered does nothing.
    if (callback) callback();
}

void SupportSdk::FireUnreadCount(int count) {
    std::function<void(int)> callback;
    {
        std::lock_guard lock(R().mutex);
        callback = R().unread;
    }
    if (callback) callback(count);
}

std::vector<Call> SupportSdk::Calls() {
    std::lock_guard lock(R().mutex);
    return R().calls;
}

std::vector<Call> SupportSdk::CallsOf(const std::string& name) {
    std::vector<Call> out;
    // Calls() returns a copy that lives for the whole loop, so moving entries out of it leaves the
    // record intact.
    for (auto& call : Calls()) {
        if (call.name == name) out.push_back(std::move(call));
    }
    return out;
}

UserConfig SupportSdk::LastUserInfo() {
    std::lock_guard lock(R().mutex);
    return R().last_user;
}

void SupportSdk::Reset() {
    std::lock_guard lock(R().mutex);
    R().calls.clear();
    R().initialized = nullptr;
    R().unread = nullptr;
    R().last_user = {};
}

}  // namespace support
