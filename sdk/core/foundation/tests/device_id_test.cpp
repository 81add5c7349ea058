// The persistent device id: each form and its preference keys over two starts, damaged stored
// values, masked logs and traces, and the external-storage mirror behind its switch.
#include <cstdio>
#include <fstream>
#include <regex>

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/main_thread_queue.h>
#include <engine/preferences.h>

#include "foundation_fixture.h"

namespace Hesk::testing {
namespace {

using engine::Preferences;

// Must equal the androidId that TestDevice sets in the fixture. The patterns below spell out the
// same digits, so a changed value has to be changed in them too.
constexpr const char* kAndroidId = "a1b2c3d4e5f60718";
// The form without an advertising id: Android id, a dollar sign, then 32 lowercase hex digits. The
// dollar is escaped because a bare one is an end anchor, and regex_match covers the whole string,
// so no anchors are needed.
const std::regex kDollarForm("a1b2c3d4e5f60718\\$[0-9a-f]{32}");

// Answers advertising-id requests on the next frame, as the engine would.
void AnswerAdvertisingId(std::optional<std::string> id, std::string error = "") {
    // The values are captured by copy because the provider runs after this function has returned,
    // and the posted task runs later still, once the provider call itself is over.
    AdvertisingIdentifier::SetProvider([id, error](AdvertisingIdentifier::Callback callback) {
        engine::MainThreadQueue::Post([=] {
            // Tests presence, not content: an empty string still goes through the first branch and
            // is delivered as an answer, while nullopt reports the id as not available.
            if (id) {
                callback(*id, true, error);
            } else {
                callback("", false, AdvertisingIdentifier::kNotAvailable);
            }
        });
        return true;
    });
}

// Start runs one application start and Restart separates two of them. Preferences outlive Restart,
// which lets a test compare the id of a second start with that of the first.
class DeviceId : public FoundationTest {
protected:
    // One start of the application: init, let the answers arrive, read the id.
    std::string Start(bool useAndroidID) {
        // The order matters: Init makes the advertising-id request, the frame runs the queued
        // answer, and GetUDID then builds or reads the id. Reading before the frame would yield
        // the form without an advertising id.
        Foundation::Init(false, useAndroidID);
        engine::Engine::RunFrame();
        return Foundation::GetUDID();
    }
    void Restart() {
        engine_.Restart();
        Reinstall();
    }
};

// The pattern is a regular expression, so a dollar sign meant literally needs escaping. PrintTo
// makes GoogleTest show the case name in failure messages instead of the raw bytes of the struct.
struct FormCase {
    const char* name;
    bool useAndroidID;
    std::optional<std::string> advertisingId;  // none: not available
    std::string pattern;
    friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
};

// DeviceId already derives from ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would add a second Test base.
class DeviceIdForms : public DeviceId, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DeviceIdForms, FirstStartCreatesSecondStartReadsTheSame) {
    const auto& c = GetParam();
    AnswerAdvertisingId(c.advertisingId);
    const std::string first = Start(c.useAndroidID);
    EXPECT_TRUE(std::regex_match(first, std::regex(c.pattern))) << first;
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::ZEPH_UDID), first);
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::KEY_ANDROID_ID), kAndroidId);
    EXPECT_TRUE(std::regex_match(Preferences::GetString(QarnOpenUDID::KEY_GUID),
                                 std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::KEY_ADID, "<none>"),
              c.advertisingId.value_or("<none>"));
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::KEY_GAID, "<none>"),
              c.advertisingId.value_or(""));

    // Kept for the check after the restart. In the AdvertisingIdAlone case the id does not contain
    // this value, so comparing ids alone would not notice that it had been generated anew.
    const std::string guid = Preferences::GetString(QarnOpenUDID::KEY_GUID);
    Restart();
    EXPECT_EQ(Start(c.useAndroidID), first);
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::KEY_GUID), guid);
}

