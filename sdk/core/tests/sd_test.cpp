// SD facade: placeholders filled only when arguments are given, levels, malformed formats.
#include <gtest/gtest.h>

#include <engine/log.h>
#include <hesk/sd.h>

namespace {

// Checks the text formatter against a table of inputs, then the log calls that pass through it.
// The table calls FormatText directly and prints the format on a mismatch; the log test reads back
// what an engine::LogCapture recorded, so the capture has to exist before the first log call. Both
// tests hold the same rule: a placeholder without a matching argument stays in the text as
// written.
TEST(SdFormat, PlaceholdersAndEscapes) {
    const struct {
        const char* format;
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {"value {0}", {"5"}, "value 5"},
        {"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
        {"{{literal}} {0}", {"x"}, "{literal} x"},
        {"[{0,4}] [{0,-4}]", {"ab"}, "[  ab] [ab  ]"},
        {"{0:N2}", {"7"}, "7"},
        {"missing {1}", {"a"}, "missing {1}"},  // malformed: left as written
        {"open {0", {"a"}, "open {0"},
        {"stray } brace", {"a"}, "stray } brace"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hesk::FormatText(c.format, c.args), c.expected) << c.format;
}

TEST(SdLog, FormatsOnlyWithArgumentsAtTheGivenLevel) {
    engine::LogCapture capture;
    Hesk::SD::LogError("Names: [{0}]");
    Hesk::SD::LogError("Names: [{0}]", std::vector<std::string>{});
    Hesk::SD::Log("count {0}", 5);
    Hesk::SD::LogWarning("flag {0} {1}", true, "x");
    const auto entries = capture.Entries();
    // Stops the test on a wrong count, since the indexing below would otherwise read past the end.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].message, "Names: [{0}]");
    EXPECT_EQ(entries[0].level, engine::LogLevel::Error);
    EXPECT_EQ(entries[1].message, "Names: [{0}]");
    EXPECT_EQ(entries[2].message, "count 5");
    EXPECT_EQ(entries[2].level, engine::LogLevel::Info);
    // A bool argument is written as True with a capital, not as 1 or true.
    EXPECT_EQ(entries[3].message, "flag True x");
    EXPECT_EQ(entries[3].level, engine::LogLevel::Warning);
}

}  // namespace
