// The placeholder formatter in its three dialects, as a table of formats and results.
#include <gtest/gtest.h>

#include "text/placeholders.h"

namespace {

using text::PlaceholderStyle;

// Runs each format through all three styles with the same two arguments, so index 2 is the first
// one out of range. Plain and Escaped leave a placeholder they can't use as text, where Composite
// gives no result; Plain and Escaped part ways on doubled braces.
TEST(Placeholders, EachDialectFormatsAsItsFacadesDo) {
    const std::vector<std::string> args = {"a", "bc"};
    struct Case {
        const char* format;
        std::optional<std::string> plain, escaped, composite;
    };
    const std::optional<std::string> fails;
    // Composite pads to the width after the comma, to the right for 3 and to the left for -3. In
    // "{{0}}" Plain replaces the inner {0}, while the others read each doubled brace as a literal
    // one. The long index exceeds 64 bits.
    const Case cases[] = {
        {"x{0}y{1}", "xaybc", "xaybc", "xaybc"},
        {"{1:D2}", "bc", "bc", "bc"},
        {"[{0,3}]", "[a]", "[a]", "[  a]"},
        {"[{0, -3}]", "[a]", "[a]", "[a  ]"},
        {"{{0}}", "{a}", "{0}", "{0}"},
        {"{2}", "{2}", "{2}", fails},
        {"{x}", "{x}", "{x}", fails},
        {"{0 }", "{0 }", "{0 }", "a"},
        {"a}b", "a}b", "a}b", fails},
        {"{0", "{0", "{0", fails},
        {"{}", "{}", "{}", fails},
        {"{99999999999999999999}", "{99999999999999999999}", "{99999999999999999999}", fails},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::FormatPlaceholders(c.format, args, PlaceholderStyle::Plain), c.plain)
            << c.format;
        EXPECT_EQ(text::FormatPlaceholders(c.format, args, PlaceholderStyle::Escaped), c.escaped)
            << c.format;
        EXPECT_EQ(text::FormatPlaceholders(c.format, args, PlaceholderStyle::Composite),
                  c.composite)
            << c.format;
    }
}

}  // namespace
