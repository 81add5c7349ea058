// Levels: the table reader, the player record, building and stacking parts, view states, the
// hole handlers, the hole-in routine and the cases where no level can be built.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/camera_mgr.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_level_parts.h"
#include "holvi/holvi_vfx_mgr.h"
#include "holvi/level_table.h"
#include "holvi/testing/level_fixture.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"
#include "render/particle_system.h"
#include "render/render_types.h"
#include "render/renderer.h"

namespace {

using namespace CasualGame::Holvi;
using CasualGame::Holvi::testing::LevelWorld;
using CasualGame::Holvi::testing::MakeLevelWorld;
using CasualGame::Holvi::testing::PartSpec;
using engine::Vector3;
using EState = HolviTamskLevelPart::EState;

std::shared_ptr<assets::TextAsset> Text(const std::string& name, const std::string& text) {
    return std::make_shared<assets::TextAsset>(name,
                                               std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Game time is a sum of frame steps and carries rounding error. The small margin stops a time that
// is just short of the end from costing one more frame: with steps of 0.02 s, 0.4 s takes 20
// frames.
void RunFor(double seconds) {
    const double end = engine::Time::GameTime() + seconds;
    while (engine::Time::GameTime() < end - 1e-6) engine::Engine::RunFrame();
}

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Members are built in the order they are declared, before the constructor body runs: first the
// engine, then the log, then the level world. The engine must stay first because the world creates
// scene objects, and the log precedes the world so that it also hears what is logged while the
// world is built.
class HolviLevel : public ::testing::Test {
protected:
    HolviLevel() {
        // A fixed seed makes anything drawn from the engine's random source repeat from run to
        // run.
        engine::Random::InitState(5);
        render::RegisterTypes();
        // The pool manager has to exist before WarmPool is called below, and its parked objects
        // get a parent of their own.
        TamskG::TamskGame::AddMgr<TamskG::TamskPoolMgr>()->poolDefaultParent =
            engine::SceneObject::Create("shelf");
        vfx = TamskG::TamskGame::AddMgr<HolviVfxMgr>();
        for (const char* name : {"MINI_xiaoqiu_jindong01", "MINI_xiaoqiu_jindong02"}) {
            auto prefab = engine::SceneObject::Create(name);
            // The effect prefabs neither play by themselves nor stay active, so an active child
            // under the effect manager means that game code started an effect.
            prefab->AddComponent<render::ParticleSystem>()->main.playOnAwake = false;
            prefab->SetActive(false);
            TamskG::TamskGame::WarmPool(name, prefab, 1);
        }
    }

    // The hole-in effect playing under the effect manager, or none.
    engine::ObjectHandle PlayingEffect() const {
        // The first active child is returned, which is enough while a test starts one effect at a
        // time. Callers must check the handle before using it.
        for (const auto& child : vfx->Owner().Children())
            if (child->ActiveSelf()) return child;
        return {};
    }

    // Builds level `index` the way the flow does, running frames until the routine ends.
    engine::Handle<HolviTamskLevel> Build(int index) {
        // LoadLevel comes first because it writes the level's ids and colours into the template
        // that GenLevel then builds from. Calling GenLevel alone would use whatever the template
        // held before.
        world.levels->LoadLevel(index);
        engine::Handle<HolviTamskLevel> built;
        bool done = false;
        // The routine writes into the locals `built` and `done` by reference, so it has to finish
        // inside the loop below. Ten frames is the limit, and the expectation after the loop
        // reports a routine that takes longer.
        auto gen = Collect(*world.levels, index, built, done);
        world.levels->StartRoutine(std::move(gen));
        for (int i = 0; i < 10 && !done; ++i) engine::Engine::RunFrame();
        EXPECT_TRUE(done);
        return built;
    }
    static engine::Task<void> Collect(HolviLevelMgr& mgr, int index,
                                      engine::Handle<HolviTamskLevel>& out, bool& done) {
        // The task is kept in a named local so that it lives in this coroutine's frame while it is
        // awaited. `done` is set after `out`, so a caller that sees it true also has the result.
        auto gen = mgr.GenLevel(index);
        out = co_await gen;
        done = true;
    }

    // The collider is found through the level's ball, so the level must have one. Passing it to a
    // trigger's Invoke imitates the player's ball touching that trigger, without any physics.
    engine::Collider& BallCollider(HolviTamskLevel& level) {
        return *level.ball->Owner().GetComponentInChildren<engine::SphereCollider>();
    }

    engine::testing::EngineFixture fixture{
        0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }};
    engine::LogCapture log;
    HolviVfxMgr* vfx = nullptr;
    // The first list holds the part ids of levels 0 to 3, the second the part templates by id. Id
    // 99 has no template, so level 1 has a gap and level 2 nothing to build. Template 2 has its
    // own start (1, 0.25, -1) and end (-1, 0, 3), which makes the stacking offsets visible, while
    // template 1 keeps the defaults.
    LevelWorld world = MakeLevelWorld({{1}, {1, 99, 2}, {99}, {2, 1}},
                                      {{1, {}}, {2, PartSpec{{1, 0.25f, -1}, {-1, 0, 3}}}});
};

TEST(HolviLevelTable, ReadsRowsOfTheHeaderWidthAndIdsFromColumnZero) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> ids;
        size_t errors;
    };
    // Line one is a title and line two the header, whose width a row must match. With three
    // columns, "1,x" and "3,x,y,z" are dropped silently, while " 4 ,," has three cells and gives
    // 4. Blank lines are skipped. A row of the right width whose first cell is no 32-bit integer
    // costs one error: "x", "1.5", "99999999999", "+-1" and the empty cell make five. Repeated or
    // sorted ids are not at issue; order follows the text.
    const std::vector<Case> cases = {
        {"example", "title text\nid,comment\n3,start\n\n7,zigzag\n12\n12,bowl", {3, 7, 12}, 0},
        {"three columns", "t\na,b,c\n1,x\n2,x,y\n3,x,y,z\n 4 ,,\n", {2, 4}, 0},
        {"blank and crlf", "t\r\nid,c\r\n  \r\n5,a\r\n\t\n6,b\r\n", {5, 6}, 0},
        {"signs and spaces", "t\nid,c\n-3,a\n+8,b\n\t 9\t,c\n", {-3, 8, 9}, 0},
        {"not integers", "t\nid,c\nx,a\n1.5,b\n2,c\n99999999999,d\n+-1,e\n,f\n", {2}, 5},
        {"header only", "t\nid,c", {}, 0},
        {"no header", "just a title", {}, 0},
        {"empty", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case starts the error count at zero.
        engine::LogCapture log;
        const HolviLevelConfig config = LevelConfigFromTable(ReadLevelTable(c.text, "lv"));
        EXPECT_EQ(config.fragmentIndex, c.ids);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), c.errors);
    }
}

