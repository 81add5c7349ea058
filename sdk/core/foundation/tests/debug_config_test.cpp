// The debug configuration file in the data folder.
#include <fstream>

#include <engine/folders.h>
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>
#include <gtest/gtest.h>

#include "foundation/foundation.h"

namespace Hesk {
namespace {

// Checks which warning Foundation::GetLogConfigAtFile logs for a missing, an empty and a filled
// FoundationConfig file, and that the load-time hook does its check once. Log captures are opened
// before the calls they observe.
TEST(DebugConfigFile, WarnsWhenMissingOrEmptyAndReadsItOtherwise) {
    engine::testing::EngineFixture engine;
    const auto file = engine::Folders::DataPath() / "FoundationConfig";
    struct Case {
        std::optional<std::string> content;
        const char* warning;
    };
    const Case cases[] = {{std::nullopt, "Foundation : debug config file not exist."},
                          {"", "Foundation : debug config file is empty."},
                          {"{\"Global\":true}", nullptr}};
    for (const auto& c : cases) {
        // Starts each case without a file, so a case with no content really tests the missing one.
        std::filesystem::remove(file);
        if (c.content) std::ofstream(file) << *c.content;
        engine::LogCapture log;
        Foundation::GetLogConfigAtFile();
        if (c.warning) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.warning));
        } else {
            EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
        }
        // The content is not interpreted.
        EXPECT_FALSE(Foundation::GlobalDebugLogEnable);
    }
}

TEST(DebugConfigFile, LoadTimeHookChecksOncePerProcess) {
    engine::testing::EngineFixture engine;
    engine::LogCapture log;
    // This test writes no file, so the first call warns and the second must stay silent. The count
    // of 1 also requires that nothing in the process ran the hook earlier.
    QarnFoundationRuntimeInit();
    QarnFoundationRuntimeInit();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
}

}  // namespace
}  // namespace Hesk
