// Account records and names: the reply reader of AuthAccountInfo with its partial-read rules,
// masked text forms, record defaults, platform and result-code names, and the matching of
// linked accounts' "user_type" texts.
#include <gtest/gtest.h>

#include <engine/log.h>
#include <hesk/accounts/account_records.h>
#include <hesk/accounts/login_platform.h>
#include <hesk/accounts/sdk_auth.h>

namespace {

using Hesk::AuthAccountInfo;
using Hesk::Login::Platform;

// The cases together pin the reading order: jwt comes before forbid_type, then forbid_until, then
// error_code, with expire_at somewhere after jwt. A value that does not convert ends the read, so
// fields before it are already changed and fields after it keep their old values.
TEST(AuthAccountInfoReader, ReadsAReplyAndStopsAtTheFirstValueThatDoesNotConvert) {
    struct Case {
        const char* name;
        const char* reply;
        std::int32_t error_code;
        std::string forbid_type;
        std::int64_t forbid_until;
        std::string jwt;
        std::int64_t expire_at;
        // True when at least one error entry is expected, however many there are.
        bool logged;
    };
    // Every case starts from a record holding these values.
    const auto seeded = [] {
        AuthAccountInfo info;
        // Each seed differs from what a missing member leaves behind (empty jwt, error code -1,
        // empty forbid_type, forbid_until 0), so a kept value can be told from a reset one.
        info.jwt = "old-jwt";
        info.expire_at = 77;
        info.error_code = 5;
        info.forbid_type = "1";
        info.forbid_until = 9;
        return info;
    };
    // A missing member is not treated alike everywhere: jwt, the ban fields and error_code are
    // reset, while expire_at keeps its 77. In the fractional case forbid_type has already been
    // reset to empty when 2.5 stops the read, so forbid_until stays 9 and error_code stays 5.
    const Case cases[] = {
        {"not JSON: nothing changes", "ConnectionError", 5, "1", 9, "old-jwt", 77, true},
        {"an array is no object", "[1,2]", 5, "1", 9, "old-jwt", 77, true},
        {"only jwt: error code -1, no ban", R"({"jwt":"j2"})", -1, "", 0, "j2", 77, false},
        {"timed ban with numeric texts",
         R"({"forbid_type":"0","forbid_until":"1700000000","error_code":"9011"})", 9011, "0",
         1700000000, "", 77, false},
        {"numbers as JSON numbers", R"({"forbid_until":12,"error_code":9006,"expire_at":"99"})",
         9006, "", 12, "", 99, false},
        {"error code that is no number keeps the old one",
         R"({"jwt":"j3","forbid_type":"1","error_code":"x"})", 5, "1", 0, "j3", 77, true},
        {"null jwt stops before anything else", R"({"access_token":"a","jwt":null,"expire_at":5})",
         5, "1", 9, "old-jwt", 77, true},
        {"fractional forbid_until does not convert", R"({"forbid_until":2.5,"error_code":"1"})", 5,
         "", 9, "", 77, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop, so entries of an earlier case cannot count for this one.
        engine::LogCapture log;
        AuthAccountInfo info = seeded();
        info.SetAuthAccountInfo(c.reply);
        EXPECT_EQ(info.error_code, c.error_code);
        EXPECT_EQ(info.forbid_type, c.forbid_type);
        EXPECT_EQ(info.forbid_until, c.forbid_until);
        EXPECT_EQ(info.jwt, c.jwt);
        EXPECT_EQ(info.expire_at, c.expire_at);
        EXPECT_EQ(log.Count(engine::LogLevel::Error) > 0, c.logged);
    }
}

TEST(AuthAccountInfoReader, NoObjectLogsAndAFreshRecordKeepsItsDefaults) {
    engine::LogCapture log;
    AuthAccountInfo info;
    info.SetAuthAccountInfo("<html>oops</html>");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "SetAuth2Info is null"));
    // The fresh default is 0, whereas an object without an error code would give -1, so 0 shows
    // that nothing was read.
    EXPECT_EQ(info.error_code, 0);
    EXPECT_EQ(info.account_id, 0);
    // The scopes start as an engaged but empty list. The ASSERT guards the dereference on the next
    // line.
    ASSERT_TRUE(info.allowed_scopes.has_value());
    EXPECT_TRUE(info.allowed_scopes->empty());