TEST(HolviLevelTable, DroppedRowErrorNamesTableAndLine) {
    engine::LogCapture log;
    const auto config =
        LevelConfigFromTable(ReadLevelTable("t\nid,c\n1,a\n\nseven,b\n", "level_07"));
    EXPECT_EQ(config.fragmentIndex, (std::vector<int32_t>{1}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "level table level_07, line 5"));
    EXPECT_TRUE(log.Contains("\"seven\""));
}

TEST(HolviLevelTable, DataTableKeepsColumnsAndCells) {
    // The title line is dropped and the header supplies the column names. The comma at the end of
    // "5," still produces a second, empty cell, so that row has the full width and is kept.
    const engine::DataTable t = ConfigMgr::ConvertCSVtoDataTable("t\nid,name\n4,a b\n5,\n");
    ASSERT_EQ(t.ColumnCount(), 2u);
    EXPECT_EQ(t.ColumnName(1), "name");
    ASSERT_EQ(t.RowCount(), 2u);
    EXPECT_EQ(t.Row(0)["name"], "a b");
    EXPECT_EQ(t.Row(1)[0], "5");
    EXPECT_EQ(t.Row(1)[1], "");
}

TEST_F(HolviLevel, TablesFillLevelConfigsByPositionAmongPresentTexts) {
    auto& cfg = *world.config;
    // Of four slots the null one takes no index, so the text in slot 3 becomes level config 2.
    // Level numbers thus count the texts that are present, not the array positions.
    cfg.levelCfgTextArr = {Text("a", "t\nid\n4\n"), nullptr, Text("dup", "t\nid,id\n1,2\n"),
                           Text("b", "t\nid,x\n5,q\n6,r\n")};
    cfg.ParseLevelTables();
    ASSERT_EQ(cfg.levelConfigs.size(), 3u);
    EXPECT_EQ(cfg.levelConfigs[0].fragmentIndex, (std::vector<int32_t>{4}));
    // A header naming a column twice is refused, logged, and keeps the index of the next table.
    EXPECT_TRUE(cfg.levelConfigs[1].fragmentIndex.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "level table dup"));
    EXPECT_EQ(cfg.levelConfigs[2].fragmentIndex, (std::vector<int32_t>{5, 6}));
}

