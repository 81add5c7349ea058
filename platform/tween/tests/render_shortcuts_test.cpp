// Material and camera tweens: values along the ease, kill by target, destroyed targets.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "tween/render_shortcuts.h"

namespace {

using engine::Color;
using tween::Ease;

// Checks tweens on a material and a camera against values worked out by hand. The fixture advances
// 0.25 s per frame, so two frames bring a 1 s linear tween to its midpoint. Each test then
// destroys the target, runs on and asks the tween it kept whether it is still active.
class TweenRenderTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
    bool registered = (render::Camera::RegisterType(), true);
};

TEST_F(TweenRenderTest, MaterialColourFadeAndFloat) {
    auto m = std::make_shared<render::Material>(render::Shader::Find("Standard"));
    m->SetColor("_Color", Color(1, 0, 0, 1));
    tween::DOColor(*m, Color(0, 0, 1, 1), 1)->SetEase(Ease::Linear);
    tween::DOFade(*m, 0, 1, "_EmissionColor")->SetEase(Ease::Linear);
    tween::DOFloat(*m, 4, "_Glow", 1)->SetEase(Ease::Linear);
    engine::Engine::RunFrames(2);
    EXPECT_EQ(m->GetColor("_Color"), Color(0.5f, 0, 0.5f, 1));
    EXPECT_FLOAT_EQ(m->GetFloat("_Glow"), 2);
    // The colour, fade and float tweens all have the material as target, so one call ends the
    // three of them.
    EXPECT_EQ(tween::Tweens::Kill(m.get()), 3);
    auto again = tween::DOFloat(*m, 0, "_Glow", 1);
    engine::Destroy(std::static_pointer_cast<engine::AssetObject>(m));
    engine::Engine::RunFrame();
    EXPECT_FALSE(again->IsActive());
    // Still 2: the tween towards 0 wrote nothing once its material was destroyed. The test's own
    // pointer keeps the object readable.
    EXPECT_FLOAT_EQ(m->GetFloat("_Glow"), 2);
}

TEST_F(TweenRenderTest, CameraFieldOfViewDiesWithTheCamera) {
    auto o = engine::SceneObject::Create("cam");
    auto cam = o->AddComponent<render::Camera>();
    cam->fieldOfView = 30;
    auto t = tween::DOFieldOfView(*cam, 60, 1);
    t->SetEase(Ease::Linear);
    engine::Engine::RunFrames(2);
    // Half way from 30 to 60.
    EXPECT_FLOAT_EQ(cam->fieldOfView, 45);
    engine::Destroy(o);
    engine::Engine::RunFrames(2);
    EXPECT_FALSE(t->IsActive());
}

}  // namespace
