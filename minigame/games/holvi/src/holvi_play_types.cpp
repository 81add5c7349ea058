// Type and field registration of the play classes.
#include "holvi/holvi_play_types.h"

#include "engine/type_registry.h"
#include "holvi/holvi_input_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_part_slot_ui.h"
#include "holvi/holvi_level_wall.h"
#include "holvi/holvi_sfx_mgr.h"
#include "holvi/holvi_vfx_mgr.h"
#include "holvi/input_mgr.h"
#include "holvi/progress_mgr.h"
#include "holvi/ui_mgr.h"
#include "holvi/vibration_mgr.h"
#include "physics3d/physics.h"
#include "tamskg/framework_types.h"

namespace CasualGame::Holvi {

namespace {

using engine::TypeRegistry;
using Clips = TamskGShared::UDictionary<std::string, audio::AudioClipPtr>;

// Framework, physics and audio types go in first because the play classes build on them, with
// TamskMono as a base and an audio source as the sound template.
void Register() {
    TamskGShared::RegisterFrameworkTypes();
    engine::RegisterPhysics3DTypes();
    audio::AudioSource::RegisterType();

    // Each Field pairs a string with a member pointer. The two are independent, so renaming the
    // C++ member leaves the registered name unchanged until the string is edited as well.
    TypeRegistry::Register<HolviLevel_Ball, TamskG::TamskMono>("CasualGame.Holvi.HolviLevel_Ball")
        .Field("phyMat", &HolviLevel_Ball::phyMat)
        .Field("phyMat2", &HolviLevel_Ball::phyMat2)
        .Field("trail", &HolviLevel_Ball::trail)
        .Field("bounceForce", &HolviLevel_Ball::bounceForce)
        .Field("light", &HolviLevel_Ball::light)
        .Field("meshRenderer", &HolviLevel_Ball::meshRenderer);
    // Only settings are listed. The renderer, the feedbacks and the tween sequences are found or
    // created by SetUp and Flash at run time, so they need no entry.
    TypeRegistry::Register<HolviLevel_Wall, TamskG::TamskMono>("CasualGame.Holvi.HolviLevel_Wall")
        .Field("follow", &HolviLevel_Wall::follow)
        .Field("wallType", &HolviLevel_Wall::wallType)
        .Field("normalWallFlickerEmissionColor", &HolviLevel_Wall::normalWallFlickerEmissionColor);
    TypeRegistry::Register<UI::HolviLevelPartSlotUI, TamskG::TamskMono>(
        "CasualGame.Holvi.UI.HolviLevelPartSlotUI")
        .Field("img", &UI::HolviLevelPartSlotUI::img);

    // Managers go through RegisterManager instead of TypeRegistry, and the seven of them share one
    // order value, so that value ranks none of them ahead of another.
    TamskG::RegisterManager<ProgressMgr>("CasualGame.Holvi.ProgressMgr")
        .Field("isTesting", &ProgressMgr::isTesting)
        .Field("shadowDistance", &ProgressMgr::shadowDistance)
        .Field("skyBox", &ProgressMgr::skyBox)
        .Order(TamskGShared::kOrderManager);
    TamskG::RegisterManager<UI::UIMgr>("CasualGame.Holvi.UI.UIMgr")
        .Field("worldCanvas", &UI::UIMgr::worldCanvas)
        .Field("worldCanvasOverlay", &UI::UIMgr::worldCanvasOverlay)
        .Field("screenCanvas", &UI::UIMgr::screenCanvas)
        .Field("overlayCanvas", &UI::UIMgr::overlayCanvas)
        .Field("worldCanvasUI3DParent", &UI::UIMgr::worldCanvasUI3DParent)
        .Field("screenCanvasParent", &UI::UIMgr::screenCanvasParent)
        .Field("slotUIs", &UI::UIMgr::slotUIs)
        .Field("thisLevelIndexText", &UI::UIMgr::thisLevelIndexText)
        .Field("nextLevelIndexText", &UI::UIMgr::nextLevelIndexText)
        .Field("popText", &UI::UIMgr::popText)
        .Order(TamskGShared::kOrderManager);
    // Registered by name and order alone, as are the two managers that follow; a setting added to
    // one of them needs its own Field line here.
    TamskG::RegisterManager<HolviInputMgr>("CasualGame.Holvi.HolviInputMgr")
        .Order(TamskGShared::kOrderManager);
    TamskG::RegisterManager<InputMgr>("CasualGame.Holvi.InputMgr")
        .Order(TamskGShared::kOrderManager);
    TamskG::RegisterManager<HolviVfxMgr>("CasualGame.Holvi.HolviVfxMgr")
        .Order(TamskGShared::kOrderManager);
    // The dictionary is registered as two fields, keys and values, each reached through a pair of
    // member pointers: first dict inside the manager, then the list inside dict. Clips has to
    // match the type of dict for the second pointer to fit.
    TamskG::RegisterManager<UI::HolviSfxMgr>("CasualGame.Holvi.UI.HolviSfxMgr")
        .Field("sourceTemplate", &UI::HolviSfxMgr::sourceTemplate)
        .Field("dict.keyData", &UI::HolviSfxMgr::dict, &Clips::keyData)
        .Field("dict.valueData", &UI::HolviSfxMgr::dict, &Clips::valueData)
        .Order(TamskGShared::kOrderManager);
    TamskG::RegisterManager<VibrationMgr>("CasualGame.Holvi.VibrationMgr")
        .Field("minFps", &VibrationMgr::minFps)
        .Field("isOn", &VibrationMgr::isOn)
        .Order(TamskGShared::kOrderManager);
}

}  // namespace

void RegisterHolviPlayTypes() {
    // A function-local static is initialised once, on the first call, even if threads arrive
    // together. The comma operator runs Register, discards its void result and yields true, so
    // later calls register nothing again. Register must not call this function, because
    // re-entering the initialisation is undefined behaviour.
    static const bool done = (Register(), true);
    (void)done;
}

}  // namespace CasualGame::Holvi