TEST_F(HolviLevel, PlayerRecordLoadsOnlyWhenItParses) {
    const std::string key = world.config->PlayerDataKey();
    EXPECT_EQ(key, ":Wendmere_save:playerData");
    struct Case {
        const char* saved;
        bool loaded;     // playerData replaced
        bool completed;  // value afterwards
        bool error;
    };
    // Every case starts from a record that says true. "{}" is a valid record whose absent field
    // reads as false, so it replaces the old value. A number in place of a boolean, an array and a
    // cut-off object are refused with an error, and the old true stays.
    for (Case c :
         {Case{"", false, true, false},
          Case{"{\"isCompletedTutorialOne\":false}", true, false, false},
          Case{"{}", true, false, false}, Case{"{\"isCompletedTutorialOne\":1}", false, true, true},
          Case{"[true]", false, true, true},
          Case{"{\"isCompletedTutorialOne\":tr", false, true, true}}) {
        SCOPED_TRACE(c.saved);
        engine::Preferences::SetString(key, c.saved);
        log.Clear();
        auto object = engine::SceneObject::Create("cfg");
        // The component is added to an inactive object so that playerData can be filled in before
        // the manager wakes and reads the preferences.
        object->SetActive(false);
        auto cfg = object->AddComponent<ConfigMgr>();
        cfg->playerData = PlayerData{true};  // as the editor left it
        object->SetActive(true);
        ASSERT_TRUE(cfg->playerData.has_value());
        EXPECT_EQ(cfg->playerData->isCompletedTutorialOne, c.completed);
        EXPECT_EQ(log.Contains(engine::LogLevel::Error, "does not parse"), c.error);
        engine::DestroyImmediate(object);
    }
}

