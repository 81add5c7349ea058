// Textures (pixel rows, wrap and clamp, copies), sprites, meshes (triangle checks, bounds) and the
// render/quality settings with their reset per engine run.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/testing/engine_fixture.h"
#include "render/mesh.h"
#include "render/settings.h"
#include "render/sprite.h"
#include "render/texture.h"

namespace {

using engine::Color;
using render::Texture2D;

// Checks texture pixels, sprite sizes, mesh validation and bounds, and the render settings. The
// asset tests work on plain objects and need no engine. The settings test does start one, since it
// restarts the engine to see changed values return to their defaults.
TEST(RenderTexture, PixelsWrapOrClampAndCopiesAreIndependent) {
    Texture2D t(2, 2, "t");
    t.SetPixel(0, 0, Color(1, 0, 0, 1));  // bottom left
    t.SetPixel(1, 1, Color(0, 0, 1, 1));  // top right
    EXPECT_EQ(t.image.rgba[(1 * 2 + 0) * 4], 255) << "row 0 is the last image row";
    EXPECT_FALSE(t.uploaded);
    t.Apply();
    EXPECT_TRUE(t.uploaded);

    t.wrapMode = render::WrapMode::Repeat;
    // With a side of 2, coordinate 2 wraps to 0 and -1 wraps to 1, so these reads hit the red
    // bottom left and the blue top right pixel. Clamp below turns 5 into 1 instead.
    EXPECT_EQ(t.GetPixel(2, 2), Color(1, 0, 0, 1));
    EXPECT_EQ(t.GetPixel(-1, -1), Color(0, 0, 1, 1));
    t.wrapMode = render::WrapMode::Clamp;
    EXPECT_EQ(t.GetPixel(5, 5), Color(0, 0, 1, 1));

    auto original = std::make_shared<Texture2D>(1, 1, "one");
    auto copy = engine::Instantiate(original);
    copy->SetPixel(0, 0, Color(0, 1, 0, 1));
    // A new texture is filled with zeros, so the original must still read as transparent black
    // after the copy is painted green.
    EXPECT_EQ(original->GetPixel(0, 0), Color(0, 0, 0, 0));
    EXPECT_EQ(copy->Name(), "one(Clone)");

    // A default-made texture has no pixels: the write is dropped and the read gives clear.
    Texture2D empty;
    empty.SetPixel(0, 0, Color(1, 1, 1, 1));
    EXPECT_EQ(empty.GetPixel(0, 0), Color::Clear());
    EXPECT_THROW(Texture2D(0, 4), std::invalid_argument);
}

TEST(RenderSprite, SizeFollowsRectAndPixelsPerUnit) {
    auto tex = std::make_shared<Texture2D>(64, 32, "atlas");
    // 50 / 10 = 5 and 20 / 10 = 2; the size comes from the rect, and the texture's own 64 by 32
    // plays no part.
    auto s = render::Sprite::Create(tex, {0, 0, 50, 20}, {0, 0}, 10);
    EXPECT_EQ(s->texture, tex);
    EXPECT_FLOAT_EQ(s->Size().x, 5);
    EXPECT_FLOAT_EQ(s->Size().y, 2);
    EXPECT_EQ(engine::Instantiate(s)->texture, tex) << "a copy shares its texture";
}

TEST(RenderMesh, TrianglesAreCheckedAndBoundsEncloseTheVertices) {
    render::Mesh m("quad");
    // Set before the triangles, as indices are checked against the vertices present at the time of
    // the call.
    m.vertices = {{-1, 0, 0}, {3, 0, 0}, {3, 2, 1}};
    m.SetTriangles({0, 1, 2});
    // Two indices form no whole triangle, and in the next call index 3 lies past the last vertex,
    // 2.
    EXPECT_THROW(m.SetTriangles({0, 1}), std::invalid_argument);
    EXPECT_THROW(m.SetTriangles({0, 1, 3}), std::invalid_argument);
    EXPECT_EQ(m.Triangles().size(), 3u) << "a refused list leaves the triangles";
    m.RecalculateBounds();
    // The corners are (-1, 0, 0) and (3, 2, 1), so the size is (4, 2, 1) and the extents are half
    // of it.
    EXPECT_EQ(m.GetBounds().center, engine::Vector3(1, 1, 0.5f));
    EXPECT_EQ(m.GetBounds().extents, engine::Vector3(2, 1, 0.5f));
    m.Clear();
    EXPECT_EQ(m.VertexCount(), 0);
    EXPECT_TRUE(m.Triangles().empty());
}

TEST(RenderSettings, QualityLevelsSetValuesAndEveryRunStartsAfresh) {
    engine::testing::EngineFixture fixture;
    auto& q = render::QualitySettings::Current();
    EXPECT_EQ(render::QualitySettings::Names()[render::QualitySettings::GetQualityLevel()], "High");
    render::QualitySettings::SetQualityLevel(0);
    EXPECT_EQ(render::QualitySettings::Current().shadows, render::ShadowQuality::Disable);
    // A level out of range is ignored rather than clamped, so the 0 set before stays.
    render::QualitySettings::SetQualityLevel(99);
    EXPECT_EQ(render::QualitySettings::GetQualityLevel(), 0);
    // Quality, fog and HDR support are all moved off their starting values, so the restart has
    // something to undo in each.
    q.pixelLightCount = 2;
    render::RenderSettings::Current().fog = true;
    render::SystemInfo::SetSupportsHDR(false);
    fixture.Restart();
    // Back at the starting level, not at the 0 chosen before the restart.
    EXPECT_EQ(render::QualitySettings::GetQualityLevel(), 3);
    EXPECT_NE(render::QualitySettings::Current().pixelLightCount, 2);
    EXPECT_FALSE(render::RenderSettings::Current().fog);
    EXPECT_TRUE(render::SystemInfo::SupportsHDR());
}

}  // namespace
