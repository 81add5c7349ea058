// Profile pictures through the Java stand-ins: answers of the activity (from its own thread),
// the upload that follows, its statuses and texts, the configuration checks, the album calls and
// SendImage2Server.
#include <features_testing/service_test.h>

#include <fstream>
#include <map>

#include <hesk/errors.h>
#include <hesk/sdk_file_server.h>
#include <java/testing/profile_standins.h>

namespace {

using namespace std::chrono_literals;
using featuretest::ServiceTest;
using Hesk::SDKFileProfileStatus;
using Hesk::SDKFileServer;
using Status = Hesk::SDKFileProfileStatus;
using java::testing::ProfileAnswer;
using java::testing::ProfileStandins;

// One status callback, stored in order of arrival, so that tests can check the local report before
// the upload report.
struct Report {
    Status status;
    std::string message;
    std::string data;
};

class ProfilePicture : public ServiceTest {
protected:
    // The shared manager outlives a single test, so it is reset on both sides of each one to keep
    // a config or callback from leaking into the next.
    void SetUp() override {
        ServiceTest::SetUp();
        SDKFileServer::SharedManager().Reset();
        ProfileStandins::Install();
    }
    void TearDown() override {
        ProfileStandins::Join();
        ServiceTest::TearDown();
        SDKFileServer::SharedManager().Reset();
        ProfileStandins::Uninstall();
    }

    // The remaining fields of the file config keep their defaults, which show up in the JSON that
    // the activity receives. An empty activity name is passed on as it is.
    static std::shared_ptr<SDKFileServer::UserProfileConfig> Config(
        Hesk::ProfileUpload::FileUploadType upload = Hesk::ProfileUpload::FileUploadType::Upload,
        std::string activity = java::testing::kMainActivityClass) {
        auto file = std::make_shared<Hesk::ProfileUpload::ProfileFileConfig>();
        file->uploadType = upload;
        return std::make_shared<SDKFileServer::UserProfileConfig>(
            SDKFileServer::FileCheckType::WeakCheck, std::move(activity), file);
    }
    // The callbacks write to the fixture, not to locals, because a later SendImage2Server call
    // reports through them as well. A null config is allowed and reported as an error.
    void Fetch(std::shared_ptr<SDKFileServer::UserProfileConfig> config) {
        SDKFileServer::SharedManager().GetUserProfile(
            std::move(config),
            [this](Status status, const std::string& message, const std::string& data) {
                reports.push_back({status, message, data});
            },
            [this](std::int64_t up, std::int64_t) { progress = up; });
    }
    // Joins the activity's thread on every pass, so its answer has been delivered before the
    // reports are counted. Extra reports also satisfy the wait; tests that need an exact number
    // check the size themselves.
    bool AwaitReports(std::size_t n) {
        return RunUntil([&] {
            ProfileStandins::Join();
            return reports.size() >= n;
        });
    }

