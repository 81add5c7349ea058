// Account queries against the devserver: the linked accounts and the replies the list reader
// meets, the character check's codes, and the real-name certification with the state it leaves.
#include <hesk/v3_sdk_manager.h>

#include "accounts_fixture.h"

namespace accountstest {
namespace {

using Hesk::SDKAuth;
using Hesk::SDKAuthImplement;
using Hesk::V3SDKManager;

// Each test runs one signed-in anonymous session against the devserver. Find, Check and Certify
// turn the callback calls of SDKAuth into plain return values: Record gives the SDK a callback
// that fills a local answer, and Await holds the test until it is filled. Replies are bent with
// server faults, and the tests then compare the answer, the requests the server logged and the
// state left in V3SDKManager.
class AccountQueries : public AccountsTest {
protected:
    // The base fixture comes first and the sign-in last, because the queries take their account id
    // and token from the session the sign-in leaves in V3SDKManager.
    void SetUp() override {
        AccountsTest::SetUp();
        Bootstrap();
        StartSdk();
        SignInAnonymously();
    }
    AuthAnswer Find() {
        // The callback writes into this local, so returning before Await would hand back an answer
        // that is not filled yet.
        AuthAnswer answer;
        SDKAuth::AccountFind(Record(answer));
        Await(answer);
        return answer;
    }
    AuthAnswer Check(const std::string& account) {
        AuthAnswer answer;
        SDKAuthImplement::SharedManager().CheckTheAccountHasCharacter(account, Record(answer));
        Await(answer);
        return answer;
    }
    AuthAnswer Certify(const std::string& name, const std::string& id) {
        AuthAnswer answer;
        SDKAuth::makeCertification(name, id, Record(answer));
        Await(answer);
        return answer;
    }
    // An 18-character resident id of someone born on 1 January of the year.
    static std::string IdNumber(int birth_year) {
        // The parts are 6 + 4 + 4 + 3 = 17 digits, just what the weight loop reads, so the year
        // must have four digits.
        std::string id = "110105" + std::to_string(birth_year) + "0101" + "123";
        static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
        int sum = 0;
        // For 1990 the weighted digits add up to 142, and 142 % 11 = 10 picks the last character
        // of the table, '2'. A remainder of 2 picks 'X', which is why the id is text and not a
        // number.
        for (int i = 0; i < 17; ++i) sum += (id[i] - '0') * kWeights[i];
        return id + "10X98765432"[sum % 11];
    }
    static const std::vector<Hesk::ChannelAccount>& List(const AuthAnswer& answer) {
        // The function returns a reference, so the fallback must outlive the call. In the normal
        // case the reference points into the answer itself: keep the answer in a named variable
        // while the list is in use.
        static const std::vector<Hesk::ChannelAccount> none;
        // get_if gives null for another alternative instead of throwing, so a wrong answer type
        // fails the test but still lets the caller go on with an empty list.
        const auto* list = std::get_if<std::vector<Hesk::ChannelAccount>>(&answer.data);
        EXPECT_NE(list, nullptr);
        return list ? *list : none;
    }
};

TEST_F(AccountQueries, LinkedAccountsOfTheSignedInAccount) {
    const AuthAnswer found = Find();
    EXPECT_EQ(found.code, Code::AUTH_SUCCESS);
    EXPECT_EQ(found.message, "Success!");
    const auto& list = List(found);
    // ASSERT rather than EXPECT, since the lines below index the first element.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].UserType, Platform::Anonymous);
    EXPECT_EQ(list[0].UserTypeString, "anonymous");
    EXPECT_EQ(list[0].UserName, kAccount);
    EXPECT_FALSE(list[0].LastLogin.empty());
    EXPECT_FALSE(list[0].CreateTime.empty());

    // The log is not cleared first, so a count of one also shows that the setup sends nothing to
    // this endpoint.
    const auto sent = Requests("/hesk/auth2/account/find");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("method", ""), "GET");
    EXPECT_EQ(QueryValue(sent[0], "account_id"), V3SDKManager::Manager().AccountId());
    EXPECT_EQ(QueryValue(sent[0], "client_id"), "game:1.2");
    EXPECT_EQ(sent[0]["headers"].value("authorization", ""),
              "Bearer " + V3SDKManager::Manager().AccountToken());
}

TEST_F(AccountQueries, TheListReaderOnEveryKindOfReply) {
    struct Case {
        const char* name;
        std::string fault;
        Code code;
        std::string message;                                    // the answer begins with this
        std::vector<std::pair<Platform, std::string>> entries;  // type and type text
    };
    // The first two cases mark the limit for error codes: "1" does not count as an error, so the
    // reader goes on and stumbles over the missing accounts, while "10" ends the read and the
    // whole body becomes the message, although its accounts list is valid.
    const std::vector<Case> cases = {
        {"one-character error code without accounts",
         R"(replace:{"error_code":"1"})",
         Code::AUTH_UNKNOWN_ERROR,
         "Get Account Error!The given key 'accounts'",
         {}},
        {"two-character error code",
         R"(replace:{"error_code":"10","accounts":[]})",
         Code::AUTH_UNKNOWN_ERROR,
         R"({"error_code":"10","accounts":[]})",
         {}},
        {"one entry",
         R"(replace:{"accounts":[{"user_type":"googleplusv3","last_login":"a","create_time":"b"}]})",
         Code::AUTH_SUCCESS,
         "Success!",
         {{Platform::GooglePlusV3, "googleplusv3"}}},
        {"unknown type and an element that is no object",
         R"(replace:{"accounts":[{"user_type":"huaweihms"},5]})",
         Code::AUTH_SUCCESS,
         "Success!",
         {{Platform::Unknown, "huaweihms"}, {Platform::Unknown, ""}}},
        {"accounts that are no list",
         R"(replace:{"accounts":"x"})",
         Code::AUTH_SUCCESS,
         "Success!",
         {}},
        {"not JSON", "replace:<html></html>", Code::AUTH_UNKNOWN_ERROR, "Get Account Error!", {}},
        {"failed request", "fail:1:500", Code::AUTH_UNKNOWN_ERROR, "Get Account Error!", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes each case meet its own fault alone.
        server_.ClearFaults();
        server_.SetFault("/hesk/auth2/account/find", c.fault);
        const AuthAnswer answer = Find();
        EXPECT_EQ(answer.code, c.code);
        // rfind with position 0 matches only at the start, so the detail that may follow "Get
        // Account Error!" is left open.
        EXPECT_EQ(answer.message.rfind(c.message, 0), 0u) << answer.message;
        // List fails the test on any other data type, so the error answers must carry an empty
        // list too.
        const auto& list = List(answer);
        // The loop runs over the answer's size but also indexes the expected entries, so unequal
        // sizes must stop here.
        ASSERT_EQ(list.size(), c.entries.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].UserType, c.entries[i].first);
            // An unmatched type keeps its raw text, and the element 5 still makes an entry, with
            // empty text, instead of being skipped.
            EXPECT_EQ(list[i].UserTypeString, c.entries[i].second);
        }
        if (c.entries.size() == 1 && c.entries[0].first == Platform::GooglePlusV3) {
            EXPECT_EQ(list[0].LastLogin, "a");
            EXPECT_EQ(list[0].CreateTime, "b");
            EXPECT_EQ(list[0].UserName, "");
        }
    }
}

