// Switchers: materials on the listed renderers (empty and destroyed entries passed over), sprite
// lookups with their errors, failed lookups clearing the sprite, and the name table built once.
#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <kit/base_mini_config.h>
#include <kit/switchers.h>
#include <render/material.h>
#include <render/renderer.h>
#include <render/sprite.h>
#include <ui/graphic.h>

#include <gtest/gtest.h>

#include <memory>

namespace Drell::MiniGameBase {
namespace {

using render::Sprite;

// Builds scene objects in a test engine, switches them by name or index, and reads back what each
// target shows. The two kinds of switcher fail differently: a bad lookup leaves materials as they
// were but clears the sprite. The failed lookups tried here also log errors, which a LogCapture
// opened before the bad calls picks up.
class SwitcherTest : public ::testing::Test {
protected:
    // Members are built before the constructor body, so the engine is up when the kit types
    // register.
    SwitcherTest() { RegisterKitTypes(); }
    engine::testing::EngineFixture engine_;
};

TEST_F(SwitcherTest, MaterialsGoOnEveryLiveRenderer) {
    auto o = engine::SceneObject::Create("o");
    auto a = engine::SceneObject::Create("a")->AddComponent<render::MeshRenderer>();
    auto b = engine::SceneObject::Create("b")->AddComponent<render::MeshRenderer>();
    auto gone = engine::SceneObject::Create("gone")->AddComponent<render::MeshRenderer>();
    auto sw = o->AddComponent<MaterialSwitcher>();
    sw->renderers = {a, {}, gone, b};
    // The list keeps the handle of the destroyed object, so the switch meets one unset and one
    // dead entry before it gets to b.
    engine::DestroyImmediate(gone->OwnerHandle());
    auto red = std::make_shared<render::Material>(nullptr, "red");
    auto blue = std::make_shared<render::Material>(nullptr, "blue");
    sw->materials = {red, blue};
    sw->SwitchByName("blue");
    EXPECT_EQ(a->SharedMaterial(), blue);
    EXPECT_EQ(b->SharedMaterial(), blue);
    sw->SwitchByIndex(0);
    EXPECT_EQ(a->SharedMaterial(), red);
    engine::LogCapture log;
    // Two materials make 0 and 1 the valid indices; 2 is the first one past the end.
    sw->SwitchByIndex(2);
    sw->SwitchByName("green");
    EXPECT_EQ(a->SharedMaterial(), red);  // unchanged
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "索引值不正确: 2"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "green"));
}

TEST_F(SwitcherTest, SpriteRendererLookupsAndClearing) {
    auto o = engine::SceneObject::Create("o");
    auto renderer = o->AddComponent<render::SpriteRenderer>();
    auto sw = o->AddComponent<SpriteRendererSwitcher>();
    sw->spriteList = {std::make_shared<Sprite>("idle"), std::make_shared<Sprite>("run"),
                      std::make_shared<Sprite>("jump")};
    sw->SwitchByName("run");
    EXPECT_EQ(renderer->sprite, sw->spriteList[1]);
    engine::LogCapture log;
    // Three sprites are listed, so 5 is out of range and "run" is taken off the renderer instead
    // of staying visible.
    sw->SwitchByIndex(5);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "索引值不正确: 5"));
    EXPECT_EQ(renderer->sprite, nullptr);

    // The name table was built by the SwitchByName("run") call above. An index reads the list as
    // it is now, so 3 finds the new sprite, while its name is missing from the table.
    sw->spriteList.push_back(std::make_shared<Sprite>("late"));
    sw->SwitchByIndex(3);
    EXPECT_EQ(renderer->sprite->Name(), "late");
    EXPECT_EQ(sw->GetSpriteByName("late"), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "找不到对应名字的Sprite: late"));
}

// Both targets get the sprite, each through its own lookup; one target alone gets it alone.
TEST_F(SwitcherTest, SpriteSwitcherSetsTheImageAndTheRendererItFoundAtCreation) {
    std::vector<render::SpritePtr> sprites = {std::make_shared<render::Sprite>("on"),
                                              std::make_shared<render::Sprite>("off")};
    auto both = engine::SceneObject::Create("both");
    // The image and the renderer have to be on the object before the switcher, which looks for its
    // targets once, when it is created.
    auto image = both->AddComponent<ui::Image>();
    auto renderer = both->AddComponent<render::SpriteRenderer>();
    auto sw = both->AddComponent<SpriteSwitcher>();
    sw->spriteList = sprites;
    sw->SwitchByName("off");
    EXPECT_EQ(image->sprite, sprites[1]);
    EXPECT_EQ(renderer->sprite, sprites[1]);
    engine::LogCapture log;
    sw->SwitchByIndex(7);
    EXPECT_EQ(image->sprite, nullptr);
    EXPECT_EQ(renderer->sprite, nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);  // one lookup per target

    auto only = engine::SceneObject::Create("only");
    auto alone = only->AddComponent<ui::Image>();
    auto sw2 = only->AddComponent<SpriteSwitcher>();
    auto late = only->AddComponent<render::SpriteRenderer>();  // after creation: not a target
    sw2->spriteList = sprites;
    sw2->SwitchByIndex(0);
    EXPECT_EQ(alone->sprite, sprites[0]);
    EXPECT_EQ(late->sprite, nullptr);
}

}  // namespace
}  // namespace Drell::MiniGameBase
