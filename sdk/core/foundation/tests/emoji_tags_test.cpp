// Emoji tagging over UTF-16: the documented examples, joiners, selectors and malformed input.
#include <gtest/gtest.h>

#include "foundation/foundation.h"

namespace Hesk {
namespace {

// Both texts are UTF-16 strings, so a case can hold unpaired surrogates, which have no valid UTF-8
// form.
struct TagCase {
    const char* name;
    std::u16string input;
    std::u16string expected;
    friend void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }
};

class EmojiTagTable : public ::testing::TestWithParam<TagCase> {};

// Adjoining items share one pair of tags, with their hex values joined by underscores. The family
// case has eight UTF-16 units: three surrogate pairs and two joiners, giving five values in one
// group.
TEST_P(EmojiTagTable, TagsEveryEmojiAndKeepsTheText) {
    const auto& c = GetParam();
    EXPECT_EQ(Foundation::ReplaceEmojiInStringWithTag(c.input, u"[e]", u"[/e]", false), c.expected);
}

// U+1F600 = D83D DE00, U+1F468 = D83D DC68, U+1F469 = D83D DC69, U+1F467 = D83D DC67,
// U+1F44D = D83D DC4D, U+1F3FD = D83C DFFD.
INSTANTIATE_TEST_SUITE_P(
    Examples, EmojiTagTable,
    ::testing::Values(
        TagCase{"EmojiInsideText", u"hi\U0001F600!", u"hi[e]1F600[/e]!"},
        TagCase{"FamilyWithJoiners", u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                u"[e]1F468_200D_1F469_200D_1F467[/e]"},
        TagCase{"SkinTone", u"\U0001F44D\U0001F3FD", u"[e]1F44D_1F3FD[/e]"},
        TagCase{"HeartWithSelector", u"\u2764\uFE0F", u"[e]2764_FE0F[/e]"},
        TagCase{"TwoEmojiWithTextBetween", u"\U0001F600abc\U0001F600",
                u"[e]1F600[/e]abc[e]1F600[/e]"},
        TagCase{"DigitWithSelector", u"1\uFE0F", u"[e]31_FE0F[/e]"},
        TagCase{"BlankWithSelector", u"a \uFE0Fb", u"a[e]20_FE0F[/e]b"},
        // A pair followed by a selector is one group, listed once.
        TagCase{"PairWithSelector", u"x\U0001F600\uFE0Fy", u"x[e]1F600_FE0F[/e]y"},
        TagCase{"TwoSeparateGroups", u"\u2764\uFE0F and \U0001F44D\U0001F3FD",
                u"[e]2764_FE0F[/e] and [e]1F44D_1F3FD[/e]"},
        // Joiners and modifiers only join the item they touch; text around them stays.
        TagCase{"JoinerAfterText", u"a\u200Db", u"a[e]200D[/e]b"},
        TagCase{"ModifierAfterText", u"abc\U0001F3FD", u"abc[e]1F3FD[/e]"},
        TagCase{"TrailingJoinerClosesGroup", u"\U0001F468\u200D", u"[e]1F468_200D[/e]"},
        TagCase{"JoinerThenTextThenEmoji", u"\U0001F468\u200Dx\U0001F469",
                u"[e]1F468_200D[/e]x[e]1F469[/e]"},
        // Malformed UTF-16: lone surrogates are items of their own; no text is swallowed.
        TagCase{"LoneHighThenLow", std::u16string{u'\xD83D', u'a', u'\xDE00'},
                u"[e]D83D[/e]a[e]DE00[/e]"},
        TagCase{"TwoHighsThenLow", std::u16string{u'\xD83D', u'\xD83D', u'\xDE00'},
                u"[e]D83D[/e][e]1F600[/e]"},
        TagCase{"LoneLowAtEnd", std::u16string{u'o', u'k', u'\xDC00'}, u"ok[e]DC00[/e]"}),
    [](const auto& info) { return info.param.name; });

TEST(EmojiTags, TextWithoutEmojiComesBackUnchangedWithNoItems) {
    // Starts with a leftover item to show that the call clears the list even when it finds
    // nothing.
    std::vector<EmojiCodePoint> items{EmojiCodePoint::Single(u'x', 0)};
    const std::u16string text = u"plain text, \u00e9t\u00e9 \u4e2d\u6587";
    EXPECT_EQ(Foundation::ReplaceEmojiInStringWithTagEx(text, items, u"<", u">", true), text);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(Foundation::ReplaceEmojiInStringWithTag(u"", u"<", u">", false), u"");
}

TEST(EmojiTags, ItemListIsSortedAndDecoded) {
    std::vector<EmojiCodePoint> items;
    // The four input units give three items: the heart at index 0, the selector at 1, and the
    // surrogate pair at 2 and 3. The pair decodes as 0x10000 + (0x3D << 10) + 0x4D = 0x1F44D.
    Foundation::ReplaceEmojiInStringWithTagEx(u"\u2764\uFE0F\U0001F44D", items, u"", u"", false);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], EmojiCodePoint::Single(u'\u2764', 0));
    EXPECT_EQ(items[1], EmojiCodePoint::Single(u'\uFE0F', 1));
    EXPECT_EQ(items[2].FirstPoint, 0xD83D);
    EXPECT_EQ(items[2].FirstPointIndex, 2);
    EXPECT_EQ(items[2].LastPoint, 0xDC4D);
    EXPECT_EQ(items[2].LastPointIndex, 3);
    EXPECT_EQ(items[2].EmojiPoint, 0x1F44D);
    EXPECT_EQ(items[2].Length, 2);
    EXPECT_TRUE(EmojiCodePoint{}.IsEmpty());
}

// Tags may be empty, and then nothing separates a group from its surroundings. Here the letters a
// and b are hex digits themselves, so the group's limits can no longer be read from the result.
TEST(EmojiTags, EmptyTagsLeaveOnlyHexGroups) {
    EXPECT_EQ(Foundation::ReplaceEmojiInStringWithTag(u"a\U0001F44D\U0001F3FDb", u"", u"", false),
              u"a1F44D_1F3FDb");
}

TEST(EmojiTags, Utf8FormsConvertBothWays) {
    // The four-byte sequence is U+1F600 and gets tagged. The three-byte one is U+4E2D, ordinary
    // text that must come back with the same bytes.
    EXPECT_EQ(Foundation::ReplaceEmojiInStringWithTag("hi \xF0\x9F\x98\x80 \xE4\xB8\xAD", "[e]",
                                                      "[/e]", false),
              "hi [e]1F600[/e] \xE4\xB8\xAD");
    std::vector<EmojiCodePoint> items;
    EXPECT_EQ(Foundation::ReplaceEmojiInStringWithTagEx("plain", items, "[", "]", false), "plain");
    EXPECT_TRUE(items.empty());
}

TEST(EmojiTags, MalformedUtf8IsRefused) {
    // In order: a four-byte sequence cut short, an overlong form of the slash, an encoded
    // surrogate, a byte that never occurs in UTF-8, and a continuation byte without a lead. Each
    // must throw instead of being replaced or skipped.
    for (const char* bad : {"\xF0\x9F\x98", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "a\x80"}) {
        EXPECT_THROW(Foundation::ReplaceEmojiInStringWithTag(bad, "[", "]", false),
                     FoundationArgumentError)
            << bad;
    }
}

}  // namespace
}  // namespace Hesk
