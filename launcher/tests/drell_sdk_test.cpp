// Start-up step reports and the other calls into the app's Java bridge class.
#include <engine/log.h>
#include <java/errors.h>
#include <java/registry.h>
#include <nlohmann/json.hpp>

#include "engine/wall_clock.h"
#include "launcher/drell_sdk.h"
#include "launcher/java_standins.h"
#include "launcher_env.h"

namespace Morv::test {
namespace {

class DrellSdkTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        java_ = standins::InstallLauncherJavaClasses();
    }
    void TearDown() override {
        standins::UninstallLauncherJavaClasses();
        LauncherTest::TearDown();
    }
    // The bridge calls in order, each as "Method" or "Method(start_name)" for reports.
    std::vector<std::string> BridgeTrace() const {
        // Calls to other Java classes are skipped. For a report, the first argument is the event
        // name and the second a JSON record, so start_name "2" under start_flow becomes
        // "start_flow(2)". A record without start_name makes at() throw, which fails the test.
        std::vector<std::string> out;
        for (const auto& call : java_->Calls()) {
            if (call.className != DrellSDK::kBridgeClass) continue;
            if (call.method == "CountReportEvent") {
                auto json = nlohmann::json::parse(call.args.at(1));
                out.push_back(call.args.at(0) + "(" + json.at("start_name").get<std::string>() +
                              ")");
            } else {
                out.push_back(call.method);
            }
        }
        return out;
    }
    std::shared_ptr<standins::LauncherJavaState> java_;
};

TEST_F(DrellSdkTest, StepReportsReachTheBridgeInOrder) {
    // Nine steps give eleven bridge calls, because AssetUpdate and AssetUpdateFinish each make a
    // tracking call before their own report. The numbers in the reports do not follow the order of
    // the steps: the privacy steps are 114 and 115, between 1 and 2.
    for (EGameStep step : {EGameStep::Loading, EGameStep::CheckPrivacySettiongs_st,
                           EGameStep::CheckPrivacySettiongs_ed, EGameStep::Entrance_st,
                           EGameStep::Entrance_ed, EGameStep::CheckVer, EGameStep::VerDownFnish,
                           EGameStep::AssetUpdate, EGameStep::AssetUpdateFinish})
        DrellSDK::GameStep(step);
    EXPECT_EQ(BridgeTrace(),
              (std::vector<std::string>{"start_flow(1)", "start_flow(114)", "start_flow(115)",
                                        "start_flow(2)", "start_flow(3)", "start_flow(4)",
                                        "start_flow(5)", "TrackUpdateBegin", "start_flow(6)",
                                        "TrackUpdateEnd", "start_flow(7)"}));
}

TEST_F(DrellSdkTest, ReportRecordIsCompactWithTheFieldsInOrder) {
    // 2024-03-01 00:00:00 UTC: a whole number of days since 1970.
    engine::WallClock::SetSource(
        [] { return engine::WallClock::TimePoint(std::chrono::seconds(1709251200)); });
    DrellSDK::GameStep(EGameStep::Entrance_st);
    auto reports = java_->CallsTo("CountReportEvent");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].args.at(0), "start_flow");
    // Compared as raw text, since parsing would hide a changed field order or added spaces. The
    // clock's 1709251200 seconds appear as 1709251200000 milliseconds.
    EXPECT_EQ(reports[0].args.at(1),
              R"({"start_name":"2","error_info":"","time_stamps":1709251200000})");
    // Confirms the chosen instant is midnight: 1709251200000 is exactly 19783 days of 86400000 ms.
    EXPECT_EQ(1709251200000LL % 86400000LL, 0);
}

TEST_F(DrellSdkTest, TimeStampIsTheCurrentUtcMilliseconds) {
    // Clock readings on both sides of the call bound the stamp, so no fixed time is needed. The
    // bounds are inclusive because all three readings can fall in the same millisecond.
    auto before = engine::WallClock::UtcUnixMilliseconds();
    DrellSDK::GameStep(EGameStep::RoleLoginResult);
    auto after = engine::WallClock::UtcUnixMilliseconds();
    auto json = nlohmann::json::parse(java_->CallsTo("CountReportEvent").at(0).args.at(1));
    EXPECT_EQ(json.at("start_name"), "9");
    EXPECT_GE(json.at("time_stamps").get<std::int64_t>(), before);
    EXPECT_LE(json.at("time_stamps").get<std::int64_t>(), after);
}

TEST_F(DrellSdkTest, DeviceIdCallsTheBridgeTwiceAndLogsTheId) {
    engine::LogCapture log;
    EXPECT_EQ(DrellSDK::GetDeviceID(), "linux-device-0001");
    // The trace also pins the second call, Test1, which leaves the returned id unaffected.
    EXPECT_EQ(BridgeTrace(), (std::vector<std::string>{"GetDeviceId", "Test1"}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "deviceid:linux-device-0001"));
}

TEST_F(DrellSdkTest, CallSdkLogsFailuresAndReturns) {
    DrellSDK::CallSdk("open", "a", "b");
    auto calls = java_->CallsTo("SdkCall");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"open", "a", "b"}));

    // A bridge class without the method: logged with the arguments and the error text.
    java::Registry::Install(DrellSDK::kBridgeClass);
    // The handle is reset after the class is swapped, so that the next call works with the class
    // installed now and not with the one used above.
    DrellSDK::ResetHandle();
    // Capturing starts after the successful call, so the single error counted below belongs to the
    // failing one.
    engine::LogCapture log;
    EXPECT_NO_THROW(DrellSDK::CallSdk("open", "a", "b"));
    ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u);
    const std::string line = log.Entries().at(0).message;
    // The three arguments are joined without separators, so "open", "a" and "b" read "openab",
    // followed by a space and the error text.
    EXPECT_TRUE(line.starts_with("CallSdk:openab ")) << line;
    EXPECT_NE(line.find("no static method 'SdkCall'"), std::string::npos) << line;
}

TEST_F(DrellSdkTest, BridgeErrorsReachTheCallerOfStepReports) {
    // The tracking call comes before the report, so when it throws, the step ends and no
    // CountReportEvent is recorded. CallSdk swallows bridge errors, but GameStep and GetDeviceID
    // pass them on.
    java_->Update([](auto& config) { config.failingMethods = {"TrackUpdateBegin"}; });
    EXPECT_THROW(DrellSDK::GameStep(EGameStep::AssetUpdate), java::JavaException);
    EXPECT_TRUE(java_->CallsTo("CountReportEvent").empty());

    // TearDown uninstalls the classes again, so uninstalling must tolerate being called twice.
    standins::UninstallLauncherJavaClasses();
    DrellSDK::ResetHandle();
    EXPECT_THROW(DrellSDK::GameStep(EGameStep::Loading), java::JavaException);
    EXPECT_THROW(DrellSDK::GetDeviceID(), java::JavaException);
}

}  // namespace
}  // namespace Morv::test
