// The scene's sound controller: its sources, the host volumes and the three sound lists.
#include "kit/music_controller.h"

#include <engine/log.h>
#include <engine/scene_object.h>
#include <luabridge/ref_hot_util.h>

#include "kit/kit_state.h"

namespace Drell::MiniGameBase {
namespace {

// Plays a scene's music and sounds from lists of named clips. Start creates the audio sources and
// sets their volumes from the host's settings; SetBackgroundMusic and PlayUI then use those
// sources, while PlayFX plays a clip at a position without them. The creation and destruction
// hooks maintain the handle that Instance reads. Before Start has run, the two methods that need a
// source log an error and play nothing.
engine::Handle<MusicController>& Current() {
    static engine::Handle<MusicController>& current = []() -> engine::Handle<MusicController>& {
        static engine::Handle<MusicController> handle;
        detail::RegisterKitReset([] { handle.Reset(); });
        return handle;
    }();
    return current;
}

}  // namespace

MusicController* MusicController::Instance() {
    return Current().Get();
}

// The controller created last becomes the one Instance returns.
void MusicController::OnCreated() {
    Current() = engine::Handle<MusicController>(this);
}

void MusicController::OnDestroyed() {
    Current().Reset();
}

void MusicController::Start() {
    BGM_AS = Owner().AddComponent<audio::AudioSource>();
    BGM_AS->SetPlayOnAwake(false);
    UI_AS = Owner().AddComponent<audio::AudioSource>();
    FX_AS.clear();
    for (const SoundItem& item : UI) {
        auto source = Owner().AddComponent<audio::AudioSource>();
        source->SetClip(item.audioClip);
        FX_AS.push_back(source);
    }
    // The settings act as switches here: a value above 0 gives full volume and anything else
    // silence. They are read when Start runs, not on each play.
    BGM_AS->SetVolume(RefHot::RefHotUtil::GetMusicSetting() > 0 ? 1.0f : 0.0f);
    UI_AS->SetVolume(RefHot::RefHotUtil::GetSoundSetting() > 0 ? 1.0f : 0.0f);
    if (AutoPlayFirstOne && !BGM.empty()) {
        BGM_AS->SetClip(BGM.front().audioClip);
        BGM_AS->SetLoop(true);
        BGM_AS->SetPlayOnAwake(true);
        BGM_AS->Play();
    }
}

// Passes over entries without a clip, so a later entry of the same name can still match. On a miss
// index keeps the caller's value, and it may be used only after a true result.
bool MusicController::Contains(const std::vector<SoundItem>& items, const std::string& key,
                               int32_t& index) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Name == key && items[i].audioClip) {
            index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

void MusicController::SetBackgroundMusic(const std::string& key, bool autoPlay, bool loop) {
    int32_t index = -1;
    // One error message covers an unknown key, an entry without a clip, and a call before Start.
    // The current music is left as it was.
    if (!Contains(BGM, key, index) || !BGM_AS) {
        engine::Log::Error("bgm -- " + key + " == null");
        return;
    }
    BGM_AS->SetClip(BGM[static_cast<size_t>(index)].audioClip);
    if (autoPlay) BGM_AS->Play();
    BGM_AS->SetLoop(loop);
}

void MusicController::PlayUI(const std::string& key) {
    int32_t index = -1;
    if (!Contains(FX, key, index) || !UI_AS) {
        engine::Log::Error("FX -- " + key + " == null");
        return;
    }
    UI_AS->PlayOneShot(FX[static_cast<size_t>(index)].audioClip);
}

// The first entry with the key decides: if it has no clip the method ends silently, without
// looking further as Contains would. The callback gets the clip's length right after playback
// starts, not when it ends, and is not called when nothing plays, so a caller must not depend on
// it.
void MusicController::PlayFX(const std::string& key, engine::Vector3 position,
                             const std::function<std::any(float)>& callback) {
    if (RefHot::RefHotUtil::GetSoundSetting() < 1.0f) return;
    for (const SoundItem& item : FX) {
        if (item.Name != key) continue;
        if (!item.audioClip) return;
        audio::AudioSource::PlayClipAtPoint(item.audioClip, position, 1.0f);
        if (callback) callback(item.audioClip->Length());
        return;
    }
}

}  // namespace Drell::MiniGameBase