// useAndroidID matters only once an advertising id has arrived: true gives
// "a1b2c3d4e5f60718@ad-0001", false gives "ad-0001". Without one, both settings fall back to the
// Android id, a dollar sign and the random part.
INSTANTIATE_TEST_SUITE_P(
    Forms, DeviceIdForms,
    ::testing::Values(
        FormCase{"AndroidIdAndRandomId", true, std::nullopt, "a1b2c3d4e5f60718\\$[0-9a-f]{32}"},
        FormCase{"AndroidIdAndAdvertisingId", true, "ad-0001", "a1b2c3d4e5f60718@ad-0001"},
        FormCase{"AdvertisingIdAlone", false, "ad-0001", "ad-0001"},
        FormCase{"RandomIdWithoutAdvertisingId", false, std::nullopt,
                 "a1b2c3d4e5f60718\\$[0-9a-f]{32}"},
        // Delivered empty without an error: stored empty, counts as missing.
        FormCase{"EmptyAdvertisingId", true, "", "a1b2c3d4e5f60718\\$[0-9a-f]{32}"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceId, StoredIdWinsOverALaterAdvertisingId) {
    AnswerAdvertisingId(std::nullopt);
    const std::string first = Start(true);
    ASSERT_TRUE(std::regex_match(first, kDollarForm));
    Restart();
    // The first start had no advertising id, so the stored id has the dollar form. The late answer
    // is still recorded under KEY_ADID but must not change an id that is already stored.
    AnswerAdvertisingId("ad-late");
    EXPECT_EQ(Start(true), first);
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::KEY_ADID), "ad-late");
}

// No frame runs between Init and GetUDID, so the answer is still waiting in the main-thread queue
// and the id has to be built without it.
TEST_F(DeviceId, IdBeforeTheAnswerHasNoAdvertisingId) {
    AnswerAdvertisingId("ad-0001");
    Foundation::Init(false, true);
    EXPECT_TRUE(std::regex_match(Foundation::GetUDID(), kDollarForm));
}

TEST_F(DeviceId, DamagedStoredValuesAreReplaced) {
    // The trailing carriage return and line feed are stripped from the result, and the cleaned
    // value is written back, so the preference itself reads "stored-id" afterwards.
    Preferences::SetString(QarnOpenUDID::ZEPH_UDID, "stored-id\r\n");
    EXPECT_EQ(Foundation::GetUDID(), "stored-id");
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::ZEPH_UDID), "stored-id");

    // A value of another kind reads as missing and is overwritten by a new id.
    Preferences::SetInt(QarnOpenUDID::ZEPH_UDID, 7);
    // This second call in the same run returns a different id, which shows that GetUDID consults
    // the preferences again and does not hold on to its earlier result.
    const std::string fresh = Foundation::GetUDID();
    EXPECT_TRUE(std::regex_match(fresh, kDollarForm)) << fresh;
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::ZEPH_UDID), fresh);
}

TEST_F(DeviceId, CorruptPreferencesFileGivesANewWellFormedId) {
    const std::string first = Start(true);
    // The path is taken while the engine is still running. The file is overwritten only after
    // Shutdown, so nothing saved on the way down can replace the damaged text.
    const auto file = Preferences::FilePath();
    engine::Engine::Shutdown();
    std::ofstream(file, std::ios::trunc) << "{ not json";
    engine_.Restart();
    Reinstall();
    const std::string second = Start(true);
    EXPECT_TRUE(std::regex_match(second, kDollarForm)) << second;
    // Both ids start with the same Android id, so the difference has to come from a newly
    // generated random part.
    EXPECT_NE(second, first);
}

TEST_F(DeviceId, AdvertisingIdErrorStoresNothingAndTurnsStorageOff) {
    // The answer carries an id as well as an error. The error decides: the id is not stored, and
    // the storage switch goes off.
    AnswerAdvertisingId("ignored", "boom");
    GameFileUtilAndroid::mCanWriteStorage = true;
    Foundation::Init(false, true);
    // Init has only made the request at this point. The switch falls in the next frame, when the
    // error is delivered.
    EXPECT_TRUE(GameFileUtilAndroid::CanWriteStorage());
    engine::Engine::RunFrame();
    EXPECT_FALSE(GameFileUtilAndroid::CanWriteStorage());
    EXPECT_FALSE(Preferences::HasKey(QarnOpenUDID::KEY_ADID));
}

TEST_F(DeviceId, NoPlayServicesTurnsStorageOffBeforeAsking) {
    // The fixture's default status is 0. With 1, the switch is already off when Init returns, and
    // no frame is needed.
    device_.playServicesStatus = 1;
    Reinstall();
    GameFileUtilAndroid::mCanWriteStorage = true;
    Foundation::Init(false, true);
    EXPECT_FALSE(GameFileUtilAndroid::CanWriteStorage());
}