    // The same record is read again. A text in place of the scope list leaves the optional without
    // a value, yet the account id is still taken, with the text "42" converted to a number.
    info.SetAuthAccountInfo(R"({"allowed_scopes":"auth","account_id":"42"})");
    EXPECT_FALSE(info.allowed_scopes.has_value());
    EXPECT_EQ(info.account_id, 42);
}

TEST(AuthAccountInfoText, MasksTheTokensAndListsTheOtherFields) {
    AuthAccountInfo info;
    // The line breaks in the raw string fall between members, where JSON allows white space.
    info.SetAuthAccountInfo(R"({"access_token":"acc-secret-1","jwt":"jwt-secret-2",
        "account_id":7,"account_id_str":"7","account_name":"bob","allowed_scopes":["auth","pay"],
        "expire_at":100,"ext_info":"x","forbid_type":"1","error_msg":"nope"})");
    const std::string text = info.ToString();
    // These two checks hold whatever the layout is, so they still catch a leaked token when the
    // exact text below is changed.
    EXPECT_EQ(text.find("acc-secret-1"), std::string::npos);
    EXPECT_EQ(text.find("jwt-secret-2"), std::string::npos);
    // The mask is six stars whatever the token's length. The ban type and error message from the
    // reply do not appear in the text at all.
    EXPECT_EQ(text,
              "access_token = ******\njwt = ******\naccount_id_str = 7\naccount_id = 7\n"
              "account_name = bob\nallowed_scopes = [\"auth\",\"pay\"]\nexpire_at = 100\n"
              "ext_info = x\n");
}

TEST(AccountRecords, DefaultsOfTheHostFacingRecords) {
    EXPECT_EQ(Hesk::ChannelAccount().UserType, Platform::Unknown);
    const Hesk::AntiAddictionInfo anti;
    EXPECT_EQ(anti.Status, Hesk::CertifiedStatus::NotCertified);
    EXPECT_EQ(anti.StatusLatest, Hesk::CertifiedStatus::NotCertified);
    // The value matters because 0 is a real state: a successful certification leaves 0 in the
    // account record, so a zeroed status would read as certified.
    EXPECT_EQ(static_cast<int>(anti.Status), -1);
    EXPECT_FALSE(Hesk::SDKAuthInitparameter().InitSuccess);
    // Without a value, which is different from an empty text.
    EXPECT_FALSE(Hesk::SDKAuthInitparameter().Udid.has_value());
}

// The account service knows platforms by value and by lower-case name, so both are wire format.
TEST(LoginPlatformNames, ValuesAndNamesAreTheServiceOnes) {
    // The values have gaps. 6 belongs to no enumerator and is printed as its number by both name
    // functions, and Unknown is 13, not 0, so a zeroed Platform is not Unknown.
    const struct {
        Platform platform;
        int value;
        const char* name;
        const char* lower;
    } platforms[] = {
        {Platform::Facebook, 1, "Facebook", "facebook"},
        {Platform::Apple, 2, "Apple", "apple"},
        {Platform::GooglePlusV3, 3, "GooglePlusV3", "googleplusv3"},
        {Platform::HuaweiHms, 4, "HuaweiHms", "huaweihms"},
        {Platform::OpenWeixin, 5, "OpenWeixin", "openweixin"},
        {Platform::Anonymous, 7, "Anonymous", "anonymous"},
        {Platform::U8, 8, "U8", "u8"},
        {Platform::DRELL, 9, "DRELL", "drell"},
        {Platform::WeiXin_H5, 10, "WeiXin_H5", "weixin_h5"},
        {Platform::Weixin_Ostrel, 11, "Weixin_Ostrel", "weixin_ostrel"},
        {Platform::TOVR_DRELL, 12, "TOVR_DRELL", "tovr_drell"},
        {Platform::Unknown, 13, "Unknown", "unknown"},
        {Platform::DouYin_Ostrel, 110, "DouYin_Ostrel", "douyin_ostrel"},
        {static_cast<Platform>(6), 6, "6", "6"},
    };
    for (const auto& p : platforms) {
        EXPECT_EQ(static_cast<int>(p.platform), p.value) << p.name;
        EXPECT_EQ(Hesk::Login::PlatformName(p.platform), p.name);
        EXPECT_EQ(Hesk::Login::LowerPlatformName(p.platform), p.lower);
    }
    EXPECT_EQ(Hesk::Login::ResultCodeName(Hesk::Login::ResultCode::OK), "OK");
    EXPECT_EQ(Hesk::Login::ResultCodeName(Hesk::Login::ResultCode::Error), "Error");
}

