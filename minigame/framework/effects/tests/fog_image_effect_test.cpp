// FogImageEffect: lookup texels from the gradients, the old textures destroyed, material values,
// the blit and the copy without material.
#include "effects_fixture.h"

namespace effects_test {
namespace {

using Fog = CasualGame::lib_Vorlane::ImageEffects::FogImageEffect;

// Checks how the fog turns its two gradients into lookup textures and passes them, with its
// numbers, to the material. The tests call OnValidate to build the textures and again to rebuild
// them, or run one frame to reach Start without gradients. The blit is then tested with a material
// and without one.
class FogImageEffect : public EffectsFixture {
protected:
    // Alpha has its own key list, so it is ramped separately from the colour.
    static engine::Gradient Ramp(Color from, Color to) {
        engine::Gradient g;
        g.SetKeys({{from, 0}, {to, 1}}, {{from.a, 0}, {to.a, 1}});
        return g;
    }
};

TEST_F(FogImageEffect, LookupTexturesFollowTheGradients) {
    auto fog = camera_object_->AddComponent<Fog>();
    EXPECT_EQ(fog->_camera, camera_);
    fog->material = std::make_shared<render::Material>(render::Shader::Find("Fog"));
    fog->distanceGradient = Ramp(Color(1, 0, 0, 1), Color(0, 0, 1, 0.5f));
    fog->heightGradient = Ramp(Color(0, 1, 0, 1), Color(1, 1, 1, 1));
    fog->near = 2;
    fog->far = 50;
    fog->useHeight = true;
    fog->OnValidate();

    // Keeps hold of the first texture, so it can still be examined after the rebuild has replaced
    // it.
    auto distance = fog->_lutDepth;
    ASSERT_TRUE(distance);
    EXPECT_EQ(distance->Width(), 256);
    EXPECT_EQ(distance->Height(), 1);
    EXPECT_FALSE(distance->mipChain);
    EXPECT_EQ(distance->wrapMode, render::WrapMode::Clamp);
    EXPECT_EQ(distance->filterMode, render::FilterMode::Bilinear);
    EXPECT_TRUE(distance->uploaded);
    // Both ends and the middle: texel i samples the gradient at i / 255, so 0 and 255 hit the end
    // keys exactly and 128 falls at about 0.502.
    for (int i : {0, 128, 255}) {
        SCOPED_TRACE(i);
        auto expect_texel = [&](const render::Texture2D& lut, const engine::Gradient& g) {
            Color want = g.Evaluate(float(i) / 255), got = lut.GetPixel(i, 0);
            // One step of an 8-bit channel is allowed for rounding.
            EXPECT_NEAR(got.r, want.r, 1.0f / 255);
            EXPECT_NEAR(got.g, want.g, 1.0f / 255);
            EXPECT_NEAR(got.b, want.b, 1.0f / 255);
            EXPECT_NEAR(got.a, want.a, 1.0f / 255);
        };
        expect_texel(*distance, *fog->distanceGradient);
        expect_texel(*fog->_lutHeight, *fog->heightGradient);
    }

    // A reference, so the check after the rebuild reads the material's new values.
    const render::Material& m = *fog->material;
    EXPECT_EQ(m.GetTexture("_DistanceLUT"), distance);
    EXPECT_EQ(m.GetTexture("_HeightLUT"), fog->_lutHeight);
    EXPECT_EQ(m.GetFloat("_Near"), 2);
    EXPECT_EQ(m.GetFloat("_Far"), 50);
    EXPECT_EQ(m.GetFloat("_UseDistanceFog"), 1);
    EXPECT_EQ(m.GetFloat("_UseHeightFog"), 1);
    EXPECT_EQ(m.GetFloat("_UseHeightFogOnSky"), 0);
    // This and the blend were not set by the test; they are the component's defaults.
    EXPECT_EQ(m.GetFloat("_HighWorldY"), 10);
    EXPECT_EQ(m.GetFloat("_DistanceHeightBlend"), 0.5f);

    // An edit rebuilds: the old texture is destroyed at once.
    fog->useDistance = false;
    fog->OnValidate();
    EXPECT_TRUE(distance->IsDestroyed());
    EXPECT_NE(fog->_lutDepth, distance);
    // Switching distance fog off clears its flag, yet the distance texture is still rebuilt.
    EXPECT_EQ(m.GetFloat("_UseDistanceFog"), 0);
}

TEST_F(FogImageEffect, StartsWithoutGradientsAndCopiesWithoutMaterial) {
    auto fog = camera_object_->AddComponent<Fog>();
    fog->material = std::make_shared<render::Material>(render::Shader::Find("Fog"));
    engine::Engine::RunFrames(1);  // Start
    // Without a gradient no texture is made, but Start still writes the numbers, as the default
    // far value of 100 shows.
    EXPECT_FALSE(fog->_lutDepth);
    EXPECT_EQ(fog->material->GetFloat("_Far"), 100);

    auto src = Image(8, 8), dst = Image(8, 8);
    Paint(*src);
    render::Graphics::ClearBlitLog();
    fog->OnRenderImage(src, dst);
    // A single blit through the fog shader does the whole effect.
    ASSERT_EQ(render::Graphics::BlitLog().size(), 1u);
    EXPECT_EQ(render::Graphics::BlitLog()[0].shader, "Fog");

    fog->material = nullptr;
    // A separate target, because `dst` already holds the fogged picture.
    auto copy = Image(8, 8);
    fog->OnRenderImage(src, copy);
    ExpectCopy(*src, *copy);
}

}  // namespace
}  // namespace effects_test
