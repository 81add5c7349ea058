// UIMgr: the part-progress slots, the level numbers and the short fading info text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/task.h"
#include "holvi/holvi_level_part_slot_ui.h"
#include "tamskg/tamskg.h"
#include "tween/sequence.h"
#include "ui/graphic.h"
#include "ui/rect_layout.h"

namespace CasualGame::Holvi::UI {

class UIMgr : public TamskG::TamskMonoSingleton<UIMgr> {
public:
    static UIMgr* Instance() { return _Instance(); }

    engine::Handle<ui::Canvas> worldCanvas;
    engine::Handle<ui::Canvas> worldCanvasOverlay;
    engine::Handle<ui::Canvas> screenCanvas;
    engine::Handle<ui::Canvas> overlayCanvas;
    engine::ObjectHandle worldCanvasUI3DParent;
    engine::ObjectHandle screenCanvasParent;
    std::vector<engine::Handle<HolviLevelPartSlotUI>> slotUIs;
    engine::Handle<ui::Text> thisLevelIndexText;
    engine::Handle<ui::Text> nextLevelIndexText;
    engine::Handle<ui::Text> popText;
    tween::SequencePtr t;

    // Shows "Top", the slots up to maxPartIndex (images of those below curPartIndex) and the
    // level numbers ("Max" beyond the highest level).
    void ShowUI(int32_t thisLevelIndex, int32_t nextLevelIndex, int32_t maxPartIndex,
                int32_t curPartIndex);
    // Fades content in, holds it for duration and fades it out.
    void ShowInfo(const std::string& content, float duration, float fadeDuration);
    engine::Task<void> OnGameLoaded();
    engine::Task<void> OnGameRun();
    void OnGameEndRun(bool isWin);

protected:
    void Start() override;
};

}  // namespace CasualGame::Holvi::UI
