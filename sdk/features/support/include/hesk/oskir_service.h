// OskirService: the game's wrapper over the customer-support SDK: initialisation, the player's
// description (payment-tier tags, custom data), language mapping, the support views, the push
// token and the unread-message count. Host calls on the main thread; the support SDK's
// initialised and unread callbacks may arrive on any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Hesk {

class OskirService {
public:
    // What four operations take to describe the player.
    struct UserInfoArgs {
        float paytotal = 0;
        std::string sdk_uuid;
        std::string platformInfo_adid;
        std::string bi_FTEStage;
        std::string bi_FTEStageParameter;
        std::string bi_GetBIFTEInfo;
        std::string bi_FTEEntranceReq;
        std::string bi_FTEEntranceAck;
        std::string bi_GetBIMsgInfo;
        std::string login_playerid;
        std::optional<std::string> playername;  // none: "anonymous"
        std::string serverid;
        std::string fireBaseToken;
    };

    struct OskirUnReadMessageData {
        std::int32_t cs_message_count = 0;
    };
    struct OskirUnReadMessageInfo {
        bool flag = false;
        std::optional<OskirUnReadMessageData> data;
    };

    static const std::string defStr;
    static const std::string defKey;
    static const std::map<std::string, std::string> OskirLanguauges;
    static constexpr std::array<std::int32_t, 6> PaidStall = {100, 300, 1000, 3000, 10000, 30000};

    static OskirService& Instance();

    // Once the support SDK reported its initialisation this does nothing. The app key is never
    // written to the log.
    void Initialize(const std::string& appkey, const std::string& domain, const std::string& appId);
    void InitCallBack(const UserInfoArgs& args);
    void SetUnreadMessageFetchUid(const UserInfoArgs& args);
    void InitSetUserInfo(const UserInfoArgs& args);
    void ShowFAQs(const UserInfoArgs& args, const std::string& entranceID);
    void ShowConversation();
    // Nothing before the support SDK reported its initialisation.
    void UpdateRoleInfo(const std::string& appName, const std::string& userName,
                        const std::string& userId, const std::string& serverId,
                        const std::string& language, const std::string& sdkDevicePushToken,
                        const UserInfoArgs& args);

    // "paid1" to "paid6" by the first bound above paytotal; none when it is not above 0.
    static std::optional<std::string> GetVipLevelTagString(float paytotal);
    // The table's entry, or "en".
    static std::string GetLanguageStr(const std::string& language);

    std::int32_t UnReadMessageCount() const { return _unReadMessageCount; }
    void SetMessageCount(std::int32_t count) { _unReadMessageCount = count; }
    void ClearUnReadMessageCount() { _unReadMessageCount = 0; }
    // Reads {"flag": bool, "data": {"cs_message_count": n}}: the count, or 0 without "data".
    // Text that does not read as that record leaves the count as it was.
    void ParseUnReadMessage(const std::string& str);

    bool IsOskirInited() const { return isOskirInited; }
    const std::optional<std::string>& UserId() const { return _userId; }
    const std::optional<std::string>& ServerId() const { return _serverId; }

    // Back to the first-use state (tests).
    void Reset();

    OskirService(const OskirService&) = delete;
    OskirService& operator=(const OskirService&) = delete;

private:
    OskirService() = default;
    void MarkInited();

    std::atomic<bool> isOskirInited{false};
    std::optional<std::string> _userId, _serverId;
    std::atomic<std::int32_t> _unReadMessageCount{0};
};

}  // namespace Hesk
