// Session record readers (partial fills, conversions, stops on bad members) and masked text forms.
#include <gtest/gtest.h>

#include <engine/log.h>
#include <hesk/session_records.h>

namespace {

using Hesk::SDKAuthResultInfo;
using Hesk::SDKCharacterInfo;
using Hesk::SDKGateWayResultInfo;

// Feeds JSON replies to the session record readers and compares the fields and text forms that
// result. This reply mixes numbers, numeric strings and the text True to exercise the conversions,
// and serves both the full-fill test and the text form test. The other tests use short replies,
// several with a single defect, to show where reading stops and which fields keep their old
// values. Those results depend on the order in which the reader takes the members.
constexpr const char* kFullReply = R"({
  "access_token":"acc-secret","jwt":"jwt-secret","account_id":42,"account_name":"bob",
  "allowed_scopes":["auth","pay"],"expire_at":"1700000000","ext_info":"x","is_cn_player":"True",
  "session_id":99,
  "anti_addiction_info":{"status":0,"is_adult":1,"play_left_seconds":"30","play_end_at":5,
                         "fail_count":2,"is_holiday":1,"status_latest":"0"}})";

TEST(SetAuth2Info, FillsEveryMemberWithConversions) {
    SDKAuthResultInfo info;
    info.SetAuth2Info(std::string_view(kFullReply));
    EXPECT_EQ(info.access_token, "acc-secret");
    EXPECT_EQ(info.jwt, "jwt-secret");
    EXPECT_EQ(info.account_id, 42);
    // The reply has no account_id_str, so the text is derived from the number.
    EXPECT_EQ(info.account_id_str, "42");
    EXPECT_EQ(info.account_name, "bob");
    // Asserted, not just expected, because the next check dereferences it.
    ASSERT_TRUE(info.allowed_scopes);
    EXPECT_EQ(info.allowed_scopes->size(), 2u);
    EXPECT_EQ(info.expire_at, 1700000000);
    EXPECT_TRUE(info.is_cn_player);
    // The number 99 under session_id ends up as text in anti_session_id.
    EXPECT_EQ(info.anti_session_id, "99");
    EXPECT_EQ(info.anti_status, 0);
    EXPECT_TRUE(info.anti_is_adult);
    EXPECT_EQ(info.anti_play_left_seconds, 30);
    EXPECT_EQ(info.anti_play_end_at, 5);
    EXPECT_EQ(info.anti_fail_count, 2);
    EXPECT_EQ(info.anti_is_holiday, 1);
    // An unread status_latest is -1, so 0 here proves that the text "0" was converted.
    EXPECT_EQ(info.anti_status_latest, 0);
}

TEST(SetAuth2Info, AccountIdTextIsKeptWhenGiven) {
    SDKAuthResultInfo only_number;
    only_number.SetAuth2Info(std::string_view(R"({"account_id":42})"));
    EXPECT_EQ(only_number.account_id, 42);
    EXPECT_EQ(only_number.account_id_str, "42");

    SDKAuthResultInfo both;
    both.SetAuth2Info(std::string_view(R"({"account_id":42,"account_id_str":"A-7"})"));
    EXPECT_EQ(both.account_id, 42);
    // A given text wins over the one derived from account_id, even when the two disagree.
    EXPECT_EQ(both.account_id_str, "A-7");
}

