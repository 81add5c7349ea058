// AudioPlayer and MusicController against a fake host's settings: lookups and their errors,
// the sources they add, volumes from the host, and which list each operation reads.
#include <audio/audio_clip.h>
#include <audio/audio_source.h>
#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <hotupdate/host_reflection.h>
#include <kit/audio_player.h>
#include <kit/base_mini_config.h>
#include <kit/kit_state.h>
#include <kit/music_controller.h>
#include <kit/music_controller_lua.h>
#include <luabridge/binder.h>
#include <luabridge/engine_types.h>
#include <luabridge/lua_env.h>
#include <luabridge/ref_hot_util.h>

#include <gtest/gtest.h>

#include <memory>

namespace Drell::MiniGameBase {
namespace {

using hotupdate::ReflectArray;
using hotupdate::ReflectValue;

// The host's audio manager with settable music and sound settings.
struct FakeHost {
    // The settings sit behind shared pointers so the reflected getters and the test look at the
    // same floats. A test can write *host_.sound between two calls and the next GetSoundSetting
    // returns the new value.
    std::shared_ptr<float> music = std::make_shared<float>(1), sound = std::make_shared<float>(1);
    FakeHost() {
        auto& a = hotupdate::HostReflection::Instance().AddAssembly("Game");
        auto instance = ReflectValue(std::make_shared<int>(1));
        // The getters capture these pointer copies and not the FakeHost itself, so they stay valid
        // for as long as the reflection registry holds them.
        auto m = music, s = sound;
        a.AddType("Morv.AudioManager")
            .AddProperty(
                {"Instance", true, true, [instance](const ReflectValue&) { return instance; }})
            .AddMethod({"GetMusicSetting",
                        false,
                        {},
                        [m](const ReflectValue&, const ReflectArray&) {
                            // The setting is stored as a float but leaves as a double, so the kit
                            // has to accept a double from the host.
                            return ReflectValue(double(*m));
                        }})
            .AddMethod(
                {"GetSoundSetting", false, {}, [s](const ReflectValue&, const ReflectArray&) {
                     return ReflectValue(double(*s));
                 }});
    }
};

// With the default 44100 samples at a rate of 44100 a clip lasts one second; 22050 samples give
// the 0.5 seconds that the PlayFX tests expect.
audio::AudioClipPtr Clip(const char* name, int samples = 44100) {
    return audio::AudioClip::Create(name, samples, 1, 44100);
}

class AudioPlayerTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the engine is up and the host's assembly is
    // present before the kit types are registered.
    AudioPlayerTest() { RegisterKitTypes(); }
    ~AudioPlayerTest() override {
        // The engine goes first, so objects left over from a test are destroyed while the
        // reflection registry and the kit state still exist. Members would otherwise be destroyed
        // only after this body, when both have been reset.
        engine_.reset();
        RefHot::RefHotUtil::Reset();
        hotupdate::HostReflection::Reset();
        ResetKitState();
    }
    // Held by pointer so that the destructor can end the engine before the resets.
    std::unique_ptr<engine::testing::EngineFixture> engine_ =
        std::make_unique<engine::testing::EngineFixture>();
    FakeHost host_;
};

TEST_F(AudioPlayerTest, FirstLookupAddsOneQuietSourceAndBuildsTheNameTable) {
    auto o = engine::SceneObject::Create("o");
    auto player = o->AddComponent<AudioPlayer>();
    player->clipList = {Clip("a"), Clip("b"), nullptr};
    player->Stop();  // before any source: nothing
    EXPECT_EQ(o->GetComponents<audio::AudioSource>().size(), 0u);
    EXPECT_EQ(player->GetClipByName("b"), player->clipList[1]);
    // A second lookup, by index this time, has to reuse the source that the lookup by name added,
    // which is why the count below is one.
    player->GetClipByIndex(0);
    auto sources = o->GetComponents<audio::AudioSource>();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_FALSE(sources[0]->PlayOnAwake());

    // The null entry keeps its place in the list, so the new clip lands at index 3.
    player->clipList.push_back(Clip("late"));
    EXPECT_EQ(player->GetClipByIndex(3)->Name(), "late");  // index lookups see it
    engine::LogCapture log;
    EXPECT_EQ(player->GetClipByName("late"), nullptr);  // the table was built once
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "找不到对应名字的Audio: late"));
}

