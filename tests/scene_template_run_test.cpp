// A scene template with renderers, a sound, a looping tween sequence, an image effect and a
// button, run for 10,000 frames: the state it ends in follows from the frame count alone, and
// nothing it uses piles up on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/bundle.h"
#include "assets/bundle_writer.h"
#include "assets/engine_kinds.h"
#include "assets/scene_loading.h"
#include "audio/audio_source.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/testing/engine_fixture.h"
#include "engine/type_registry.h"
#include "input/testing/input_driver.h"
#include "render/camera.h"
#include "render/graphics.h"
#include "render/material.h"
#include "render/render_types.h"
#include "render/renderer.h"
#include "tween/render_shortcuts.h"
#include "tween/sequence.h"
#include "tween/shortcuts.h"
#include "tween/tweens.h"
#include "ui/controls.h"
#include "ui/event_system.h"
#include "ui/graphic.h"
#include "ui/rect_layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A mono 16-bit WAV of n silent samples at 1000 Hz.
Bytes Wav(std::uint32_t n) {
    // Builds the file in memory in the order a RIFF reader expects, so the pushes must keep this
    // sequence. For n = 500 the data is 1000 bytes and the whole file is 1044.
    Bytes b;
    auto text = [&](const char* s) {
        // Takes exactly four characters, which is why the "fmt " tag carries a trailing space.
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(s[i]));
    };
    auto u32 = [&](std::uint32_t v) {
        // Low byte first, since WAV numbers are little-endian whatever the host is: 1000 goes out
        // as E8 03 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    text("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header give 36, then two bytes per sample.
    u32(36 + n * 2);
    text("WAVE");
    text("fmt ");
    u32(16);
    // Format 1 is uncompressed PCM. The fields after it must agree with each other: 1 channel of
    // 16 bits is 2 bytes per sample, so 1000 Hz makes 2000 bytes per second.
    u16(1);
    u16(1);
    u32(1000);
    u32(2000);
    u16(2);
    u16(16);
    text("data");
    u32(n * 2);
    b.resize(b.size() + n * 2, 0);
    return b;
}

// Moves the body, tints its own copy of the material and plays the sound once per loop; the
// button plays a one-shot.
class Show : public engine::Component {
public:
    // These handles are set from the scene's "Test.Show" fields, and Start dereferences them
    // without a check, so the scene has to supply each one.
    engine::ObjectHandle body;
    engine::Handle<render::MeshRenderer> mesh;
    std::shared_ptr<render::Material> glow;
    engine::Handle<audio::AudioSource> sound;
    engine::Handle<ui::Button> button;
    // Neither counter is registered as a field; they start at zero and change only in the
    // callbacks below.
    int loops = 0;
    int clicks = 0;

protected:
    void Start() override {
        // The shared material must be set before GetMaterial is called, so that the copy being
        // tinted is a copy of glow.
        mesh->SetSharedMaterial(glow);
        auto& tint = *mesh->GetMaterial();
        auto seq = tween::Tweens::NewSequence();
        auto move = tween::DOMoveX(*body, 5, 1);
        // Linear easing lets the test compute the position straight from the time: x is 5 times
        // the seconds into the loop during the first second.
        move->SetEase(tween::Ease::Linear);
        seq->Append(move);
        seq->Append(tween::DOColor(tint, engine::Color(1, 0, 0, 1), 0.5f));
        // One second of move, half a second of colour and this half second make a loop of exactly
        // 2 s, with the callback at its very end. The test's arithmetic relies on that length.
        seq->AppendInterval(0.5f);
        seq->AppendCallback([this] {
            ++loops;
            sound->Play();
        });
        // Endless looping means the sequence never finishes by itself. The link ends it with this
        // object, which matters because its callback captures this.
        seq->SetLoops(-1).SetLink(&Owner());
        button->AddListener([this] {
            ++clicks;
            sound->PlayOneShot(sound->Clip(), 0.5f);
        });
    }
};

