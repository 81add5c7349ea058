// Debug-trace switches, the two trace gates and the language-code table.
#include <gtest/gtest.h>

#include "foundation/foundation.h"
#include "foundation/foundation_logger.h"
#include "foundation/qarn_iso639.h"

namespace Hesk {
namespace {

// Checks which debug messages reach the listener, and the table from language names to codes. The
// switches and the listener are static, so the fixture clears them before and after each test;
// this also drops the listener's captured pointer to the fixture. A FoundationLogger message must
// pass the "Foundation" gate and then the "QarnLogManager" gate, while QarnLogManager::Log meets
// just the second.
class DebugSwitches : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Foundation::GlobalDebugLogEnable = false;
        Foundation::ClassDebugLogEnableDict.clear();
        QarnLogManager::respondstoLogEvent = nullptr;
    }
    void Listen() {
        QarnLogManager::respondstoLogEvent = [this](const std::string& m) { heard_.push_back(m); };
    }
    std::vector<std::string> heard_;
};

TEST_F(DebugSwitches, GlobalSwitchOpensEveryGate) {
    Listen();
    EXPECT_FALSE(Foundation::DebugLogEnable("Anything"));
    Foundation::SetDebugLogEnable("Global", false);
    EXPECT_TRUE(Foundation::DebugLogEnable("Anything"));
    FoundationLogger::Log("hello");
    EXPECT_EQ(heard_, std::vector<std::string>{"Foundation : hello"});
    // "Global" sets its own flag and adds no entry to the per-class dictionary.
    EXPECT_TRUE(Foundation::ClassDebugLogEnableDict.empty());
}

TEST_F(DebugSwitches, TraceNeedsBothGatesAndAListener) {
    FoundationLogger::Log("dropped without listener");
    Listen();
    // Opens the first gate alone, so the next message is still stopped at the forwarder.
    Foundation::SetDebugLogEnable("Foundation", false);
    FoundationLogger::Log("dropped: forwarder gate closed");
    QarnLogManager::Log("dropped too");
    Foundation::SetDebugLogEnable("QarnLogManager", false);
    FoundationLogger::Log("passes");
    QarnLogManager::Log("raw");
    EXPECT_EQ(heard_, (std::vector<std::string>{"Foundation : passes", "raw"}));
}

TEST_F(DebugSwitches, JsonFlagChangesNothingAndDuplicatesAreRefused) {
    // With true as second argument the call does nothing, for "Global" as well as for a class
    // name.
    Foundation::SetDebugLogEnable("Global", true);
    Foundation::SetDebugLogEnable("Foundation", true);
    EXPECT_FALSE(Foundation::GlobalDebugLogEnable);
    EXPECT_TRUE(Foundation::ClassDebugLogEnableDict.empty());

    Foundation::SetDebugLogEnable("Foundation", false);
    EXPECT_THROW(Foundation::SetDebugLogEnable("Foundation", false), FoundationArgumentError);
    // The refused duplicate leaves the first entry in force.
    EXPECT_TRUE(Foundation::DebugLogEnable("Foundation"));
    // Enabling Global twice is no error.
    Foundation::SetDebugLogEnable("Global", false);
    Foundation::SetDebugLogEnable("Global", false);
}

TEST(QarnIso639Table, MapsEngineLanguagesToCodes) {
    const std::pair<const char*, const char*> rows[] = {
        {"English", "en"},           {"Chinese", "zh"},
        {"ChineseSimplified", "zh"}, {"ChineseTraditional", "zh"},
        {"SerboCroatian", "sh"},     {"Hebrew", "he"},
        {"Norwegian", "no"},         {"Basque", "eu"},
        {"Vietnamese", "vi"}};
    for (const auto& [language, code] : rows) {
        EXPECT_EQ(QarnIso639::Lookup(language), std::optional<std::string>(code)) << language;
    }
    // Pins the table's size, so an added or lost row shows up even if it is not among the rows
    // above.
    EXPECT_EQ(QarnIso639::MapLanuage().size(), 42u);
    EXPECT_EQ(QarnIso639::Lookup("Unknown"), std::nullopt);
    // The lookup is case-sensitive.
    EXPECT_EQ(QarnIso639::Lookup("english"), std::nullopt);
}

}  // namespace
}  // namespace Hesk
