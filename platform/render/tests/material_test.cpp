// Materials, per-renderer copies, the temporary-image pool and blit chains.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "render/graphics.h"
#include "render/material.h"
#include "render/render_image.h"
#include "render/renderer.h"

namespace {

using engine::Color;
using render::Graphics;
using render::Material;
using render::RenderImage;
using render::Shader;

// Checks material values, per-renderer copies, sorting layers, the pool of temporary images and
// blits through registered passes. The fixture starts the engine before the renderer types are
// registered, and both happen before a test body adds a renderer. Temporaries go back to the pool
// through ReleaseTemporary or are reclaimed at the end of a frame. A blit with a material runs the
// pass registered under its shader's name, or copies the pixels if there is none.
class MaterialTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture;
    bool registered = (render::Renderer::RegisterTypes(), true);
};

TEST_F(MaterialTest, PropertiesByNameAndIdKeywordsTagsAndCopies) {
    auto m = std::make_shared<Material>(Shader::Find("Custom/Glow"), "glow");
    // A name maps to one id for good, so a value set by id can be read by name, and the other way
    // round.
    int id = Shader::PropertyToID("_Intensity");
    EXPECT_EQ(id, Shader::PropertyToID("_Intensity"));
    EXPECT_EQ(Shader::PropertyName(id), "_Intensity");
    m->SetFloat(id, 2.5f);
    EXPECT_EQ(m->GetFloat("_Intensity"), 2.5f);
    // Reading an absent property gives 0 and must not create it, which the next check confirms.
    EXPECT_EQ(m->GetFloat("_Missing"), 0);
    EXPECT_FALSE(m->HasProperty("_Missing"));
    m->SetColor("_Color", Color(1, 0, 0));
    m->SetVectorArray("_Points", {{1, 2, 3, 4}, {5, 6, 7, 8}});
    // The first call fixed the length, so the first two vectors replace the old ones and the third
    // is dropped.
    m->SetVectorArray("_Points", {{9, 9, 9, 9}, {0, 0, 0, 0}, {7, 7, 7, 7}});  // keeps length 2
    EXPECT_EQ(m->GetVectorArray("_Points").size(), 2u);
    EXPECT_EQ(m->GetVectorArray("_Points")[0], (engine::Vector4{9, 9, 9, 9}));
    m->EnableKeyword("GLOW_ON");
    m->SetOverrideTag("RenderType", "Transparent");
    // Only RenderType was set, so asking for Queue returns the fallback passed in.
    EXPECT_EQ(m->GetTag("Queue", "Geometry"), "Geometry");

    auto copy = engine::Instantiate(m);
    EXPECT_EQ(copy->Name(), "glow(Clone)");
    EXPECT_EQ(copy->GetShader(), m->GetShader());
    EXPECT_TRUE(copy->IsKeywordEnabled("GLOW_ON"));
    EXPECT_EQ(copy->GetTag("RenderType"), "Transparent");
    // The copy shares the shader but owns its values: 9 and the disabled keyword must not show up
    // in m, which keeps 2.5 and GLOW_ON.
    copy->SetFloat("_Intensity", 9);
    copy->DisableKeyword("GLOW_ON");
    EXPECT_EQ(m->GetFloat("_Intensity"), 2.5f);
    EXPECT_TRUE(m->IsKeywordEnabled("GLOW_ON"));
    // Starts with no shader, to show that the values are carried over without one.
    Material other(nullptr);
    other.CopyPropertiesFromMaterial(*copy);
    EXPECT_EQ(other.GetFloat(id), 9);
    EXPECT_EQ(other.GetColor("_Color"), Color(1, 0, 0));
}

// The first GetMaterial call gives the renderer a copy of its own, and from then on SharedMaterial
// returns that copy for a, while b still uses the original.
TEST_F(MaterialTest, PerRendererMaterialLeavesTheSharedOneAlone) {
    auto shared = std::make_shared<Material>(Shader::Find("Standard"), "wood");
    shared->SetColor("_Color", Color::White());
    auto a = engine::SceneObject::Create("a")->AddComponent<render::MeshRenderer>();
    auto b = engine::SceneObject::Create("b")->AddComponent<render::MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    auto own = a->GetMaterial();
    EXPECT_EQ(own, a->GetMaterial());  // copied once
    EXPECT_EQ(own->Name(), "wood (Instance)");
    own->SetColor("_Color", Color(0, 1, 0));
    EXPECT_EQ(shared->GetColor("_Color"), Color::White());
    EXPECT_EQ(b->SharedMaterial(), shared);
    EXPECT_EQ(a->SharedMaterial(), own);
    // The handle reports whether the asset has been destroyed. The local own pointer still holds
    // the object, so its memory outlives the renderer even though the handle reads as none.
    engine::Handle<engine::AssetObject> own_handle(own.get());
    engine::DestroyImmediate(a->OwnerHandle());
    EXPECT_TRUE(own_handle.IsNone());  // the copy dies with its renderer
    // The renderer destroys the copy it made, not the material it was given.
    EXPECT_FALSE(shared->IsDestroyed());
}

