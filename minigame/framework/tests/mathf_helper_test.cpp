// MathfHelper: the K/M texts at and around their bounds, NumFormat and Root.
#include <tamskg/mathf_helper.h>

#include <gtest/gtest.h>

#include <limits>

namespace CasualGame::lib_Vorlane {
namespace {

// The first test runs a table of formatters and inputs, the second checks numeric results
// directly. The texts use a decimal comma and cut digits instead of rounding: 2567000 gives 2,56M.
// The bounds are exclusive, so 1000 stays 1000 and 1000000 becomes 1000K.
TEST(MathfHelper, KMTexts) {
    struct Case {
        std::string (*format)(float);
        float value;
        const char* text;
    } cases[] = {
        {MathfHelper::KMFormart0, 2500000, "2M"},
        {MathfHelper::KMFormart1, 2500000, "2,5M"},
        {MathfHelper::KMFormart2, 2567000, "2,56M"},
        {MathfHelper::KMFormart2Vriant, 2567000, "2,56 M"},
        {MathfHelper::KMFormart2, 1234, "1,23K"},
        {MathfHelper::KMFormart2Vriant, 1234, "1,23 K"},
        {MathfHelper::KMFormart1, 1000, "1000"},
        {MathfHelper::KMFormart0, 1000000, "1000K"},
        {MathfHelper::KMFormart0, 999999, "999K"},
        {MathfHelper::KMFormart1, 12.5f, "12,5"},
        {MathfHelper::KMFormart0, -5000, "-5000"},
        {MathfHelper::KMFormart0, 0, "0"},
        {MathfHelper::KMFormart2, 0.125f, "0,125"},
        {MathfHelper::KMFormart1, 1.0f / 3.0f, "0,3333333"},
    };
    // The input is streamed into the failure message because the rows share one assertion.
    for (const auto& c : cases) EXPECT_EQ(c.format(c.value), c.text) << c.value;
}

TEST(MathfHelper, NumFormatAndRoot) {
    // NumFormat multiplies, divides by the section, rounds down and scales back: 17 / 5 gives 3,
    // then 15.
    EXPECT_EQ(MathfHelper::NumFormat(17, 1, 5), 15);
    EXPECT_EQ(MathfHelper::NumFormat(2.5f, 10, 3), 24);
    // Rounding goes toward minus infinity: -1 / 5 is -0.2, which becomes -1 and then -5.
    // Truncation would give 0.
    EXPECT_EQ(MathfHelper::NumFormat(-1, 1, 5), -5);
    // Section 0 and out-of-range quotients, which have no defined conversion.
    EXPECT_EQ(MathfHelper::NumFormat(17, 1, 0), 0);
    // Results too large for int32_t stop at the nearest limit, and NaN gives 0.
    EXPECT_EQ(MathfHelper::NumFormat(1e20f, 1, 1), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(MathfHelper::NumFormat(-1e20f, 1, 2), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(MathfHelper::NumFormat(std::numeric_limits<float>::quiet_NaN(), 1, 2), 0);
    // std::pow yields NaN for a negative base with a fractional exponent, so odd roots of negative
    // numbers need this case of their own.
    EXPECT_NEAR(MathfHelper::Root(-8, 3), -2, 1e-5);
    EXPECT_FLOAT_EQ(MathfHelper::Root(16, 2), 4);
    // Both copies are the same helper.
    EXPECT_EQ(Holvi::MathfHelper::KMFormart0(2500000), "2M");
}

}  // namespace
}  // namespace CasualGame::lib_Vorlane