// Halves the image through a registered pass and back.
class HalfBlur : public engine::Component, public render::IRenderImageReceiver {
public:
    std::shared_ptr<render::Material> blur;
    void OnRenderImage(const render::RenderImagePtr& source,
                       const render::RenderImagePtr& destination) override {
        // A 32 by 32 source gets a 16 by 16 temporary. It has to be released before returning, or
        // the outstanding count would rise by one every frame.
        auto half = render::RenderImage::GetTemporary(source->Width() / 2, source->Height() / 2);
        // Only this blit uses the material and so runs the registered pass; the second is a plain
        // copy. One call therefore adds two blits but one pass.
        render::Graphics::Blit(source, half, *blur);
        render::Graphics::Blit(half, destination);
        render::RenderImage::ReleaseTemporary(half);
    }
};

// A "ref" names another object's "id", and an "asset" must match a path added in Pack. The button
// sits at 50, 50, where the test taps. With playOnAwake off, the Play entries in the log come from
// the loop callback alone.
constexpr const char* kScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
    {"type": "Camera", "fields": {"orthographic": true, "orthographic size": 5}},
    {"type": "Test.HalfBlur", "fields": {"blur": {"asset": "Assets/blur.mat"}}}]},
  {"id": "body", "name": "Body", "components": [
    {"type": "MeshFilter", "fields": {"m_Mesh": {"asset": "Assets/tri.mesh"}}},
    {"type": "MeshRenderer", "fields": {"sortingOrder": 2}},
    {"type": "AudioSource", "fields": {"clip": {"asset": "Assets/hit.audio"}, "volume": 0.8, "playOnAwake": false}}]},
  {"name": "Flag", "position": [2, 2, 0], "components": [
    {"type": "SpriteRenderer", "fields": {"m_Color": [0, 1, 0, 1], "sortingOrder": 5}}]},
  {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
   "children": [{"id": "button", "name": "Button", "position": [50, 50, 0], "components": [
     {"type": "RectTransform", "fields": {"m_SizeDelta": [100, 40]}},
     {"type": "Image"}, {"type": "UI.Button"}]}]},
  {"name": "Director", "components": [{"type": "Test.Show", "fields": {
    "body": {"ref": "body"}, "mesh": {"ref": "body", "component": "MeshRenderer"},
    "glow": {"asset": "Assets/glow.mat"}, "sound": {"ref": "body", "component": "AudioSource"},
    "button": {"ref": "button", "component": "UI.Button"}}}]}]})";

class SceneTemplateRun : public ::testing::Test {
protected:
    // The scene names its component types by string, so they are registered here, before a test
    // loads it. The members below are already constructed when this body runs.
    SceneTemplateRun() {
        assets::RegisterEngineKinds();
        render::RegisterTypes();
        ui::RegisterTypes();
        audio::AudioSource::RegisterType();
        engine::TypeRegistry::Register<Show>("Test.Show")
            .Field("body", &Show::body)
            .Field("mesh", &Show::mesh)
            .Field("glow", &Show::glow)
            .Field("sound", &Show::sound)
            .Field("button", &Show::button);
        engine::TypeRegistry::Register<HalfBlur>("Test.HalfBlur").Field("blur", &HalfBlur::blur);
        render::Graphics::RegisterPass("Test/Blur",
                                       [this](const render::RenderImage*, render::RenderImage&,
                                              const render::Material&, int) { ++blur_passes; });
    }
    // A destructor body runs before the members are destroyed, so the bundles are unloaded while
    // the engine fixture still exists.
    ~SceneTemplateRun() override { assets::Bundle::UnloadAll(false); }

    std::shared_ptr<assets::Bundle> Pack() {
        auto b = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
        assets::BundleWriter w;
        w.Add("Assets/hit.wav", assets::AssetKind::Bytes, Wav(500));  // 0.5 s
        w.Add("Assets/hit.audio", assets::AssetKind::Object,
              b(R"({"kind": "audioclip", "wav": {"asset": "Assets/hit.wav"}})"));
        w.Add(
            "Assets/glow.mat", assets::AssetKind::Object,
            b(R"({"kind": "material", "shader": "Test/Glow", "colors": {"_Color": [1, 1, 1, 1]}})"));
        w.Add("Assets/blur.mat", assets::AssetKind::Object,
              b(R"({"kind": "material", "shader": "Test/Blur"})"));
        w.Add("Assets/tri.mesh", assets::AssetKind::Object,
              b(R"({"kind": "mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                    "triangles": [0, 1, 2]})"));
        w.Add("Assets/Scenes/Show.scene", assets::AssetKind::Scene, b(kScene));
        return assets::Bundle::LoadFromMemory(w.Finish(), "show.ab");
    }

