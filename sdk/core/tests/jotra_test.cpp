// JSON reader number rules, bad input as none, member text forms and conversions.
#include <gtest/gtest.h>

#include <hesk/jotra.h>

namespace {

using Hesk::Jotra;
using Hesk::JsonValue;

TEST(JotraDeserialize, TextThatIsNotJsonIsNone) {
    // The parser has to use up the whole text: {"a":1} trailing begins with a valid object and
    // still gives none. A service's HTML error page gives none too.
    for (const char* text : {"ConnectionError", "<html><body>502</body></html>", "", "{\"a\":1",
                             "{\"a\":1} trailing", "[1,]"}) {
        EXPECT_FALSE(Jotra::Deserialize(std::string_view(text))) << text;
    }
    EXPECT_FALSE(Jotra::Deserialize(std::optional<std::string>()));
}

TEST(JotraDeserialize, NumbersFollowTheDecimalPointRule) {
    const auto v = Jotra::Deserialize(
        R"({"i":42,"neg":-7,"d":1.5,"e":1e3,"big":18446744073709551615,"de":2.5e1})");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["i"].is_number_integer());
    EXPECT_EQ((*v)["i"].get<std::int64_t>(), 42);
    EXPECT_EQ((*v)["neg"].get<std::int64_t>(), -7);
    EXPECT_TRUE((*v)["d"].is_number_float());
    EXPECT_EQ((*v)["d"].get<double>(), 1.5);
    // Without a decimal point a number must read as a 64-bit integer, else it is 0.
    EXPECT_TRUE((*v)["e"].is_number_integer());
    // 1e3 has no point and so reads as 0, not 1000; 18446744073709551615 is above the 64-bit
    // maximum 9223372036854775807 and reads as 0 too. 2.5e1 has a point and gives 25.
    EXPECT_EQ((*v)["e"].get<std::int64_t>(), 0);
    EXPECT_EQ((*v)["big"].get<std::int64_t>(), 0);
    EXPECT_EQ((*v)["de"].get<double>(), 25.0);
}

TEST(JotraDeserialize, KeepsMemberOrderAndLastDuplicateWins) {
    const auto v = Jotra::Deserialize(R"({"z":1,"a":2,"z":3})");
    ASSERT_TRUE(v);
    // The repeated "z" keeps the place of its first appearance but takes the value of the last.
    EXPECT_EQ(Jotra::Serialize(*v), R"({"z":3,"a":2})");
}

TEST(JotraDeserialize, DeepNestingIsRefusedNotCrashed) {
    // The limit itself is still accepted and one level more isn't. Both texts close all their
    // brackets, so depth alone explains the refusal.
    std::string deep(Jotra::kMaxDepth + 1, '[');
    deep += std::string(Jotra::kMaxDepth + 1, ']');
    EXPECT_FALSE(Jotra::Deserialize(deep));
    std::string ok(Jotra::kMaxDepth, '[');
    ok += std::string(Jotra::kMaxDepth, ']');
    EXPECT_TRUE(Jotra::Deserialize(ok));
}

TEST(JotraSafeGetString, MemberTextForms) {
    const auto dict = Jotra::Deserialize(
        R"({"s":"text","n":7,"t":true,"f":false,"d":0.1,"big":1.0e20,"o":{"k":1},"a":[1,"x"]})");
    ASSERT_TRUE(dict);
    // Flags come out as "True" and "False", unlike JSON's own spelling; objects and arrays as
    // compact JSON; a missing key as empty text.
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {{"s", "text"},      {"n", "7"},         {"t", "True"},
                 {"f", "False"},     {"d", "0.1"},       {"big", "1e+20"},
                 {"o", "{\"k\":1}"}, {"a", "[1,\"x\"]"}, {"missing", ""}};
    for (const auto& c : cases) EXPECT_EQ(Jotra::SafeGetString(*dict, c.key), c.expected) << c.key;
}

TEST(JotraSafeGetString, NoObjectGivesEmptyAndNullIsAnError) {
    EXPECT_EQ(Jotra::SafeGetString(static_cast<const JsonValue*>(nullptr), "k"), "");
    EXPECT_EQ(Jotra::SafeGetString(JsonValue::object(), "k"), "");
    EXPECT_EQ(Jotra::SafeGetString(JsonValue::array({1}), "k"), "");
    EXPECT_EQ(Jotra::SafeGetString(std::optional<JsonValue>(), "k"), "");
    const auto dict = Jotra::Deserialize(R"({"k":null})");
    // A member that is present but null throws, whereas a missing one gives "".
    EXPECT_THROW(Jotra::SafeGetString(*dict, "k"), Hesk::NullValueError);
}

TEST(JotraConvert, NumbersFlagsAndFailures) {
    EXPECT_EQ(Jotra::ToInt64(JsonValue(5)), 5);
    EXPECT_EQ(Jotra::ToInt64(JsonValue(" 12 ")), 12);
    // 2.5 and 3.5 lie midway and go to the even neighbour, 2 and 4; truncating would give 2 and 3.
    EXPECT_EQ(Jotra::ToInt64(JsonValue(2.5)), 2);  // halves to even
    EXPECT_EQ(Jotra::ToInt64(JsonValue(3.5)), 4);
    EXPECT_EQ(Jotra::ToInt32(JsonValue("-3")), -3);
    EXPECT_TRUE(Jotra::ToBool(JsonValue("TRUE")));
    EXPECT_FALSE(Jotra::ToBool(JsonValue("false")));
    EXPECT_TRUE(Jotra::ToBool(JsonValue(2)));
    EXPECT_FALSE(Jotra::ToBool(JsonValue(0.0)));
    // Text must be a whole number ("1.5" fails), and true isn't taken as 1 although ToBool accepts
    // 2.
    for (const JsonValue& bad : {JsonValue("1.5"), JsonValue("x"), JsonValue(nullptr),
                                 JsonValue::object(), JsonValue(true)}) {
        EXPECT_THROW(Jotra::ToInt64(bad), Hesk::ConversionError) << bad.dump();
    }
    // 2 to the power 40 has its low 32 bits all zero, so a plain narrowing cast would silently
    // give 0; the range check throws instead.
    EXPECT_THROW(Jotra::ToInt32(JsonValue(std::int64_t{1} << 40)), Hesk::ConversionError);
    EXPECT_THROW(Jotra::ToBool(JsonValue("yes")), Hesk::ConversionError);
    EXPECT_THROW(Jotra::ToBool(JsonValue(nullptr)), Hesk::ConversionError);
}

}  // namespace
