// Entrance replies without a network: flattening, the reader's limits and masking for the log.
#include <gtest/gtest.h>

#include "launcher/entrance_reply.h"
#include "launcher/errors.h"

namespace Morv {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Flat(std::string_view json) {
    auto info = FlattenEntranceReply(json);
    if (!info) return {{"<none>", ""}};
    return Pairs(info->begin(), info->end());
}

struct FlattenCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    const char* json;
    Pairs expected;
};

class EntranceFlatten : public ::testing::TestWithParam<FlattenCase> {};

TEST_P(EntranceFlatten, FlattensOneLevelWithUnderscoreKeys) {
    EXPECT_EQ(Flat(GetParam().json), GetParam().expected);
}

// Nulls are dropped at the top level and one level down, but survive inside deeper values, which
// stay as compact JSON. A repeated name is settled before flattening: in {"a":1,"a":{"b":2}} the
// first a leaves no entry, only a_b. Different members that flatten to the same key, such as a_b
// and b inside a, are settled by the later one. Numbers lose their exponent: 1e3 becomes 1000, and
// 5e-324 becomes 323 zeros after the point and then a 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntranceFlatten,
    ::testing::Values(
        FlattenCase{"documented_example",
                    R"({"cdn_url":"x","a":{"b":1,"c":"d"},"n":null})",
                    {{"cdn_url", "x"}, {"a_b", "1"}, {"a_c", "d"}}},
        FlattenCase{"scalar_texts",
                    R"({"i":-5,"u":18446744073709551615,"f":1.5,"e":1e3,)"
                    R"("big":123456789012345678901234,"t":true,"ff":false,"s":"caf\u00e9 \"q\""})",
                    {{"i", "-5"},
                     {"u", "18446744073709551615"},
                     {"f", "1.5"},
                     {"e", "1000"},
                     {"big", "123456789012345678901234"},
                     {"t", "True"},
                     {"ff", "False"},
                     {"s", "caf\xC3\xA9 \"q\""}}},
        FlattenCase{"fractions_in_plain_decimal_notation",
                    R"({"small":1e-7,"q":123456789.25,"neg":-0.5,"huge":1e21,"tiny":5e-324})",
                    {{"small", "0.0000001"},
                     {"q", "123456789.25"},
                     {"neg", "-0.5"},
                     {"huge", "1000000000000000000000"},
                     {"tiny", "0." + std::string(323, '0') + "5"}}},
        FlattenCase{"deeper_values_kept_as_json",
                    R"({"arr":[1, "two", null, {"x": [ ]}],"o":{"deep":{"k":[1]},"z":null}})",
                    {{"arr", R"([1,"two",null,{"x":[]}])"}, {"o_deep", R"({"k":[1]})"}}},
        FlattenCase{"repeated_name_keeps_last_value",
                    R"({"a":1,"a":{"b":2},"c":{"d":1,"d":3}})",
                    {{"a_b", "2"}, {"c_d", "3"}}},
        FlattenCase{"repeated_object_replaced_by_scalar", R"({"a":{"b":2},"a":3})", {{"a", "3"}}},
        FlattenCase{"collision_keeps_value_met_last",
                    R"({"a_b":"top","a":{"b":"nested"}})",
                    {{"a_b", "nested"}}},
        FlattenCase{
            "collision_other_order", R"({"a":{"b":"nested"},"a_b":"top"})", {{"a_b", "top"}}},
        FlattenCase{"empty_objects", R"({"e":{},"n":{"z":null}})", {}},
        FlattenCase{"array_reply", "[1,2]", {{"<none>", ""}}},
        FlattenCase{"string_reply", R"("text")", {{"<none>", ""}}},
        FlattenCase{"plain_text_reply", "service is fine", {{"<none>", ""}}},
        FlattenCase{"null_reply", "null", {{"<none>", ""}}},
        FlattenCase{"trailing_garbage", R"({"a":1} x)", {{"<none>", ""}}},
        FlattenCase{"cut_short", R"({"a":{"b":1})", {{"<none>", ""}}},
        FlattenCase{"bad_utf8", "{\"a\":\"\xFF\"}", {{"<none>", ""}}}),
    [](const auto& info) { return info.param.name; });

TEST(EntranceReplyLimits, LengthIsCountedInSixteenBitUnits) {
    // Builds an object of exactly the given length in 16-bit units. The frame {"p":""} takes 8, so
    // a length of 100000 leaves room for 99992 copies of unit. Each unit passed in must therefore
    // be one character that fits in 16 bits, however many UTF-8 bytes it has.
    auto object_of = [](std::size_t length, const std::string& unit) {
        const std::string frame = R"({"p":""})";
        std::string body;
        for (std::size_t i = frame.size(); i < length; ++i) body += unit;
        return R"({"p":")" + body + "\"}";
    };
    EXPECT_TRUE(FlattenEntranceReply(object_of(100000, "x")).has_value());
    // Caught by hand because the message is checked too; FAIL covers the case where nothing is
    // thrown.
    try {
        FlattenEntranceReply(object_of(100001, "x"));
        FAIL() << "expected an overflow";
    } catch (const OverflowError& e) {
        EXPECT_STREQ(e.what(), "Input Json is too long.");
    }
    // 99992 two-byte characters take 199984 bytes but fit.
    EXPECT_TRUE(FlattenEntranceReply(object_of(100000, "\xC3\xA9")).has_value());
    EXPECT_THROW(FlattenEntranceReply(object_of(100001, "\xC3\xA9")), OverflowError);
}

TEST(EntranceReplyLimits, DeepNestingIsKeptAsTextWithoutRecursion) {
    // The whole text is 80012 characters, below the length limit, so only the depth of 40000
    // arrays is put to the test.
    std::string deep = R"({"a":{"b":)" + std::string(40000, '[') + std::string(40000, ']') + "}}";
    auto info = FlattenEntranceReply(deep);
    ASSERT_TRUE(info.has_value());
    // All 40000 opening and 40000 closing brackets come back as the text of a_b.
    EXPECT_EQ(info->At("a_b").size(), 80000u);
}

TEST(EntranceReplyMask, SecretMembersAreMaskedAtAnyDepth) {
    // Names match in any letter case and as part of a longer name: apiKey, Password and
    // client_secret are all masked. The whole value is replaced, whether number, string or array,
    // while other members keep their exact spelling, such as 2.50. The token inside the list shows
    // that arrays are searched too.
    EXPECT_EQ(MaskReplyForLog(R"({"cdn_url":"x","access_token":"tok-123","apiKey":"k-456",)"
                              R"("auth":{"client_secret":"s-789","Password":["p-1"],"user":"u"},)"
                              R"("list":[{"token":1}],"n":2.50})"),
              R"({"cdn_url":"x","access_token":"***","apiKey":"***",)"
              R"("auth":{"client_secret":"***","Password":"***","user":"u"},)"
              R"("list":[{"token":"***"}],"n":2.50})");
    EXPECT_EQ(MaskReplyForLog("[1,{\"a\":true},null]"), "[1,{\"a\":true},null]");
    // Nulls reveal nothing and stay, so the masked reply has the members the reply had.
    EXPECT_EQ(MaskReplyForLog(R"({"password":null,"key":{"a":1}})"),
              R"({"password":null,"key":"***"})");
    EXPECT_EQ(MaskReplyForLog("not json token=abc"), "not json token=abc");
    // An empty reply stays empty and does not become a mask or an error.
    EXPECT_EQ(MaskReplyForLog(""), "");
}

}  // namespace
}  // namespace Morv
