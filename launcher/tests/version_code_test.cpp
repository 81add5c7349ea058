// Version codes: parsing of dotted texts and comparison over the common length.
#include "launcher/version_code.h"

#include <gtest/gtest.h>

namespace Game::Utils {
namespace {

struct CompareCase {
    const char* a;
    const char* b;
    // The result for a against b: 1, 0 or -1. The test negates it for the swapped order.
    int expected;
};

class VersionCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(VersionCompare, ComparesNumericallyOverTheCommonLength) {
    const auto& c = GetParam();
    EXPECT_EQ(VersionCode(c.a).Compare(VersionCode(c.b)), c.expected) << c.a << " vs " << c.b;
    // Checks the reverse order too, so a comparison that favours one side fails.
    EXPECT_EQ(VersionCode(c.b).Compare(VersionCode(c.a)), -c.expected) << c.b << " vs " << c.a;
}

// Parts beyond the shorter version are ignored, so 1.2 equals both 1.2.1 and 1.2.2 although these
// two differ. Equality is therefore not transitive, and Compare is no ordering for sorted
// containers. A part that isn't a number counts as 0, which makes 1.x.3 equal to 1.0.3.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionCompare,
    ::testing::Values(CompareCase{"1.2.10", "1.2.9", 1}, CompareCase{"1.2", "1.2.1", 0},
                      CompareCase{"0.9.9", "1.0.0", -1}, CompareCase{"2.0.0", "2.0.0", 0},
                      CompareCase{"", "1.0.0", 0}, CompareCase{"1.x.3", "1.0.3", 0},
                      CompareCase{"10", "9.9.9", 1}, CompareCase{"-1.0", "0.0", -1}));

struct ParseCase {
    const char* text;
    std::vector<std::int32_t> codes;
    // Printed from the parsed numbers, so leading zeros, blanks and plus signs are gone.
    const char* printed;
};

class VersionParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(VersionParse, SplitsAtDots) {
    VersionCode code(GetParam().text);
    EXPECT_EQ(code.Codes(), GetParam().codes);
    EXPECT_EQ(code.ToString(), GetParam().printed);
}

// An unreadable part becomes 0 and keeps its place: 2a, a lone plus sign and 2147483648, one above
// the 32-bit maximum, all do. Trailing dots add zero parts, so "1.." has three, while an empty
// text has none.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionParse,
    ::testing::Values(ParseCase{"1.02.3", {1, 2, 3}, "1.2.3"}, ParseCase{"", {}, ""},
                      ParseCase{" 1 .+2.-3", {1, 2, -3}, "1.2.-3"},
                      ParseCase{"1..", {1, 0, 0}, "1.0.0"},
                      ParseCase{"1.2147483647.2147483648", {1, 2147483647, 0}, "1.2147483647.0"},
                      ParseCase{"-2147483648", {-2147483647 - 1}, "-2147483648"},
                      ParseCase{"1.2a.+", {1, 0, 0}, "1.0.0"}));

TEST(VersionParse, NoneGivesNoParts) {
    EXPECT_TRUE(VersionCode(std::nullopt).Codes().empty());
}

}  // namespace
}  // namespace Game::Utils