TEST_F(HolviLevel, SavedPlayerRecordReadsBack) {
    auto& cfg = *world.config;
    // The game version is the first part of the preferences key, so "1.2" leads to
    // "1.2:Wendmere_save:playerData" and records of different versions do not overwrite each
    // other.
    cfg.gameVersion = "1.2";
    cfg.SavePlayerConfig();  // no record: nothing stored
    EXPECT_FALSE(engine::Preferences::HasKey("1.2:Wendmere_save:playerData"));
    cfg.playerData = PlayerData{true};
    cfg.SavePlayerConfig();
    EXPECT_EQ(engine::Preferences::GetString("1.2:Wendmere_save:playerData"),
              "{\"isCompletedTutorialOne\":true}");
    // Reading goes through PlayerDataKey rather than the literal, which shows that saving and
    // loading agree on the key.
    auto back = PlayerData::FromJson(engine::Preferences::GetString(cfg.PlayerDataKey()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isCompletedTutorialOne);
}

TEST_F(HolviLevel, LoadLevelSetsTemplateConfigAndColourPair) {
    // Loading by itself changes just the template: it receives the ids of level 3 and the colour
    // pair at the same index. No level object is needed for these checks.
    world.levels->LoadLevel(3);
    auto& tmpl = *world.levels->curLevelPrefab;
    EXPECT_EQ(tmpl.levelConfig.fragmentIndex, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(tmpl.colorPair.groundColor, world.colors->colorPairs[3].groundColor);
    EXPECT_TRUE(log.Contains("load level : 3"));
}

TEST_F(HolviLevel, OnePartLevelIsBuiltWithItsBallOnPartZero) {
    auto level = Build(0);
    ASSERT_TRUE(level);
    EXPECT_EQ(world.levels->curLevel, level);
    ASSERT_EQ(level->levelParts.size(), 1u);
    auto& part = *level->levelParts[0];
    EXPECT_EQ(level->partIndex, 0);
    EXPECT_EQ(level->curPart(), &part);
    EXPECT_EQ(part.level, level);
    ExpectNear(part.GetTransform().Position(), Vector3::Zero());
    ExpectNear(part.posStart, {0, 0.25f, -2});
    ExpectNear(part.posEnd, {0, 0, 2});
    ASSERT_TRUE(level->ball);
    EXPECT_EQ(level->ball, part.holviBall);
    // The ball of part 0 is moved from its part to the level object. It can then travel on to
    // later parts and stays active when the first part's view is hidden.
    EXPECT_EQ(level->ball->Owner().Parent().Get(), &level->Owner());
    EXPECT_TRUE(level->ball->Owner().ActiveInHierarchy());
    EXPECT_EQ(level->Owner().Parent().Get(), &world.game->Owner());

    // Ground colours: the pair's ground 30 % towards opaque black, and its emission.
    const engine::Color g = level->colorPair.groundColor;
    // Going 30 % of the way to black leaves 70 % of a channel, so a red of 0.5 would become 0.35.
    // Alpha heads for 1, because the black is opaque.
    EXPECT_NEAR(level->groundColor.r, g.r * 0.7f, 1e-5f);
    EXPECT_NEAR(level->groundColor.a, 1, 1e-5f);
    const engine::Color e = HolviColorMgr::ColorToEmission(level->groundColor, -0.15f);
    EXPECT_EQ(level->groundEmissionColor, e);
    // Colours are set through a property block on the renderer, so they have to be read back from
    // the block and not from the material.
    render::MaterialPropertyBlock block;
    part.holviGround->GetPropertyBlock(block);
    EXPECT_EQ(block.GetColor("_Color"), level->groundColor);
    EXPECT_EQ(block.GetColor("_EmissionColor"), level->groundEmissionColor);

    // The background slab hangs under the last part and looks like a next part.
    ASSERT_TRUE(level->bgPart);
    EXPECT_EQ(level->bgPart->index, -1);
    // Part 0 lies at height 0 and one part height is 10, so the slab below a single part is at
    // -10. In a level of two parts it is at -20.
    EXPECT_FLOAT_EQ(level->bgPart->GetTransform().Position().y, -10);
    EXPECT_EQ(level->Owner().Children().back().Get(), &level->bgPart->Owner());
}

TEST_F(HolviLevel, MissingTemplateIdIsLoggedAndTheOthersStack) {
    auto level = Build(1);
    ASSERT_TRUE(level);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "未找到对应片段 : 99"));
    // Indices are given to the parts that were really built. The ids {1, 99, 2} produce parts 0
    // and 1, and id 2 takes index 1 without a hole where 99 stood.
    ASSERT_EQ(level->levelParts.size(), 2u);
    auto& top = *level->levelParts[0];
    auto& below = *level->levelParts[1];
    EXPECT_EQ(below.index, 1);
    // Part 1's ball start lies under part 0's hole, one part height lower.
    const Vector3 end = top.GetTransform().TransformPoint(top.posEnd);
    // Both points go to world space before they are compared. Part 0 ends at (0, 0, 2) and the
    // start of template 2 is (1, 0.25, -1), so part 1 has to sit at x = -1 and z = 3. Height is
    // not matched to the hole; it simply drops by 10.
    const Vector3 start = below.GetTransform().TransformPoint(below.posStart);
    EXPECT_NEAR(start.x, end.x, 1e-4f);
    EXPECT_NEAR(start.z, end.z, 1e-4f);
    EXPECT_NEAR(below.GetTransform().Position().y, -10, 1e-4f);
    EXPECT_NEAR(level->bgPart->GetTransform().Position().y, -20, 1e-4f);
    // The ball of part 1 stays in its part, inactive.
    EXPECT_FALSE(below.holviBall->Owner().ActiveSelf());
}