TEST_F(AudioPlayerTest, BadIndicesAndPlays) {
    auto o = engine::SceneObject::Create("o");
    auto player = o->AddComponent<AudioPlayer>();
    player->clipList = {Clip("a"), Clip("b")};
    engine::LogCapture log;
    EXPECT_EQ(player->GetClipByIndex(-1), nullptr);
    // Two clips make 0 and 1 the valid indices, so 2 tests the first value past the end.
    EXPECT_EQ(player->GetClipByIndex(2), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "索引值不正确: -1"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "索引值不正确: 2"));

    player->PlayByName("b");
    auto source = player->audoiSource;
    EXPECT_EQ(source->Clip(), player->clipList[1]);
    EXPECT_TRUE(source->IsPlaying());
    // The null result is still assigned to the source, replacing the clip that PlayByName had set,
    // so a bad index does not keep the old clip.
    player->SwitchByIndex(7);  // a failed lookup leaves no clip
    EXPECT_EQ(source->Clip(), nullptr);
    // The source has no clip of its own at this point, and the one-shot is still logged because it
    // brings its clip with it.
    player->PlayOneShotByIndex(0);
    EXPECT_EQ(source->PlayLog().back().kind, audio::PlayKind::PlayOneShot);
    player->Stop();
    EXPECT_EQ(source->PlayLog().back().kind, audio::PlayKind::Stop);
}

TEST_F(AudioPlayerTest, MusicControllerSourcesAndVolumes) {
    *host_.music = 0;  // silent but playing
    *host_.sound = 0.5f;
    auto o = engine::SceneObject::Create("music");
    auto mc = o->AddComponent<MusicController>();
    EXPECT_EQ(MusicController::Instance(), mc.Get());
    mc->BGM = {{"theme", Clip("theme")}};
    mc->UI = {{"click", Clip("click")}, {"tap", Clip("tap")}, {"swipe", Clip("swipe")}};
    mc->FX = {{"boom", Clip("boom", 22050)}, {"empty", nullptr}};
    // The sources exist only after the first frame, so the three lists must be filled before it.
    // Five are expected: one for BGM, one for UI and three in FX_AS.
    engine::Engine::RunFrame();
    EXPECT_EQ(o->GetComponents<audio::AudioSource>().size(), 5u);
    EXPECT_FLOAT_EQ(mc->BGM_AS->Volume(), 0);
    EXPECT_TRUE(mc->BGM_AS->IsPlaying());
    EXPECT_TRUE(mc->BGM_AS->Loop());
    // The UI source stays at volume 1 although the host's sound setting is 0.5.
    EXPECT_FLOAT_EQ(mc->UI_AS->Volume(), 1);
    // FX_AS follows the UI list, which has three entries, and not FX, which has two. Its element 1
    // therefore holds UI's second clip, "tap".
    ASSERT_EQ(mc->FX_AS.size(), 3u);
    EXPECT_EQ(mc->FX_AS[1]->Clip()->Name(), "tap");

    // PlayFX needs a sound setting of 1; PlayUI plays at volume 1 anyway.
    int called = 0;
    // The sound setting is still 0.5 here, so the call returns without running the callback and
    // called stays 0.
    mc->PlayFX("boom", {1, 2, 3}, [&](float length) {
        ++called;
        EXPECT_FLOAT_EQ(length, 0.5f);
        return std::any();
    });
    EXPECT_EQ(called, 0);
    // "boom" is a key of FX and not of UI, which shows that PlayUI looks its clip up in FX.
    mc->PlayUI("boom");
    EXPECT_EQ(mc->UI_AS->PlayLog().back().kind, audio::PlayKind::PlayOneShot);
    EXPECT_FLOAT_EQ(mc->UI_AS->PlayLog().back().volume, 1);
    *host_.sound = 1;
    // Nothing but the setting has changed since the silent attempt. The callback receives the
    // clip's length, 22050 / 44100 = 0.5 seconds.
    mc->PlayFX("boom", {1, 2, 3}, [&](float length) {
        ++called;
        EXPECT_FLOAT_EQ(length, 0.5f);
        return std::any();
    });
    EXPECT_EQ(called, 1);
    // A key whose clip is null is treated like an absent one: the callback does not run, so called
    // is still 1 after both calls.
    mc->PlayFX("empty", {}, [&](float) {
        ++called;
        return std::any();
    });
    mc->PlayFX("missing", {});
    EXPECT_EQ(called, 1);

    engine::LogCapture log;
    mc->PlayUI("click");  // a key of UI only
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "FX -- click == null"));
    mc->SetBackgroundMusic("nope", true, true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "bgm -- nope == null"));
    // Destroying the object has to clear the static instance as well, or later callers would reach
    // a dead component.
    engine::DestroyImmediate(o);
    EXPECT_EQ(MusicController::Instance(), nullptr);
}

