// MusicManager: one short-lived audio source per sound, at the host's volume gate.
#include "trammoc/music_manager.h"

#include <audio/audio_source.h>
#include <engine/log.h>
#include <engine/scene_object.h>
#include <luabridge/ref_hot_util.h>

#include <exception>

#include "trammoc/statics.h"
#include "trammoc/trammoc_enter.h"

namespace Trammoc {

// A failing host gives 1, not 0, so sounds still play. The flag limits the warning to the first
// failure, until ResetStatics clears it.
float HostSoundVolume() {
    try {
        return RefHot::RefHotUtil::GetSoundSetting();
    } catch (const std::exception& e) {
        if (!Statics().soundSettingLogged)
            engine::Log::Warning(std::string("Trammoc: no host sound setting, using 1: ") +
                                 e.what());
        Statics().soundSettingLogged = true;
        return 1;
    }
}

engine::Handle<MusicManager> MusicManager::Instance() {
    return Statics().musicManager;
}

void MusicManager::OnCreated() {
    Statics().musicManager = engine::Handle<MusicManager>(this);
}

// Each call adds its own source to the manager's object, so sounds can overlap. An index outside
// clips still makes a source, just without a clip.
void MusicManager::PlayMusic(int index) {
    if (HostSoundVolume() == 0) return;
    auto source = Owner().AddComponent<audio::AudioSource>();
    if (index >= 0 && size_t(index) < clips.size()) source->SetClip(clips[size_t(index)]);
    source->SetVolume(TrammocEnter::effectVolume);
    source->Play();
    engine::Destroy(source, kSourceLifetime);
}

// Callers need no check of their own: without a manager nothing is played.
void MusicManager::Play(int index) {
    if (auto m = Instance()) m->PlayMusic(index);
}

}  // namespace Trammoc