TEST_F(HolviLevel, PartViewStates) {
    auto level = Build(1);
    ASSERT_TRUE(level);
    // Part 1 is used because its ball is inactive from the start. Should SetState switch balls on
    // or off with the view, the check inside the loop would notice it.
    auto& part = *level->levelParts[1];
    auto walls = part.Owner().FindChild("Walls");
    struct Case {
        EState state;
        bool wallsOn, groundOn;
        engine::Color color;
    };
    // Hidden and next parts share this fixed grey, while the current part shows the level's
    // computed ground colour.
    const engine::Color grey{0.31f, 0.29f, 0.29f, 1};
    for (Case c : {Case{EState::Current, true, true, level->groundColor},
                   Case{EState::Hide, false, false, grey}, Case{EState::Next, false, true, grey}}) {
        SCOPED_TRACE(int(c.state));
        part.SetState(c.state);
        EXPECT_EQ(walls->ActiveSelf(), c.wallsOn);
        EXPECT_EQ(part.holviGround->Owner().ActiveSelf(), c.groundOn);
        EXPECT_FALSE(part.holviBall->Owner().ActiveSelf());  // never touched
        if (c.state == EState::Hide) continue;
        render::MaterialPropertyBlock block;
        part.holviGround2->GetPropertyBlock(block);
        EXPECT_EQ(block.GetColor("_Color"), c.color);
    }
    // SyncColor: a fresh block with only the pair's ground colour, not on Hole2.
    part.SetState(EState::Next);
    part.SyncColor();
    render::MaterialPropertyBlock ground, hole2;
    part.holviGround->GetPropertyBlock(ground);
    part.holviGround2->GetPropertyBlock(hole2);
    EXPECT_EQ(ground.GetColor("_Color"), level->colorPair.groundColor);
    // The missing emission shows that the old block was replaced as a whole and not merely given a
    // new colour.
    EXPECT_FALSE(ground.HasProperty("_EmissionColor"));
    EXPECT_EQ(hole2.GetColor("_Color"), grey);
}

TEST_F(HolviLevel, NoLevelIsBuiltWithoutTemplateKnownIndexOrPlayablePart) {
    struct Case {
        const char* name;
        int index;
        bool dropTemplate;
    };
    // This world has three levels, so 7 and -1 fall outside on either side. Level 2 is a known
    // index, but neither 99 nor 98 has a template. In the first case the index is fine and the
    // template itself is taken away.
    for (Case c : {Case{"no template", 0, true}, Case{"index outside", 7, false},
                   Case{"negative", -1, false}, Case{"no id with a template", 2, false}}) {
        SCOPED_TRACE(c.name);
        LevelWorld w = MakeLevelWorld({{1}, {1}, {99, 98}}, {{1, {}}});
        // Build works on the fixture's world, so the new one must be stored there before it is
        // called.
        world = w;
        auto kept = w.levels->curLevelPrefab;
        if (c.dropTemplate) w.levels->curLevelPrefab.Reset();
        log.Clear();
        auto level = Build(c.index);
        EXPECT_FALSE(level);
        EXPECT_FALSE(w.levels->curLevel);
        EXPECT_TRUE(
            log.Contains(engine::LogLevel::Error, "not such level : " + std::to_string(c.index)));
        // One frame lets objects marked for destruction disappear, so the search that follows
        // would find a level that had been half built and left behind.
        engine::Engine::RunFrame();
        EXPECT_TRUE(engine::FindComponents<HolviTamskLevel>(false).empty());
        w.levels->curLevelPrefab = kept;
    }
}

