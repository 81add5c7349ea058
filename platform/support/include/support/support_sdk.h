// Stand-in of the customer-support SDK: the operations a game calls (initialise, language, user
// info, push token, operation page, conversation, unread polling), each recorded, and the two
// callbacks (initialised, unread count) fired by tests, from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace support {

enum class PushPlatform { APNS = 1, Firebase = 2 };
enum class ConversationIntent { Normal = 0, HumanSupport = 1 };

struct UserConfig {
    std::string userId;
    std::string userName;
    std::string serverId;
    std::string userTags;    // comma-separated
    std::string customData;  // JSON object text
    bool syncCrm = false;
    std::string pushToken;
    PushPlatform pushPlatform = PushPlatform::Firebase;
    bool hasPush = false;  // push token and platform given
};

struct OperationConfig {
    std::string conversationTitle;
};

struct ConversationConfig {
    ConversationIntent intent = ConversationIntent::Normal;
    std::string welcomeMessage;
};

// One recorded call: the operation's name and its arguments as texts.
struct Call {
    std::string name;
    std::vector<std::string> args;
};

class SupportSdk {
public:
    static constexpr const char* kVersion = "4.3.0-standin";

    static void Init(const std::string& appKey, const std::string& domain,
                     const std::string& appId);
    static void SetInitializedCallback(std::function<void()> callback);
    static std::string GetSDKVersion();
    static void UpdateSDKLanguage(const std::string& language);
    static void UpdateUserInfo(const UserConfig& config);
    static void SetPushTokenAndPlatform(const std::string& token, PushPlatform platform);
    static void ShowOperation(const OperationConfig& config, const std::string& entranceId);
    static void ShowConversation(const ConversationConfig& config);
    static void StartUnreadMessageFetch(std::function<void(int count)> callback);

    // Test side. Fire* call the registered callback on the calling thread (nothing when none).
    static void FireInitialized();
    static void FireUnreadCount(int count);
    static std::vector<Call> Calls();
    // Calls of one operation, oldest first.
    static std::vector<Call> CallsOf(const std::string& name);
    static UserConfig LastUserInfo();
    static void Reset();
};

}  // namespace support
