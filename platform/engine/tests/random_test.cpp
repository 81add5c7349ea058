// The shared random generator: repeatable from a seed and from a saved state, ranges, and its
// reset with each engine run.
#include <gtest/gtest.h>

#include <engine/random.h>
#include <engine/testing/engine_fixture.h>

#include <set>
#include <vector>

namespace enginetest {
namespace {

using engine::Random;

// Checks a generator whose state is shared by all callers, so sequences are compared only after a
// seed, a restored state or a new engine run. Draw moves that state on by n steps, and equal
// results need both the same start and the same number of draws before them. The first two tests
// work without an engine.
std::vector<uint32_t> Draw(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(Random::NextUInt());
    return out;
}

TEST(RandomState, SeedAndSavedStateReplayTheSameDraws) {
    Random::InitState(42);
    auto first = Draw(8);
    Random::InitState(42);
    EXPECT_EQ(Draw(8), first);
    Random::InitState(43);
    EXPECT_NE(Draw(8), first);

    Random::InitState(5);
    // Moves past the seed, so that restoring the saved state differs from seeding with 5 again.
    Draw(3);
    auto saved = Random::GetState();
    auto next = Draw(5);
    Random::SetState(saved);
    EXPECT_EQ(Draw(5), next);

    Random::SetState({});  // all zeros would stall the generator
    EXPECT_NE(Random::NextUInt(), 0u);
}

TEST(RandomRanges, StayInsideTheirBounds) {
    Random::InitState(1);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = Random::Range(0, 5);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 5) << "the upper bound is excluded";
        seen.insert(v);
        float f = Random::Range(-2.0f, 3.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 3.0f);
        float u = Random::Value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        ASSERT_LE(Random::InsideUnitCircle().Magnitude(), 1.0001f);
        ASSERT_NEAR(Random::OnUnitSphere().Magnitude(), 1.0f, 1e-4f);
    }
    EXPECT_EQ(seen.size(), 5u);
    // An empty or reversed range gives back its first argument.
    EXPECT_EQ(Random::Range(3, 3), 3);
    EXPECT_EQ(Random::Range(3, -1), 3);
    // The width here is 4294967295, which does not fit in a 32-bit int.
    EXPECT_EQ(Random::Range(INT32_MIN, INT32_MAX) < INT32_MAX, true);
}

TEST(RandomState, EachEngineRunStartsFromItsSeed) {
    std::vector<uint32_t> first;
    {
        // Each scope ends one engine run before the next begins.
        engine::testing::EngineFixture fixture;
        first = Draw(4);
    }
    {
        engine::testing::EngineFixture fixture;
        EXPECT_EQ(Draw(4), first);
    }
    engine::testing::EngineFixture seeded(1.0 / 60.0,
                                          [](engine::EngineOptions& o) { o.random_seed = 9; });
    EXPECT_NE(Draw(4), first);
}

}  // namespace
}  // namespace enginetest