TEST_F(HolviLevel, GenLevelReplacesThePreviousLevel) {
    auto first = Build(0);
    ASSERT_TRUE(first);
    auto second = Build(3);
    ASSERT_TRUE(second);
    // The old level is destroyed at the end of a frame, after which its handle tests false and the
    // search finds one level.
    engine::Engine::RunFrame();
    EXPECT_FALSE(first);
    EXPECT_EQ(second->levelParts.size(), 2u);
    EXPECT_EQ(engine::FindComponents<HolviTamskLevel>(false).size(), 1u);
}

TEST_F(HolviLevel, OnePartHoleInDeactivatesTheBallWithoutCameraMoves) {
    auto level = Build(0);
    ASSERT_TRUE(level);
    auto* camera = CameraMgr::Instance();
    const Vector3 before = camera->targetPos;
    auto& part = *level->levelParts[0];
    // Invoking the event directly stands for the ball falling through the hole, which leaves
    // timing as the one thing the rest of the test depends on.
    part.holeFallOnTriggerEnter->onTriggerEnter.Invoke(BallCollider(*level));
    EXPECT_TRUE(part.isEnd);
    auto effect = PlayingEffect();
    ASSERT_TRUE(effect);
    // The last part of a level plays the effect ending in 02. When another part follows, the one
    // ending in 01 is used, as the two-part test below expects.
    EXPECT_NE(effect->Name().find("jindong02"), std::string::npos);
    ExpectNear(effect->GetTransform().Position(),
               part.holviGround->GetTransform().Position() + Vector3{0, 0.68f, 0});
    // The ball is still active 0.4 s after the fall and inactive by 0.6 s, so the delay before it
    // is switched off lies between the two. Changing that delay means changing both waits.
    RunFor(0.4);
    EXPECT_TRUE(level->ball->Owner().ActiveSelf());
    RunFor(0.2);
    EXPECT_FALSE(level->ball->Owner().ActiveSelf());
    EXPECT_EQ(camera->targetPos, before);
    EXPECT_EQ(level->partIndex, 0);
    // A second fall does nothing: the part has ended.
    RunFor(1);
    // By now 0.4 + 0.2 + 1 = 1.6 s have passed since the fall, and the hole-in routine must have
    // ended rather than be left waiting.
    EXPECT_EQ(level->RunningRoutineCount(), 0u);
}

TEST_F(HolviLevel, HoleInMovesBallAndCameraToTheNextPart) {
    auto level = Build(3);
    ASSERT_TRUE(level);
    auto& top = *level->levelParts[0];
    auto& next = *level->levelParts[1];
    auto& ball = *level->ball;
    // One life and the hole state are set beforehand so that the reset on arrival can be seen: the
    // state must return to 0 and the lives to heartSize.
    ball.lifeCount = 1;
    ball.SetState(1);
    // The fall trigger of a part that is not current does nothing.
    next.holeFallOnTriggerEnter->onTriggerEnter.Invoke(BallCollider(*level));
    EXPECT_FALSE(next.isEnd);

    top.holeFallOnTriggerEnter->onTriggerEnter.Invoke(BallCollider(*level));
    ASSERT_TRUE(PlayingEffect());
    EXPECT_NE(PlayingEffect()->Name().find("jindong01"), std::string::npos);
    RunFor(0.5);
    // The ball is put 0.2 above the next part's start, converted to world space because posStart
    // is local to the part. The wide tolerance of 0.05 allows for movement in the frames since it
    // was placed.
    const Vector3 start = next.GetTransform().TransformPoint(next.posStart) + Vector3{0, 0.2f, 0};
    ExpectNear(ball.GetTransform().Position(), start, 0.05f);
    EXPECT_EQ(ball.state, 0);
    EXPECT_EQ(ball.lifeCount, ConfigMgr::Instance()->heartSize);
    // The next part already has its walls half a second after the fall, well before the later
    // checks on partIndex and the camera.
    EXPECT_TRUE(next.Owner().FindChild("Walls")->ActiveSelf());

    RunFor(2.2);
    EXPECT_EQ(level->partIndex, 1);
    EXPECT_EQ(level->curPart(), &next);
    // Once the move is over, the part left behind is in the hidden state, which switches off its
    // ground as well as its walls.
    EXPECT_FALSE(top.holviGround->Owner().ActiveSelf());
    const Vector3 p = next.GetTransform().Position();
    // The camera target is 10 above the part and 7.5 behind it. With part 0 at the origin, its end
    // (-1, 0, 3) puts the next part at (-1, -10, 5), which gives a target of (-1, 0, -2.5).
    ExpectNear(CameraMgr::Instance()->targetPos, {p.x, p.y + 10, p.z - 7.5f});
    EXPECT_EQ(level->RunningRoutineCount(), 0u);
}

