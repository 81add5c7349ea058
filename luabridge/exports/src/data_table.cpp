// Tabular data for scripts: tables by column and row index or column name. Rows reach scripts as
// their cells (a row keeps a pointer into its table, so it never leaves the table).
#include "engine/data_table.h"
#include "export_groups.h"
#include "luabridge/array_stack.h"

namespace Lua {

void RegisterDataTableExports(BindingRegistry& registry) {
    using engine::DataRow;
    using engine::DataTable;
    registry.Class<DataTable>("Engine.DataTable")
        .Constructor<std::string>()
        .Field("TableName", &DataTable::TableName)
        .Method("AddColumn", &DataTable::AddColumn)
        .Property("ColumnCount", [](const DataTable& t) { return int(t.ColumnCount()); })
        .Property("RowCount", [](const DataTable& t) { return int(t.RowCount()); })
        .Method("ColumnName", [](const DataTable& t, int c) { return t.ColumnName(size_t(c)); })
        .Method("ColumnIndex",
                [](const DataTable& t, const std::string& n) { return t.ColumnIndex(n); })
        .Method("HasColumn",
                [](const DataTable& t, const std::string& n) { return t.HasColumn(n); })
        .Method("AddRow",
                [](DataTable& t, std::vector<std::string> cells) { t.AddRow(std::move(cells)); })
        .Method("Cell", [](const DataTable& t, int row,
                           int column) { return t.Row(size_t(row))[size_t(column)]; })
        .Method("CellByName",
                [](const DataTable& t, int row, const std::string& column) {
                    return t.Row(size_t(row))[std::string_view(column)];
                })
        .Method("RowCells", [](const DataTable& t, int row) { return t.Row(size_t(row)).Cells(); })
        .Method("ClearRows", &DataTable::ClearRows)
        .Method("Clear", &DataTable::Clear);
    registry.Class<DataRow>("Engine.DataRow")
        .Property("Size", [](const DataRow& r) { return int(r.Size()); })
        .Property("Cells", &DataRow::Cells);
}

}  // namespace Lua
