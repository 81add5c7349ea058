// AudioSource play state over game time and pitch, loops, pauses, one-shots and the logs.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_source.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"

namespace {

using audio::AudioClip;
using audio::AudioSource;
using audio::PlayKind;

// Drives an AudioSource by running engine frames and checks what it reports and logs. The fixture
// steps game time by 0.25 s a frame, which binary floating point holds exactly, so the tests can
// count frames up to the exact end of a clip. Members are built in the order they are declared:
// the engine comes up first, then the type is registered, and only then is the source added to an
// object. The shared clip has 1000 samples at 1000 Hz, so it lasts one second.
class AudioSourceTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
    bool registered = (AudioSource::RegisterType(), true);
    audio::AudioClipPtr clip = AudioClip::Create("one-second", 1000, 1, 1000);
    engine::Handle<AudioSource> source = [] {
        auto o = engine::SceneObject::Create("speaker");
        return o->AddComponent<AudioSource>();
    }();
};

TEST_F(AudioSourceTest, IsPlayingFollowsGameTimeAndPitch) {
    struct Row {
        float pitch;
        int frames_playing;  // quarter-second frames before it stops
    } rows[] = {{1, 3}, {2, 1}, {0.5f, 7}, {-2, 1}};
    // The frame that reaches the end is not counted. At pitch 0.5 the clip lasts 2 s, or 8 frames,
    // so 7 are seen playing; pitch -2 gives the same count as 2 because only its size matters.
    for (const auto& row : rows) {
        source->SetClip(clip);
        source->SetPitch(row.pitch);
        source->Play();
        int frames = 0;
        // The bound of 100 ends the test if the source never stops.
        while (source->IsPlaying() && frames < 100) {
            engine::Engine::RunFrame();
            if (source->IsPlaying()) ++frames;
        }
        EXPECT_EQ(frames, row.frames_playing) << "pitch " << row.pitch;
    }
}

TEST_F(AudioSourceTest, PitchChangeKeepsThePositionAndLoopsRunOn) {
    source->SetClip(clip);
    source->Play();
    engine::Engine::RunFrames(2);
    EXPECT_FLOAT_EQ(source->Time(), 0.5f);
    // The first 0.5 s were played at pitch 1 and must not be counted again at pitch 2.
    source->SetPitch(2);
    engine::Engine::RunFrame();
    EXPECT_FALSE(source->IsPlaying());  // 0.5 + 0.25 * 2 = the end
    source->SetLoop(true);
    source->Play();
    // Three frames are 0.75 s, or 1.5 s of clip at pitch 2.
    engine::Engine::RunFrames(3);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FLOAT_EQ(source->Time(), 0.5f);  // 1.5 s into a 1 s loop
}

TEST_F(AudioSourceTest, PauseFreezesAndTimeScaleZeroStalls) {
    source->SetClip(clip);
    source->Play();
    engine::Engine::RunFrame();
    source->Pause();
    engine::Engine::RunFrames(8);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FLOAT_EQ(source->Time(), 0.25f);
    source->UnPause();
    engine::Time::SetTimeScale(0);
    engine::Engine::RunFrames(8);
    EXPECT_TRUE(source->IsPlaying());
    engine::Time::SetTimeScale(1);
    // The 0.25 s played before the pause and these 0.75 s make up the full second, so neither the
    // paused frames nor the stalled ones counted.
    engine::Engine::RunFrames(3);
    EXPECT_FALSE(source->IsPlaying());
    std::vector<PlayKind> kinds;
    for (const auto& r : source->PlayLog()) kinds.push_back(r.kind);
    // Running to the end adds no record, so the list closes with UnPause.
    EXPECT_EQ(kinds, (std::vector<PlayKind>{PlayKind::Play, PlayKind::Pause, PlayKind::UnPause}));
}

TEST_F(AudioSourceTest, DelayedPlayAndOneShots) {
    source->SetClip(clip);
    source->PlayDelayed(0.5f);
    // Two frames land exactly on the delayed start, which still counts as playing at position 0.
    engine::Engine::RunFrames(2);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FLOAT_EQ(source->Time(), 0);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    auto shot = AudioClip::Create("click", 250, 1, 1000);
    source->SetVolume(0.5f);
    source->PlayOneShot(shot, 0.5f);
    EXPECT_TRUE(source->IsPlaying());
    // The logged volume is the source's 0.5 times the scale of 0.5.
    EXPECT_FLOAT_EQ(source->PlayLog().back().volume, 0.25f);
    EXPECT_EQ(source->PlayLog().back().clip, "click");
    // The click has 250 samples at 1000 Hz, so it ends exactly with this frame.
    engine::Engine::RunFrame();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, LogsKeepTheNewestRecordsOfALongRun) {
    source->SetClip(clip);
    audio::AudioLog::Clear();
    // Only the last call uses 0.5, which marks the newest record. The halving leaves 3856 records
    // in each log.
    for (int i = 0; i < 10000; ++i) source->PlayOneShot(clip, i == 9999 ? 0.5f : 1.0f);
    for (const auto* log : {&source->PlayLog(), &audio::AudioLog::Records()}) {
        EXPECT_LE(log->size(), 4096u);
        EXPECT_GE(log->size(), 2048u);
        EXPECT_FLOAT_EQ(log->back().volume, 0.5f);  // the newest is kept
    }
}

TEST_F(AudioSourceTest, PlayWithoutClipWarnsAndPlayOnAwakeStarts) {
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(source->PlayLog().empty());
    auto o = engine::SceneObject::Create("awake");
    // Inactive while the clip is set, so that activation is what starts play.
    o->SetActive(false);
    auto s = o->AddComponent<AudioSource>();
    s->SetClip(clip);
    o->SetActive(true);
    EXPECT_TRUE(s->IsPlaying());
    o->SetActive(false);
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(AudioSourceTest, PlayClipAtPointLogsAndCleansUp) {
    audio::AudioLog::Clear();
    AudioSource::PlayClipAtPoint(clip, {1, 2, 3}, 0.75f);
    ASSERT_EQ(audio::AudioLog::Records().size(), 1u);
    const auto& r = audio::AudioLog::Records()[0];
    EXPECT_EQ(r.kind, PlayKind::PlayAtPoint);
    EXPECT_EQ(r.position, (engine::Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(r.volume, 0.75f);
    EXPECT_TRUE(engine::SceneObject::Find("One shot audio"));
    // Six frames are 1.5 s, past the one-second life of the helper object.
    engine::Engine::RunFrames(6);
    EXPECT_FALSE(engine::SceneObject::Find("One shot audio"));
    // Checks the module reset: restarting must empty the shared log. It comes last because r
    // refers into that log.
    fixture.Restart();
    EXPECT_TRUE(audio::AudioLog::Records().empty());
}

}  // namespace
