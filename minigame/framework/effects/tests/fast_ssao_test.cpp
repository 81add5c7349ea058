// FastSSAO: material values, temporaries and pass order, pixels against the plain loop, the copy
// without a material, and the stand-alone copy's depth mode.
#include "effects_fixture.h"

namespace effects_test {
namespace {

using SSAO = CasualGame::lib_Vorlane::ImageEffects::FastSSAO;

// Checks the occlusion effect in three ways: a spy material shows the values and the four blits,
// the reference shader gives pixels to compare with a plain loop, and a missing material must give
// a plain copy. The last test also sets the framework variant, which leaves the camera's depth
// mode alone, against the stand-alone one, which changes it.
class FastSSAO : public EffectsFixture {};

TEST_F(FastSSAO, MaterialValuesPassesAndTemporaries) {
    auto ao = camera_object_->AddComponent<SSAO>();
    // The camera is already found when the component is added; no frame has run yet.
    EXPECT_EQ(ao->cam, camera_);
    EXPECT_TRUE(ao->ImageEffectOpaque());
    ao->material = SpyMaterial("SpySSAO", "_BlurTex");
    ao->Intensity = 2;
    ao->BlurAmount = 0.3f;
    ao->Radius = 3;
    ao->Area = 0.4f;
    // Fast mode changes only the keyword; values, sizes and pass order have to be the same in both
    // rounds. Going from true to false also shows that the keyword is cleared.
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast);
        ao->FastMode = fast;
        spied_.clear();
        auto src = Image(21, 11), dst = Image(21, 11);
        ao->OnRenderImage(src, dst);
        const render::Material& m = *ao->material;
        EXPECT_EQ(m.GetFloat("_Intensity"), 2);
        EXPECT_FLOAT_EQ(m.GetFloat("_BlurAmount"), 0.3f);
        // The shader gets half the radius, 3 / 2 = 1.5, and the area plus 0.1, 0.4 + 0.1 = 0.5.
        EXPECT_FLOAT_EQ(m.GetFloat("_Radius"), 1.5f);
        EXPECT_FLOAT_EQ(m.GetFloat("_Area"), 0.5f);
        EXPECT_EQ(m.IsKeywordEnabled("FAST"), fast);
        ASSERT_EQ(spied_.size(), 4u);
        // Occlusion at 21x11, blurred to 10x5 and 5x2, applied with the quarter image.
        const int want[4][5] = {
            {0, 21, 11, 21, 11}, {1, 21, 11, 10, 5}, {1, 10, 5, 5, 2}, {2, 21, 11, 21, 11}};
        for (int i = 0; i < 4; ++i) {
            const SpyBlit& s = spied_[size_t(i)];
            EXPECT_EQ((std::vector<int>{s.pass, s.sw, s.sh, s.dw, s.dh}),
                      std::vector<int>(want[i], want[i] + 5))
                << i;
        }
        // The final pass reads the smallest blurred image through _BlurTex.
        EXPECT_EQ(spied_[3].textureId, spied_[2].destinationId);
        EXPECT_EQ(spied_[3].destinationId, dst->InstanceId());
        EXPECT_EQ(RenderImage::OutstandingTemporaries(), 0);
    }

    // A screen under 4 pixels keeps a 1-pixel quarter image.
    spied_.clear();
    ao->OnRenderImage(Image(3, 2), Image(3, 2));
    ASSERT_EQ(spied_.size(), 4u);
    // A quarter of 3 x 2 rounds down to 0 x 0, so each side has to be raised to 1.
    EXPECT_EQ((std::vector<int>{spied_[2].dw, spied_[2].dh}), (std::vector<int>{1, 1}));
}

TEST_F(FastSSAO, PixelsEqualThePlainLoop) {
    ref::RegisterReferencePasses();
    auto ao = camera_object_->AddComponent<SSAO>();
    ao->material = std::make_shared<render::Material>(render::Shader::Find(ref::kSSAOShader));
    ao->Intensity = 1.5f;
    auto src = Image(16, 16), dst = Image(16, 16);
    Paint(*src);
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        ao->FastMode = fast;
        ao->OnRenderImage(src, dst);
        // Only the intensity was set above; the other numbers are what the component's defaults
        // come to in the shader.
        ref::SSAOValues v{1.5f, 1, 0.5f, 1.1f, fast};
        // Work images at full, half and quarter size, matching the temporaries of the effect.
        ref::FloatImage a(16, 16), b(8, 8), c(4, 4), expected(16, 16);
        ref::PlainSSAO(ToFloat(*src), expected, v, a, b, c);
        ExpectSamePixels(*dst, expected);
    }
    // Confirms that the effect altered the picture, so the equality above is not just two copies.
    EXPECT_NE(dst->GetPixel(5, 5), src->GetPixel(5, 5));
}

TEST_F(FastSSAO, CopiesWithoutMaterialAndStandAloneSetsDepth) {
    auto ao = camera_object_->AddComponent<SSAO>();
    auto src = Image(8, 8), dst = Image(8, 8);
    Paint(*src);
    ao->OnRenderImage(src, dst);
    ExpectCopy(*src, *dst);
    // Adding and running the framework variant leaves the mode as it was.
    EXPECT_EQ(camera_->depthTextureMode, uint32_t(render::DepthNone));

    engine::ObjectHandle other = engine::SceneObject::Create("Other");
    auto cam = other->AddComponent<render::Camera>();
    // Starts from another mode, so the exact match with Depth shows that the old value is
    // replaced, not added to.
    cam->depthTextureMode = render::DepthNormals;
    auto alone = other->AddComponent<CasualGame::Holvi::FastSSAO>();
    EXPECT_EQ(cam->depthTextureMode, uint32_t(render::Depth));
    EXPECT_FALSE(alone->ImageEffectOpaque());
    EXPECT_TRUE(
        CasualGame::lib_Vorlane::ImageEffects::FastSSAOO_Transparent().ImageEffectOpaque() ==
        false);
}

}  // namespace
}  // namespace effects_test