TEST_F(DeviceId, NullAndroidIdIsStoredEmpty) {
    device_.androidId.reset();
    Reinstall();
    const std::string id = Start(true);
    // With no Android id the part before the dollar sign is empty, so the id begins with the sign
    // itself. HasKey then tells a stored empty value from a key that was not written.
    EXPECT_TRUE(std::regex_match(id, std::regex("\\$[0-9a-f]{32}"))) << id;
    EXPECT_TRUE(Preferences::HasKey(QarnOpenUDID::KEY_ANDROID_ID));
}

TEST_F(DeviceId, IdsReachLogsAndTracesOnlyMasked) {
    std::vector<std::string> traces;
    Foundation::SetDebugLogEnable("Global", false);
    // Attached before Init, like the log capture below, so that messages produced while the id is
    // being created are collected too.
    QarnLogManager::respondstoLogEvent = [&](const std::string& m) { traces.push_back(m); };
    GameFileUtilAndroid::mCanWriteStorage = true;  // also trace the file mirror
    AnswerAdvertisingId("ad-secret-0001");
    engine::LogCapture log;
    Foundation::Init(false, true);
    engine::Engine::RunFrame();
    const std::string udid = Foundation::GetUDID();
    const std::string guid = Preferences::GetString(QarnOpenUDID::KEY_GUID);

    // These checks for masked text prove that the messages were really produced. Without them, and
    // the count below, the search for secrets would also pass on empty lists.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "VarifyGUID--------------" + QarnOpenUDID::Mask(guid)));
    EXPECT_TRUE(std::find(traces.begin(), traces.end(),
                          "Foundation : PlatformInfo.GetUDID UDID = " + QarnOpenUDID::Mask(udid)) !=
                traces.end());
    EXPECT_GT(traces.size(), 5u);
    // The parts are searched for separately as well as the whole id, because a message could
    // reveal the random id or the advertising id without containing the full one.
    for (const auto& secret : {udid, guid, std::string("ad-secret-0001")}) {
        for (const auto& entry : log.Entries())
            EXPECT_EQ(entry.message.find(secret), std::string::npos);
        for (const auto& trace : traces) EXPECT_EQ(trace.find(secret), std::string::npos) << trace;
    }
}

