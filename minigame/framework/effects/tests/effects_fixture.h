// Test fixture of the screen effects: a fresh engine, the effect types, a camera object, and a
// spy pass that records every blit through its shader (pass, sizes, the bound texture's size).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "render/graphics.h"
#include "render/render_image.h"
#include "render/render_types.h"
#include "render/settings.h"
#include "tamskg/effects/image_effects.h"
#include "tamskg/testing/image_passes.h"

namespace effects_test {

using engine::Color;
using render::ImageFormat;
using render::RenderImage;
using render::RenderImagePtr;

namespace ref = CasualGame::TamskGShared::testing;

// Shared ground for the effect tests: each test gets an engine, registered types and an object
// with a camera. SpyMaterial routes blits into spied_, where tests check the order, sizes and ids
// of passes without computing pixels. For pixel tests, Paint makes the input, ToFloat hands it to
// the plain reference loops and ExpectSamePixels compares the results.
struct SpyBlit {
    int pass;
    int sw, sh, dw, dh;
    int texW = 0, texH = 0;  // the spied texture property, 0 when unset
    int sourceId = 0, destinationId = 0, textureId = 0;
};

class EffectsFixture : public ::testing::Test {
protected:
    EffectsFixture() {
        render::RegisterTypes();
        CasualGame::TamskGShared::RegisterImageEffectTypes();
        camera_object_ = engine::SceneObject::Create("Camera");
        camera_ = camera_object_->AddComponent<render::Camera>();
    }

    // A material whose blits are recorded, reading the texture property `texture`.
    render::MaterialPtr SpyMaterial(const std::string& shader, const std::string& texture) {
        // The pass captures `this` and writes to spied_, so it must not run after the fixture is
        // gone.
        render::Graphics::RegisterPass(
            shader, [this, texture](const RenderImage* s, RenderImage& d, const render::Material& m,
                                    int pass) {
                // A blit without a source is recorded with size 0 and id 0.
                SpyBlit b{pass, s ? s->Width() : 0, s ? s->Height() : 0, d.Width(), d.Height()};
                b.sourceId = s ? s->InstanceId() : 0;
                b.destinationId = d.InstanceId();
                // The cast gives null for an unset property and for a texture that is not a
                // RenderImage; both leave the zeros in place.
                if (auto* t = dynamic_cast<const RenderImage*>(m.GetTexture(texture).get())) {
                    b.texW = t->Width(), b.texH = t->Height(), b.textureId = t->InstanceId();
                }
                spied_.push_back(b);
            });
        return std::make_shared<render::Material>(render::Shader::Find(shader), shader);
    }

    static RenderImagePtr Image(int w, int h, ImageFormat f = ImageFormat::RGBAFloat) {
        return std::make_shared<RenderImage>(w, h, f);
    }

    // A deterministic picture with highlights above 1 (HDR).
    static void Paint(RenderImage& image) {
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) {
                // The values run from 0 to 16 / 8 = 2. Pixel (1, 0) gives 7 / 8 = 0.875 and (2, 0)
                // gives 14 / 8 = 1.75, so neighbours differ strongly.
                float v = float((x * 7 + y * 13) % 17) / 8.0f;
                image.SetPixel(x, y, {v, v * 0.5f, float(x) / image.Width(), 1});
            }
    }
    static ref::FloatImage ToFloat(const RenderImage& image) {
        ref::FloatImage out(image.Width(), image.Height());
        auto px = image.FloatPixels();
        out.pixels.assign(px.begin(), px.end());
        return out;
    }
    // The comparison is exact, with no tolerance. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    static void ExpectSamePixels(const RenderImage& image, const ref::FloatImage& expected) {
        // Sizes come first, so a mismatch stops before pixels outside the expected image are read.
        ASSERT_EQ(image.Width(), expected.width);
        ASSERT_EQ(image.Height(), expected.height);
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                ASSERT_EQ(image.GetPixel(x, y), expected.At(x, y)) << x << "," << y;
    }
    // Walks the source's size, so the destination must be at least as large.
    static void ExpectCopy(const RenderImage& source, const RenderImage& destination) {
        for (int y = 0; y < source.Height(); ++y)
            for (int x = 0; x < source.Width(); ++x)
                ASSERT_EQ(destination.GetPixel(x, y), source.GetPixel(x, y));
    }

    // Declared first, so the engine exists before the camera handles and is destroyed after them.
    engine::testing::EngineFixture engine_;
    engine::ObjectHandle camera_object_;
    engine::Handle<render::Camera> camera_;
    std::vector<SpyBlit> spied_;
};

}  // namespace effects_test
