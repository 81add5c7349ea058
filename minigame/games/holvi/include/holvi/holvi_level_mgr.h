// HolviLevelMgr: the part templates by id and the level template; loads a level's configuration
// and colours into the template and builds the level from it.
#pragma once

#include <cstdint>

#include "engine/asset_object.h"
#include "engine/task.h"
#include "holvi/holvi_tamsk_level.h"
#include "holvi/holvi_tamsk_level_part.h"
#include "tamskg/tamskg.h"
#include "tamskg/udictionary.h"

namespace CasualGame::Holvi {

class HolviLevelMgr : public TamskG::TamskMonoSingleton<HolviLevelMgr>,
                      public engine::SerializationHooks {
public:
    static HolviLevelMgr* Instance() { return _Instance(); }

    TamskGShared::UDictionary<int32_t, engine::Handle<HolviTamskLevelPart>> levelParts;
    engine::Handle<HolviTamskLevel> curLevelPrefab;
    engine::Handle<HolviTamskLevel> curLevel;
    engine::Handle<HolviTamskLevelPart> bgPartPrefab;

    // Sets the template's part ids (entry index of ConfigMgr.levelConfigs) and colour pair.
    void LoadLevel(int32_t index);
    // Destroys the current level and builds a new one from the template. Gives the level once it
    // is initialised, or none (logged) when no level could be built: no template, an index
    // outside the level configurations, or no part id with a template.
    engine::Task<engine::Handle<HolviTamskLevel>> GenLevel(int32_t index);

    void OnBeforeStore() override { levelParts.OnBeforeSerialize(); }
    void OnAfterLoad() override { levelParts.OnAfterDeserialize(); }

protected:
    void OnDestroy() override;
};

}  // namespace CasualGame::Holvi