// Works with two possible mirror files below the storage root: one in a folder named after the
// application identifier, and one a level higher without it. The tests turn mCanWriteStorage on
// themselves where they need the mirror.
class ExternalMirror : public DeviceId {
protected:
    // Dereferences the optional, so it must not be called once a test has reset externalStorage.
    std::filesystem::path Storage() const { return *device_.externalStorage; }
    std::filesystem::path PerApp() const {
        return Storage() / "QUORVEL-QARN-STORAGE" / engine::Application::Identifier() /
               "QUORVEL-QARN-NEWUDIDs";
    }
    std::filesystem::path Shared() const {
        return Storage() / "QUORVEL-QARN-STORAGE" / "QUORVEL-QARN-NEWUDIDs";
    }
    // Binary mode keeps line endings as they are on disk, which the exact comparisons rely on. A
    // file that cannot be opened yields an empty string.
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(ExternalMirror, SwitchOffKeepsTheIdInPreferencesAlone) {
    std::filesystem::create_directories(Shared().parent_path());
    // Planted before the start to show both directions: with the switch off the file is neither
    // used as the id nor rewritten. Its folder is created first because ofstream does not create
    // folders.
    std::ofstream(Shared()) << "from-file\n";
    const std::string id = Start(true);
    EXPECT_NE(id, "from-file");
    EXPECT_FALSE(std::filesystem::exists(PerApp()));
    EXPECT_EQ(Read(Shared()), "from-file\n");
}

TEST_F(ExternalMirror, SwitchOnWritesTheFileAndAReinstallReadsItBack) {
    // An advertising-id error would turn the switch off again.
    AnswerAdvertisingId("ad-0001");
    GameFileUtilAndroid::mCanWriteStorage = true;
    const std::string id = Start(true);
    EXPECT_EQ(Read(PerApp()), id + "\n");

    Preferences::DeleteAll();  // a reinstall clears the preferences, not the storage
    // With the preferences gone, the id has to come from the mirror file. It loses the line feed
    // the file adds and is stored in the preferences again.
    EXPECT_EQ(Foundation::GetUDID(), id);
    EXPECT_EQ(Preferences::GetString(QarnOpenUDID::ZEPH_UDID), id);
}

TEST_F(ExternalMirror, SharedFileIsPreferredAndCleaned) {
    GameFileUtilAndroid::mCanWriteStorage = true;
    std::filesystem::create_directories(Shared().parent_path());
    // The id comes back without its line ending, and the file is rewritten with a single line
    // feed. Since the shared file supplied the id, no per-app file appears.
    std::ofstream(Shared()) << "shared-id\r\n";
    EXPECT_EQ(Foundation::GetUDID(), "shared-id");
    EXPECT_EQ(Read(Shared()), "shared-id\n");
    EXPECT_FALSE(std::filesystem::exists(PerApp()));
}

TEST_F(ExternalMirror, FileHelpers) {
    // The path is appended to the storage root as it stands, so the caller supplies the leading
    // slash.
    EXPECT_EQ(GameFileUtilAndroid::GetWritePath("/x"), Storage().string() + "/x");
    EXPECT_FALSE(GameFileUtilAndroid::FileExist(""));
    EXPECT_FALSE(GameFileUtilAndroid::FileExist("/missing"));

    const auto file = root_ / "a" / "b" / "c.txt";
    EXPECT_TRUE(GameFileUtilAndroid::CreateFolderByFile(file.string()));
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "a" / "b"));
    // A bare name has no folder part, so there is nothing to create and the result is false.
    EXPECT_FALSE(GameFileUtilAndroid::CreateFolderByFile("name"));
    EXPECT_FALSE(std::filesystem::exists("name"));

    // The missing folder "new" is created on the way, and a line feed is added to the value.
    // ReadFile returns that line feed too, so a caller has to strip it.
    GameFileUtilAndroid::WriteFile((root_ / "new" / "f").string(), "value");
    EXPECT_EQ(Read(root_ / "new" / "f"), "value\n");
    EXPECT_EQ(GameFileUtilAndroid::ReadFile((root_ / "new" / "f").string()), "value\n");
    EXPECT_EQ(GameFileUtilAndroid::ReadFile((root_ / "missing").string()), "");
    std::ofstream(root_ / "empty").close();
    // Starts after the read of the missing file, so it covers the empty file, which logs no error,
    // and the folder, which cannot be read as a file and does.
    engine::LogCapture log;
    EXPECT_EQ(GameFileUtilAndroid::ReadFile((root_ / "empty").string()), "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(GameFileUtilAndroid::ReadFile(root_.string()), "");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "FileUtil.ReadFile {"));
}

TEST_F(ExternalMirror, NoStorageRootMeansNoPathsAndNoWrites) {
    device_.externalStorage.reset();
    Reinstall();
    EXPECT_EQ(GameFileUtilAndroid::GetAndroidExternalStoragePath(), "");
    EXPECT_EQ(GameFileUtilAndroid::GetWritePath("/QUORVEL-QARN-STORAGE/x"), "");
    // There is no result to check here. The call passes by returning normally when given the empty
    // path that GetWritePath yields without a storage root.
    GameFileUtilAndroid::WriteFile("", "ignored");
    GameFileUtilAndroid::mCanWriteStorage = true;
    EXPECT_TRUE(std::regex_match(Start(true), kDollarForm));
}

// Two real processes on one data folder agree; another data folder gets another id.
std::string RunProbe(const std::filesystem::path& dataDir) {
    // The command goes through a shell, so the folder is quoted to keep a path with spaces as one
    // argument.
    const std::string command = std::string(FOUNDATION_UDID_PROBE) + " '" + dataDir.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result stands for failure. The caller asserts that the first id is not empty, as
    // two failed runs would otherwise compare as equal.
    if (!pipe) return "";
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST_F(DeviceId, StableAcrossStartsAndDistinctAcrossDataFolders) {
    const auto one = root_ / "install-one";
    const auto two = root_ / "install-two";
    const std::string first = RunProbe(one);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(RunProbe(one), first);
    const std::string other = RunProbe(two);
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other, first);
}

}  // namespace
}  // namespace Hesk::testing
