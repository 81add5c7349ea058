// RandomHelper: weighted draws on the seeded shared generator, and GetRandomList's identity, null
// and subset answers.
#include <engine/random.h>
#include <engine/testing/engine_fixture.h>
#include <tamskg/random_helper.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

namespace CasualGame::Holvi {
namespace {

// Draws are checked in two ways: exactly, where the weights leave one possible answer, and
// statistically or by repetition, where the generator decides. WeightRandom picks one element
// using a weight function plus an added offset, and GetRandomList picks several distinct ones.
// Item supplies objects with a stored weight for the list draws. The generator is shared state, so
// tests that depend on its sequence seed it first.
struct Item : RandomHelper::IRandomObject {
    explicit Item(int32_t w) : weight(w) {}
    int32_t weight;
    int32_t Weight() const override { return weight; }
    void Weight(int32_t w) override { weight = w; }
};

class RandomHelperTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture engine_;
};

TEST_F(RandomHelperTest, WeightRandomFollowsTheWeights) {
    engine::Random::InitState(42);
    std::vector<int> weights{0, 0, 5};
    // Each number serves as its own weight, so a returned value also tells which element was
    // drawn.
    std::function<int32_t(const int&)> self = [](const int& w) { return w; };
    for (int i = 0; i < 50; ++i) {
        // Returns the item itself: the third one (weight 5).
        EXPECT_EQ(RandomHelper::WeightRandom(weights, self, 0), 5);
    }
    std::array<int, 2> shifted{-3, 2};  // with add 3: weights 0 and 5
    for (int i = 0; i < 50; ++i) EXPECT_EQ(RandomHelper::WeightRandom(shifted, self, 3), 2);

    // The expected share of the first element is 1 / (1 + 3) = 0.25, about 1000 of 4000 draws. The
    // tolerance of 0.04 allows 160 draws either way, roughly six standard deviations, and the
    // fixed seed keeps the outcome repeatable.
    std::vector<int> even{1, 3};  // weights 1 and 3: about one in four draws the first
    std::map<int, int> seen;
    for (int i = 0; i < 4000; ++i) ++seen[RandomHelper::WeightRandom(even, self, 0)];
    EXPECT_NEAR(seen[1] / 4000.0, 0.25, 0.04);

    std::vector<int> none{-1, -2};
    EXPECT_EQ(RandomHelper::WeightRandom(none, self, 0), 0);  // T's default
    EXPECT_EQ(RandomHelper::WeightRandom(std::vector<int>{}, self, 0), 0);
    // An empty weight function is refused with an exception even though the items themselves are
    // usable.
    EXPECT_THROW(RandomHelper::WeightRandom(even, std::function<int32_t(const int&)>{}, 0),
                 std::invalid_argument);
}

TEST_F(RandomHelperTest, WeightRandomRepeatsWithTheSeed) {
    std::vector<int> items{1, 2, 3, 4, 5};
    std::function<int32_t(const int&)> w = [](const int& v) { return v; };
    std::vector<int> first, second;
    engine::Random::InitState(7);
    for (int i = 0; i < 20; ++i) first.push_back(RandomHelper::WeightRandom(items, w, 0));
    // Seeding again with the same number restarts the sequence. Without this the second run would
    // continue where the first stopped.
    engine::Random::InitState(7);
    for (int i = 0; i < 20; ++i) second.push_back(RandomHelper::WeightRandom(items, w, 0));
    EXPECT_EQ(first, second);
}

TEST_F(RandomHelperTest, GetRandomListIdentityNullAndSubsets) {
    std::vector<Item> storage{Item(1), Item(2), Item(3), Item(4), Item(5)};
    auto list = std::make_shared<std::vector<Item*>>();
    // The list holds raw pointers into storage, so storage must not grow or go away while the list
    // is in use.
    for (auto& i : storage) list->push_back(&i);
    std::function<int32_t(Item* const&)> weight = [](Item* const& i) { return i->weight; };

    // A count equal to or above the size returns the very same list object, not a copy, so a
    // caller that changes the result changes its input.
    EXPECT_EQ(RandomHelper::GetRandomList(list, 5), list);
    EXPECT_EQ(RandomHelper::GetRandomList(list, 9, weight), list);
    EXPECT_EQ(RandomHelper::GetRandomList(list, 0), list);
    // Count 0 differs between the overloads: the unweighted one returns the input list, the
    // weighted one returns null.
    EXPECT_EQ(RandomHelper::GetRandomList(list, 0, weight), nullptr);
    EXPECT_EQ(RandomHelper::GetRandomList<Item*>(nullptr, 2), nullptr);

    for (int round = 0; round < 20; ++round) {
        auto two = RandomHelper::GetRandomList(list, 2);
        ASSERT_NE(two, list);
        ASSERT_EQ(two->size(), 2u);
        // Comparing pointers shows that elements are drawn without replacement. The rounds make an
        // occasional repeat likely to show up.
        EXPECT_NE((*two)[0], (*two)[1]);
        auto three = RandomHelper::GetRandomList(list, 3, weight);
        ASSERT_EQ(three->size(), 3u);
        EXPECT_EQ(std::set<Item*>(three->begin(), three->end()).size(), 3u);
    }
    // Weights summing below zero leave the generator no range.
    std::function<int32_t(Item* const&)> negative = [](Item* const&) { return -10; };
    EXPECT_THROW(RandomHelper::GetRandomList(list, 2, negative), std::invalid_argument);
}

TEST(RandomHelper, SeedsDiffer) {
    std::set<int32_t> seeds;
    for (int i = 0; i < 8; ++i) seeds.insert(RandomHelper::GetRandomSeed());
    // More than 6 of 8 seeds must differ, so a single chance collision does not fail the test.
    EXPECT_GT(seeds.size(), 6u);
}

}  // namespace
}  // namespace CasualGame::Holvi