TEST_F(MaterialTest, SortingLayersAndPropertyBlocks) {
    int ui = render::SortingLayer::Add("UI");
    // Adding a name a second time returns the existing id instead of making another layer.
    EXPECT_EQ(render::SortingLayer::Add("UI"), ui);
    auto r = engine::SceneObject::Create("s")->AddComponent<render::SpriteRenderer>();
    r->SetSortingLayerName("UI");
    r->SetSortingOrder(5);
    EXPECT_EQ(r->SortingLayerID(), ui);
    EXPECT_EQ(r->SortingLayerName(), "UI");
    // An unknown name moves the renderer to layer 0; it does not stay on UI.
    r->SetSortingLayerName("Nope");
    EXPECT_EQ(r->SortingLayerID(), 0);
    render::MaterialPropertyBlock block;
    block.SetFloat("_Fill", 0.5f);
    r->SetPropertyBlock(block);
    render::MaterialPropertyBlock out;
    r->GetPropertyBlock(out);
    EXPECT_EQ(out.GetFloat("_Fill"), 0.5f);
}

TEST_F(MaterialTest, TemporariesAreReusedAndLeaksReclaimedAtFrameEnd) {
    auto a = RenderImage::GetTemporary(8, 8);
    RenderImage::ReleaseTemporary(a);
    auto b = RenderImage::GetTemporary(8, 8);
    EXPECT_EQ(a, b);  // reused
    // b is still in use here, so the pool has to hand out a different image.
    auto hdr = RenderImage::GetTemporary(8, 8, render::ImageFormat::RGBAFloat);
    EXPECT_NE(hdr, b);
    RenderImage::ReleaseTemporary(b);
    RenderImage::ReleaseTemporary(hdr);
    // A second release must change nothing; counting it would bring the number of outstanding
    // images to -1.
    RenderImage::ReleaseTemporary(hdr);  // twice: nothing
    EXPECT_EQ(RenderImage::OutstandingTemporaries(), 0);

    std::vector<std::string> warnings;
    int sink = engine::Log::AddSink([&](const engine::LogEntry& e) {
        if (e.level == engine::LogLevel::Warning) warnings.push_back(e.message);
    });
    // Each frame takes one image and drops it without a release, and the end of the frame reclaims
    // it: 50 frames, 50 reclaimed. The pool may hold at most 2 afterwards, although at least three
    // different images were in use, so some must have been let go.
    for (int frame = 0; frame < 50; ++frame) {
        RenderImage::GetTemporary(16, 16);  // a leaking effect
        engine::Engine::RunFrame();
    }
    // The sink writes into the local vector by reference, so it has to be removed before the test
    // returns.
    engine::Log::RemoveSink(sink);
    EXPECT_EQ(RenderImage::OutstandingTemporaries(), 0);
    EXPECT_LE(RenderImage::PooledTemporaries(), 2);
    EXPECT_EQ(RenderImage::ReclaimedTemporaries(), 50);
    // Fifty leaks produce a single warning, not one per frame.
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(MaterialTest, BlitChainRunsRegisteredPassesInOrder) {
    std::vector<std::string> ran;
    // The pass keeps ran by reference and may therefore run only while this test is active.
    Graphics::RegisterPass(
        "FX/Tint", [&](const RenderImage* src, RenderImage& dst, const Material& m, int pass) {
            ran.push_back("tint " + std::to_string(pass));
            Color tint = m.GetColor("_Tint");
            Color c = src->GetPixel(0, 0);
            dst.Fill({c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a});
        });
    Graphics::RegisterPass("FX/Invert",
                           [&](const RenderImage* src, RenderImage& dst, const Material&, int) {
                               ran.push_back("invert");
                               Color c = src->GetPixel(0, 0);
                               dst.Fill({1 - c.r, 1 - c.g, 1 - c.b, c.a});
                           });
    Material tint(Shader::Find("FX/Tint"));
    tint.SetColor("_Tint", Color(0.5f, 1, 1));
    Material invert(Shader::Find("FX/Invert"));
    auto src = std::make_shared<RenderImage>(4, 4);
    src->Fill(Color::White());
    auto mid = RenderImage::GetTemporary(4, 4);
    auto dst = std::make_shared<RenderImage>(2, 2);
    Graphics::ClearBlitLog();
    // White times the tint (0.5, 1, 1) gives (0.5, 1, 1), and inverting that gives (0.5, 0, 0).
    // Run the other way round, the result would be black, so the colour depends on the order too.
    Graphics::Blit(src, mid, tint, 0);
    Graphics::Blit(mid, dst, invert);
    RenderImage::ReleaseTemporary(mid);
    EXPECT_EQ(ran, (std::vector<std::string>{"tint 0", "invert"}));
    Color out = dst->GetPixel(1, 1);
    EXPECT_NEAR(out.r, 0.5f, 0.01f);
    EXPECT_NEAR(out.g, 0, 0.01f);
    ASSERT_EQ(Graphics::BlitLog().size(), 2u);
    EXPECT_EQ(Graphics::BlitLog()[0].shader, "FX/Tint");
    EXPECT_EQ(Graphics::BlitLog()[1].destinationId, dst->InstanceId());
    // A shader without a pass copies (nearest pixel).
    Graphics::Blit(dst, src, Material(Shader::Find("Plain")));
    EXPECT_NEAR(src->GetPixel(3, 3).r, 0.5f, 0.01f);
    EXPECT_THROW(RenderImage(0, 4), std::invalid_argument);
}

}  // namespace