    std::vector<Report> reports;
    std::int64_t progress = 0;
};

TEST_F(ProfilePicture, PickedPictureIsReportedThenUploaded) {
    StartSdk();
    SignInCharacter();
    // Answer code 1 together with bytes is the combination that leads to an upload; the table in
    // the next test shows what happens when either is missing.
    ProfileStandins::SetAnswer({1, "picked", java::Bytes(5000, 9)});
    Fetch(Config());
    ASSERT_TRUE(AwaitReports(2));
    EXPECT_TRUE(ProfileStandins::AnsweredOffCallerThread());
    EXPECT_EQ(ProfileStandins::ListenerSets(), 1);
    ASSERT_EQ(ProfileStandins::FetchConfigs().size(), 1u);
    EXPECT_EQ(ProfileStandins::FetchConfigs()[0],
              R"({"compressType":1,"uploadType":1,"mime":"image/jpeg"})");
    EXPECT_EQ(reports[0].status, Status::LOCAL_SUCCESS);
    // Plain text from the activity is wrapped in a JSON object whose key depends on the outcome:
    // success here, cancel or err in other cases.
    EXPECT_EQ(reports[0].message, R"({"success":"picked"})");
    EXPECT_EQ(reports[0].data, R"({"local_uri":""})");
    EXPECT_EQ(reports[1].status, Status::UPLOAD_SUCCESS);
    EXPECT_EQ(reports[1].message, R"({"success":"upload success"})");
    const auto result = nlohmann::json::parse(reports[1].data);
    EXPECT_EQ(result["size"], 5000);
    EXPECT_EQ(result["file_name"], "image.jpeg");
    // Multipart framing is counted too, so the last value lies above the 5000 picture bytes.
    EXPECT_GT(progress, 5000);
    const auto requests = Requests("/hesk/fileserver/upload/permanent");
    ASSERT_EQ(requests.size(), 1u);
    std::map<std::string, nlohmann::json> parts;
    for (const auto& part : requests[0]["multipart"]) parts[part["name"]] = part;
    EXPECT_EQ(parts["check_type"]["value"], "WeakCheck");
    EXPECT_EQ(parts["file_type"]["value"], "1");
}

TEST_F(ProfilePicture, AnswerCodesAndNoUpload) {
    StartSdk();
    SignInCharacter();
    // Code 2 is a cancel, while 3 and 7 both end as errors. Text that is already JSON passes
    // through without a second wrapping. The cancel case carries bytes with upload switched on,
    // which shows that bytes alone do not start an upload.
    struct Case {
        const char* name;
        ProfileAnswer answer;
        Hesk::ProfileUpload::FileUploadType upload;
        Status status;
        const char* message;
    } cases[] = {
        {"cancel",
         {2, "user left", java::Bytes(3, 1)},
         Hesk::ProfileUpload::FileUploadType::Upload,
         Status::CANCEL,
         R"({"cancel":"user left"})"},
        {"error",
         {3, "no camera", std::nullopt},
         Hesk::ProfileUpload::FileUploadType::Upload,
         Status::ERROR,
         R"({"err":"no camera"})"},
        {"error already JSON",
         {7, R"({"why":"x"})", std::nullopt},
         Hesk::ProfileUpload::FileUploadType::Upload,
         Status::ERROR,
         R"({"why":"x"})"},
        {"no upload",
         {1, "ok", java::Bytes(3, 1)},
         Hesk::ProfileUpload::FileUploadType::NoUpload,
         Status::LOCAL_SUCCESS,
         R"({"success":"ok"})"},
        {"picked without bytes",
         {1, "ok", std::nullopt},
         Hesk::ProfileUpload::FileUploadType::Upload,
         Status::LOCAL_SUCCESS,
         R"({"success":"ok"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        ProfileStandins::SetAnswer(c.answer);
        Fetch(Config(c.upload));
        ASSERT_TRUE(AwaitReports(1));
        // An unwanted upload would add a second report, so the test waits a little before it
        // insists on exactly one.
        Settle(100ms);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].status, c.status);
        EXPECT_EQ(reports[0].message, c.message);
    }
    // The log is not cleared between cases, so this covers all of them.
    EXPECT_TRUE(Requests("/hesk/fileserver/upload/permanent").empty());
}

