// JSON conversion: compact text in member order, reading with the end-of-initialisation hook,
// split arrays with empty pieces and nulls dropped, and bad JSON passed to the caller.
#include <gtest/gtest.h>

#include "tamskg/json_helper.h"

namespace tamskg_test {
namespace {

using CasualGame::Holvi::TamskG::ISupportInitialize;
using CasualGame::Holvi::TamskG::JsonHelper;

// Item and Settled reach JsonHelper through free to_json and from_json functions, which the JSON
// library finds by argument-dependent lookup. Item goes through values, shared pointers and split
// arrays, while Settled counts the EndInit calls made during reading. The tests share no state and
// can run in any order.
struct Item {
    std::string name;
    int count = 0;
};
// ordered_json keeps insertion order, so assigning name before count is what fixes the expected
// text. Swapping the two lines would break the exact comparison.
void to_json(nlohmann::ordered_json& j, const Item& i) {
    j["name"] = i.name;
    j["count"] = i.count;
}
void from_json(const nlohmann::ordered_json& j, Item& i) {
    j.at("name").get_to(i.name);
    j.at("count").get_to(i.count);
}

struct Settled : ISupportInitialize {
    int value = 0;
    int ends = 0;
    void EndInit() override { ++ends; }
};
// Reads the value only and leaves ends alone, so a count of 1 shows that the helper itself called
// EndInit once.
void from_json(const nlohmann::ordered_json& j, Settled& s) {
    j.at("value").get_to(s.value);
}

TEST(JsonHelper, WritesCompactTextInMemberOrder) {
    EXPECT_EQ(JsonHelper::ToJson(Item{"zeta \xE4\xB8\xAD", 2}),
              "{\"name\":\"zeta \xE4\xB8\xAD\",\"count\":2}");
    EXPECT_EQ(JsonHelper::ToJson(std::shared_ptr<Item>()), "null");
    const Item back = JsonHelper::FromJson<Item>(JsonHelper::ToJson(Item{"a", 7}));
    EXPECT_EQ(back.name, "a");
    EXPECT_EQ(back.count, 7);
}

TEST(JsonHelper, ReadingRunsEndInit) {
    EXPECT_EQ(JsonHelper::FromJson<Settled>("{\"value\":3}").ends, 1);
    auto shared = JsonHelper::FromJson<std::shared_ptr<Settled>>("{\"value\":4}");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->value, 4);
    EXPECT_EQ(shared->ends, 1);
    EXPECT_FALSE(JsonHelper::FromJson<std::shared_ptr<Settled>>("null"));
}

TEST(JsonHelper, SplitArraysSkipEmptyPiecesAndNulls) {
    // Both '|' and ';' split the text. The pieces are empty, a, empty, null, b and empty, which
    // leaves two items in their original order.
    const auto items = JsonHelper::FromJsonArr<std::shared_ptr<Item>>(
        "|{\"name\":\"a\",\"count\":1}||null;{\"name\":\"b\",\"count\":2};", "|;");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->name, "a");
    EXPECT_EQ(items[1]->name, "b");
    EXPECT_EQ(JsonHelper::FromJsonArr<int>("1,2,,3", ","), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(JsonHelper::FromJsonArr<int>("", ",").empty());
}

TEST(JsonHelper, BadJsonReachesTheCaller) {
    EXPECT_THROW(JsonHelper::FromJson<Item>("{\"name\":"), nlohmann::json::parse_error);
    // This text parses, but get_to cannot turn the number 1 into a string, hence type_error and
    // not parse_error.
    EXPECT_THROW(JsonHelper::FromJson<Item>("{\"name\":1,\"count\":1}"),
                 nlohmann::json::type_error);
    EXPECT_THROW(JsonHelper::FromJsonArr<int>("1,x", ","), nlohmann::json::parse_error);
}

}  // namespace
}  // namespace tamskg_test