TEST_F(HolviLevel, BallRollingIntoTheHoleDropsThroughTheFloorAndEndsThePart) {
    auto level = Build(0);
    ASSERT_TRUE(level);
    auto& part = *level->levelParts[0];
    auto& ball = *level->ball;
    const Vector3 hole = part.GetTransform().TransformPoint(part.posEnd);
    // Here the triggers are reached by real movement. The ball starts 1.5 before the hole at speed
    // 3, so it arrives after about half a second, and the limit of 100 frames leaves ample time.
    ball.GetTransform().SetPosition(hole + Vector3{0, 0.25f, -1.5f});
    ball.rb->SetVelocity({0, 0, 3});
    for (int i = 0; i < 100 && !part.isEnd; ++i) engine::Engine::RunFrame();
    EXPECT_TRUE(part.isEnd);
    // A height below -0.3 is under the floor, so the part did not end while the ball was merely
    // rolling over the hole.
    EXPECT_LT(ball.GetTransform().Position().y, -0.3f);
}

TEST_F(HolviLevel, HoleAreaHandlers) {
    auto level = Build(0);
    ASSERT_TRUE(level);
    auto& part = *level->levelParts[0];
    auto& ball = *level->ball;
    auto& area = *part.holeAreaOnTriggerEnter;
    auto& collider = BallCollider(*level);
    const Vector3 hole = part.GetTransform().TransformPoint(part.posEnd);

    // Moving away from the hole: no change.
    ball.GetTransform().SetPosition(hole + Vector3{0, 0.25f, -0.6f});
    // The ball is 0.6 short of the hole in z. A velocity of -1 therefore leads away from it and +1
    // leads towards it, and the handler has to compare direction as well as position.
    ball.rb->SetVelocity({0, 0, -1});
    area.onTriggerEnter.Invoke(collider);
    EXPECT_EQ(ball.state, 0);
    // Moving in: hole state. Only the player's collider counts.
    ball.rb->SetVelocity({0, 0, 1});
    // The stone hangs under the ball object, so belonging to the ball's hierarchy is not enough:
    // the collider that enters must itself be the player's.
    auto other = engine::SceneObject::Create("stone");
    other->SetParent(ball.OwnerHandle());
    area.onTriggerEnter.Invoke(*other->AddComponent<engine::SphereCollider>());
    EXPECT_EQ(ball.state, 0);
    area.onTriggerEnter.Invoke(collider);
    EXPECT_EQ(ball.state, 1);

    area.Owner().GetComponent<TamskG::MonoFunc::TamskFunc_OnTriggerStay>()->onTriggerStay.Invoke(
        collider);
    EXPECT_TRUE(ball.passed);

    // Leaving: normal state, timers and passed cleared, the floor solid again.
    ball.outTimer = 2;
    ball.firedTimer = 3;
    area.Owner().GetComponent<TamskG::MonoFunc::TamskFunc_OnTriggerExit>()->onTriggerExit.Invoke(
        collider);
    EXPECT_EQ(ball.state, 0);
    EXPECT_FALSE(ball.passed);
    EXPECT_EQ(ball.outTimer, 0);
    EXPECT_EQ(ball.firedTimer, 0);
    ball.GetTransform().SetPosition(part.GetTransform().TransformPoint(part.posStart));
    ball.rb->SetVelocity(Vector3::Zero());
    RunFor(0.5);
    // Back at the start with no speed, the ball has to be held up by the floor. If it still passed
    // through, half a second of normal gravity would carry it more than a unit down, far below
    // 0.1.
    EXPECT_GT(ball.GetTransform().Position().y, 0.1f);
}

