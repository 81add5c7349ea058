// Level tables: the CSV reader onto the engine's DataTable and the level configuration read from
// a table's first column.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_table.h"
#include "holvi/holvi_level_config.h"

namespace CasualGame::Holvi {

// A table with, for each of its rows, the 1-based line of the text it came from.
struct LevelTable {
    engine::DataTable table;
    std::vector<std::size_t> lines;
};

// Lines split at "\n"; line 1 is ignored, line 2 names the columns (split at ","); every further
// line that is not blank becomes a row when it has exactly as many fields as the header, and is
// dropped silently otherwise. Cells are kept as written. A header naming a column twice raises
// engine::DataTableError.
LevelTable ReadLevelTable(std::string_view text, std::string tableName = {});

// A decimal 32-bit integer with white space allowed around it; none otherwise.
std::optional<int> ParseTableInt(std::string_view cell);

// One id per row from column 0. A row whose column 0 is not an integer is dropped with an error
// naming the table and the line.
HolviLevelConfig LevelConfigFromTable(const LevelTable& table);

}  // namespace CasualGame::Holvi
