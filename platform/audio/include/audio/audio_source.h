// AudioSource: what a sound emitter would play, as state. Playing follows game time: a clip
// started at game time t0 with pitch p is at position (now - t0) * |p| and stops being played
// once that passes its length (unless looping). Every play, stop, pause and one-shot is
// recorded in the source's play log and in the global AudioLog (each keeps the newest few thousand
// records). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "audio/audio_clip.h"
#include "engine/component.h"
#include "engine/math.h"

namespace audio {

enum class PlayKind { Play, PlayDelayed, PlayOneShot, Stop, Pause, UnPause, PlayAtPoint };

struct PlayRecord {
    PlayKind kind = PlayKind::Play;
    std::string clip;  // clip name, "" without a clip
    float volume = 1;  // source volume times the one-shot scale
    float pitch = 1;
    double gameTime = 0;
    engine::Vector3 position;  // of the source (or the point)
    int sourceId = 0;          // instance id of the source, 0 for PlayClipAtPoint
};

class AudioSource : public engine::Component {
public:
    // Registers "AudioSource" and its fields (clip, volume, pitch, loop, mute, playOnAwake,
    // spatialBlend); later calls do nothing.
    static void RegisterType();

    const AudioClipPtr& Clip() const { return clip_; }
    void SetClip(AudioClipPtr clip);
    float Volume() const { return volume_; }
    void SetVolume(float v);  // clamped to 0..1
    float Pitch() const { return pitch_; }
    void SetPitch(float p);  // clamped to -3..3; keeps the current position
    bool Loop() const { return loop_; }
    void SetLoop(bool loop);
    bool Mute() const { return mute_; }
    void SetMute(bool mute) { mute_ = mute; }
    bool PlayOnAwake() const { return play_on_awake_; }
    void SetPlayOnAwake(bool p) { play_on_awake_ = p; }
    float SpatialBlend() const { return spatial_blend_; }
    void SetSpatialBlend(float b);

    // Restarts the clip from 0 (a source without a clip logs a warning and plays nothing).
    void Play();
    void PlayDelayed(float seconds);
    void Stop();
    void Pause();
    void UnPause();
    // Plays beside the main clip without touching it; volume_scale multiplies the volume.
    void PlayOneShot(const AudioClipPtr& clip, float volume_scale = 1);

    // The main clip is playing (or waiting out its delay), or a one-shot still runs.
    bool IsPlaying() const;
    // Position in the main clip, seconds (0 when stopped).
    float Time() const;
    void SetTime(float seconds);

    const std::vector<PlayRecord>& PlayLog() const { return log_; }

    // One-shot at a world point (a source of its own that nothing else can reach).
    static void PlayClipAtPoint(const AudioClipPtr& clip, engine::Vector3 position,
                                float volume = 1);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void Record(PlayKind kind, const AudioClipPtr& clip, float volume);
    double Now() const;
    double PositionAt(double now) const;
    void Rebase();

    AudioClipPtr clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool mute_ = false;
    bool play_on_awake_ = true;
    float spatial_blend_ = 0;

    enum class State { Stopped, Playing, Paused } state_ = State::Stopped;
    bool awoken_ = false;
    double base_time_ = 0;      // game time at which base_position_ held (or the delayed start)
    double base_position_ = 0;  // seconds into the clip
    mutable std::vector<double> one_shot_ends_;  // game times; ended ones dropped on reading
    std::vector<PlayRecord> log_;
};

// Every play record of every source, in order; resets with each engine run.
class AudioLog {
public:
    static const std::vector<PlayRecord>& Records();
    static void Clear();
};

}  // namespace audio
