// HolviLevelPartSlotUI: one slot of the part-progress bar; its image shows a cleared part.
#pragma once

#include "tamskg/tamskg.h"
#include "ui/graphic.h"

namespace CasualGame::Holvi::UI {

class HolviLevelPartSlotUI : public TamskG::TamskMono {
public:
    engine::Handle<ui::Image> img;
};

}  // namespace CasualGame::Holvi::UI
