// The level-table reader and the ids of a level read from it.
#include "holvi/level_table.h"

#include <charconv>
#include <limits>

#include "engine/log.h"

namespace CasualGame::Holvi {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Returns a view into the caller's characters, which must outlive it. A cell of nothing but white
// space becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Keeps empty fields: "a,,b" gives three and an empty line gives one. Quotes have no special
// meaning, so a comma inside them still splits.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        out.emplace_back(
            line.substr(start, comma == std::string_view::npos ? line.npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

}  // namespace

LevelTable ReadLevelTable(std::string_view text, std::string tableName) {
    LevelTable out;
    out.table.TableName = std::move(tableName);
    size_t lineNo = 0;
    size_t start = 0;
    size_t columns = 0;
    // The comparison includes the end of the text, so empty text and the empty piece after a final
    // newline each get a pass; the break on a missing newline ends the loop.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // Counts blank and dropped lines too, so the recorded numbers match the source text.
        ++lineNo;
        if (lineNo == 2) {
            for (auto& name : SplitFields(line)) out.table.AddColumn(std::move(name));
            columns = out.table.ColumnCount();
        } else if (lineNo > 2 && !Trim(line).empty()) {
            std::vector<std::string> fields = SplitFields(line);
            // A row whose field count differs from the header is dropped without a message. Row
            // and line number are added together, which keeps lines[r] paired with Row(r).
            if (fields.size() == columns) {
                out.table.AddRow(std::move(fields));
                out.lines.push_back(lineNo);
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::optional<int> ParseTableInt(std::string_view cell) {
    cell = Trim(cell);
    // std::from_chars takes a minus but no plus, so one plus is removed by hand. A second sign
    // after it is refused: " +7 " gives 7, "+-7" gives nothing.
    const bool plus = !cell.empty() && cell.front() == '+';
    if (plus) cell.remove_prefix(1);
    if (cell.empty() || (plus && (cell.front() == '+' || cell.front() == '-'))) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    // The end check refuses trailing characters such as "12a"; a number too large for int arrives
    // as an error code.
    if (error != std::errc() || end != cell.data() + cell.size()) return std::nullopt;
    return value;
}

HolviLevelConfig LevelConfigFromTable(const LevelTable& table) {
    HolviLevelConfig config;
    config.fragmentIndex.reserve(table.table.RowCount());
    for (size_t r = 0; r < table.table.RowCount(); ++r) {
        // Column 0 exists for every row, because SplitFields returns at least one field and row
        // widths match the header.
        const std::string& cell = table.table.Row(r)[0];
        if (auto id = ParseTableInt(cell)) {
            config.fragmentIndex.push_back(*id);
        } else {
            engine::Log::Error("level table " + table.table.TableName + ", line " +
                               std::to_string(table.lines[r]) + ": part id is not an integer: \"" +
                               cell + "\"; row dropped");
        }
    }
    return config;
}

}  // namespace CasualGame::Holvi