TEST_F(ProfilePicture, UploadFailuresAreUploadErrors) {
    StartSdk();
    SignInCharacter();
    // Three ways to fail: an HTTP error status, a reply that is not JSON, and valid JSON whose
    // code is 413. The err text comes from the reason phrase, the parser and the server's message
    // respectively.
    struct Case {
        const char* name;
        const char* fault;
        const char* prefix;
    } cases[] = {
        {"status error", "fail:1:500", R"({"err":"Internal Server Error"})"},
        {"unparsable reply", "replace:nope", R"({"err":"parse error )"},
        {"refusal code", R"(replace:{"code":413,"message":"too big"})", R"({"err":"too big"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        server_.SetFault("/hesk/fileserver/upload/permanent", c.fault);
        ProfileStandins::SetAnswer({1, "picked", java::Bytes(10, 2)});
        Fetch(Config());
        // The first report is still the local success, since picking the picture worked; the
        // failure is the second.
        ASSERT_TRUE(AwaitReports(2));
        server_.ClearFaults();
        EXPECT_EQ(reports[1].status, Status::UPLOAD_ERROR);
        // Only the start is compared, because the parser adds its own details after "parse error
        // ".
        EXPECT_EQ(reports[1].message.rfind(c.prefix, 0), 0u) << reports[1].message;
        EXPECT_EQ(reports[1].data, "");
    }
}

TEST_F(ProfilePicture, ConfigurationAndActivityChecks) {
    StartSdk();
    struct Case {
        const char* name;
        std::shared_ptr<SDKFileServer::UserProfileConfig> config;
        const char* message;
    } cases[] = {
        {"no config", nullptr, R"({"err":"userProfileConfig is null"})"},
        {"no file config",
         std::make_shared<SDKFileServer::UserProfileConfig>(SDKFileServer::FileCheckType::NoCheck,
                                                            "x", nullptr),
         R"({"err":"userProfileConfig.FileConfig is null"})"},
        {"no activity class", Config(Hesk::ProfileUpload::FileUploadType::Upload, ""),
         R"({"err":"android must has MainActivityFullName"})"},
        {"unknown activity class",
         Config(Hesk::ProfileUpload::FileUploadType::Upload, "com.zeph.Missing"),
         R"({"err":"Main Activity not found at com.zeph.Missing"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        Fetch(c.config);
        // No waiting here: the configuration checks have to report before GetUserProfile returns.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].status, Status::ERROR);
        EXPECT_EQ(reports[0].message, c.message);
    }
    // None of the four configurations may get as far as the activity.
    EXPECT_TRUE(ProfileStandins::FetchConfigs().empty());

    // The activity class holds no activity.
    ProfileStandins::Install(false);
    reports.clear();
    Fetch(Config());
    // A known class without a live activity gives the same text as an unknown class.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, std::string(R"({"err":"Main Activity not found at )") +
                                      java::testing::kMainActivityClass + "\"}");

    // A Java exception of the activity.
    ProfileStandins::Install(true);
    ProfileAnswer fails;
    // The Java exception has to come back as an ordinary ERROR report. Its own text follows the
    // prefix and is not compared.
    fails.throw_on_fetch = true;
    ProfileStandins::SetAnswer(fails);
    reports.clear();
    Fetch(Config());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message.rfind(R"({"err":"call exception as:)", 0), 0u)
        << reports[0].message;
}

TEST_F(ProfilePicture, SendImage2ServerUploadsAStoredPicture) {
    StartSdk();
    SignInCharacter();
    // Nothing has been fetched yet and the file does not exist; the call throws instead of
    // reporting through a callback.
    EXPECT_THROW(SDKFileServer::SendImage2Server(engine_.DataDir() / "none.png"), Hesk::SdkError);
    ProfileAnswer silent;
    // With a silent activity, Fetch hands over the config and callbacks without producing a
    // report, so the only one counted below comes from SendImage2Server.
    silent.answer = false;
    ProfileStandins::SetAnswer(silent);
    Fetch(Config());
    const auto path = engine_.DataDir() / "stored.jpeg";
    // The temporary stream closes at the end of this statement, so all 2048 bytes are on disk
    // before the upload reads them.
    std::ofstream(path, std::ios::binary) << std::string(2048, 'p');
    // Even after a Fetch, a missing file is an exception and adds nothing to reports.
    EXPECT_THROW(SDKFileServer::SendImage2Server(engine_.DataDir() / "missing.jpeg"),
                 Hesk::SdkError);
    SDKFileServer::SendImage2Server(path);
    ASSERT_TRUE(AwaitReports(1));
    // The first report is already the upload result; no LOCAL_SUCCESS comes before it on this
    // path.
    EXPECT_EQ(reports[0].status, Status::UPLOAD_SUCCESS);
    EXPECT_EQ(nlohmann::json::parse(reports[0].data)["size"], 2048);
}

// Needs neither StartSdk nor a signed-in character. The two calls differ in the Java method they
// reach, and the object and method names are passed along for the answer.
TEST_F(ProfilePicture, AlbumCallsNameTheAnsweringObject) {
    SDKFileServer::SharedManager().OriginAndroidAlbum("Host", "OnPicked");
    SDKFileServer::SharedManager().OriginAndroidAlbumWithoutCompress("Host", "OnRaw");
    const auto calls = ProfileStandins::AlbumCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "OpenAlbum");
    EXPECT_EQ(calls[0].object_name, "Host");
    EXPECT_EQ(calls[0].method_name, "OnPicked");
    EXPECT_EQ(calls[1].method, "OpenAlbumWithoutCompress");
}

}  // namespace
