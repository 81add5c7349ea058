// AudioSource play state over game time, the play logs and play-at-point.
#include "audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/type_registry.h"

namespace audio {
namespace {

// Records kept per log (the global one and each source's); older ones are dropped in halves, so
// a long run keeps its memory.
constexpr size_t kMaxPlayLog = 4096;

// Holds the log that sources share, in a struct so that ResetState can drop it by assigning a
// fresh one.
struct AudioState {
    std::vector<PlayRecord> log;
};

void Append(std::vector<PlayRecord>& log, const PlayRecord& r) {
    // At 4096 records the oldest 2048 go before the new one is added, leaving 2049, so the costly
    // shift runs once in 2048 appends.
    if (log.size() >= kMaxPlayLog)
        log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() / 2));
    log.push_back(r);
}

void ResetState();

AudioState& Shared() {
    static AudioState state;
    static bool registered = false;
    // The reset hook can only be registered once the engine is up. Earlier calls still get the
    // state, and the first call after initialization registers.
    if (!registered && engine::Engine::IsInitialized()) {
        registered = true;
        engine::Engine::RegisterModuleReset(&ResetState);
    }
    return state;
}

void ResetState() {
    Shared() = AudioState{};
}

constexpr float kMaxPitch = 3;
constexpr const char* kOneShotObjectName = "One shot audio";

}  // namespace

void AudioSource::RegisterType() {
    // Makes repeated calls harmless; PlayClipAtPoint calls this each time.
    if (engine::TypeRegistry::Find("AudioSource")) return;
    engine::TypeRegistry::Register<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip_)
        .Field("volume", &AudioSource::volume_)
        .Field("pitch", &AudioSource::pitch_)
        .Field("loop", &AudioSource::loop_)
        .Field("mute", &AudioSource::mute_)
        .Field("playOnAwake", &AudioSource::play_on_awake_)
        .Field("spatialBlend", &AudioSource::spatial_blend_);
}

double AudioSource::Now() const {
    return engine::Time::GameTime();
}

// Derives the position in clip seconds from the last base point instead of advancing it each
// frame: base position 0.5 at pitch 2 gives 0.5 + 0.25 * 2 = 1.0 after 0.25 s. A base time still
// ahead, as PlayDelayed sets, holds the position. The result is not held to the clip length;
// Time() and IsPlaying() compare it with that.
double AudioSource::PositionAt(double now) const {
    if (state_ == State::Stopped) return 0;
    if (state_ == State::Paused || now <= base_time_) return base_position_;
    return base_position_ + (now - base_time_) * std::fabs(pitch_);
}

// Moves the base point to now. It must run before pitch_ changes, or the new pitch would apply to
// time already played. A delayed start that is still ahead keeps its base time.
void AudioSource::Rebase() {
    double now = Now();
    if (state_ == State::Playing && now > base_time_) {
        // The position goes first because PositionAt still needs the old base_time_.
        base_position_ = PositionAt(now);
        base_time_ = now;
    }
}

void AudioSource::SetClip(AudioClipPtr clip) {
    clip_ = std::move(clip);
    state_ = State::Stopped;  // a new clip does not carry on the old one's playing
    base_position_ = 0;
}

void AudioSource::SetVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
}
void AudioSource::SetSpatialBlend(float b) {
    spatial_blend_ = std::clamp(b, 0.0f, 1.0f);
}

void AudioSource::SetPitch(float p) {
    Rebase();
    pitch_ = std::clamp(p, -kMaxPitch, kMaxPitch);
}

void AudioSource::SetLoop(bool loop) {
    Rebase();
    loop_ = loop;
}

// Writes the same record to the source's own log and the shared one, with pitch, time and place as
// they are at the call.
void AudioSource::Record(PlayKind kind, const AudioClipPtr& clip, float volume) {
    PlayRecord r;
    r.kind = kind;
    r.clip = clip ? clip->Name() : std::string();
    r.volume = volume;
    r.pitch = pitch_;
    r.gameTime = Now();
    r.position = GetTransform().Position();
    r.sourceId = InstanceId();
    Append(log_, r);
    Append(Shared().log, r);
}

void AudioSource::Play() {
    if (!clip_) {
        engine::Log::Warning("AudioSource \"" + Name() + "\" has no clip to play");
        return;
    }
    state_ = State::Playing;
    base_time_ = Now();
    base_position_ = 0;
    Record(PlayKind::Play, clip_, volume_);
}

void AudioSource::PlayDelayed(float seconds) {
    if (!clip_) {
        engine::Log::Warning("AudioSource \"" + Name() + "\" has no clip to play");
        return;
    }
    state_ = State::Playing;
    // A negative delay counts as none.
    base_time_ = Now() + std::max(0.0f, seconds);
    base_position_ = 0;
    Record(PlayKind::PlayDelayed, clip_, volume_);
}