TEST(SetAuth2Info, StopsAtTheFirstBadMemberKeepingWhatCameBefore) {
    engine::LogCapture capture;
    SDKAuthResultInfo info;
    // The reply below has no expire_at, so this preset value has to survive the call.
    info.expire_at = 11;
    info.SetAuth2Info(std::string_view(
        R"({"jwt":"t","anti_addiction_info":{"status":1,"is_adult":true,"play_left_seconds":3,
            "play_end_at":4,"is_holiday":1,"status_latest":1}})"));
    // The absent access_token does not stop the reading: jwt is still filled. A member missing
    // inside anti_addiction_info does stop it.
    EXPECT_EQ(info.jwt, "t");
    EXPECT_EQ(info.anti_status, 1);
    EXPECT_TRUE(info.anti_is_adult);
    EXPECT_EQ(info.anti_play_left_seconds, 3);
    EXPECT_EQ(info.anti_play_end_at, 4);
    EXPECT_EQ(info.anti_fail_count, 0);  // missing: the reading stopped here
    // The reply says 1, but is_holiday is read after the missing fail_count and so keeps its
    // default.
    EXPECT_EQ(info.anti_is_holiday, 0);
    EXPECT_EQ(info.anti_status_latest, -1);
    EXPECT_EQ(info.expire_at, 11);
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);

    SDKAuthResultInfo nulls;
    nulls.account_name = "old";
    nulls.SetAuth2Info(std::string_view(R"({"access_token":"a","jwt":null,"account_name":"n"})"));
    EXPECT_EQ(nulls.access_token, "a");
    // The null jwt stops the reading before account_name, so the new name "n" is not taken.
    EXPECT_EQ(nulls.account_name, "old");

    SDKAuthResultInfo bad_number;
    bad_number.SetAuth2Info(std::string_view(R"({"account_id":"x","expire_at":5})"));
    EXPECT_EQ(bad_number.account_id, 0);
    // The failed conversion of "x" ends the reading, so the valid 5 that follows is not stored.
    EXPECT_EQ(bad_number.expire_at, 0);
}

TEST(SetAuth2Info, TextThatIsNotAnObjectLogsNull) {
    for (const char* text : {"not json", "[1,2]", "\"jwt\""}) {
        // A fresh capture for each text keeps an earlier message from satisfying a later check.
        // The third text is valid JSON, but a string and not an object.
        engine::LogCapture capture;
        SDKAuthResultInfo info;
        info.SetAuth2Info(std::string_view(text));
        EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "SetAuth2Info is null")) << text;
    }
}

TEST(SetAuth2Info, ScopesThatAreNotAListBecomeNone) {
    SDKAuthResultInfo info;
    info.SetAuth2Info(std::string_view(R"({"allowed_scopes":"auth"})"));
    // A lone string is not wrapped into a one-item list; the field is left without a value.
    EXPECT_FALSE(info.allowed_scopes);
}

TEST(SetGateway2Info, ReadsTokenAccountAndExpiry) {
    SDKGateWayResultInfo info;
    info.SetGateway2Info(std::string_view(R"({"access_token":"ct","account_id":7,"expire_at":9,
                                             "data":"ignored"})"));
    EXPECT_EQ(info.access_token, "ct");
    // This record keeps the account id as text, so the number 7 is converted.
    EXPECT_EQ(info.account_id, "7");
    EXPECT_EQ(info.expire_at, 9);
    // The reply carries a data member, but the reader does not copy it into the field.
    EXPECT_EQ(info.data, "");

    engine::LogCapture capture;
    info.SetGateway2Info(std::string_view("<html>"));
    // The record from above is reused on purpose: text that cannot be parsed must leave the
    // earlier token in place.
    EXPECT_EQ(info.access_token, "ct");
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
}

TEST(RecordTextForms, LabelsInOrderAndTokensMasked) {
    SDKAuthResultInfo auth;
    auth.SetAuth2Info(std::string_view(kFullReply));
    const std::string a = auth.ToString();
    EXPECT_EQ(a.find("acc-secret"), std::string::npos);
    EXPECT_EQ(a.find("jwt-secret"), std::string::npos);
    // The exact comparison fixes the label order and the closing line break. It also shows that
    // is_cn_player and the anti_ fields are left out of the text.
    EXPECT_EQ(a,
              "access_token = ******\njwt = ******\naccount_id_str = 42\naccount_id = 42\n"
              "account_name = bob\nallowed_scopes = [\"auth\",\"pay\"]\nexpire_at = 1700000000\n"
              "ext_info = x\n");

    SDKGateWayResultInfo gateway;
    gateway.access_token = "char-secret";
    gateway.account_id = "7";
    EXPECT_EQ(gateway.ToString(),
              "access_token = ******\naccount_id = 7\nexpire_at = 0\ndata = \n");

    SDKCharacterInfo character;
    character.CharacterId = "c1";
    character.JWTToken = "jwt-secret";
    character.NickName = "nick";
    // Unset members still print their label with nothing after it, so the number of lines does not
    // depend on the content.
    EXPECT_EQ(character.ToString(),
              "CharacterId = c1\nServerId = \nAllianceId = \nAllianceName = \nJWTToken = ******\n"
              "NickName = nick\nIconUrl = \n");
}

}  // namespace
