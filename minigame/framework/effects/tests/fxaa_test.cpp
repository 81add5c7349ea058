// FXAA: its values and pixels through the reference pass; the copy and error without material.
#include "effects_fixture.h"

namespace effects_test {
namespace {

using Fxaa = CasualGame::lib_Vorlane::ImageEffects::FXAA;

// Checks that antialiasing is one blit through the material with the right values and pixels, and
// that a missing material gives a plain copy plus an error in the log.
class FXAA : public EffectsFixture {};

TEST_F(FXAA, RendersThroughItsMaterial) {
    ref::RegisterReferencePasses();
    auto fx = camera_object_->AddComponent<Fxaa>();
    fx->material = std::make_shared<render::Material>(render::Shader::Find(ref::kFXAAShader));
    fx->Sharpness = 8;
    fx->Threshold = 0.1f;
    auto src = Image(16, 16), dst = Image(16, 16);
    Paint(*src);
    // Drops earlier entries, so the single blit counted below comes from this call.
    render::Graphics::ClearBlitLog();
    fx->OnRenderImage(src, dst);
    EXPECT_EQ(fx->material->GetFloat("_Sharpness"), 8);
    EXPECT_FLOAT_EQ(fx->material->GetFloat("_Threshold"), 0.1f);
    ASSERT_EQ(render::Graphics::BlitLog().size(), 1u);
    EXPECT_EQ(render::Graphics::BlitLog()[0].pass, -1);  // every pass
    ref::FloatImage expected(16, 16);
    // The plain loop gets the same sharpness and threshold as the component, and the pixels must
    // match exactly.
    ref::PlainFXAA(ToFloat(*src), expected, 8, 0.1f);
    ExpectSamePixels(*dst, expected);
}

TEST_F(FXAA, WithoutMaterialCopiesAndLogsAnError) {
    auto fx = camera_object_->AddComponent<Fxaa>();
    auto src = Image(8, 8), dst = Image(8, 8);
    Paint(*src);
    // Has to exist before the call, so that the error is captured.
    engine::LogCapture log;
    fx->OnRenderImage(src, dst);
    ExpectCopy(*src, *dst);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "FXAA needs a material"));
}

}  // namespace
}  // namespace effects_test