    engine::testing::EngineFixture engine_;  // 1/60 s per frame
    input::testing::InputDriver driver_;
    int blur_passes = 0;
};

TEST_F(SceneTemplateRun, TenThousandFramesEndInTheStateTheTimelineGives) {
    auto bundle = Pack();
    engine::Scenes::LoadScene(assets::ToEngineScene(bundle->FindScene("Show")->Contents(), "Show"));
    // Capture starts after the load, so the counts at the end cover the frames and not the
    // loading.
    engine::LogCapture log;
    render::Camera* camera = render::Camera::Main();
    ASSERT_NE(camera, nullptr);
    camera->targetTexture = std::make_shared<render::RenderImage>(32, 32);

    constexpr int kFrames = 10000;
    constexpr int kTapEvery = 500;
    size_t blits = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Taps fall on frames 0, 500 and so on up to 9500, which makes 20. The one on frame 0
        // counts too, so Start must have added the listener before that click is delivered.
        if (frame % kTapEvery == 0) driver_.Tap(0, {50, 50});
        engine::Engine::RunFrame();
        camera->Render();
        blits += render::Graphics::BlitLog().size();
        // Clearing each frame keeps the log short and stops earlier blits from being added again
        // to the sum.
        render::Graphics::ClearBlitLog();
    }

    auto show = engine::FindComponent<Show>();
    ASSERT_TRUE(show);
    // 10,000 frames are 166.67 s: 83 whole loops of 2 s, then 0.67 s into the move.
    const double elapsed = kFrames / 60.0;
    // The run stops 40 frames into loop 84, far enough from a loop boundary that small rounding in
    // the summed frame times cannot change the count.
    const int loops = static_cast<int>(elapsed / 2);
    EXPECT_EQ(show->loops, loops);
    // About 3.33 is expected. A single frame moves the body 0.083, so the tolerance of 0.02 still
    // catches a run that is one frame off.
    EXPECT_NEAR(show->body->GetTransform().Position().x, 5 * std::fmod(elapsed, 2.0), 0.02);
    EXPECT_EQ(show->clicks, kFrames / kTapEvery);

    int plays = 0, one_shots = 0;
    for (const auto& r : show->sound->PlayLog()) {
        plays += r.kind == audio::PlayKind::Play;
        one_shots += r.kind == audio::PlayKind::PlayOneShot;
    }
    EXPECT_EQ(plays, loops);
    EXPECT_EQ(one_shots, kFrames / kTapEvery);
    EXPECT_FALSE(show->sound->IsPlaying());  // the last loop's sound ended at 166.5 s

    // The tint went to the renderer's own copy; the shared asset kept its colour.
    auto glow = show->glow;
    EXPECT_NE(show->mesh->GetMaterial(), glow);
    EXPECT_EQ(glow->GetColor("_Color"), engine::Color(1, 1, 1, 1));
    // Asking for the copy also made it the renderer's shared material, so both getters now give
    // the same object.
    EXPECT_EQ(show->mesh->SharedMaterial(), show->mesh->GetMaterial());
    EXPECT_TRUE(show->mesh->IsVisible());

    // One effect per frame: two blits, every temporary back in a pool that did not grow.
    EXPECT_EQ(blits, 2u * kFrames);
    EXPECT_EQ(blur_passes, kFrames);
    EXPECT_EQ(render::RenderImage::OutstandingTemporaries(), 0);
    EXPECT_EQ(render::RenderImage::ReclaimedTemporaries(), 0);
    EXPECT_LE(render::RenderImage::PooledTemporaries(), 3);
    // The move and colour tweens belong to the sequence and do not count separately, so one is the
    // whole total even after 83 loops.
    EXPECT_EQ(tween::Tweens::ActiveCount(), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);

    // Destroying the director's object kills the sequence linked to it.
    engine::DestroyImmediate(show->OwnerHandle());
    // The count is read after one more frame, so the sequence need not vanish within the destroy
    // call itself.
    engine::Engine::RunFrame();
    EXPECT_EQ(tween::Tweens::ActiveCount(), 0);
}

}  // namespace
