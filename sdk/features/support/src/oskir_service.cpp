// Customer-support wrapper: tier tags, custom data, language mapping, views and unread count.
#include "hesk/oskir_service.h"

#include <hesk/jotra.h>
#include <hesk/sd.h>
#include <launcher/app_info.h>
#include <launcher/launch.h>
#include <support/support_sdk.h>

namespace Hesk {
namespace {

// Describes the player to the customer-support SDK, opens its views and keeps the unread-message
// count. Initialize starts that SDK and its callback sets the initialised flag, which
// UpdateRoleInfo requires; InitCallBack sets the flag directly. InitSetUserInfo is the shared step
// that turns the caller's arguments into tags, custom data, language and push token, and it runs
// before the FAQ view opens or the unread fetch starts. The count is written by the fetch
// callback, by parsed messages and by the calls that clear it.
std::vector<std::string> Tags(float paytotal) {
    std::vector<std::string> tags = {"server1", "pay3"};
    if (auto tier = OskirService::GetVipLevelTagString(paytotal)) {
        tags.push_back("paid");
        tags.push_back(*tier);
    } else {
        tags.push_back("unpaid");
    }
    return tags;
}

// A total of 150 gives "server1,pay3,paid,paid2", and a total of 0 gives "server1,pay3,unpaid".
std::string Joined(const std::vector<std::string>& tags) {
    std::string out;
    for (const auto& tag : tags) {
        if (!out.empty()) out += ',';
        out += tag;
    }
    return out;
}

// The tags go in as a JSON array here, while the user config carries the same list joined by
// commas. Both must come from one Tags result to agree.
std::string CustomData(const OskirService::UserInfoArgs& a, const std::vector<std::string>& tags) {
    JsonValue data = JsonValue::object();
    data["brenna-tags"] = tags;
    data["udid"] = a.sdk_uuid;
    data["client-version"] = Morv::AppInfo::Version();
    data["pay-total"] = ToText(static_cast<double>(a.paytotal));
    data["Advertising_ID"] = a.platformInfo_adid;
    // The separators stay when parts are empty: three empty strings give "::", so the position of
    // a part still tells which one it is.
    data["fteStage"] =
        FormatText("{0}:{1}:{2}", {a.bi_FTEStage, a.bi_FTEStageParameter, a.bi_GetBIFTEInfo});
    data["entrance"] = FormatText("{0}_{1}", {a.bi_FTEEntranceReq, a.bi_FTEEntranceAck});
    data["msg"] = a.bi_GetBIMsgInfo;
    return Jotra::Serialize(data);
}

}  // namespace

const std::string OskirService::defStr =
    "Welcome to talk to the self-help bot. It's our pleasure to help you with any problems in the "
    "game";
// Also serves as a marker: ShowConversation takes getting this key back as a sign that there is no
// translation.
const std::string OskirService::defKey = "Oskir_Greeting_Text01";
// The keys are the game's codes, which differ from the standard ones in places: "jp" maps to "ja",
// "cn" to "zh-CN" and "zh" to "zh-TW".
const std::map<std::string, std::string> OskirService::OskirLanguauges = {
    {"en", "en"}, {"cn", "zh-CN"}, {"ar", "ar"}, {"de", "de"}, {"fr", "fr"}, {"jd", "en"},
    {"jp", "ja"}, {"kr", "ko"},    {"po", "pt"}, {"ru", "ru"}, {"sp", "es"}, {"th", "th"},
    {"tr", "tr"}, {"zh", "zh-TW"}, {"it", "it"}, {"ms", "ms"}, {"id", "id"}, {"pl", "pl"},
};

// Callbacks given to the support SDK capture this, so the instance has to be one that lasts until
// the program exits.
OskirService& OskirService::Instance() {
    static OskirService instance;
    return instance;
}

// Resets this object alone. Callbacks already handed to the support SDK stay registered there and
// can set the flag or count again.
void OskirService::Reset() {
    isOskirInited = false;
    _userId.reset();
    _serverId.reset();
    _unReadMessageCount = 0;
}

void OskirService::MarkInited() {
    SD::Log("OskirService sdk init success");
    SD::Log("Init Oskir success");
    isOskirInited = true;
}

void OskirService::Initialize(const std::string& appkey, const std::string& domain,
                              const std::string& appId) {
    if (isOskirInited) return;
    SD::Log("Init Oskir");
    SD::Log("OskirService sdk version=" + support::SupportSdk::GetSDKVersion());
    SD::Log("OskirService init domain=" + domain + " appId=" + appId);
    support::SupportSdk::Init(appkey, domain, appId);
    support::SupportSdk::SetInitializedCallback([this] { MarkInited(); });
}

// Does not wait for the support SDK's own callback: it sets the flag, then sends the player's data
// and starts the unread fetch.
void OskirService::InitCallBack(const UserInfoArgs& args) {
    MarkInited();
    SetUnreadMessageFetchUid(args);
}

void OskirService::SetUnreadMessageFetchUid(const UserInfoArgs& args) {
    SD::LogError("call SetUnreadMessageFetchUid");
    // The user is set before the fetch starts, so that the fetch begins with this player's details
    // in place.
    InitSetUserInfo(args);
    support::SupportSdk::StartUnreadMessageFetch([this](int count) {
        SD::LogError("SetUnreadMessageFetchUid count = " + std::to_string(count));
        _unReadMessageCount = count;
    });
}

std::optional<std::string> OskirService::GetVipLevelTagString(float paytotal) {
    // Written as a negation so that NaN gets no tier, like zero and negative totals.
    if (!(paytotal > 0)) return std::nullopt;
    // Starts at 6 for totals that no bound exceeds, such as 30000.
    std::size_t n = PaidStall.size();
    for (std::size_t i = 0; i < PaidStall.size(); ++i) {
        // The comparison is strict, so a total equal to a bound moves up a tier: 99 gives "paid1"
        // and 100 gives "paid2". From 10000 upwards the result is "paid6", whether through the
        // last bound or the starting value.
        if (static_cast<float>(PaidStall[i]) > paytotal) {
            n = i + 1;
            break;
        }
    }
    return FormatText("paid{0}", {std::to_string(n)});
}

// The lookup is exact and case-sensitive: "CN" is not found and gives "en", not "zh-CN".
std::string OskirService::GetLanguageStr(const std::string& language) {
    const auto it = OskirLanguauges.find(language);
    return it == OskirLanguauges.end() ? "en" : it->second;
}

void OskirService::InitSetUserInfo(const UserInfoArgs& args) {
    SD::Log("Oskir InitSetUserInfo");
    const auto tags = Tags(args.paytotal);
    support::UserConfig config;
    config.userId = args.login_playerid;
    // Just a missing name becomes "anonymous"; an empty one is passed on as it is.
    config.userName = args.playername ? *args.playername : "anonymous";
    config.serverId = args.serverid;
    config.userTags = Joined(tags);
    config.customData = CustomData(args, tags);
    config.syncCrm = true;
    support::SupportSdk::UpdateSDKLanguage(GetLanguageStr(Morv::Launch::GetSystemLanguage()));
    support::SupportSdk::UpdateUserInfo(config);
    SD::Log("Oskir set push token (Firebase)");
    support::SupportSdk::SetPushTokenAndPlatform(args.fireBaseToken,
                                                 support::PushPlatform::Firebase);
    SD::Log("Oskir InitSetUserInfo End");
}

void OskirService::ShowFAQs(const UserInfoArgs& args, const std::string& entranceID) {
    // Opening the FAQs counts as having seen the messages, so the count is cleared before the view
    // is shown.
    _unReadMessageCount = 0;
    InitSetUserInfo(args);
    support::OperationConfig config;
    config.conversationTitle = Morv::Launch::GetLanString("PLAYER_customer_service") + "!";
    SD::LogError("ShowFAQs");
    support::SupportSdk::ShowOperation(config, entranceID);
}

void OskirService::ShowConversation() {
    SD::LogError("OskirSupport ------------- ShowConversation");
    std::string greeting = Morv::Launch::GetLanString(defKey);
    // An empty text or the key itself means no translation, so the English default is used.
    // Neither text needs its own exclamation mark, as one is added below.
    if (greeting.empty() || greeting == defKey) greeting = defStr;
    support::ConversationConfig config;
    config.intent = support::ConversationIntent::HumanSupport;
    config.welcomeMessage = greeting + "!";
    support::SupportSdk::ShowConversation(config);
}

void OskirService::UpdateRoleInfo(const std::string&, const std::string& userName,
                                  const std::string& userId, const std::string& serverId,
                                  const std::string& language,
                                  const std::string& sdkDevicePushToken, const UserInfoArgs& args) {
    if (!isOskirInited) return;
    SD::Log("Oskir set device push token (Firebase)");
    support::UserConfig config;
    config.userId = userId;
    config.userName = userName;
    config.serverId = serverId;
    config.syncCrm = true;
    // The push token travels inside the user config here, whereas InitSetUserInfo sends its token
    // in a separate call.
    config.pushToken = sdkDevicePushToken;
    config.pushPlatform = support::PushPlatform::Firebase;
    config.hasPush = true;
    support::SupportSdk::UpdateUserInfo(config);
    support::SupportSdk::UpdateSDKLanguage(language);
    // Recorded after the flag check, so both ids stay unset until an update gets through.
    _userId = userId;
    _serverId = serverId;
    // This runs InitSetUserInfo, which sends the user, language and token once more, this time
    // from args and the launcher's system language.
    SetUnreadMessageFetchUid(args);
}

void OskirService::ParseUnReadMessage(const std::string& str) {
    const auto json = Jotra::Deserialize(str);
    if (!json || !json->is_object()) return;
    // The count is assigned last, so a conversion that throws leaves the old value in place.
    try {
        OskirUnReadMessageInfo info;
        if (const auto flag = json->find("flag"); flag != json->end() && !flag->is_null()) {
            info.flag = Jotra::ToBool(*flag);
        }
        // Data that is null or not an object is treated as absent. {"data":{"cs_message_count":3}}
        // sets 3, {"flag":true} sets 0, and "[]" has already returned above with the count
        // unchanged.
        if (const auto data = json->find("data"); data != json->end() && data->is_object()) {
            OskirUnReadMessageData d;
            // A missing or null number keeps the default of 0, so an empty data object also sets
            // the count to 0.
            if (const auto n = data->find("cs_message_count"); n != data->end() && !n->is_null()) {
                d.cs_message_count = Jotra::ToInt32(*n);
            }
            info.data = d;
        }
        _unReadMessageCount = info.data ? info.data->cs_message_count : 0;
    } catch (const std::exception&) {
        // Not the record's shape: the count stays.
    }
}

}  // namespace Hesk
