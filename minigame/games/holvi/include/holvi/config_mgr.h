// ConfigMgr: the game's tuning values (ball, holes, part spacing, highest level shown), the saved
// player record and the level configurations read from the level tables.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"
#include "engine/data_table.h"
#include "holvi/holvi_level_config.h"
#include "holvi/player_data.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class ConfigMgr : public TamskG::TamskMonoSingleton<ConfigMgr> {
public:
    static ConfigMgr* Instance() { return _Instance(); }

    float ballDrag1 = 0.5f;
    float ballDrag2 = 1;
    float ballFireForce = 200;
    float balMaxFire = 0.2f;
    float ballBounceForce = 10;
    int32_t heartSize = 3;
    float ballGravity = 35;
    float holeAreaGravity = 65;
    float holeEdgeGravity = 400;
    float holeEdgeAcc = 100;
    float levelPartHeight = 10;
    int32_t maxLevel = 48;

    std::optional<PlayerData> playerData;
    std::string gameVersion;
    std::vector<HolviLevelConfig> levelConfigs;
    // One level table per level; empty entries are skipped.
    std::vector<std::shared_ptr<assets::TextAsset>> levelCfgTextArr;
    std::shared_ptr<assets::TextAsset> levelCfgText;  // not read

    // gameVersion ":" savePath ":playerData".
    std::string PlayerDataKey() const;
    // Stores playerData as JSON under the player-data key, when there is one.
    void SavePlayerConfig();
    // The level-table reader (see level_table.h).
    static engine::DataTable ConvertCSVtoDataTable(std::string_view text);
    void GetAllLevels() {}
    // Rebuilds levelConfigs from levelCfgTextArr.
    void ParseLevelTables();

protected:
    // Loads the player record; parses the level tables once the framework is initialised.
    void Awake() override;

private:
    void LoadPlayerConfig();
};

}  // namespace CasualGame::Holvi
