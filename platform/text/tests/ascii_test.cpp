// Trimming with the default and a chosen blank set; ASCII-only lower case.
#include <gtest/gtest.h>

#include "text/ascii.h"

namespace {

TEST(Ascii, TrimAndLower) {
    EXPECT_EQ(text::Trim(" \t\r\n x y \v\f"), "x y");
    EXPECT_EQ(text::Trim("   "), "");
    EXPECT_EQ(text::TrimEnd(" x \n"), " x");
    EXPECT_EQ(text::Trim("\"id\"\n", " \t\r\n\""), "id");
    EXPECT_EQ(text::Lower("AbC-\xC3\x89"), "abc-\xC3\x89");
}

}  // namespace
