// The packed content: the root template instantiates with every manager, its gate opens, and
// every level table builds a level of known parts whose walls hold the ball at each part's start.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/transform.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_sfx_mgr.h"
#include "holvi/holvi_vfx_mgr.h"
#include "holvi/progress_mgr.h"
#include "holvi/testing/content.h"

namespace {

using namespace CasualGame::Holvi;
using engine::Vector3;
using EState = HolviTamskLevelPart::EState;

class HolviContent : public ::testing::Test {
protected:
    // Loads the bundle, instantiates the root and runs frames until the gate opens. The limit of
    // 200 frames, 4 s of game time, ends the wait if it never does, and the tests then fail on
    // their own checks.
    HolviContent() {
        engine::Random::InitState(3);
        bundle = CasualGame::Holvi::testing::LoadContentBundle();
        root = CasualGame::Holvi::testing::InstantiateContentRoot(*bundle);
        for (int i = 0; i < 200 && !TamskG::TamskGame::IsInited(); ++i) engine::Engine::RunFrame();
    }
    // Until the flow has built its level and play runs; nothing rebuilds the level after that.
    void UntilRunning() {
        // An ASSERT returns only from this helper, so after a failure the calling test goes on.
        auto* progress = TamskG::TamskGame::GetMgr<ProgressMgr>();
        ASSERT_TRUE(progress);
        for (int i = 0; i < 300 && progress->state() != "running"; ++i) engine::Engine::RunFrame();
        ASSERT_EQ(progress->state(), "running");
    }
    // The root was made from the bundle's assets, so it goes first, and immediately: a destroy
    // that waits for the frame would leave it alive during the unload.
    ~HolviContent() override {
        if (root) engine::DestroyImmediate(root);
        if (bundle) bundle->Unload(true);
    }

    // Runs the manager's two steps, LoadLevel and then GenLevel, outside the normal game flow. A
    // build that yields no level gives back an empty handle, which the caller has to test.
    engine::Handle<HolviTamskLevel> Build(int index) {
        auto* levels = HolviLevelMgr::Instance();
        levels->LoadLevel(index);
        engine::Handle<HolviTamskLevel> built;
        bool done = false;
        levels->StartRoutine(Collect(*levels, index, built, done));
        for (int i = 0; i < 10 && !done; ++i) engine::Engine::RunFrame();
        return built;
    }
    // Wraps GenLevel in a routine without a result, so StartRoutine can drive it, and hands the
    // level out through the references. The flag is set last, so when done is true the level has
    // been stored.
    static engine::Task<void> Collect(HolviLevelMgr& mgr, int index,
                                      engine::Handle<HolviTamskLevel>& out, bool& done) {
        auto gen = mgr.GenLevel(index);
        out = co_await gen;
        done = true;
    }

    // The physics step equals the frame step, so the two advance at the same pace.
    engine::testing::EngineFixture fixture{
        0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }};
    // As a member it is constructed before the constructor body, so exceptions thrown while the
    // bundle loads are counted too.
    engine::LogCapture log;
    std::shared_ptr<assets::Bundle> bundle;
    engine::ObjectHandle root;
};

TEST_F(HolviContent, RootOpensItsGateWithLevelsAndColours) {
    ASSERT_TRUE(TamskG::TamskGame::IsInited());
    auto* config = TamskG::TamskGame::GetMgr<ConfigMgr>();
    ASSERT_TRUE(config);
    // These counts describe the packed content, so adding a level, a colour pair or a part means
    // changing them here.
    EXPECT_EQ(config->levelConfigs.size(), 48u);
    EXPECT_EQ(TamskG::TamskGame::GetMgr<HolviColorMgr>()->colorPairs.size(), 12u);
    auto* levels = TamskG::TamskGame::GetMgr<HolviLevelMgr>();
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->levelParts.size(), 7u);
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);

    // The effect pools and the sounds of the hole-in, wall and shot.
    for (const char* name :
         {"MINI_xiaoqiu_jindong01", "MINI_xiaoqiu_jindong02", "MINI_xiaoqiu_pengzhuang"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HolviVfxMgr::Instance()->PlayVfxForAWhile(name, 0.5f, {},
                                                              engine::Quaternion::Identity()));
    }
    for (const char* name : {"ball_shoot", "ball_Holed", "ball_strike", "Fail"}) {
        SCOPED_TRACE(name);
        auto source = UI::HolviSfxMgr::Instance()->PlaySfxForAWhile(name, 2, 1);
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->IsPlaying());
        // A playing source alone would not show that its sound was packed; the clip must exist and
        // have a length.
        ASSERT_TRUE(source->Clip());
        EXPECT_GT(source->Clip()->Length(), 0);
    }
}

TEST_F(HolviContent, EveryLevelBuildsAndEveryPartHoldsTheBallAtItsStart) {
    UntilRunning();
    auto* config = ConfigMgr::Instance();
    std::set<int32_t> used;
    for (int index = 0; index < int(config->levelConfigs.size()); ++index) {
        SCOPED_TRACE(index);
        // Emptied for each level, so a missing-part error is reported against the level that
        // caused it.
        log.Clear();
        auto level = Build(index);
        ASSERT_TRUE(level);
        const auto& ids = config->levelConfigs[size_t(index)].fragmentIndex;
        ASSERT_EQ(level->levelParts.size(), ids.size());
        EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "未找到对应片段"));
        // Gathers the part ids over all levels. The final comparison then shows that each of the
        // seven parts is used somewhere and that no level names another id.
        used.insert(ids.begin(), ids.end());
        for (size_t p = 0; p < level->levelParts.size(); ++p) {
            SCOPED_TRACE(p);
            auto& part = *level->levelParts[p];
            // The part under test is made the current one before the ball is judged, and is set
            // back to Next afterwards so the parts take turns.
            part.SetState(EState::Current);
            // posStart is in part space, so it goes through the part's transform; the lift of 0.2
            // is added in world space.
            level->ball->GetTransform().SetPosition(
                part.GetTransform().TransformPoint(part.posStart) + Vector3{0, 0.2f, 0});
            engine::Engine::RunFrame();
            EXPECT_TRUE(level->ball->JudgeInsideOrOutside());
            part.SetState(EState::Next);
        }
    }
    EXPECT_EQ(used, (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