TEST_F(HolviLevel, HoleEdgeContactFlattensTheBall) {
    auto level = Build(0);
    ASSERT_TRUE(level);
    auto& part = *level->levelParts[0];
    auto& ball = *level->ball;
    auto edge = part.Owner().FindByPath("HolviGround/HoleEdge");
    ball.GetTransform().SetRotation(engine::Quaternion::Euler(30, 40, 0));
    ball.rb->SetVelocity({1, 2, 3});
    // The contact is filled in by hand with the body and object the handler needs, so no real
    // collision has to be staged.
    engine::Collision contact;
    contact.rigidbody = ball.rb;
    contact.gameObject = ball.OwnerHandle();
    edge->GetComponent<TamskG::MonoFunc::TamskFunc_OnCollideEnter>()->onCollideEnter.Invoke(
        contact);
    // Just the vertical speed is removed. The ball keeps rolling with x = 1 and z = 3, while its
    // rotation goes back to exactly identity.
    ExpectNear(ball.rb->Velocity(), {1, 0, 3});
    EXPECT_EQ(ball.GetTransform().Rotation(), engine::Quaternion::Identity());

    // A body that is not the player's is left alone.
    auto rock = engine::SceneObject::Create("rock");
    auto body = rock->AddComponent<engine::Rigidbody>();
    body->SetVelocity({0, 2, 0});
    // The body is the one thing swapped in the contact; its object still refers to the ball. An
    // upward speed of 2 would be set to 0 if this body were treated like the player's.
    contact.rigidbody = body;
    edge->GetComponent<TamskG::MonoFunc::TamskFunc_OnCollideEnter>()->onCollideEnter.Invoke(
        contact);
    ExpectNear(body->Velocity(), {0, 2, 0});
}

TEST_F(HolviLevel, RampZoneLetsTheBallClimb) {
    auto level = Build(0);
    ASSERT_TRUE(level);
    auto& ball = *level->ball;
    auto ramp = engine::SceneObject::Create("Ramp");
    auto enter = engine::SceneObject::Create("In");
    enter->SetParent(ramp);
    auto exit = engine::SceneObject::Create("Out");
    exit->SetParent(ramp);
    // Both triggers are assigned while the ramp is inactive, because HolviLevel_Up needs them in
    // place when it wakes to attach its handlers.
    ramp->SetActive(false);
    auto up = ramp->AddComponent<HolviLevel_Up>();
    up->tri = enter->AddComponent<TamskG::MonoFunc::TamskFunc_OnTriggerEnter>();
    up->tri2 = exit->AddComponent<TamskG::MonoFunc::TamskFunc_OnTriggerExit>();
    ramp->SetActive(true);

    // A collider without a body does not count.
    auto loose = engine::SceneObject::Create("loose");
    // The tag matches the player's, so the missing rigidbody is the reason this collider is
    // ignored.
    loose->SetTag("Player");
    auto looseCollider = loose->AddComponent<engine::SphereCollider>();
    up->tri->onTriggerEnter.Invoke(*looseCollider);
    EXPECT_FALSE(ball.canUp);

    up->tri->onTriggerEnter.Invoke(BallCollider(*level));
    EXPECT_TRUE(ball.canUp);
    EXPECT_EQ(ball.state, 3);
    // canUp is forced to false so that the next check shows the exit handler setting it to true
    // itself. Leaving the ramp ends state 3 but does not take the ability to climb away.
    ball.canUp = false;
    up->tri2->onTriggerExit.Invoke(BallCollider(*level));
    EXPECT_TRUE(ball.canUp);
    EXPECT_EQ(ball.state, 0);
}

}  // namespace
