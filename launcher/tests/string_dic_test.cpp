// String-valued JSON reader and writer: the documented examples, malformed input and limits.
#include "launcher/string_dic.h"

#include <clocale>
#include <locale>

#include <gtest/gtest.h>

#include "launcher/errors.h"
#include "launcher/text_format.h"
#include "printers.h"

namespace Morv {
namespace {

using V = Jotra_StringDic::Value;
using List = Jotra_StringDic::List;
using Dict = Jotra_StringDic::Dict;

Dict MakeDict(std::initializer_list<std::pair<std::string, V>> entries) {
    // Entries go in one by one in the order written, which the key_order_kept case below depends
    // on.
    Dict dict;
    for (const auto& [k, v] : entries) dict.Set(k, v);
    return dict;
}

struct ReadCase {
    const char* name;
    std::string input;
    // No value means that the whole input is rejected; it differs from an empty list, which is a
    // valid result for "[]".
    std::optional<List> expected;
};

class StringDicRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StringDicRead, ReadsAsDocumented) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(Jotra_StringDic::ToStringDic(c.input), c.expected) << c.input;
}

// Scalars come back as text: true becomes "True", -1.50e3 keeps its spelling, and null becomes an
// empty Value. An unknown word drops a whole array, but as the value of a name it only stores an
// empty Value and reading goes on. An unknown escape such as \x adds nothing to the text. In the
// last case the literal is split because the 2 would otherwise be read as a further hex digit of
// \x80. The generated test names come from the name field, so these must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringDicRead,
    ::testing::Values(
        ReadCase{"scalars_as_text", R"([1, true, null, "a"])", List{"1", "True", V(), "a"}},
        ReadCase{"object_in_array", R"([{"n": 5, "b": false}])",
                 List{MakeDict({{"n", "5"}, {"b", "False"}})}},
        ReadCase{"stray_colon_skipped", "[1:2]", List{"1", "2"}},
        ReadCase{"top_level_object", R"({"a": 1})", std::nullopt},
        ReadCase{"leading_blank_eats_bracket", " [1]", std::nullopt},
        ReadCase{"number_text_kept", "[-1.50e3]", List{"-1.50e3"}},
        ReadCase{"nested_arrays", R"([[1,[2]],[]])", List{List{"1", List{"2"}}, List{}}},
        ReadCase{"unknown_word_drops_array", "[1, nope]", std::nullopt},
        ReadCase{"unknown_value_word_stores_none", R"([{"a": x}, 2])",
                 List{MakeDict({{"a", V()}}), "2"}},
        // The object ends at the bad name; the rest is read flat, and the character after
        // the stray closing brace is skipped with it.
        ReadCase{"unknown_name_word_drops_object", R"([{x: 1}, 2])", List{V(), "1", "2"}},
        ReadCase{"repeated_name_keeps_last", R"([{"a": 1, "a": 2}])", List{MakeDict({{"a", "2"}})}},
        ReadCase{"missing_colon_drops_object", R"([{"a" 1}])", std::nullopt},
        ReadCase{"missing_value_stores_none", R"([{"a": ,"b":1}])",
                 List{MakeDict({{"a", V()}, {"b", "1"}})}},
        ReadCase{"escapes", R"(["q\"b\\s\/\b\f\n\r\t\u00e9\x"])",
                 List{"q\"b\\s/\b\f\n\r\t\xC3\xA9"}},
        ReadCase{"surrogate_pair_escape", R"(["\ud83d\ude00"])", List{"\xF0\x9F\x98\x80"}},
        ReadCase{"unterminated_string_ends_at_input_end", R"(["abc)", std::nullopt},
        ReadCase{"unclosed_array", "[1, 2", std::nullopt},
        ReadCase{"scalar_input", "5", std::nullopt}, ReadCase{"empty_input", "", std::nullopt},
        ReadCase{"unicode_white_space",
                 "[1\xC2\xA0,\xE3\x80\x80"
                 "2]",
                 List{"1", "2"}}),
    [](const auto& info) { return info.param.name; });

TEST(StringDicReadErrors, NoneInputGivesNone) {
    EXPECT_EQ(Jotra_StringDic::ToStringDic(std::nullopt), std::nullopt);
    EXPECT_EQ(Jotra_StringDic::Parser::ParseObjectList(std::nullopt), std::nullopt);
}