TEST_F(AudioPlayerTest, SetBackgroundMusicWithoutAutoPlay) {
    auto o = engine::SceneObject::Create("music");
    auto mc = o->AddComponent<MusicController>();
    // Set before the first frame, because that is when the controller sets up its background
    // source and would start the first clip.
    mc->AutoPlayFirstOne = false;
    mc->BGM = {{"a", Clip("a")}, {"b", Clip("b")}};
    engine::Engine::RunFrame();
    EXPECT_FALSE(mc->BGM_AS->IsPlaying());
    // The source had no playback running, and with false as the second argument the clip changes
    // to "b" without starting it.
    mc->SetBackgroundMusic("b", false, true);
    EXPECT_EQ(mc->BGM_AS->Clip()->Name(), "b");
    EXPECT_FALSE(mc->BGM_AS->IsPlaying());
    EXPECT_TRUE(mc->BGM_AS->Loop());
}

TEST_F(AudioPlayerTest, ScriptsPlayFXWithALuaCallback) {
    auto mc = engine::SceneObject::Create("music")->AddComponent<MusicController>();
    mc->FX = {{"boom", Clip("boom", 22050)}, {"empty", nullptr}};
    engine::Engine::RunFrame();
    // The environment is local to the test, so it is gone before the fixture takes the engine
    // down.
    Lua::LuaEnv env;
    auto registry = std::make_shared<Lua::BindingRegistry>();
    Lua::RegisterEngineTypes(*registry);
    RegisterMusicControllerLua(*registry);
    Lua::Binder::Attach(env, registry);
    // mc, lengths and play are Lua globals, so the later chunks run in the same environment can
    // use them.
    env.DoString(R"(
        mc = Native.Drell.MiniGameBase.MusicController.Instance()
        lengths = {}
        function play(key) mc:PlayFX(key, {x = 1, y = 2, z = 3}, function(len) lengths[#lengths + 1] = len end) end
    )");
    *host_.sound = 0.5f;
    // The sound setting is below 1, so this call must leave lengths empty; the final count of 1
    // depends on it.
    env.DoString("play('boom')");
    *host_.sound = 1;
    // Just the first of these four calls adds to lengths. "empty" has no clip, "missing" is no
    // key, and the last call passes nil as its callback and an empty table as its position.
    env.DoString("play('boom') play('empty') play('missing') mc:PlayFX('boom', {}, nil)");
    auto lengths = env.DoString("return #lengths, lengths[1]");
    EXPECT_EQ(lengths[0].As<int>(), 1);
    EXPECT_FLOAT_EQ(lengths[1].As<float>(), 0.5f);
    // A failing callback reaches the script's pcall with its message.
    auto r = env.DoString(
        "return pcall(mc.PlayFX, mc, 'boom', {}, function() error('callback failed') end)");
    // pcall returns false and then the message. The text is searched for and not compared whole,
    // since Lua's error puts the chunk position in front of it.
    EXPECT_FALSE(r[0].As<bool>());
    EXPECT_NE(r[1].As<std::string>().find("callback failed"), std::string::npos);
}

}  // namespace
}  // namespace Drell::MiniGameBase
