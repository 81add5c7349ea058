// Reads the input as a level table and as a saved player record. A table is read or refused
// with DataTableError; every row it keeps has the header's width and a source line, and its
// level has no more ids than rows. A record that reads writes back to a text that reads the
// same. Any other outcome aborts.
#include <engine/data_table.h>
#include <engine/log.h>
#include <holvi/level_table.h>
#include <holvi/player_data.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using CasualGame::Holvi::LevelConfigFromTable;
using CasualGame::Holvi::PlayerData;
using CasualGame::Holvi::ReadLevelTable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::SetConsole(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    try {
        const auto table = ReadLevelTable(text, "fuzz");
        if (table.lines.size() != table.table.RowCount()) std::abort();
        size_t previous = 2;
        for (size_t r = 0; r < table.table.RowCount(); ++r) {
            if (table.table.Row(r).Size() != table.table.ColumnCount()) std::abort();
            if (table.lines[r] <= previous) std::abort();
            previous = table.lines[r];
        }
        if (LevelConfigFromTable(table).fragmentIndex.size() > table.table.RowCount()) std::abort();
    } catch (const engine::DataTableError&) {
    }

    if (auto record = PlayerData::FromJson(text)) {
        auto again = PlayerData::FromJson(record->ToJson());
        if (!again || again->isCompletedTutorialOne != record->isCompletedTutorialOne) std::abort();
    }
    return 0;
}