void AudioSource::Stop() {
    // Read before the state is cleared, so stopping a source that is already stopped and has no
    // one-shots listed logs nothing.
    bool was = state_ != State::Stopped || !one_shot_ends_.empty();
    state_ = State::Stopped;
    base_position_ = 0;
    one_shot_ends_.clear();
    if (was) Record(PlayKind::Stop, clip_, volume_);
}

void AudioSource::Pause() {
    if (state_ != State::Playing) return;
    // Worked out while the state is still Playing and the base time is the old one; after either
    // changes, PositionAt would return the old base position.
    base_position_ = PositionAt(Now());
    base_time_ = Now();
    state_ = State::Paused;
    Record(PlayKind::Pause, clip_, volume_);
}

void AudioSource::UnPause() {
    if (state_ != State::Paused) return;
    base_time_ = Now();
    state_ = State::Playing;
    Record(PlayKind::UnPause, clip_, volume_);
}

void AudioSource::PlayOneShot(const AudioClipPtr& clip, float volume_scale) {
    if (!clip) {
        engine::Log::Warning("PlayOneShot was called with no clip");
        return;
    }
    const double now = Now();
    std::erase_if(one_shot_ends_, [now](double end) { return end <= now; });
    // The end is fixed at the call: a 0.25 s clip at pitch 2 ends 0.125 s from now, whatever
    // SetPitch does later. At pitch 0 it has no end, and the entry stays until Stop or OnDisabled
    // clears the list.
    if (pitch_ != 0)
        one_shot_ends_.push_back(now + clip->Length() / std::fabs(pitch_));
    else
        one_shot_ends_.push_back(INFINITY);
    Record(PlayKind::PlayOneShot, clip, volume_ * volume_scale);
}

bool AudioSource::IsPlaying() const {
    double now = Now();
    std::erase_if(one_shot_ends_, [now](double end) { return end <= now; });
    if (!one_shot_ends_.empty()) return true;
    if (state_ != State::Playing || !clip_) return false;
    // Reaching the end of the clip does not change state_ and writes no record; the comparison
    // with the length below is what ends play.
    if (loop_ || now <= base_time_) return true;
    return PositionAt(now) < clip_->Length();
}

float AudioSource::Time() const {
    if (!clip_ || state_ == State::Stopped) return 0;
    double pos = PositionAt(Now());
    double len = clip_->Length();
    // Keeps fmod from dividing by zero on an empty clip.
    if (len <= 0) return 0;
    if (loop_) return float(std::fmod(pos, len));
    return float(std::min(pos, len));
}

void AudioSource::SetTime(float seconds) {
    double len = clip_ ? clip_->Length() : 0;
    base_position_ = std::clamp(double(seconds), 0.0, len);
    // A delayed start keeps its time, so seeking then changes only where the clip will begin.
    if (Now() > base_time_) base_time_ = Now();
}

void AudioSource::OnEnabled() {
    if (play_on_awake_ && clip_) Play();
}

// Silences the source as Stop does, but writes no record.
void AudioSource::OnDisabled() {
    state_ = State::Stopped;
    base_position_ = 0;
    one_shot_ends_.clear();
}

void AudioSource::PlayClipAtPoint(const AudioClipPtr& clip, engine::Vector3 position,
                                  float volume) {
    if (!clip) {
        engine::Log::Warning("PlayClipAtPoint was called with no clip");
        return;
    }
    RegisterType();
    engine::ObjectHandle o = engine::SceneObject::Create(kOneShotObjectName);
    o->GetTransform().SetPosition(position);
    auto source = o->AddComponent<AudioSource>();
    // The fields are set here without calling Play, so each log gets one PlayAtPoint record and no
    // Play record.
    source->clip_ = clip;
    source->volume_ = std::clamp(volume, 0.0f, 1.0f);
    source->spatial_blend_ = 1;
    source->state_ = State::Playing;
    source->base_time_ = source->Now();
    PlayRecord r;
    r.kind = PlayKind::PlayAtPoint;
    r.clip = clip->Name();
    r.volume = source->volume_;
    r.gameTime = source->Now();
    r.position = position;
    Append(source->log_, r);
    Append(Shared().log, r);
    // The helper object is removed after the clip's length, counted from now.
    engine::Destroy(o, clip->Length());
}

const std::vector<PlayRecord>& AudioLog::Records() {
    return Shared().log;
}
void AudioLog::Clear() {
    Shared().log.clear();
}

}  // namespace audio
