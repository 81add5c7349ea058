// OutlineImageEffect and its neighbours: material values from the settings, the copy without
// material, SetCameraDepth, and the per-object outline stand-in's collection over the framework
// root.
#include "effects_fixture.h"
#include "engine/application.h"
#include "tamskg/tamskg.h"

namespace effects_test {
namespace {

namespace IE = CasualGame::lib_Vorlane::ImageEffects;

// Checks three image-effect components on the fixture's camera by setting their public fields,
// triggering the hook that reads them and looking at the result. Field values must reach the
// material, the camera's depth mode or the list of registered outlines. Hooks run either by a
// direct OnValidate call, by one engine frame, or by adding and re-enabling a component. The
// screen size and the game instance are set through static calls, so each test sets what it relies
// on before the effect reads it.
class OutlineImageEffect : public EffectsFixture {};

TEST_F(OutlineImageEffect, ThicknessKeywordsAndThresholds) {
    struct Case {
        float thickness;
        int screen_height;
        bool scale;
        float expected;
    };
    // The expected values fit thickness * height / 1280 with a floor of 1 when scaling is on: 0.5
    // at 1280 gives 0.5, raised to 1, and 2 at 2560 gives 4. Without scaling, 0.5 stays below 1
    // untouched.
    for (const Case& c : {Case{0.5f, 1280, true, 1}, Case{2, 2560, true, 4}, Case{2, 640, true, 1},
                          Case{0.5f, 2560, false, 0.5f}}) {
        SCOPED_TRACE(std::to_string(c.thickness) + " at " + std::to_string(c.screen_height));
        engine::Application::SetScreenSize(720, c.screen_height);
        auto outline = camera_object_->AddComponent<IE::OutlineImageEffect>();
        outline->material = std::make_shared<render::Material>(render::Shader::Find("Outline"));
        outline->thickness = c.thickness;
        outline->iScaleWithResolusion = c.scale;
        outline->OnValidate();
        EXPECT_FLOAT_EQ(outline->material->GetFloat("_Thickness"), c.expected);
        // Removed at once, so outlines from earlier cases don't pile up on the shared camera
        // object.
        engine::DestroyImmediate(engine::ComponentHandle(outline));
    }

    auto outline = camera_object_->AddComponent<IE::OutlineImageEffect>();
    outline->material = std::make_shared<render::Material>(render::Shader::Find("Outline"));
    outline->useNormals = true;
    outline->useDepth = false;
    outline->edgeColor = Color(1, 0, 0, 1);
    outline->minDepthThreshold = 2;
    outline->maxDepthThreshold = 4;
    outline->maxNormalsThreshold = 0.5f;
    engine::Engine::RunFrames(1);  // Start
    // Refers to the object held by outline->material, so read it before that pointer is reset
    // below.
    const render::Material& m = *outline->material;
    EXPECT_FALSE(m.IsKeywordEnabled("OUTLINE_USE_DEPTH"));
    EXPECT_TRUE(m.IsKeywordEnabled("OUTLINE_USE_NORMALS"));
    EXPECT_EQ(m.GetColor("_EdgeColor"), Color(1, 0, 0, 1));
    EXPECT_EQ(m.GetColor("_EdgeNormalColor"), Color::White());
    // Depth thresholds arrive divided by 1000 (2 becomes 0.002), while the normals thresholds
    // below pass unscaled.
    EXPECT_EQ(m.GetVector("_DepthThresholds"), (engine::Vector4{0.002f, 0.004f, 0, 0}));
    EXPECT_EQ(m.GetVector("_NormalsThresholds"), (engine::Vector4{0, 0.5f, 0, 0}));

    auto src = Image(8, 8), dst = Image(8, 8);
    Paint(*src);
    outline->material = nullptr;
    outline->OnRenderImage(src, dst);
    ExpectCopy(*src, *dst);
}

TEST_F(OutlineImageEffect, SetCameraDepthAddsOrSetsTheMode) {
    camera_->depthTextureMode = render::DepthNormals;
    auto depth = camera_object_->AddComponent<IE::SetCameraDepth>();
    // Adding the component is enough to apply it, and the DepthNormals flag set beforehand must
    // survive.
    EXPECT_EQ(camera_->depthTextureMode, uint32_t(render::DepthNormals | render::Depth));
    depth->RenderDepth = false;
    depth->depthTextureMode = render::MotionVectors;
    depth->OnValidate();
    // With RenderDepth off the mode is assigned, so both earlier flags are gone.
    EXPECT_EQ(camera_->depthTextureMode, uint32_t(render::MotionVectors));
}

TEST_F(OutlineImageEffect, OutlineStandInCollectsEnabledUnregisteredUnderTheRoot) {
    using Game = CasualGame::lib_Vorlane::TamskG::TamskGame;
    engine::ObjectHandle root = engine::SceneObject::Create("Root");
    // The instance must be set before the effect is added, because collection starts from it.
    root->AddComponent<Game>()->SetAsInstance();
    auto under = [&](const char* name, bool enabled) {
        engine::ObjectHandle o = engine::SceneObject::Create(name);
        o->SetParent(root);
        auto outline = o->AddComponent<IE::Outline>();
        outline->SetEnabled(enabled);
        return outline;
    };
    auto on = under("on", true), off = under("off", false);
    auto inactive = under("inactive", true);
    // Deactivates the object and leaves the component's own enabled flag alone, which separates
    // this case from "off".
    inactive->Owner().SetActive(false);
    engine::ObjectHandle elsewhere = engine::SceneObject::Create("elsewhere");
    auto outside = elsewhere->AddComponent<IE::Outline>();

    auto effect = camera_object_->AddComponent<IE::OutlineEffect>();
    // Of the four outlines, just "on" is enabled, active and under the root.
    EXPECT_EQ(effect->Outlines().size(), 1u);
    EXPECT_TRUE(effect->IsRegistered(on.Get()));
    EXPECT_FALSE(effect->IsRegistered(off.Get()));
    EXPECT_FALSE(effect->IsRegistered(outside.Get()));

    // Enabled again: nothing registered twice.
    effect->SetEnabled(false);
    effect->SetEnabled(true);
    EXPECT_EQ(effect->Outlines().size(), 1u);

    // With re-enabling, every outline of the hierarchy is switched on and registers.
    effect->SetEnabled(false);
    // Set while the effect is disabled, so that the next enabling picks it up.
    effect->autoEnableOutlines = true;
    effect->SetEnabled(true);
    EXPECT_TRUE(off->Enabled());
    EXPECT_TRUE(effect->IsRegistered(off.Get()));
    EXPECT_TRUE(effect->IsRegistered(on.Get()));
    EXPECT_FALSE(effect->IsRegistered(outside.Get()));
    EXPECT_FALSE(effect->IsRegistered(inactive.Get()));  // its object is inactive

    // Without a root nothing is collected.
    Game::SetInstance(nullptr);
    // Enabled outlines still exist in the scene here, so an empty list shows that there is no
    // scene-wide fallback.
    auto lone = engine::SceneObject::Create("Lone")->AddComponent<IE::OutlineEffect>();
    EXPECT_TRUE(lone->Outlines().empty());
}

}  // namespace
}  // namespace effects_test
