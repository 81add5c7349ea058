// Player record load and save; level configurations from the level tables.
#include "holvi/config_mgr.h"

#include "engine/log.h"
#include "engine/preferences.h"
#include "holvi/holvi_level_types.h"
#include "holvi/level_table.h"

namespace CasualGame::Holvi {

namespace {
// Every user of the game reaches the configuration, so the level types are registered under
// their names before any of them is first used.
[[maybe_unused]] const bool kTypesRegistered = (RegisterHolviLevelTypes(), true);
}  // namespace

std::string ConfigMgr::PlayerDataKey() const {
    std::string savePath;
    if (auto* root = TamskG::TamskGame::Instance(); root && root->TamskGamePath)
        savePath = root->TamskGamePath->savePath;
    else
        savePath = TamskG::TamskGamePath().savePath;
    return gameVersion + ":" + savePath + ":playerData";
}

void ConfigMgr::Awake() {
    LoadPlayerConfig();
    TamskG::TamskGame::RegisterOnAsyncInited([self = engine::Handle<ConfigMgr>(this)] {
        if (self) self->ParseLevelTables();
    });
}

void ConfigMgr::LoadPlayerConfig() {
    const std::string text = engine::Preferences::GetString(PlayerDataKey(), "");
    engine::Log::Info(text);
    if (text.empty()) return;
    // A record that does not read leaves the editor's one; failing here would stop every start.
    if (auto read = PlayerData::FromJson(text))
        playerData = *read;
    else
        engine::Log::Error("player data under " + PlayerDataKey() + " does not parse; ignored");
}

void ConfigMgr::SavePlayerConfig() {
    if (!playerData) return;
    engine::Preferences::SetString(PlayerDataKey(), playerData->ToJson());
}

engine::DataTable ConfigMgr::ConvertCSVtoDataTable(std::string_view text) {
    return ReadLevelTable(text).table;
}

void ConfigMgr::ParseLevelTables() {
    levelConfigs.clear();
    for (const auto& asset : levelCfgTextArr) {
        if (!asset) continue;
        try {
            levelConfigs.push_back(
                LevelConfigFromTable(ReadLevelTable(asset->Text(), asset->Name())));
        } catch (const engine::DataTableError& e) {
            // Keeps the indices of the tables after it; the level builds no parts.
            engine::Log::Error("level table " + asset->Name() + ": " + e.what());
            levelConfigs.emplace_back();
        }
    }
}

}  // namespace CasualGame::Holvi
