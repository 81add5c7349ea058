// FastBloom: level counts, material values, pass order and temporaries, pixels against the plain
// loop, the copies it makes instead of a bloom, and both framework copies.
#include <cmath>

#include "effects_fixture.h"

namespace effects_test {
namespace {

using Bloom = CasualGame::lib_Vorlane::ImageEffects::FastBloom;
namespace S = CasualGame::TamskGShared;

// Checks the bloom from its level arithmetic up to a whole camera render. Most tests call
// OnRenderImage directly: with a spy material they look at material values, pass order and
// temporaries, and with the reference shader they compare pixels with a plain loop. The remaining
// tests cover the cases that end in a simple copy and the order in which the camera runs the
// opaque and the final variant.
class FastBloom : public EffectsFixture {
protected:
    Bloom& AddBloom() {
        bloom_ = camera_object_->AddComponent<Bloom>();
        return *bloom_;
    }
    engine::Handle<Bloom> bloom_;
};

TEST_F(FastBloom, LevelCounts) {
    struct Case {
        int w, h, levels;
    };
    // The count is log2 of half the longer side, minus 1, rounded down: 1920 gives log2(960) - 1 =
    // 8.9, so 8. For 4 x 4 this is 0 and is raised to 1; for 8192 it would be 11, but the result
    // is held at 9.
    for (const Case& c : {Case{1920, 1080, 8}, Case{32, 32, 3}, Case{4, 4, 1}, Case{1, 1, 1},
                          Case{8192, 8192, 9}, Case{1001, 37, 7}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(Bloom::AutoLevelCount(c.w, c.h), c.levels);
    }
}

TEST_F(FastBloom, MaterialValues) {
    Bloom& b = AddBloom();
    b.material = SpyMaterial("SpyBloom", "_BloomTex");
    auto src = Image(16, 16), dst = Image(16, 16);
    struct Case {
        float diffusion;
        float blur;
    };
    // The blur amount is kept between 0.05 and 0.95, so the settings -1 and 2 land on the limits
    // and 0.5 passes unchanged.
    for (const Case& c : {Case{-1, 0.05f}, Case{0.5f, 0.5f}, Case{2, 0.95f}}) {
        b.BloomDiffusion = c.diffusion;
        b.OnRenderImage(src, dst);
        EXPECT_FLOAT_EQ(b.material->GetFloat("_BlurAmount"), c.blur) << c.diffusion;
    }

    // Black falls back to a white tint; the tint is scaled by the amount.
    b.BloomColor = Color(0, 0, 0, 1);
    b.BloomAmount = 2;
    b.OnRenderImage(src, dst);
    // The amount scales alpha as well, so white times 2 has 2 in all four channels.
    EXPECT_EQ(b.material->GetColor("_BloomColor"), Color(2, 2, 2, 2));
    // A grey tint is divided by its own luminance: (0.5 gamma -> 0.2140 linear) / 0.2140 = 1.
    b.BloomColor = Color(0.5f, 0.5f, 0.5f, 1);
    b.BloomAmount = 1;
    b.OnRenderImage(src, dst);
    Color grey = b.material->GetColor("_BloomColor");
    EXPECT_NEAR(grey.r, 1, 1e-5f);
    // Alpha is divided by the luminance too but is not converted from gamma, so it becomes 1 /
    // 0.2140, about 4.67.
    EXPECT_NEAR(grey.a, 1 / S::GammaToLinear(0.5f), 1e-4f);

    // Threshold 0.5 (gamma) is 0.21404 linear; softness 0.5 gives knee 0.10702.
    b.BloomThreshold = 0.5f;
    b.BloomSoftness = 0.5f;
    b.OnRenderImage(src, dst);
    engine::Vector4 data = b.material->GetVector("_BloomData");
    const float t = 0.214041f, knee = t * 0.5f;
    // With t = 0.2140 and knee = 0.1070 the vector is about (0.2140, 0.1070, 0.2140, 2.335). The
    // small constant in the last term keeps the division defined when the knee is 0.
    EXPECT_NEAR(data.x, t, 1e-5f);
    EXPECT_NEAR(data.y, t - knee, 1e-5f);
    EXPECT_NEAR(data.z, 2 * knee, 1e-5f);
    EXPECT_NEAR(data.w, 1 / (4 * knee + 0.0001f), 1e-3f);

    // Without HDR support the effect falls back to RGBA32 and turns on the RGBM keyword; both
    // directions are checked on the same material, so the keyword must also be cleared.
    for (bool hdr : {true, false}) {
        render::SystemInfo::SetSupportsHDR(hdr);
        spied_.clear();
        b.OnRenderImage(src, dst);
        EXPECT_EQ(b.material->IsKeywordEnabled("_USE_RGBM"), !hdr);
        EXPECT_EQ(b.rgbm, !hdr);
        EXPECT_EQ(b.format, hdr ? ImageFormat::RGBAFloat : ImageFormat::RGBA32);
    }
}

TEST_F(FastBloom, PassOrderTemporarySizesAndRelease) {
    Bloom& b = AddBloom();
    b.material = SpyMaterial("SpyBloom", "_BloomTex");
    // 45 x 23: levels 22x11, 11x5, 5x2 (log2(22) - 1 = 3.46 -> 3).
    auto src = Image(45, 23), dst = Image(45, 23);
    b.OnRenderImage(src, dst);
    // Three levels take 2 * 3 = 6 blits: one prefilter, two down, two up and the combine.
    ASSERT_EQ(spied_.size(), 6u);
    struct Want {
        int pass, sw, sh, dw, dh, texW, texH;
    };
    // Each size is half the one before, rounded down: 45, 22, 11, 5. Pass 2 draws from a down
    // level into an image of equal size and reads the next smaller level as its texture; pass 3
    // joins the full-size source with the largest level.
    const Want want[] = {
        {0, 45, 23, 22, 11, 0, 0}, {1, 22, 11, 11, 5, 0, 0},   {1, 11, 5, 5, 2, 0, 0},
        {2, 11, 5, 11, 5, 5, 2},   {2, 22, 11, 22, 11, 11, 5}, {3, 45, 23, 45, 23, 22, 11},
    };
    for (size_t i = 0; i < spied_.size(); ++i) {
        SCOPED_TRACE(i);
        const SpyBlit& s = spied_[i];
        EXPECT_EQ(s.pass, want[i].pass);
        EXPECT_EQ((std::vector<int>{s.sw, s.sh, s.dw, s.dh}),
                  (std::vector<int>{want[i].sw, want[i].sh, want[i].dw, want[i].dh}));
        EXPECT_EQ(s.texW, want[i].texW);
        EXPECT_EQ(s.texH, want[i].texH);
    }
    // The up-sample chain: the first reads the last down level, the next the up level above it,
    // and the combine reads up[0] (the destination of the last up-sample).
    EXPECT_EQ(spied_[3].textureId, spied_[2].destinationId);
    EXPECT_EQ(spied_[4].textureId, spied_[3].destinationId);
    EXPECT_EQ(spied_[5].textureId, spied_[4].destinationId);
    EXPECT_EQ(spied_[5].sourceId, src->InstanceId());
    EXPECT_EQ(spied_[5].destinationId, dst->InstanceId());
    EXPECT_EQ(RenderImage::OutstandingTemporaries(), 0);
    // The property is cleared, so the material does not hold on to a temporary that was given
    // back.
    EXPECT_FALSE(b.material->GetTexture("_BloomTex"));

    // Set iterations, down to 1-pixel levels; one level binds down[0] for the combine.
    b.SetBloomIterations = true;
    // Seven levels make the width run 22, 11, 5, 2, 1, 1, 1: it stays at 1 instead of reaching 0.
    for (int n : {7, 1}) {
        SCOPED_TRACE(n);
        spied_.clear();
        b.BloomIterations = n;
        b.OnRenderImage(src, dst);
        // One first pass, n - 1 down, n - 1 up and one combine add up to 2n.
        ASSERT_EQ(spied_.size(), size_t(2 * n));
        // With one level there is no up-sample, so the combine reads the output of the very first
        // blit.
        EXPECT_EQ(spied_.back().textureId,
                  n == 1 ? spied_[0].destinationId : spied_[spied_.size() - 2].destinationId);
        if (n == 7) {
            EXPECT_EQ(spied_[6].dw, 1);  // 45 halves to 1 within seven levels
        }
        EXPECT_EQ(RenderImage::OutstandingTemporaries(), 0);
    }
}

TEST_F(FastBloom, PixelsEqualThePlainLoop) {
    ref::RegisterReferencePasses();
    Bloom& b = AddBloom();
    b.material = std::make_shared<render::Material>(render::Shader::Find(ref::kBloomShader));
    b.BloomThreshold = 0.8f;
    b.BloomSoftness = 0.3f;
    b.BloomColor = Color(1, 0.8f, 0.6f, 1);
    auto src = Image(16, 16), dst = Image(16, 16);
    Paint(*src);
    for (bool set_one : {false, true}) {
        SCOPED_TRACE(set_one ? "one level" : "automatic levels");
        b.SetBloomIterations = set_one;
        // Set in both rounds but used only when SetBloomIterations is on.
        b.BloomIterations = 1;
        b.OnRenderImage(src, dst);

        // Values are read back from the material, so this test judges only the passes;
        // MaterialValues covers the numbers themselves.
        ref::BloomValues v{b.material->GetFloat("_BlurAmount"), b.material->GetColor("_BloomColor"),
                           b.material->GetVector("_BloomData")};
        std::vector<ref::FloatImage> down, up;
        // Automatic mode gives 2 levels for 16 x 16: log2(8) - 1 = 2.
        ref::MakeBloomLevels(16, 16, set_one ? 1 : 2, down, up);
        ref::FloatImage expected(16, 16);
        ref::PlainBloom(ToFloat(*src), expected, v, down, up);
        ExpectSamePixels(*dst, expected);
        // Guards against both sides agreeing merely because neither changed the picture.
        EXPECT_NE(dst->GetPixel(3, 3), src->GetPixel(3, 3));  // the bloom added something
    }
}

TEST_F(FastBloom, CopiesWhenItHasNothingToDo) {
    Bloom& b = AddBloom();
    auto src = Image(16, 16);
    Paint(*src);
    struct Case {
        const char* what;
        float diffusion, amount;
        bool material;
        bool set_iterations;
        int iterations;
        bool error;
    };
    // Only an explicit iteration count below 1 is reported as an error; the other two are valid
    // settings and copy silently.
    for (const Case& c : {Case{"zero diffusion and amount", 0, 0, true, false, 5, false},
                          Case{"no material", 1, 1, false, false, 5, false},
                          Case{"iterations below 1", 1, 1, true, true, 0, true}}) {
        SCOPED_TRACE(c.what);
        spied_.clear();
        b.BloomDiffusion = c.diffusion;
        b.BloomAmount = c.amount;
        b.material = c.material ? SpyMaterial("SpyBloom", "_BloomTex") : nullptr;
        b.SetBloomIterations = c.set_iterations;
        b.BloomIterations = c.iterations;
        // A new image for each case, so a copy left by the previous round cannot satisfy the
        // check.
        auto dst = Image(16, 16);
        engine::LogCapture log;
        b.OnRenderImage(src, dst);
        // An empty record shows the copy did not go through the bloom shader.
        EXPECT_TRUE(spied_.empty());
        ExpectCopy(*src, *dst);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), c.error ? 1u : 0u);
        EXPECT_EQ(RenderImage::OutstandingTemporaries(), 0);
    }
}

TEST_F(FastBloom, CopiesAndStagesThroughTheCamera) {
    using Opaque = CasualGame::lib_Vorlane::ImageEffects::FastBloom_Opaque;
    using AloneBloom = CasualGame::Holvi::FastBloom;
    EXPECT_TRUE(Opaque().ImageEffectOpaque());
    EXPECT_FALSE(Bloom().ImageEffectOpaque());
    EXPECT_FALSE(AloneBloom().ImageEffectOpaque());
    EXPECT_TRUE(engine::TypeRegistry::Find("CasualGame.Holvi.FastBloom"));

    // Added final first, opaque second: the camera still runs the opaque one first.
    auto final_bloom = camera_object_->AddComponent<AloneBloom>();
    auto opaque_bloom = camera_object_->AddComponent<Opaque>();
    final_bloom->material = SpyMaterial("SpyFinal", "_BloomTex");
    opaque_bloom->material = SpyMaterial("SpyOpaque", "_BloomTex");
    camera_->targetTexture = Image(32, 32);
    // Empties the log so that front() and back() belong to this render alone.
    render::Graphics::ClearBlitLog();
    camera_->Render();
    const auto& log = render::Graphics::BlitLog();
    ASSERT_FALSE(log.empty());
    // Only the ends of the log are checked; the passes of both effects lie between them.
    EXPECT_EQ(log.front().shader, "SpyOpaque");
    EXPECT_EQ(log.back().shader, "SpyFinal");
    EXPECT_EQ(RenderImage::OutstandingTemporaries(), 0);
}

}  // namespace
}  // namespace effects_test
