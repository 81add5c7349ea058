// Colour pairs by level index (random state kept), emission colours, angle helpers and the
// component get-or-add / get-and-destroy helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_extension.h"
#include "render/mesh.h"
#include "render/renderer.h"

namespace {

using CasualGame::Holvi::HolviColorMgr;
using CasualGame::Holvi::HolviColorPair;
using CasualGame::Holvi::HolviExtension;

class HolviServices : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.02};
};

TEST_F(HolviServices, ColorPairByLevelIndex) {
    auto mgr = engine::SceneObject::Create("HolviColorMgr")->AddComponent<HolviColorMgr>();
    EXPECT_THROW(mgr->GetColorPair(1), std::out_of_range);
    EXPECT_THROW(mgr->GetColorPair(0), std::out_of_range);
    for (int i = 0; i < 12; ++i)
        mgr->colorPairs.push_back({engine::Color(float(i) / 12, 0, 0), {}, {}, {}});
    auto id = [&](int index) {
        return int(std::lround(mgr->GetColorPair(index).groundColor.r * 12));
    };

    for (int i = 1; i < 12; ++i) EXPECT_EQ(id(i), i);

    // Beyond the table: fixed per index, and the shared random sequence is untouched.
    engine::Random::InitState(5);
    const uint32_t expectedNext = [] {
        engine::Random::InitState(5);
        return engine::Random::NextUInt();
    }();
    engine::Random::InitState(5);
    const int first = id(12), again = id(12);
    EXPECT_EQ(first, again);
    EXPECT_EQ(id(40), id(40));
    EXPECT_EQ(engine::Random::NextUInt(), expectedNext);

    // 0 and below draw from the shared state.
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) seen.insert(id(i % 2 == 0 ? 0 : -1));
    EXPECT_GT(seen.size(), 3u);
}

TEST_F(HolviServices, ColorToEmission) {
    struct Case {
        engine::Color in;
        float hueOffset;
        engine::Color out;
    };
    for (Case c : {Case{{1, 0, 0, 1}, 0, {1 / 3.f, 2 / 9.f, 2 / 9.f, 1}},
                   Case{{1, 0, 0, 0.5f}, 1 / 3.f, {2 / 9.f, 1 / 3.f, 2 / 9.f, 1}},
                   Case{{0, 0, 1, 1}, 0.5f, {1 / 3.f, 1 / 3.f, 2 / 9.f, 1}}}) {
        engine::Color got = HolviColorMgr::ColorToEmission(c.in, c.hueOffset);
        EXPECT_NEAR(got.r, c.out.r, 1e-3f);
        EXPECT_NEAR(got.g, c.out.g, 1e-3f);
        EXPECT_NEAR(got.b, c.out.b, 1e-3f);
        EXPECT_FLOAT_EQ(got.a, 1);
    }
}

TEST_F(HolviServices, AngleHelpers) {
    constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
    for (auto [in, out] : {std::pair{-30.f, 330.f}, {370.f, 10.f}, {0.f, 0.f}, {-720.f, 0.f}})
        EXPECT_NEAR(HolviExtension::AngleNormalize(in), out, 1e-4f) << in;
    EXPECT_NEAR(HolviExtension::DegreeNormalize(-1), kTwoPi - 1, 1e-5f);
    EXPECT_NEAR(HolviExtension::DegreeNormalize(kTwoPi + 0.5f), 0.5f, 1e-5f);
}

TEST_F(HolviServices, GetOrAddAndGetAndDestroyComponents) {
    auto object = engine::SceneObject::Create("wall");
    auto added = HolviExtension::GetOrAddComponent<render::MeshFilter>(*object);
    ASSERT_TRUE(added);
    EXPECT_EQ(HolviExtension::GetOrAddComponent<render::MeshFilter>(*added), added);
    EXPECT_EQ(object->ComponentCount(), 1u);

    EXPECT_FALSE(HolviExtension::GetAndDestroComponent<render::MeshRenderer>(*object));
    EXPECT_TRUE(HolviExtension::GetAndDestroComponent<render::MeshFilter>(*object));
    engine::Engine::RunFrame();
    EXPECT_FALSE(object->GetComponent<render::MeshFilter>());
}

}  // namespace
