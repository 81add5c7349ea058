// The game-service backend's account service and gateway, called directly over HTTPS: sign-in
// flows, token expiry and refresh, bans, linked accounts, certification and characters.
#include <ctime>

#include <hesk/session_records.h>

#include "sdk_test_support.h"

namespace sdktest {
namespace {

// Checks the account and gateway routes by posting raw forms and reading the JSON replies. A case
// signs in through Anonymous or Authorize, takes the jwt from the reply and passes it as the
// bearer of later calls; the gateway trades it for a character token. Refusals come in two shapes
// that the checks keep apart: status 200 with an error_code and no result, and status 401 when the
// token itself is not accepted. Steps within a case build on each other, because the backend
// remembers accounts, links, bans and characters between calls.
const std::string kAuth = "/hesk/auth2";
const std::string kGateway = "/hesk/gateway";
// The client is named in the query even where the form names it too; the first case ends with a
// call that leaves this out and expects status 400.
const std::string kQuery = "?client_id=game:1.2";

class BackendAccounts : public SdkTest {
protected:
    // Takes the bare user name, without the "anonymous:" prefix that the other sign-in routes
    // need. The device and udid are fixed, so accounts made here differ by name alone.
    Reply Anonymous(const std::string& user, const std::string& password) {
        return backend_.Post(kAuth + "/authorize_anonymous" + kQuery,
                             {{"game_id", "game"},
                              {"client_id", "game:1.2"},
                              {"client_key", "k"},
                              {"device_id", "dev-1"},
                              {"user", user},
                              {"password", password},
                              {"scope", "auth,pay,message"},
                              {"udid", "udid-1"}});
    }
    // The user has the form platform:id, as in "facebook:fb-1". Each call sends udid-1, which is
    // what the device ban in the ban test matches.
    Reply Authorize(const std::string& path, const std::string& user, const std::string& password,
                    httplib::Params extra = {}) {
        httplib::Params form = {{"game_id", "game"}, {"client_id", "game:1.2"},
                                {"user", user},      {"password", password},
                                {"scope", "auth"},   {"device_id", "dev-1"},
                                {"udid", "udid-1"}};
        // Params is a multimap, so extra adds fields such as channel; a name already in the form
        // would be sent twice, not replaced.
        form.insert(extra.begin(), extra.end());
        return backend_.Post(kAuth + path + kQuery, form);
    }
    // Builds an 18-character number: 6 fixed digits, the year, 0101, 123 and a check character, so
    // the year must have four digits for the 17 weights to line up. For 1990 the weighted sum is
    // 142, 142 % 11 is 10, and position 10 of the table gives '2'; for 1980 the sum is 136, the
    // remainder 4 and the character '8'.
    static std::string IdNumber(int birth_year) {
        std::string id = "110105" + std::to_string(birth_year) + "0101" + "123";
        static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
        int sum = 0;
        for (int i = 0; i < 17; ++i) sum += (id[i] - '0') * kWeights[i];
        return id + "10X98765432"[sum % 11];
    }
};

TEST_F(BackendAccounts, AnonymousAccountsAreCreatedOnceAndCheckedByPassword) {
    const auto first = Anonymous("bob", "pw-1");
    ASSERT_EQ(first.status, 200);
    Hesk::SDKAuthResultInfo record;
    // The reply is read through the SDK's own record as well, so a change in the backend's member
    // names or types shows up here as a parsing failure.
    record.SetAuth2Info(std::string_view(first.body));
    EXPECT_GE(record.jwt.size(), 2u);
    EXPECT_FALSE(record.access_token.empty());
    EXPECT_EQ(record.account_name, "bob");
    EXPECT_EQ(record.account_id_str, std::to_string(record.account_id));
    EXPECT_GT(record.expire_at, std::time(nullptr));
    ASSERT_TRUE(record.allowed_scopes);
    // Matches the three scopes asked for in Anonymous: auth, pay and message.
    EXPECT_EQ(record.allowed_scopes->size(), 3u);
    EXPECT_EQ(record.anti_status, -1);  // the anti-addiction members are all there

    // A second sign-in finds the same account but gets a new jwt, so tokens cannot serve as
    // account identity.
    const auto again = Anonymous("bob", "pw-1");
    EXPECT_EQ(again.json["account_id"], first.json["account_id"]);
    EXPECT_NE(again.json["jwt"], first.json["jwt"]);
    const auto through_public = Authorize("/authorize/anonymous", "anonymous:bob", "pw-1");
    EXPECT_EQ(through_public.json["account_id"], first.json["account_id"]);
    const auto private_path = Authorize("/authorize", "anonymous:bob", "pw-1");
    EXPECT_EQ(private_path.json["account_id"], first.json["account_id"]);

    // The requests are sent while this array is built, in the order written, and the loop
    // afterwards just inspects the stored replies. Both "bob" rows need the account created above;
    // the empty password gets its own code, distinct from a wrong one.
    const struct {
        const char* label;
        Reply reply;
        const char* code;
    } refusals[] = {
        {"wrong password", Anonymous("bob", "nope"), "1003"},
        {"empty password", Anonymous("bob", ""), "1001"},
        {"no prefix on the public path", Authorize("/authorize/anonymous", "bob", "pw-1"), "1002"},
        {"unknown platform", Authorize("/authorize", "myspace:x", "t"), "1002"},
        {"third channel on /authorize", Authorize("/authorize", "weixin_h5:w", "t"), "1002"},
        {"wrong channel",
         Authorize("/authorize_third", "weixin_ostrel:w", "t", {{"channel", "wx"}}), "1002"},
    };
    for (const auto& r : refusals) {
        // The HTTP status does not reveal these refusals; a caller has to look at error_code or
        // the absence of jwt.
        EXPECT_EQ(r.reply.status, 200) << r.label;
        EXPECT_EQ(r.reply.json.value("error_code", ""), r.code) << r.label;
        EXPECT_FALSE(r.reply.json.contains("jwt")) << r.label;
    }
    const auto no_client = backend_.Post(kAuth + "/authorize_anonymous", {{"user", "bob"}});
    EXPECT_EQ(no_client.status, 400);
}

TEST_F(BackendAccounts, ProviderIdentitiesAndThirdChannels) {
    const auto facebook = Authorize("/authorize", "facebook:fb-1", "provider-token");
    ASSERT_TRUE(facebook.json.contains("jwt"));
    EXPECT_EQ(facebook.json["user_type"], "facebook");
    // The id after the platform decides the account: a different provider token still reaches the
    // one made above.
    EXPECT_EQ(Authorize("/authorize", "facebook:fb-1", "other-token").json["account_id"],
              facebook.json["account_id"]);
    // This platform is accepted with channel "ostrel", while the previous case shows it refused
    // with "wx". The tovr_drell sign-in below sends no channel at all and still succeeds.
    const auto wx =
        Authorize("/authorize_third", "weixin_ostrel:w-1", "t", {{"channel", "ostrel"}});
    EXPECT_TRUE(wx.json.contains("jwt"));
    EXPECT_NE(wx.json["account_id"], facebook.json["account_id"]);
    EXPECT_TRUE(Authorize("/authorize_third", "tovr_drell:t-1", "t").json.contains("jwt"));
}

TEST_F(BackendAccounts, BansAnswerTheirErrorCodes) {
    const auto account = Anonymous("banned", "pw");
    // This ban is keyed by account id, so the account has to be created before it can be named.
    // The refusal returns the same forbid_type and forbid_until that were set here.
    backend_.Admin("ban", {{"account_id", account.json["account_id"]},
                           {"forbid_type", "0"},
                           {"forbid_until", 4102444800}});
    const auto refused = Anonymous("banned", "pw");
    EXPECT_EQ(refused.json["error_code"], "9011");
    EXPECT_EQ(refused.json["forbid_type"], "0");
    EXPECT_EQ(refused.json["forbid_until"], 4102444800);
    EXPECT_FALSE(refused.json.contains("jwt"));

    // A device ban works through the udid in the form: apple:a-1 was never banned itself, yet it
    // is refused, and with a different code than an account ban. Clearing the ban lets the same
    // sign-in through.
    backend_.Admin("ban", {{"device", "udid-1"}, {"forbid_type", "1"}});
    EXPECT_EQ(Authorize("/authorize", "apple:a-1", "t").json["error_code"], "9006");
    backend_.Admin("ban", {{"device", "udid-1"}, {"clear", true}});
    EXPECT_TRUE(Authorize("/authorize", "apple:a-1", "t").json.contains("jwt"));
}

TEST_F(BackendAccounts, RefreshIssuesANewTokenUntilTheOldOneExpires) {
    const auto login = Anonymous("r", "pw");
    const std::string jwt = login.json["jwt"];
    const std::string access = login.json["access_token"];
    // A refresh needs two matching secrets from one login: the access token in the query and the
    // jwt as bearer.
    const auto path =
        kAuth + "/refresh/token" + kQuery + "&access_token=" + access + "&scopes=auth";
    const auto refreshed = backend_.Get(path, jwt);
    ASSERT_EQ(refreshed.status, 200);
    const std::string next = refreshed.json["jwt"];
    EXPECT_NE(next, jwt);
    // Equality is allowed because login and refresh can fall within the same second.
    EXPECT_GE(refreshed.json["expire_at"].get<std::int64_t>(),
              login.json["expire_at"].get<std::int64_t>());

    // Three ways to miss the pair: a wrong access token with a good jwt, no bearer at all, and a
    // bearer the backend never issued.
    EXPECT_EQ(backend_.Get(kAuth + "/refresh/token" + kQuery + "&access_token=wrong", jwt).status,
              401);
    EXPECT_EQ(backend_.Get(path).status, 401);
    EXPECT_EQ(backend_.Get(path, "at.unknown").status, 401);

    // Moves the backend's clock instead of waiting. The old jwt and the refreshed one were issued
    // moments apart, so the one jump puts both past their expiry.
    backend_.Admin("clock", {{"advance", 7201}});
    EXPECT_EQ(backend_.Get(path, jwt).status, 401);
    EXPECT_EQ(backend_.Get(path, next).status, 401);
}

TEST_F(BackendAccounts, LinkedAccountsAndLinking) {
    const auto login = Anonymous("linker", "pw");
    const std::string jwt = login.json["jwt"];
    const std::string id = login.json["account_id_str"];
    // facebook:fb-9 has not signed in before this point, so it has no account of its own that
    // could stand in the way of the link.
    const auto link = backend_.Post(
        kAuth + "/account_link" + kQuery,
        {{"for_user", "me"}, {"user", "facebook:fb-9"}, {"password", "provider-token"}}, jwt);
    EXPECT_EQ(link.json["success"], true);
    const auto found = backend_.Get(kAuth + "/account/find" + kQuery + "&account_id=" + id, jwt);
    // The order matters to the checks below: the account's original identity comes first and the
    // linked one after it.
    ASSERT_EQ(found.json["accounts"].size(), 2u);
    EXPECT_EQ(found.json["accounts"][0]["user_type"], "anonymous");
    EXPECT_EQ(found.json["accounts"][1]["user_type"], "facebook");
    EXPECT_EQ(found.json["accounts"][1]["user_name"], "fb-9");
    EXPECT_TRUE(found.json["accounts"][1].contains("create_time"));
    // The facebook sign-in now reaches the same account.
    EXPECT_EQ(Authorize("/authorize", "facebook:fb-9", "t").json["account_id_str"], id);

    // Account 1 is not the one behind the jwt, and a lookup of another account is refused.
    const auto other = backend_.Get(kAuth + "/account/find" + kQuery + "&account_id=1", jwt);
    EXPECT_EQ(other.json["error_code"], "4003");

    // An identity that plays on its own account with characters is not linked.
    const auto apple = Authorize("/authorize", "apple:busy", "t");
    // Authorizing a character is what registers it to the apple account; without this step the
    // link below would not meet the refusal under test.
    backend_.Post(kGateway + "/authorize/character" + kQuery, {{"current_character_id", "busy-c"}},
                  apple.json["jwt"].get<std::string>());
    const auto refused =
        backend_.Post(kAuth + "/account_link" + kQuery,
                      {{"for_user", "me"}, {"user", "apple:busy"}, {"password", "t"}}, jwt);
    EXPECT_EQ(refused.json["error_code"], "4009");
    EXPECT_FALSE(refused.json.contains("success"));
}

TEST_F(BackendAccounts, CertificationChecksTheIdNumber) {
    const auto login = Anonymous("cert", "pw");
    const std::string jwt = login.json["jwt"];
    const auto certify = [&](const std::string& name, const std::string& number) {
        return backend_.Post(kAuth + "/account/idcard/authentication" + kQuery,
                             {{"id_name", name},
                              {"id_num", number},
                              {"access_token", "x"},
                              {"account_id", login.json["account_id_str"].get<std::string>()}},
                             jwt);
    };
    std::string wrong_check = IdNumber(1990);
    // Replaces the check character with one that is sure to differ: the 2 computed for 1990
    // becomes 1, and a 1 would become 2.
    wrong_check.back() = wrong_check.back() == '1' ? '2' : '1';
    const auto bad = certify("Li Lei", wrong_check);
    EXPECT_EQ(bad.json["status"], 2);
    EXPECT_EQ(bad.json["fail_count"], 1);

    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // tm_year counts from 1900, so 125 means 2025 and gives the birth year 2015. The birthday is
    // January 1, so the person is ten on every day of the year and the test does not age.
    const auto minor = certify("Li Lei", IdNumber(tm.tm_year + 1900 - 10));
    EXPECT_EQ(minor.json["status"], 0);
    EXPECT_EQ(minor.json["is_adult"], false);
    EXPECT_EQ(minor.json["play_left_seconds"], 3600);
    const auto adult = certify("Li Lei", IdNumber(1980));
    for (const char* key : {"fail_count", "status", "is_adult", "play_left_seconds", "play_end_at",
                            "is_holiday", "status_latest"}) {
        EXPECT_TRUE(adult.json.contains(key)) << key;
    }
    EXPECT_EQ(adult.json["is_adult"], true);
    // Still 1 from the wrong number above: the two successful checks neither raise nor clear the
    // count.
    EXPECT_EQ(adult.json["fail_count"], 1);
    // The number is valid here, so the empty name alone causes the refusal.
    EXPECT_EQ(certify("", IdNumber(1980)).json["error_code"], "1001");
}

TEST_F(BackendAccounts, CharactersBelongToTheirAccount) {
    const auto one = Anonymous("one", "pw");
    const auto two = Anonymous("two", "pw");
    const std::string jwt = one.json["jwt"];
    // The first authorization of an unknown character id registers it to the caller's account, and
    // the returned character_ids already include it.
    const auto token = backend_.Post(kGateway + "/authorize/character" + kQuery,
                                     {{"current_character_id", "hero"},
                                      {"need_character_ids", "true"},
                                      {"scope", "auth,pay"},
                                      {"device_id", "d"}},
                                     jwt);
    Hesk::SDKGateWayResultInfo record;
    record.SetGateway2Info(std::string_view(token.body));
    EXPECT_GE(record.access_token.size(), 2u);
    EXPECT_EQ(record.account_id, one.json["account_id_str"]);
    EXPECT_GT(record.expire_at, 0);
    EXPECT_EQ(token.json["character_ids"], nlohmann::json::array({"hero"}));

    // "hero" now belongs to the first account, so the second one is refused although its own jwt
    // is good.
    EXPECT_EQ(backend_
                  .Post(kGateway + "/authorize/character" + kQuery,
                        {{"current_character_id", "hero"}}, two.json["jwt"].get<std::string>())
                  .json["error_code"],
              "4003");
    EXPECT_EQ(backend_
                  .Post(kGateway + "/authorize/character" + kQuery, {{"current_character_id", "x"}},
                        record.access_token)
                  .status,
              401);  // a character token is not an account token

    const auto list =
        backend_.Post(kGateway + "/characters" + kQuery,
                      {{"account_id", one.json["account_id_str"].get<std::string>()}}, jwt);
    ASSERT_EQ(list.json["characters"].size(), 1u);
    EXPECT_EQ(list.json["characters"][0]["character_id"], "hero");
    // The refused attempt on "hero" left nothing behind for the second account. Its list is an
    // empty array, not a missing member.
    EXPECT_EQ(backend_
                  .Post(kGateway + "/characters" + kQuery, {{"account_name", "two"}},
                        two.json["jwt"].get<std::string>())
                  .json["characters"],
              nlohmann::json::array());
    // The first account's jwt cannot list the second account's characters by naming it, and a form
    // that names no account at all gets a different code.
    EXPECT_EQ(backend_.Post(kGateway + "/characters" + kQuery, {{"account_name", "two"}}, jwt)
                  .json["error_code"],
              "4003");
    EXPECT_EQ(backend_.Post(kGateway + "/characters" + kQuery, {}, jwt).json["error_code"], "1001");
}

}  // namespace
}  // namespace sdktest
