// Object kinds in bundles: a bundle holding every kind loads, references between them and from
// template components resolve to the same objects; bad payloads are refused with their reason.
#include <gtest/gtest.h>

#include <cstring>

#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>

#include "animation/animation_types.h"
#include "animation/animator.h"
#include "assets/bundle.h"
#include "assets/bundle_writer.h"
#include "assets/engine_kinds.h"
#include "assets/object_asset.h"
#include "audio/audio_clip.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/render_types.h"
#include "render/sprite.h"
#include "test_images.h"
#include "ui/graphic.h"
#include "ui/rect_layout.h"

namespace {

using assets::AssetKind;
using assets::Bundle;
using Bytes = std::vector<std::uint8_t>;

// Packs JSON payloads of each object kind into in-memory bundles, loads them back and checks the
// resulting objects. The fixture registers the kinds and component types, Pack adds a shared
// texture and WAV that the payloads refer to by asset name, and Load takes the typed object out of
// its ObjectAsset. The first test follows references between objects and from a template in a
// second bundle, expecting the same objects at both ends. The second loads malformed payloads one
// at a time and looks for the reason in the DescriptionError.
Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A mono 16-bit WAV of n silent samples at 1000 Hz.
Bytes Wav(std::uint32_t n) {
    // WAV numbers are little-endian, so the low byte goes first: 1000 (0x3E8) is written as E8 03
    // 00 00.
    auto u32 = [](Bytes& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [](Bytes& b, std::uint16_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    Bytes b = B("RIFF");
    // The RIFF size leaves out the 8 bytes up to and including itself: 36 further header bytes
    // plus two bytes per sample. For n = 500 that is 1036, in a file of 1044 bytes.
    u32(b, 36 + n * 2);
    for (char c : std::string("WAVEfmt ")) b.push_back(std::uint8_t(c));
    // Length of the format block that follows: PCM, one channel, 1000 Hz, 2000 bytes per second
    // (1000 * 2), 2 bytes per frame, 16 bits per sample. These must agree with each other if the
    // rate or width is changed.
    u32(b, 16);
    u16(b, 1);
    u16(b, 1);
    u32(b, 1000);
    u32(b, 2000);
    u16(b, 2);
    u16(b, 16);
    for (char c : std::string("data")) b.push_back(std::uint8_t(c));
    u32(b, n * 2);
    b.resize(b.size() + n * 2, 0);
    return b;
}

constexpr const char* kMaterial = R"({"kind": "material", "shader": "Custom/Glow",
  "renderQueue": 3000, "floats": {"_Power": 2.5}, "ints": {"_Mode": 2},
  "colors": {"_Color": [1, 0, 0, 1]}, "vectors": {"_Wind": [1, 2, 3, 4]},
  "textures": {"_MainTex": {"asset": "Assets/atlas.png"}}, "floatArrays": {"_W": [1, 2]},
  "keywords": ["GLOW_ON"], "tags": {"RenderType": "Transparent"}})";
constexpr const char* kSprite = R"({"kind": "sprite", "texture": {"asset": "Assets/atlas.png"},
  "rect": [0, 0, 4, 2], "pivot": [0, 0], "pixelsPerUnit": 2})";
constexpr const char* kMesh = R"({"kind": "mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 2, 0]],
  "uv": [[0, 0], [1, 0], [0, 1]], "triangles": [0, 1, 2]})";
constexpr const char* kClip = R"({"kind": "animationclip", "length": 0.5, "wrapMode": "Loop",
  "events": [{"time": 0.25, "functionName": "Step", "intParameter": 3}]})";
// Both states name the same clip asset, which lets the test check that they share one object.
constexpr const char* kController = R"({"kind": "animatorcontroller",
  "parameters": [{"name": "run", "type": "Bool", "default": true}],
  "layers": [{"states": [{"name": "Idle", "motion": {"asset": "Assets/idle.anim"}},
                         {"name": "Run", "motion": {"asset": "Assets/idle.anim"}, "speed": 2}],
              "transitions": [{"from": "Idle", "to": "Run",
                               "conditions": [{"parameter": "run", "mode": "If"}]}]}]})";
constexpr const char* kTemplate = R"({"objects": [{"id": "hero", "name": "Hero", "components": [
  {"type": "RectTransform"},
  {"type": "Image", "fields": {"m_Sprite": {"asset": "Assets/icon.sprite"}}},
  {"type": "MeshFilter", "fields": {"m_Mesh": {"asset": "Assets/tri.mesh"}}},
  {"type": "Animator", "fields": {"m_Controller": {"asset": "Assets/hero.controller"}}}]}]})";

