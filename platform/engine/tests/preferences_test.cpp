// Preferences: typed values with defaults, persistence across restarts, atomic saves and
// corrupt files.
#include <engine/log.h>
#include <engine/preferences.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Exercises a preference store reached through static calls, with the engine fixture supplying the
// data directory that holds its file. Values enter through typed setters, reach the disk through
// Save or an engine shutdown, and are read again after Restart or Reload. The failure tests also
// open the file directly, in binary mode, so that the exact bytes on disk can be compared with
// what the store reports.
std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(EngineTest, ValuesHaveKindsAndDefaults) {
    Preferences::SetString("name", "player");
    Preferences::SetInt("level", 12);
    Preferences::SetFloat("volume", 0.75f);
    EXPECT_EQ(Preferences::GetString("name"), "player");
    EXPECT_EQ(Preferences::GetInt("level"), 12);
    EXPECT_FLOAT_EQ(Preferences::GetFloat("volume"), 0.75f);
    // Another kind, or a missing key, gives the default.
    EXPECT_EQ(Preferences::GetInt("name", -1), -1);
    EXPECT_EQ(Preferences::GetString("level", "d"), "d");
    EXPECT_FLOAT_EQ(Preferences::GetFloat("missing", 2.5f), 2.5f);
    EXPECT_TRUE(Preferences::HasKey("level"));
    Preferences::DeleteKey("level");
    EXPECT_FALSE(Preferences::HasKey("level"));
    Preferences::SetInt("name", 3);  // a key can change kind
    EXPECT_EQ(Preferences::GetInt("name"), 3);
}

TEST_F(EngineTest, ValuesSurviveARestartWithOrWithoutAnExplicitSave) {
    Preferences::SetString("saved", "yes");
    // A float without a fractional part must still read back as a float once it has been through
    // the file.
    Preferences::SetFloat("whole", 2.0f);
    ASSERT_TRUE(Preferences::Save());
    // Set after the explicit Save, so only the shutdown inside Restart can have written it.
    Preferences::SetInt("unsaved-but-shutdown", 5);
    fx.Restart();
    EXPECT_EQ(Preferences::GetString("saved"), "yes");
    EXPECT_FLOAT_EQ(Preferences::GetFloat("whole"), 2.0f);
    EXPECT_EQ(Preferences::GetInt("unsaved-but-shutdown"), 5);
    EXPECT_EQ(Preferences::FilePath().parent_path(), fx.DataDir());
}

TEST_F(EngineTest, SaveInterruptedBeforeRenameLeavesThePreviousFile) {
    Preferences::SetString("key", "first");
    ASSERT_TRUE(Preferences::Save());
    std::string before = ReadText(Preferences::FilePath());

    LogCapture log;
    Preferences::SetString("key", "second");
    // The hook throws inside Save, which turns the exception into a false result and an error log
    // entry. It is cleared right after, since it would otherwise make later saves fail too.
    engine::testing::SetPreferencesBeforeRenameHook([] { throw std::runtime_error("power cut"); });
    EXPECT_FALSE(Preferences::Save());
    engine::testing::SetPreferencesBeforeRenameHook(nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "power cut"));
    EXPECT_EQ(ReadText(Preferences::FilePath()), before);

    Preferences::Reload();  // as after a crash: the half-written temp file is ignored
    EXPECT_EQ(Preferences::GetString("key"), "first");
    EXPECT_FALSE(std::filesystem::exists(Preferences::FilePath().string() + ".tmp"));
}

TEST_F(EngineTest, CorruptFileIsReportedKeptAsideAndTreatedAsEmpty) {
    // The array is well-formed JSON with the wrong kind of root, so a parse check alone would not
    // refuse it. The explicit length 3 keeps the bytes after the leading NUL, where a plain
    // literal would stop.
    const std::string contents[] = {"{not json", "[1, 2, 3]", std::string("\0\xff\x01", 3), ""};
    for (const auto& text : contents) {
        // Removes the copy from the previous round, so the later comparison sees the one made by
        // this Reload.
        std::filesystem::remove(Preferences::FilePath().string() + ".corrupt");
        {
            // The inner scope closes the stream, which flushes the text before Reload opens the
            // file.
            std::ofstream out(Preferences::FilePath(), std::ios::binary | std::ios::trunc);
            out << text;
        }
        LogCapture log;
        Preferences::Reload();
        EXPECT_FALSE(Preferences::HasKey("anything"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "corrupt"));
        EXPECT_EQ(ReadText(Preferences::FilePath().string() + ".corrupt"), text);
        Preferences::SetInt("after", 1);
        EXPECT_TRUE(Preferences::Save());
        Preferences::Reload();
        EXPECT_EQ(Preferences::GetInt("after"), 1);
    }
}

}  // namespace
}  // namespace enginetest
