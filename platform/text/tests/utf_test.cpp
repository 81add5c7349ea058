// UTF-8/UTF-16 conversion: round trips, malformed input in the strict and lenient forms.
#include <gtest/gtest.h>

#include "text/utf.h"

namespace {

// Checks that the conversions agree with each other on the same input: strict, lenient, validation
// and length for UTF-8, and the way back from UTF-16. The sample holds one character of each
// encoded length, one to four bytes.
TEST(Utf, RoundTripsEveryPlane) {
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, e-acute, CJK, emoji
    const std::u16string utf16 = u"a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(text::Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(text::Utf16ToUtf8(utf16), utf8);
    std::u16string strict;
    text::Utf8Error error;
    ASSERT_TRUE(text::Utf8ToUtf16Strict(utf8, strict, error));
    EXPECT_EQ(strict, utf16);
    EXPECT_TRUE(text::IsValidUtf8(utf8));
    // The first three characters take one unit each and the emoji a surrogate pair: 3 + 2 = 5.
    EXPECT_EQ(text::Utf16Length(utf8), 5u);
}

TEST(Utf, MalformedInputIsRefusedAtItsOffsetOrReplaced) {
    struct Case {
        std::string utf8;
        std::size_t offset;
        std::u16string lenient;
    };
    // The number of replacements shows how much is consumed at once: C0 is refused alone, leaving
    // AF as a second error, while ED A0 80 is read whole and gives one.
    const Case cases[] = {
        {"ab\xFF", 2, u"ab\uFFFD"},          // stray byte
        {"a\xC0\xAF", 1, u"a\uFFFD\uFFFD"},  // overlong "/"
        {"\xED\xA0\x80z", 0, u"\uFFFDz"},    // encoded surrogate
        {"x\xE4\xB8", 1, u"x\uFFFD"},        // cut at the end
        {"\xF4\x90\x80\x80", 0, u"\uFFFD"},  // above U+10FFFF
        {"\xC3(", 0, u"\uFFFD("},            // continuation missing
    };
    for (const auto& c : cases) {
        std::u16string out;
        text::Utf8Error error;
        EXPECT_FALSE(text::Utf8ToUtf16Strict(c.utf8, out, error)) << c.utf8;
        EXPECT_FALSE(text::IsValidUtf8(c.utf8)) << c.utf8;
        EXPECT_EQ(error.offset, c.offset) << c.utf8;
        EXPECT_EQ(text::Utf8ToUtf16(c.utf8), c.lenient) << c.utf8;
        EXPECT_EQ(text::Utf16Length(c.utf8), c.lenient.size()) << c.utf8;
    }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
    // The literal is split so that "b" isn't read as another hex digit of the escape.
    EXPECT_EQ(text::Utf16ToUtf8(u"a\xD800"
                                u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(text::Utf16ToUtf8(std::u16string(1, 0xDC00)), "\xEF\xBF\xBD");
}

}  // namespace
