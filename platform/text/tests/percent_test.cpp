// Percent encoding with kept sets, and the strict and lenient decoders.
#include <gtest/gtest.h>

#include "text/percent.h"

namespace {

// Checks percent encoding and decoding against literal results. Encoding works on bytes, so the
// two-byte e-acute becomes two escapes, and the percent sign is itself escaped.
TEST(Percent, EncodesAllButUnreservedAndTheKeptSet) {
    EXPECT_EQ(text::PercentEncode("a b/c~%\xC3\xA9"), "a%20b%2Fc~%25%C3%A9");
    EXPECT_EQ(text::PercentEncode("a b/c:@", "/:@"), "a%20b/c:@");
}

TEST(Percent, DecodersDifferOnlyInMalformedEscapes) {
    struct Case {
        const char* in;
        std::optional<std::string> strict;
        std::string lenient;
    };
    // Malformed escapes make the strict form return nullopt and stay as they are in the lenient
    // one.
    const Case cases[] = {
        {"a%20b%2f", "a b/", "a b/"},
        {"%zz", std::nullopt, "%zz"},
        {"end%4", std::nullopt, "end%4"},
        {"%", std::nullopt, "%"},
        {"a+b", "a+b", "a+b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::PercentDecodeStrict(c.in), c.strict) << c.in;
        EXPECT_EQ(text::PercentDecode(c.in), c.lenient) << c.in;
    }
    // An escaped plus stays a plus; the flag turns just the literal one into a space.
    EXPECT_EQ(text::PercentDecode("a+b%2B", true), "a b+");
}

}  // namespace