TEST(LoginPlatformNames, UserTypesMatchByTitleCase) {
    // The text is put into title case word by word and then compared exactly with the enumerator
    // names. "weixin_ostrel" becomes "Weixin_Ostrel" and matches, but "weixin_h5" becomes
    // "Weixin_H5", which is not "WeiXin_H5", and "drell" becomes "Drell", which is not "DRELL".
    // Several names from LowerPlatformName therefore do not lead back to their platform. Digits
    // are taken as the value itself, even 6, which has no name.
    const struct {
        const char* text;
        Platform platform;
    } cases[] = {
        {"facebook", Platform::Facebook},
        {"apple", Platform::Apple},
        {"googleplusv3", Platform::GooglePlusV3},  // only through the explicit fallback
        {"anonymous", Platform::Anonymous},
        {"u8", Platform::U8},
        {"weixin_ostrel", Platform::Weixin_Ostrel},
        {"WEIXIN_OSTREL", Platform::Unknown},  // upper-case words are left as they are
        {"DRELL", Platform::DRELL},
        {"huaweihms", Platform::Unknown},
        {"openweixin", Platform::Unknown},
        {"drell", Platform::Unknown},
        {"weixin_h5", Platform::Unknown},
        {"douyin_ostrel", Platform::Unknown},
        {"tovr_drell", Platform::Unknown},
        {"7", Platform::Anonymous},
        {"6", static_cast<Platform>(6)},
        {"", Platform::Unknown},
        {"myspace", Platform::Unknown},
    };
    for (const auto& c : cases) {
        // The quotes make the empty text visible in a failure message.
        EXPECT_EQ(Hesk::Login::PlatformFromUserType(c.text), c.platform) << '"' << c.text << '"';
    }
}

TEST(AuthCallbackCodes, ValuesAndMemberNames) {
    using Code = Hesk::SDKAuth::AuthV3CallbackCode;
    // The numbers run from 0 to 8, then from 100 to 108 for binding, and end with the two ban
    // codes. 9006 and 9011 also occur as error_code values in the reader cases above, so changing
    // a number here breaks more than a label.
    const struct {
        Code code;
        int value;
        const char* name;
    } codes[] = {
        {Code::AUTH_SUCCESS, 0, "AUTH_SUCCESS"},
        {Code::AUTH_UNKNOWN_ERROR, 1, "AUTH_UNKNOWN_ERROR"},
        {Code::AUTH_MISSING_PARAMTERS, 2, "AUTH_MISSING_PARAMTERS"},
        {Code::AUTH_EMPTY_CHARACTER, 3, "AUTH_EMPTY_CHARACTER"},
        {Code::AUTH_HAS_CHARACTER, 4, "AUTH_HAS_CHARACTER"},
        {Code::AUTH_USER_CANCEL, 5, "AUTH_USER_CANCEL"},
        {Code::AUTH_SET_CHARACTER_SUCCESS, 6, "AUTH_SET_CHARACTER_SUCCESS"},
        {Code::AUTH_SET_CHARACTER_ERROR, 7, "AUTH_SET_CHARACTER_ERROR"},
        {Code::AUTH_THIRD_CHANNEL_LOGIN_ERROR, 8, "AUTH_THIRD_CHANNEL_LOGIN_ERROR"},
        {Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR, 100,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR"},
        {Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR, 101,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR"},
        {Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR, 102,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR"},
        {Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR, 103,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR"},
        {Code::AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR, 104,
         "AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR"},
        {Code::AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR, 105,
         "AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR"},
        {Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR, 106,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR"},
        {Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS, 107,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS"},
        {Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR, 108,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR"},
        {Code::AUTH_DEVICE_BANNED_ERROR, 9006, "AUTH_DEVICE_BANNED_ERROR"},
        {Code::AUTH_ACCOUNT_BANNED_ERROR, 9011, "AUTH_ACCOUNT_BANNED_ERROR"},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(static_cast<int>(c.code), c.value) << c.name;
        // The text must equal the enumerator's spelling letter by letter, so renaming a member
        // also changes what AuthCodeName has to return.
        EXPECT_EQ(Hesk::AuthCodeName(c.code), c.name);
    }
}

}  // namespace
