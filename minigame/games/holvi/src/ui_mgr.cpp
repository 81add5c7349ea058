// Part-progress slots, level numbers and the info text of the game's screen.
#include "holvi/ui_mgr.h"

#include "engine/scene_object.h"
#include "engine/transform.h"
#include "holvi/camera_mgr.h"
#include "holvi/config_mgr.h"
#include "tween/tweens.h"
#include "tween/ui_shortcuts.h"

namespace CasualGame::Holvi::UI {

namespace {

// Fills the game's screen: progress slots, level numbers and a fading message. Start hides the
// level display and leaves the canvases' camera to a callback for the end of async initialisation.
// ShowUI turns the "Top" object back on and refreshes slots and numbers, while ShowInfo runs
// independently on a single tween sequence.
engine::ObjectHandle TopOf(const engine::Handle<ui::Canvas>& canvas) {
    if (!canvas) return {};
    return canvas->Owner().FindChild("Top");
}

void SetParentActive(const engine::Handle<ui::Text>& text, bool active) {
    if (!text) return;
    if (auto parent = text->Owner().Parent()) parent->SetActive(active);
}

}  // namespace

void UIMgr::Start() {
    TamskG::TamskGame::RegisterOnAsyncInited([self = engine::Handle<UIMgr>(this)] {
        // The callback holds a handle instead of a bare pointer, so it can tell when this object
        // is gone by the time it runs.
        if (!self) return;
        TamskG::TamskGame::GetMgr<CameraMgr>();
        auto* game = TamskG::TamskGame::Instance();
        render::Camera* cam = game ? game->mainCam() : nullptr;
        for (auto* canvas : {self->worldCanvas.Get(), self->worldCanvasOverlay.Get(),
                             self->screenCanvas.Get(), self->overlayCanvas.Get()})
            if (canvas) canvas->worldCamera = cam;
    });
    if (auto top = TopOf(screenCanvas)) top->SetActive(false);
    SetParentActive(thisLevelIndexText, false);
    SetParentActive(nextLevelIndexText, false);
}

void UIMgr::ShowUI(int32_t thisLevelIndex, int32_t nextLevelIndex, int32_t maxPartIndex,
                   int32_t curPartIndex) {
    if (auto top = TopOf(screenCanvas)) top->SetActive(true);
    for (size_t i = 0; i < slotUIs.size(); ++i) {
        const auto& slot = slotUIs[i];
        if (!slot) continue;
        // The two limits differ: maxPartIndex is inclusive, curPartIndex is not. With 3 and 2,
        // slots 0 to 3 are shown and the images of slots 0 and 1 are on.
        slot->Owner().SetActive(int32_t(i) <= maxPartIndex);
        if (slot->img) slot->img->SetEnabled(int32_t(i) < curPartIndex);
    }
    if (thisLevelIndexText) {
        thisLevelIndexText->SetEnabled(thisLevelIndex >= 0);
        thisLevelIndexText->text = std::to_string(thisLevelIndex);
    }
    if (nextLevelIndexText) {
        auto* config = TamskG::TamskGame::GetMgr<ConfigMgr>();
        // Without a config manager the limit comes from a default-constructed one.
        const int32_t maxLevel = config ? config->maxLevel : ConfigMgr().maxLevel;
        // With a limit of 20, level 20 still shows its number and 21 shows "Max".
        nextLevelIndexText->text =
            maxLevel < nextLevelIndex ? std::string("Max") : std::to_string(nextLevelIndex);
    }
}

void UIMgr::ShowInfo(const std::string& content, float duration, float fadeDuration) {
    if (!popText) return;
    popText->text = content;
    // A sequence still running would go on fading the same text against the new one.
    if (t) t->Kill();
    t = tween::Tweens::NewSequence();
    // The zero-length fade makes the text transparent first, so it fades in from nothing even if
    // the last message was cut short.
    t->Append(tween::DOFade(*popText, 0, 0));
    t->Append(tween::DOFade(*popText, 1, fadeDuration));
    t->AppendInterval(duration);
    t->Append(tween::DOFade(*popText, 0, fadeDuration));
}

engine::Task<void> UIMgr::OnGameLoaded() {
    co_await engine::NextFrame();
}

engine::Task<void> UIMgr::OnGameRun() {
    co_await engine::NextFrame();
}

void UIMgr::OnGameEndRun(bool) {}

}  // namespace CasualGame::Holvi::UI
