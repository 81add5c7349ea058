// MusicController: a scene's sound controller with three named sound lists (background music,
// interface sounds, effects) and its own audio sources, reached by scripts through Instance().
// Volumes come from the host's settings through RefHotUtil, read once at start (PlayFX reads the
// sound setting at each call). Main thread only.
#pragma once

#include <audio/audio_clip.h>
#include <audio/audio_source.h>
#include <engine/asset_object.h>
#include <engine/component.h>
#include <engine/math.h>

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Drell::MiniGameBase {

struct SoundItem {
    std::string Name;
    audio::AudioClipPtr audioClip;
};

class MusicController : public engine::Component {
public:
    // The most recently created controller; none once any controller was destroyed.
    static MusicController* Instance();

    bool AutoPlayFirstOne = true;
    std::vector<SoundItem> BGM, UI, FX;
    engine::Handle<audio::AudioSource> BGM_AS, UI_AS;
    std::vector<engine::Handle<audio::AudioSource>> FX_AS;

    // The BGM item's clip on the music source, started when autoPlay, then looping set; an
    // unknown key logs "bgm -- " + key + " == null".
    void SetBackgroundMusic(const std::string& key, bool autoPlay, bool loop);
    // A key of the FX list played once on the interface source; else "FX -- " + key + " == null".
    void PlayUI(const std::string& key);
    // With the host's sound setting at 1 or more: the first FX item named key played once at
    // position, then callback (if any) with the clip's length. An unknown key or an item without
    // a clip plays nothing and calls nothing.
    void PlayFX(const std::string& key, engine::Vector3 position,
                const std::function<std::any(float)>& callback = {});

    // The engine has no mixer groups here: always none.
    engine::AssetHandle GetBGMAudioMixer() const { return {}; }
    engine::AssetHandle GetUIAudioMixer() const { return {}; }
    engine::AssetHandle GetFXAudioMixer() const { return {}; }
    void InitVolume() {}

protected:
    void OnCreated() override;
    void Start() override;
    void OnDestroyed() override;

private:
    // The first item named key that has a clip.
    static bool Contains(const std::vector<SoundItem>& items, const std::string& key,
                         int32_t& index);
};

}  // namespace Drell::MiniGameBase