TEST(StringDicReadErrors, EscapeCutShortIsAConversionError) {
    EXPECT_THROW(Jotra_StringDic::ToStringDic(R"(["\u00)"), FormatError);
    EXPECT_THROW(Jotra_StringDic::ToStringDic(R"(["\uzzzz"])"), FormatError);
}

TEST(StringDicReadErrors, LengthLimitCountsSixteenBitUnits) {
    // Three-byte characters count one unit each.
    std::string wide = "[\"";
    // 40000 characters of three bytes make 120000 bytes but only 40000 units, so a limit of 100000
    // applied to bytes would wrongly reject this input.
    for (int i = 0; i < 40000; ++i) wide += "\xE3\x81\x82";
    wide += "\"]";
    ASSERT_GT(wide.size(), 100000u);
    EXPECT_NO_THROW(Jotra_StringDic::ToStringDic(wide));

    // Stray colons are one parse each, so the longest input is also the most parses.
    std::string at_limit = "[" + std::string(99998, ':') + "]";
    // One bracket, 99998 colons and one bracket are exactly 100000 units, the longest input
    // accepted. The colons are skipped, which leaves an empty list rather than no value.
    EXPECT_EQ(Jotra_StringDic::ToStringDic(at_limit), List{});
    try {
        // One blank after the closing bracket makes 100001 units. The limit applies to the whole
        // input, even to text after the array.
        Jotra_StringDic::ToStringDic(at_limit + " ");
        FAIL() << "expected an overflow";
    } catch (const OverflowError& e) {
        EXPECT_STREQ(e.what(), "Input Json is too long.");
    }
}

TEST(StringDicReadErrors, DeepNestingFailsCleanly) {
    // 5000 opening and 5000 closing brackets are 10000 units, far below the length limit, so the
    // OverflowError can only come from the nesting depth. 500 levels must still be read.
    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    EXPECT_THROW(Jotra_StringDic::ToStringDic(deep), OverflowError);
    std::string ok(500, '[');
    ok += std::string(500, ']');
    EXPECT_TRUE(Jotra_StringDic::ToStringDic(ok).has_value());
}

struct WriteCase {
    const char* name;
    V value;
    std::string expected;
};

class StringDicWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(StringDicWrite, WritesCompactAscii) {
    EXPECT_EQ(Jotra_StringDic::Serialize(GetParam().value), GetParam().expected);
}

// A float is written from its own precision, so 0.1f gives 0.1 and not the longer digits it would
// have as a double. The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an
// int before the minus applies. A slash is written plain although the reader also accepts it
// escaped, and 0x7f is escaped like the control characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringDicWrite,
    ::testing::Values(
        WriteCase{"null", V(), "null"},
        WriteCase{"one_char_text_escaped", MakeDict({{"k", "\xC3\xA9"}}), R"({"k":"\u00e9"})"},
        WriteCase{"single_char", V(Jotra_StringDic::Char{u'\xe9'}), R"("\u00e9")"},
        WriteCase{"escapes", V("\"\\/\b\f\n\r\t\x01\x7f"), R"("\"\\/\b\f\n\r\t\u0001\u007f")"},
        WriteCase{"beyond_bmp_as_surrogates", V("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")"},
        WriteCase{"bools", List{true, false}, "[true,false]"},
        WriteCase{"integers",
                  List{std::int8_t{-8}, std::uint16_t{65535}, -2147483647 - 1,
                       std::uint64_t{18446744073709551615u}},
                  "[-8,65535,-2147483648,18446744073709551615]"},
        WriteCase{"floats_shortest", List{0.1f, 1.5, 100.0, 1e21}, "[0.1,1.5,100,1e+21]"},
        WriteCase{"nested", MakeDict({{"a", List{MakeDict({{"b", V()}})}}, {"c", "d"}}),
                  R"({"a":[{"b":null}],"c":"d"})"},
        WriteCase{"key_order_kept", MakeDict({{"z", 1}, {"a", 2}}), R"({"z":1,"a":2})"}),
    [](const auto& info) { return info.param.name; });

// A locale that writes numbers the way several European locales do: 1.234.567,25.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one byte with the value 3: groups of three digits, repeated to the left.
    std::string do_grouping() const override { return "\3"; }
};

TEST(StringDicWrite, NumbersIgnoreTheProcessLocale) {
    // The locale object takes ownership of the facet and deletes it. A locale built this way has
    // no name, so making it global leaves the C library's locale alone; that is why setlocale is
    // called separately below. If none of the listed locales is installed, only the C++ side is
    // tested.
    std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Where an installed locale with a comma decimal point exists, use it for C formatting too.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
    // With the locale applied, 1.25 would read 1,25 and 1234567 would read 1.234.567, neither of
    // which is the same JSON.
    EXPECT_EQ(Jotra_StringDic::Serialize(List{1.25, 0.5f, 1234567, -1e21}),
              "[1.25,0.5,1234567,-1e+21]");
    EXPECT_EQ(FixedDecimals(1234.5, 2), "1234.50");
    // Both settings are process-wide and would otherwise leak into later tests.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(previous);
}

TEST(StringDicWrite, ReadBackOfWrittenTextKeepsTexts) {
    Dict dict = MakeDict({{"name", "x\xC3\xA9y"}, {"list", List{"1", V(), "a\"b"}}});
    // The dictionary is wrapped in a list because the reader accepts only an array at the top. The
    // round trip is exact because the values are just texts and an empty Value; a number or bool
    // would come back as text.
    std::string text = Jotra_StringDic::Serialize(List{dict});
    EXPECT_EQ(Jotra_StringDic::ToStringDic(text), List{dict});
}

TEST(StringDicSafeGet, MissingDictOrKeyGivesEmpty) {
    std::unordered_map<std::string, std::string> dict{{"a", "1"}};
    // The cast gives the null pointer a map type, which a bare nullptr does not have.
    EXPECT_EQ(Jotra_StringDic::SafeGetString(
                  static_cast<const std::unordered_map<std::string, std::string>*>(nullptr), "a"),
              "");
    // A missing key also gives "", so callers can't tell it from a key stored with an empty text.
    EXPECT_EQ(Jotra_StringDic::SafeGetString(&dict, "b"), "");
    EXPECT_EQ(Jotra_StringDic::SafeGetString(&dict, "a"), "1");
}

}  // namespace
}  // namespace Morv
