// Type and field registration of the level classes.
#include "holvi/holvi_level_types.h"

#include "engine/type_registry.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_level_parts.h"
#include "holvi/holvi_tamsk_level.h"
#include "holvi/holvi_tamsk_level_part.h"
#include "physics3d/physics.h"
#include "render/render_types.h"
#include "tamskg/framework_types.h"

namespace CasualGame::Holvi {

namespace {

using engine::TypeRegistry;
using Parts = TamskGShared::UDictionary<int32_t, engine::Handle<HolviTamskLevelPart>>;

void Register() {
    // Engine types first, so fields naming them find them under their own names.
    engine::RegisterPhysics3DTypes();
    render::RegisterTypes();
    TamskGShared::RegisterFrameworkTypes();
    if (!TypeRegistry::FindRecord("CasualGame.Holvi.HolviColorPair"))
        TypeRegistry::RegisterRecord<HolviColorPair>("CasualGame.Holvi.HolviColorPair")
            .Field("groundColor", &HolviColorPair::groundColor)
            .Field("wallHitColor", &HolviColorPair::wallHitColor)
            .Field("ballColor", &HolviColorPair::ballColor)
            .Field("lightColor", &HolviColorPair::lightColor);
    TypeRegistry::RegisterRecord<HolviLevelConfig>("CasualGame.Holvi.HolviLevelConfig")
        .Field("fragmentIndex", &HolviLevelConfig::fragmentIndex);

    TypeRegistry::Register<HolviLevel_Hole, TamskG::TamskMono>("CasualGame.Holvi.HolviLevel_Hole")
        .Field("holeFallOnTriggerEnter", &HolviLevel_Hole::holeFallOnTriggerEnter)
        .Field("holeAreaOnTriggerEnter", &HolviLevel_Hole::holeAreaOnTriggerEnter);
    TypeRegistry::Register<HolviLevel_Up, TamskG::TamskMono>("CasualGame.Holvi.HolviLevel_Up")
        .Field("tri", &HolviLevel_Up::tri)
        .Field("tri2", &HolviLevel_Up::tri2);
    TypeRegistry::Register<HolviLevel_Frag, TamskG::TamskMono>("CasualGame.Holvi.HolviLevel_Frag");
    TypeRegistry::Register<HolviLevel_SteepHill, TamskG::TamskMono>(
        "CasualGame.Holvi.HolviLevel_SteepHill");

    TypeRegistry::Register<HolviTamskLevelPart, TamskG::TamskMono>(
        "CasualGame.Holvi.HolviTamskLevelPart")
        .Field("index", &HolviTamskLevelPart::index);
    TypeRegistry::Register<TamskLevel, TamskG::TamskMono>("CasualGame.Holvi.TamskLevel")
        .Field("levelPrefix", &TamskLevel::levelPrefix)
        .Field("levelIndex", &TamskLevel::levelIndex);
    TypeRegistry::Register<HolviTamskLevel, TamskLevel>("CasualGame.Holvi.HolviTamskLevel")
        .Field("colorPair", &HolviTamskLevel::colorPair)
        .Field("levelConfig", &HolviTamskLevel::levelConfig)
        .Field("height", &HolviTamskLevel::height)
        .Field("groundColor", &HolviTamskLevel::groundColor)
        .Field("groundEmissionColor", &HolviTamskLevel::groundEmissionColor);

    TamskG::RegisterManager<HolviLevelMgr>("CasualGame.Holvi.HolviLevelMgr")
        .Field("levelParts.keyData", &HolviLevelMgr::levelParts, &Parts::keyData)
        .Field("levelParts.valueData", &HolviLevelMgr::levelParts, &Parts::valueData)
        .Field("curLevelPrefab", &HolviLevelMgr::curLevelPrefab)
        .Field("bgPartPrefab", &HolviLevelMgr::bgPartPrefab)
        .Order(TamskGShared::kOrderManager);
    TamskG::RegisterManager<ConfigMgr>("CasualGame.Holvi.ConfigMgr")
        .Field("ballDrag1", &ConfigMgr::ballDrag1)
        .Field("ballDrag2", &ConfigMgr::ballDrag2)
        .Field("ballFireForce", &ConfigMgr::ballFireForce)
        .Field("balMaxFire", &ConfigMgr::balMaxFire)
        .Field("ballBounceForce", &ConfigMgr::ballBounceForce)
        .Field("heartSize", &ConfigMgr::heartSize)
        .Field("ballGravity", &ConfigMgr::ballGravity)
        .Field("holeAreaGravity", &ConfigMgr::holeAreaGravity)
        .Field("holeEdgeGravity", &ConfigMgr::holeEdgeGravity)
        .Field("holeEdgeAcc", &ConfigMgr::holeEdgeAcc)
        .Field("levelPartHeight", &ConfigMgr::levelPartHeight)
        .Field("maxLevel", &ConfigMgr::maxLevel)
        .Field("gameVersion", &ConfigMgr::gameVersion)
        .Field("levelCfgTextArr", &ConfigMgr::levelCfgTextArr)
        .Field("levelCfgText", &ConfigMgr::levelCfgText)
        .Order(TamskGShared::kOrderManager);
}

}  // namespace

void RegisterHolviLevelTypes() {
    static const bool done = (Register(), true);
    (void)done;
}

}  // namespace CasualGame::Holvi
