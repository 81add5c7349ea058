// The per-object sound bank.
#include "kit/audio_player.h"

#include <engine/log.h>
#include <engine/scene_object.h>

namespace Drell::MiniGameBase {

// Plays clips from a list through one audio source, with clips picked by index or by name. Check
// resolves the source and builds the name index on demand; the two lookups run it first, so the
// ByIndex and ByName methods can be called with no setup. A lookup that fails logs an error and
// gives null, which Play and PlayOneShot skip but Switch hands on to the source. Switch, Play,
// PlayOneShot and Stop do not run Check themselves and do nothing while there is no source.
void AudioPlayer::Check() {
    if (!audoiSource) audoiSource = GetComponent<audio::AudioSource>();
    if (!audoiSource) {
        audoiSource = Owner().AddComponent<audio::AudioSource>();
        if (audoiSource) audoiSource->SetPlayOnAwake(false);
    }
    // The name index is filled once, so clips put in clipList later are found by index but not by
    // name.
    if (!clipDic) {
        clipDic.emplace();
        for (const auto& clip : clipList)
            if (clip) clipDic->emplace(clip->Name(), clip);
    }
}

audio::AudioClipPtr AudioPlayer::GetClipByIndex(int32_t index) {
    Check();
    // With three clips the indexes 0 to 2 pass. An empty slot inside the range comes back as null
    // with no error logged.
    if (index < 0 || index >= static_cast<int64_t>(clipList.size())) {
        engine::Log::Error("索引值不正确: " + std::to_string(index));
        return nullptr;
    }
    return clipList[static_cast<size_t>(index)];
}

audio::AudioClipPtr AudioPlayer::GetClipByName(const std::string& clipName) {
    Check();
    auto it = clipDic->find(clipName);
    if (it == clipDic->end()) {
        engine::Log::Error("找不到对应名字的Audio: " + clipName);
        return nullptr;
    }
    return it->second;
}

void AudioPlayer::Switch(const audio::AudioClipPtr& clip) {
    if (audoiSource) audoiSource->SetClip(clip);
}

void AudioPlayer::PlayOneShot(const audio::AudioClipPtr& clip) {
    if (clip && audoiSource) audoiSource->PlayOneShot(clip);
}

void AudioPlayer::Play(const audio::AudioClipPtr& clip) {
    if (!clip || !audoiSource) return;
    audoiSource->SetClip(clip);
    audoiSource->Play();
}

void AudioPlayer::SwitchByIndex(int32_t index) {
    Switch(GetClipByIndex(index));
}
void AudioPlayer::SwitchByName(const std::string& clipName) {
    Switch(GetClipByName(clipName));
}
void AudioPlayer::PlayOneShotByIndex(int32_t index) {
    PlayOneShot(GetClipByIndex(index));
}
void AudioPlayer::PlayOneShotByName(const std::string& clipName) {
    PlayOneShot(GetClipByName(clipName));
}
void AudioPlayer::PlayByIndex(int32_t index) {
    Play(GetClipByIndex(index));
}
void AudioPlayer::PlayByName(const std::string& clipName) {
    Play(GetClipByName(clipName));
}

void AudioPlayer::Stop() {
    if (audoiSource) audoiSource->Stop();
}

}  // namespace Drell::MiniGameBase
