// LogHelp: line format and the cache bound, intervals from the zero date, the dump's place and
// text, and paths that would leave the data folder.
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>
#include <engine/wall_clock.h>
#include <kit/kit_state.h>
#include <kit/log.h>
#include <kit/log_help.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Drell::MiniGameBase {
namespace {

// Checks LogHelp, which formats each line, keeps it in a bounded cache and writes files under the
// engine's data folder. Lines from Log::Debug and from LogHelp::Log end up in the same cache, and
// PrintAll dumps it to a file and to the engine log. Clock source and kit state are shared by the
// whole process, so the destructor resets both, while engine_ is still alive.
class LogHelpTest : public ::testing::Test {
protected:
    ~LogHelpTest() override {
        engine::WallClock::SetSource(nullptr);
        ResetKitState();
    }
    engine::testing::EngineFixture engine_;
};

TEST_F(LogHelpTest, KeepsTheLast10001Lines) {
    engine::Log::SetConsole(false);
    for (int i = 0; i < 10002; ++i) LogHelp::Instance().Log(std::to_string(i));
    const auto& cache = LogHelp::Instance().cache();
    ASSERT_EQ(cache.size(), 10001u);
    EXPECT_EQ(cache.front().rfind("LogHelp:1==now:", 0), 0u);
    EXPECT_EQ(cache.back().rfind("LogHelp:10001==now:", 0), 0u);
    engine::Log::SetConsole(true);
}

TEST_F(LogHelpTest, FirstIntervalCountsFromTheZeroDate) {
    auto now = engine::WallClock::Now();
    // Freezes the clock before this test first uses LogHelp; with a moving clock the intervals
    // checked below would depend on timing.
    engine::WallClock::SetSource([now] { return now; });
    engine::LogCapture log;
    Log::Debug("first");
    const std::string& line = LogHelp::Instance().cache().back();
    // Years of seconds since 0001-01-01, and no time since the start.
    auto at = line.find("lastItvl:");
    ASSERT_NE(at, std::string::npos);
    // Skips the nine characters of "lastItvl:"; stod then stops at the first character that is not
    // part of the number.
    double interval = std::stod(line.substr(at + 9));
    // 6.0e10 seconds are about 1,900 years, so an interval counted from the start of the program
    // could not pass.
    EXPECT_GT(interval, 6.0e10);
    EXPECT_NE(line.find(" since_start:0"), std::string::npos);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "LogHelp:first==now:"));

    LogHelp::Instance().Reset();
    Log::Debug("second");
    // Reset takes the current time as the last one, so the frozen clock gives 0. The space after
    // it rules out values such as 0.5.
    EXPECT_NE(LogHelp::Instance().cache().back().find("lastItvl:0 "), std::string::npos);
}

TEST_F(LogHelpTest, DumpGoesUnderTheDataFolderNewestFirst) {
    engine::LogCapture log;
    LogHelp::Instance().Log("a");
    LogHelp::Instance().Log("b");
    LogHelp::Instance().PrintAll();
    auto folder = engine_.DataDir() / "Log" / "LogHelp";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        std::string name = entry.path().filename().string();
        // Compares from the first underscore on, leaving the part before it free. A name without
        // an underscore would make substr throw.
        EXPECT_EQ(name.substr(name.find('_')), "_Fightlog.txt");
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().rfind("LogHelp:b==", 0), 0u);
        EXPECT_NE(text.str().find("\nLogHelp:a=="), std::string::npos);
    }
    EXPECT_EQ(files, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "LogHelp:b=="));
}

TEST_F(LogHelpTest, SaveTextStaysInsideTheDataFolder) {
    engine::LogCapture log;
    EXPECT_TRUE(LogHelp::Instance().SaveText("notes/a.txt", "one"));
    EXPECT_TRUE(LogHelp::Instance().SaveText("notes/a.txt", "two"));
    std::ifstream in(engine_.DataDir() / "notes" / "a.txt");
    std::string text;
    std::getline(in, text);
    // The first line is just "two", so the second save replaced the file and did not append to it.
    EXPECT_EQ(text, "two");

    // An absolute path, a step up at the start, steps up after entering a folder, and an empty
    // name. "notes/../../escape.txt" first returns to the data folder and then goes one level
    // above it.
    for (const char* bad : {"/tmp/escape.txt", "../escape.txt", "notes/../../escape.txt", ""}) {
        // Cleared for each path, so the error found below belongs to this call and not to an
        // earlier one.
        log.Clear();
        EXPECT_FALSE(LogHelp::Instance().SaveText(bad, "x")) << bad;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "LogHelp.SaveText")) << bad;
    }
    // Both paths with steps up would resolve to this file.
    EXPECT_FALSE(std::filesystem::exists(engine_.DataDir().parent_path() / "escape.txt"));
}

TEST_F(LogHelpTest, ClipboardCopiesAndPastes) {
    LogHelp::clipboard("copied line");
    EXPECT_EQ(LogHelp::clipboard(), "copied line");
}

}  // namespace
}  // namespace Drell::MiniGameBase