class EngineKindsTest : public ::testing::Test {
protected:
    // Members are constructed before this body, so the engine fixture already exists when the
    // types register. The body runs once per test, so the registrations repeat within the process.
    EngineKindsTest() {
        assets::RegisterEngineKinds();
        ui::RegisterTypes();
        render::RegisterTypes();
        animation::RegisterTypes();
    }
    // Runs before engine_ is destroyed, so bundles are unloaded while the engine is still there.
    ~EngineKindsTest() override { Bundle::UnloadAll(false); }
    engine::testing::EngineFixture engine_;

    // Every bundle made here also holds an 8 x 4 texture and a WAV of 500 samples, so payloads can
    // refer to them without each test adding them.
    std::shared_ptr<Bundle> Pack(std::vector<std::pair<std::string, std::string>> objects) {
        assets::BundleWriter w;
        w.Add("Assets/atlas.png", AssetKind::Texture, assets::testing::MakePng(8, 4));
        w.Add("Assets/hit.wav", AssetKind::Bytes, Wav(500));
        for (auto& [name, json] : objects) w.Add(name, AssetKind::Object, B(json));
        return Bundle::LoadFromMemory(w.Finish(), "kinds.ab");
    }
    template <class T>
    std::shared_ptr<T> Load(Bundle& b, std::string_view name) {
        auto o = b.LoadAsset<assets::ObjectAsset>(name);
        // A null asset comes back as null, so callers can assert on the result instead of crashing
        // here.
        return o ? o->As<T>() : nullptr;
    }
};

TEST_F(EngineKindsTest, ABundleOfEveryKindLoadsAndItsReferencesResolve) {
    auto bundle = Pack({
        {"Assets/glow.mat", kMaterial},
        {"Assets/icon.sprite", kSprite},
        {"Assets/tri.mesh", kMesh},
        {"Assets/hit.audio", R"({"kind": "audioclip", "wav": {"asset": "Assets/hit.wav"}})"},
        {"Assets/bouncy.physic",
         R"({"kind": "physicmaterial", "bounciness": 0.8, "bounceCombine": "Maximum"})"},
        {"Assets/idle.anim", kClip},
        {"Assets/hero.controller", kController},
        {"Assets/atlas.tex", R"({"kind": "texture2d", "texture": {"asset": "Assets/atlas.png"},
                                 "wrapMode": "Clamp", "filterMode": "Point"})"},
        {"Assets/mixer.asset", R"({"kind": "placeholder", "type": "AudioMixer"})"},
    });
    auto mat = Load<render::Material>(*bundle, "Assets/glow.mat");
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->Name(), "Assets/glow.mat");
    EXPECT_EQ(mat->GetShader()->Name(), "Custom/Glow");
    EXPECT_EQ(mat->RenderQueue(), 3000);
    EXPECT_FLOAT_EQ(mat->GetFloat("_Power"), 2.5f);
    EXPECT_EQ(mat->GetInt("_Mode"), 2);
    EXPECT_EQ(mat->GetColor("_Color"), engine::Color(1, 0, 0, 1));
    EXPECT_TRUE(mat->IsKeywordEnabled("GLOW_ON"));
    EXPECT_EQ(mat->GetTag("RenderType"), "Transparent");
    // Compared with the asset loaded directly: the material has to refer to the bundle's own
    // texture, not to a copy.
    EXPECT_EQ(mat->GetTexture("_MainTex"), bundle->LoadAsset("Assets/atlas.png"));

    auto sprite = Load<render::Sprite>(*bundle, "Assets/icon.sprite");
    ASSERT_TRUE(sprite && sprite->texture);
    EXPECT_EQ(sprite->texture->Width(), 8);
    // The rect is 4 x 2 pixels at 2 pixels per unit, which gives 2 x 1 units.
    EXPECT_EQ(sprite->Size(), engine::Vector2(2, 1));
    auto tex = Load<render::Texture2D>(*bundle, "Assets/atlas.tex");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->wrapMode, render::WrapMode::Clamp);
    // Both textures come from Assets/atlas.png, so a pixel in the last row must match even though
    // this one has its own wrap and filter settings.
    EXPECT_EQ(tex->GetPixel(1, 3), sprite->texture->GetPixel(1, 3));

    auto audio = Load<audio::AudioClip>(*bundle, "Assets/hit.audio");
    ASSERT_TRUE(audio);
    // 500 samples at 1000 Hz last 0.5 seconds.
    EXPECT_FLOAT_EQ(audio->Length(), 0.5f);
    auto physic = Load<assets::PhysicMaterialAsset>(*bundle, "Assets/bouncy.physic");
    ASSERT_TRUE(physic);
    EXPECT_FLOAT_EQ(physic->material.bounciness, 0.8f);
    EXPECT_EQ(physic->material.bounceCombine, engine::PhysicMaterialCombine::Maximum);
    auto placeholder = Load<assets::PlaceholderAsset>(*bundle, "Assets/mixer.asset");
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->TypeName(), "AudioMixer");

    auto clip = Load<animation::AnimationClip>(*bundle, "Assets/idle.anim");
    auto controller = Load<animation::AnimatorController>(*bundle, "Assets/hero.controller");
    ASSERT_TRUE(clip && controller);
    EXPECT_EQ(clip->Events().at(0).intParameter, 3);
    EXPECT_EQ(controller->layers.at(0).states.at(1).motion, clip) << "one clip object";

    // Components of a template refer to the same objects.
    auto templ_bundle = [&] {
        assets::BundleWriter w;
        // The template sits alone in a second bundle, so its sprite, mesh and controller
        // references can be met only by the first one, which has to stay loaded until the template
        // is instantiated.
        w.Add("Assets/hero.template", AssetKind::Template, B(kTemplate));
        return Bundle::LoadFromMemory(w.Finish(), "hero.ab");
    }();
    auto hero =
        templ_bundle->LoadAsset<assets::ObjectTemplate>("Assets/hero.template")->Instantiate();
    EXPECT_EQ(hero->GetComponent<ui::Image>()->sprite, sprite);
    EXPECT_EQ(hero->GetComponent<render::MeshFilter>()->sharedMesh,
              Load<render::Mesh>(*bundle, "Assets/tri.mesh"));
    auto animator = hero->GetComponent<animation::Animator>();
    EXPECT_EQ(animator->RuntimeAnimatorController(), controller);
    // Nothing sets "run" on the animator; the value is the parameter's default in the controller's
    // JSON.
    EXPECT_TRUE(animator->GetBool("run"));
}