TEST_F(AccountQueries, CharacterCheckCodes) {
    const std::string account = V3SDKManager::Manager().AccountId();
    // This check has to come before SetCharacter, because the account has no character only until
    // then.
    const AuthAnswer empty = Check(account);
    EXPECT_EQ(empty.code, Code::AUTH_EMPTY_CHARACTER);
    EXPECT_EQ(empty.message, "Character list is empty!");
    ASSERT_EQ(SetCharacter("c-9").code, Code::AUTH_SET_CHARACTER_SUCCESS);
    const AuthAnswer has = Check(account);
    // An existing character is reported as AUTH_SUCCESS, not as AUTH_HAS_CHARACTER.
    EXPECT_EQ(has.code, Code::AUTH_SUCCESS);
    EXPECT_EQ(has.message, "Has character!");
    EXPECT_NE(has.DataText().find("c-9"), std::string::npos);

    struct Case {
        const char* name;
        const char* fault;
        const char* message;
    };
    // All four failures share one code, so the message is what separates a missing member from a
    // value of the wrong type. Wrong type and broken JSON read the same.
    const Case cases[] = {
        {"no characters member", "replace:{}", "Get Character list error!"},
        {"characters that are no list", R"(replace:{"characters":5})",
         "CheckTheAccountHasCharacter json error!"},
        {"not JSON", "replace:nope", "CheckTheAccountHasCharacter json error!"},
        {"failed request", "fail:1:500", "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.ClearFaults();
        // The fault replaces the real reply, which would list "c-9" by now.
        server_.SetFault("/hesk/gateway/characters", c.fault);
        const AuthAnswer answer = Check(account);
        EXPECT_EQ(answer.code, Code::AUTH_UNKNOWN_ERROR);
        EXPECT_EQ(answer.message, c.message);
    }
}

TEST_F(AccountQueries, CertificationUpdatesTheAccountRecord) {
    // This points at the live account record, so later checks see what each certification wrote
    // without fetching it again. The steps build on each other and cannot be reordered freely.
    auto record = V3SDKManager::Manager().AuthResultInfo();
    const AuthAnswer adult = Certify("Li Lei", IdNumber(1990));
    ASSERT_EQ(adult.code, Code::AUTH_SUCCESS) << adult.message;
    EXPECT_EQ(adult.message, "Success!");
    const auto* info = std::get_if<Hesk::AntiAddictionInfo>(&adult.data);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Status, Hesk::CertifiedStatus::Certified);
    EXPECT_EQ(info->StatusLatest, Hesk::CertifiedStatus::Certified);
    EXPECT_TRUE(info->IsAdult);
    // The record holds the state as a number and the answer as an enum: 0 is Certified here, and 1
    // is Certifying further down.
    EXPECT_EQ(record->anti_status, 0);
    EXPECT_EQ(info->SessionId, record->anti_session_id);

    const auto sent = Requests("/hesk/auth2/account/idcard/authentication");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(FormValue(sent[0], "id_name"), "Li Lei");
    EXPECT_EQ(FormValue(sent[0], "id_num"), IdNumber(1990));
    EXPECT_EQ(FormValue(sent[0], "access_token"), record->access_token);
    EXPECT_EQ(FormValue(sent[0], "account_id"), std::to_string(record->account_id));

    const AuthAnswer wrong = Certify("Li Lei", "123");
    // The request itself went through, so the code is success; the failed certification shows only
    // in Status.
    EXPECT_EQ(wrong.code, Code::AUTH_SUCCESS);
    EXPECT_EQ(std::get<Hesk::AntiAddictionInfo>(wrong.data).Status,
              Hesk::CertifiedStatus::CertifiedFail);
    EXPECT_EQ(SDKAuth::GetCertificationInfo().FailCount, 1);

    // A reply missing "is_adult": what came before it is written, the answer is an error.
    server_.SetFault("/hesk/auth2/account/idcard/authentication",
                     R"(replace:{"fail_count":4,"status":1})");
    const AuthAnswer partial = Certify("Li Lei", IdNumber(1990));
    EXPECT_EQ(partial.code, Code::AUTH_UNKNOWN_ERROR);
    EXPECT_EQ(partial.message.rfind("Make Certification Error!", 0), 0u);
    // The reply's count replaces the stored one: 4, not 1 + 4.
    EXPECT_EQ(record->anti_fail_count, 4);
    EXPECT_EQ(record->anti_status, 1);
    EXPECT_EQ(SDKAuth::GetCertificationInfo().Status, Hesk::CertifiedStatus::Certifying);

    server_.ClearFaults();
    server_.SetFault("/hesk/auth2/account/idcard/authentication",
                     R"(replace:{"error_code":"3001","error_msg":"busy"})");
    const AuthAnswer refused = Certify("Li Lei", IdNumber(1990));
    EXPECT_EQ(refused.code, Code::AUTH_UNKNOWN_ERROR);
    // As in the account list, a refusal hands the whole body on as the message, and the data stays
    // empty.
    EXPECT_EQ(refused.message, R"({"error_code":"3001","error_msg":"busy"})");
    EXPECT_EQ(refused.DataText(), "");

    // After a logout the state is a fresh record's.
    V3SDKManager::Manager().Logout();
    EXPECT_EQ(SDKAuth::GetCertificationInfo().Status, Hesk::CertifiedStatus::NotCertified);
    EXPECT_FALSE(SDKAuth::GetCertificationInfo().IsAdult);
}

}  // namespace
}  // namespace accountstest
