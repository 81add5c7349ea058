// AudioPlayer: a per-object sound bank (clips by index or by clip name) played on the object's
// own audio source, which it finds or adds (play-on-awake off) at its first lookup. The name
// table is built once, at the first lookup (the first clip of a name wins; empty entries are
// left out). Main thread only.
#pragma once

#include <audio/audio_clip.h>
#include <audio/audio_source.h>
#include <engine/component.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Drell::MiniGameBase {

class AudioPlayer : public engine::Component {
public:
    engine::Handle<audio::AudioSource> audoiSource;
    std::vector<audio::AudioClipPtr> clipList;

    // None, with the error "索引值不正确: {index}", outside the list.
    audio::AudioClipPtr GetClipByIndex(int32_t index);
    // None, with the error "找不到对应名字的Audio: " + name, for an unknown name.
    audio::AudioClipPtr GetClipByName(const std::string& clipName);
    void SwitchByIndex(int32_t index);
    void SwitchByName(const std::string& clipName);
    void PlayOneShotByIndex(int32_t index);
    void PlayOneShotByName(const std::string& clipName);
    void PlayByIndex(int32_t index);
    void PlayByName(const std::string& clipName);
    // Stops the source; nothing before one exists.
    void Stop();

private:
    void Check();
    void Switch(const audio::AudioClipPtr& clip);
    void PlayOneShot(const audio::AudioClipPtr& clip);
    void Play(const audio::AudioClipPtr& clip);

    std::optional<std::unordered_map<std::string, audio::AudioClipPtr>> clipDic;
};

}  // namespace Drell::MiniGameBase