TEST_F(EngineKindsTest, BadPayloadsAreRefusedWithTheirReason) {
    // Several rows depend on what Pack adds: a rect from x = 6 with width 4 ends at 10, beyond the
    // 8 pixel wide texture, and the audio clip names that texture where a WAV is needed. The mesh
    // rows have one vertex, so index 1 and a second uv entry have nothing to match.
    struct Row {
        const char* json;
        const char* reason;
    } rows[] = {
        {R"({"kind": "hologram"})", "unknown object kind"},
        {R"({"kind": "sprite", "texture": {"asset": "Assets/atlas.png"}, "rect": [6, 0, 4, 2]})",
         "outside its texture"},
        {R"({"kind": "sprite", "texture": {"asset": "Assets/hit.wav"}})", "no texture"},
        {R"({"kind": "mesh", "vertices": [[0, 0, 0]], "triangles": [0, 0, 1]})",
         "outside the vertices"},
        {R"({"kind": "mesh", "vertices": [[0, 0, 0]], "uv": [[0, 0], [1, 1]]})",
         "one entry per vertex"},
        {R"({"kind": "audioclip", "wav": {"asset": "Assets/atlas.png"}})",
         "not of the expected kind"},
        {R"({"kind": "physicmaterial", "bounceCombine": "Sometimes"})", "unknown value"},
        {R"({"kind": "animationclip", "events": [{"time": 1}]})", "functionName"},
        {R"({"kind": "material", "floats": {"_X": "high"}})", "must be a number"},
        {R"({"kind": "material", "textures": {"_T": {"asset": "Assets/bad.obj"}}})",
         "nest too deep"},
    };
    for (const auto& row : rows) {
        // The name matters to the last row: its material uses Assets/bad.obj as a texture, which
        // is the material itself, so loading keeps descending until the nesting limit refuses it.
        auto bundle = Pack({{"Assets/bad.obj", row.json}});
        try {
            bundle->LoadAsset("Assets/bad.obj");
            ADD_FAILURE() << row.json << " loaded";
        } catch (const assets::DescriptionError& e) {
            EXPECT_NE(std::strstr(e.what(), row.reason), nullptr) << row.json << ": " << e.what();
        }
        // Each row reuses the same bundle and asset names, so the previous bundle goes before the
        // next is packed.
        Bundle::UnloadAll(false);
    }
}

}  // namespace
