// Module registry and the build-configuration report sent to the devserver as compact JSON.
#include <hesk/build_config_warder.h>

#include "sdk_test_support.h"

namespace sdktest {
namespace {

using Hesk::BuildConfigUpm;
using Hesk::BuildConfigWarder;
using Hesk::PostBuildConfig;

// The tests share the BuildConfigWarder singleton and several register a module under "A", while
// the first expects an empty registry, so a registration carried over from one test to the next
// would break it.
class BuildReportTest : public SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        Hesk::SDKSettings::SetBuildReportHost(server_.HttpsUrl());
    }
    static std::shared_ptr<const BuildConfigUpm> Upm(const char* name, const char* version) {
        return std::make_shared<BuildConfigUpm>(name, version, 1, 1700000000);
    }

    struct Answer {
        // called separates "no answer yet" from an answer that reports failure.
        bool called = false, success = false;
        std::string message, content;
        std::shared_ptr<const Hesk::BuildConfigSDKInfo> report;
    };
    // The callback writes through a reference, so the Answer must outlive the request; tests that
    // send one wait for called before they return.
    BuildConfigWarder::PostBuildConfigCallBack Into(Answer& a) {
        return [&a](bool ok, const std::string& m, const std::string& c, const auto& r) {
            a = {true, ok, m, c, r};
        };
    }
};

TEST_F(BuildReportTest, RegistryKeepsTheFirstRecordAndIgnoresEmptyInput) {
    auto& warder = BuildConfigWarder::Instance();
    EXPECT_FALSE(warder.SDKBooks());
    // Unset text fields are written as "" and a missing module list as [], although bundle_id
    // itself stays unset, as the last check shows.
    EXPECT_EQ(warder.PayOut().ToJson(),
              R"({"bundle_id":"","env":"","client_version":"","udid":"","device_id":"","sdk":[]})");
    // An empty key or a null record is dropped before the list comes into being: SDKBooks() still
    // tests false rather than giving an empty list.
    warder.KeepSDK("", Upm("x", "1"));
    warder.KeepSDK("A", nullptr);
    EXPECT_FALSE(warder.SDKBooks());
    warder.KeepSDK("A", Upm("a", "1.0"));
    // A repeated key changes nothing: the size stays 1 and the version 1.0, not 9.9.
    warder.KeepSDK("A", Upm("a", "9.9"));
    ASSERT_EQ(warder.SDKBooks()->size(), 1u);
    EXPECT_EQ(warder.SDKBooks()->front().second->VersionName(), "1.0");
    EXPECT_FALSE(warder.PayOut().bundle_id);
}

TEST_F(BuildReportTest, NothingIsSentWithoutInputOrModules) {
    auto& warder = BuildConfigWarder::Instance();
    Answer no_books, no_input;
    // Both refusals are answered inside the call, so their messages can be read without RunUntil.
    warder.PostSDKBuild(PostBuildConfig{"b", "1", "u", "d"}, Into(no_books));
    EXPECT_EQ(no_books.message, "no sdk books");
    EXPECT_FALSE(no_books.success);
    EXPECT_EQ(no_books.content, "");
    EXPECT_FALSE(no_books.report);
    warder.KeepSDK("A", Upm("a", "1.0"));
    warder.PostSDKBuild(std::nullopt, Into(no_input));
    EXPECT_EQ(no_input.message, "postBuildConfig is empty");
    Settle();
    EXPECT_TRUE(server_.RequestsTo("/beta/sdk").empty());
}

TEST_F(BuildReportTest, ReportIsTheExactCompactJson) {
    auto& warder = BuildConfigWarder::Instance();
    warder.KeepSDK("A", Upm("a", "1.0"));
    warder.KeepSDK("B", Upm("b", "2.1"));
    Answer answer;
    warder.PostSDKBuild(PostBuildConfig{"com.game \"x\"", "1.2.3", "udid-1", "dev\n1"},
                        Into(answer));
    ASSERT_TRUE(RunUntil([&] { return answer.called; }));
    const auto sent = server_.RequestsTo("/beta/sdk");
    ASSERT_EQ(sent.size(), 1u);
    // Each module's name is the key given to KeepSDK ("A"), not the record's own name ("a"). The
    // quote and the line feed in the input must arrive as the two-character escapes \" and \n.
    const std::string expected =
        R"({"bundle_id":"com.game \"x\"","env":"gold","client_version":"1.2.3","udid":"udid-1",)"
        R"("device_id":"dev\n1","sdk":[{"name":"A","version":"1.0"},{"name":"B","version":"2.1"}]})";
    EXPECT_EQ(sent[0]["body"], expected);
    EXPECT_EQ(sent[0]["method"], "POST");
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.message, "Request success");
    EXPECT_EQ(nlohmann::json::parse(answer.content)["code"], 0);
    EXPECT_EQ(warder.PostSDKResult(), answer.content);
    ASSERT_TRUE(answer.report);
    EXPECT_EQ(answer.report->ToJson(), expected);
}

TEST_F(BuildReportTest, EnvironmentAndFailuresReachTheCallback) {
    auto& warder = BuildConfigWarder::Instance();
    warder.KeepSDK("A", Upm("a", "1.0"));
    Hesk::V3SDKManager::Manager().Env = Hesk::NamesEnv::beta;
    server_.SetFault("/beta/sdk", "fail:1:500");
    Answer failed;
    warder.PostSDKBuild(PostBuildConfig{"b", "1", "u", "d"}, Into(failed));
    ASSERT_TRUE(RunUntil([&] { return failed.called; }));
    EXPECT_FALSE(failed.success);
    // The message is the HTTP reason phrase, the content is the error body, and the report is
    // handed over on failure too.
    EXPECT_EQ(failed.message, "Internal Server Error");
    EXPECT_EQ(failed.content, "injected failure\n");
    EXPECT_EQ(*failed.report->env, "beta");
}

TEST_F(BuildReportTest, OverlappingReportsEachGetTheirOwnReport) {
    auto& warder = BuildConfigWarder::Instance();
    warder.KeepSDK("A", Upm("a", "1.0"));
    Answer first, second;
    warder.PostSDKBuild(PostBuildConfig{"first", "1", "u", "d"}, Into(first));
    // The second report starts before the first is answered, so the callback must carry the report
    // of its own call, not the latest one.
    warder.PostSDKBuild(PostBuildConfig{"second", "1", "u", "d"}, Into(second));
    ASSERT_TRUE(RunUntil([&] { return first.called && second.called; }));
    EXPECT_EQ(*first.report->bundle_id, "first");
    EXPECT_EQ(*second.report->bundle_id, "second");
}

}  // namespace
}  // namespace sdktest
