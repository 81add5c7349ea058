// HolviSfxMgr: pooled audio sources playing the game's named clips at the host's effect volume.
// A volume the host cannot give counts as full, so a sound never stops the game.
#pragma once

#include <string>

#include "audio/audio_clip.h"
#include "audio/audio_source.h"
#include "engine/asset_object.h"
#include "engine/task.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi::UI {

// The pool of audio sources.
inline constexpr const char* kSoundPool = "PolySoundVfx";

class HolviSfxMgr : public TamskG::TamskMonoSingleton<HolviSfxMgr>,
                    public engine::SerializationHooks {
public:
    static HolviSfxMgr* Instance() { return _Instance(); }

    engine::Handle<audio::AudioSource> sourceTemplate;
    ::CasualGame::TamskGShared::UDictionary<std::string, audio::AudioClipPtr> dict;
    bool isInited = false;

    // One play of the clip at pitch v, the source back in its pool after duration seconds;
    // none before the pool is warmed, for an empty name or a name without a clip.
    engine::Handle<audio::AudioSource> PlaySfxForAWhile(const std::string& soundName,
                                                        float duration, float v);
    // The clip looped until BackSfx.
    engine::Handle<audio::AudioSource> PlaySfx(const std::string& soundName);
    void BackSfx(const engine::Handle<audio::AudioSource>& audio);

    // dict from its stored pairs, after loading or copying.
    void OnBeforeStore() override { dict.OnBeforeSerialize(); }
    void OnAfterLoad() override { dict.OnAfterDeserialize(); }

protected:
    void Awake() override;

private:
    engine::Handle<audio::AudioSource> Take(const std::string& soundName, bool loop);
    engine::Task<void> BackLater(engine::Handle<audio::AudioSource> audio, float duration);
    float EffectVolume();
    bool volumeUnreadableLogged = false;
};

}  // namespace CasualGame::Holvi::UI
