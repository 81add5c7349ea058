// Pooled sounds: warm-up behind the initialisation gate, timed and looped plays, the host volume.
#include "holvi/holvi_sfx_mgr.h"

#include <exception>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "luabridge/ref_hot_util.h"

namespace CasualGame::Holvi::UI {

// isInited is set only after the pool is warm, and Take refuses requests until then. The callback
// holds a handle because the manager or its template may be gone by the time initialisation ends.
void HolviSfxMgr::Awake() {
    if (!sourceTemplate) return;
    TamskG::TamskGame::RegisterOnAsyncInited([self = engine::Handle<HolviSfxMgr>(this)] {
        if (!self || !self->sourceTemplate) return;
        TamskG::TamskGame::WarmPool(kSoundPool, self->sourceTemplate->OwnerHandle(), 5);
        self->isInited = true;
    });
}

// An empty name or an early call is dropped quietly, while an unknown name is logged. The caller
// receives a source that is already playing, or an empty handle.
engine::Handle<audio::AudioSource> HolviSfxMgr::Take(const std::string& soundName, bool loop) {
    if (soundName.empty() || !isInited) return {};
    auto clip = dict.find(soundName);
    if (clip == dict.end() || !clip->second) {
        engine::Log::Error("Sound not found: " + soundName);
        return {};
    }
    engine::ObjectHandle object = TamskG::TamskGame::PoolObject(kSoundPool, OwnerHandle());
    if (!object) return {};
    engine::Handle<audio::AudioSource> source = object->GetComponent<audio::AudioSource>();
    // An object without an audio source goes straight back, so the failed request does not keep it
    // out of the pool.
    if (!source) {
        TamskG::TamskGame::ReturnObject(object, true);
        return {};
    }
    source->SetClip(clip->second);
    source->SetLoop(loop);
    source->Play();
    object->SetName("as:" + soundName);
    return source;
}

// v is the pitch; loudness comes from EffectVolume. The return timer follows duration and not the
// clip, so a 3 second clip played with duration 2 loses its source after 2 seconds.
engine::Handle<audio::AudioSource> HolviSfxMgr::PlaySfxForAWhile(const std::string& soundName,
                                                                 float duration, float v) {
    engine::Handle<audio::AudioSource> source = Take(soundName, false);
    if (!source) return {};
    StartRoutine(BackLater(source, duration));
    source->SetPitch(v);
    source->SetVolume(EffectVolume());
    return source;
}

// Loops with no return timer, so the caller has to keep the handle and pass it to BackSfx.
engine::Handle<audio::AudioSource> HolviSfxMgr::PlaySfx(const std::string& soundName) {
    return Take(soundName, true);
}

void HolviSfxMgr::BackSfx(const engine::Handle<audio::AudioSource>& audio) {
    if (audio) TamskG::TamskGame::ReturnObject(audio->OwnerHandle(), true);
}

// The source can disappear during the wait; BackSfx tests the handle before returning it.
engine::Task<void> HolviSfxMgr::BackLater(engine::Handle<audio::AudioSource> audio,
                                          float duration) {
    co_await engine::WaitSeconds(duration);
    BackSfx(audio);
}

// A failed read falls back to full volume, and the flag limits the warning to one per manager
// although each timed play asks again.
float HolviSfxMgr::EffectVolume() {
    try {
        return RefHot::RefHotUtil::GetSettingValueSFXVolume();
    } catch (const std::exception& e) {
        if (!volumeUnreadableLogged)
            engine::Log::Warning(std::string("no host effect volume, playing at 1: ") + e.what());
        volumeUnreadableLogged = true;
        return 1;
    }
}

}  // namespace CasualGame::Holvi::UI
