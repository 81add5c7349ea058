// Tabular data for scripts: tables by column and row index or column name. Rows reach scripts as
// their cells (a row keeps a pointer into its table, so it never leaves the table); the column and
// row collections scripts get own a copy of the table taken when they were read.
#include "engine/data_table.h"
#include "engine/data_collections.h"
#include "export_groups.h"
#include "luabridge/array_stack.h"

namespace Lua {

// Binds the table class, then the column, the two collections and the row, each as one chain of
// registry calls under a script-visible name. Scripts fill a table through AddColumn and AddRow
// and read it back as cells, by position or by column name. The lambdas cast between script ints
// and the engine's size_t and do not shift indices. A collection read from Columns or Rows does
// not see rows added to the table afterwards.
void RegisterDataTableExports(BindingRegistry& registry) {
    using engine::DataRow;
    using engine::DataTable;
    // AddRow takes its cells by value and moves them on, so the vector built from the script's
    // list is not copied again here.
    registry.Class<DataTable>("Engine.DataTable")
        .Constructor<std::string>()
        .Field("TableName", &DataTable::TableName)
        .Method<&DataTable::AddColumn>("AddColumn")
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
                    // The string_view picks the row's lookup by column name; Cell passes a size_t
                    // and gets the lookup by position.
                    return t.Row(size_t(row))[std::string_view(column)];
                })
        .Method("RowCells", [](const DataTable& t, int row) { return t.Row(size_t(row)).Cells(); })
        .Method<&DataTable::ClearRows>("ClearRows")
        .Method<&DataTable::Clear>("Clear")
        .Property("Columns",
                  [](const DataTable& t) {
                      // Each read of Columns copies the whole table, rows included, so a script
                      // should read it once before a loop.
                      return engine::DataColumnCollection(std::make_shared<DataTable>(t));
                  })
        .Property("Rows", [](const DataTable& t) {
            // Reading Rows inside a loop over 100 rows would make 100 table copies; keep the
            // collection in a local instead.
            return engine::DataRowCollection(std::make_shared<DataTable>(t));
        });
    using engine::DataColumn;
    using engine::DataColumnCollection;
    using engine::DataRowCollection;
    // Both values are bound with a getter and no setter, unlike TableName, which is bound as a
    // field.
    registry.Class<DataColumn>("Engine.DataColumn")
        .Property("ColumnName", [](const DataColumn& c) { return c.ColumnName; })
        .Property("Ordinal", [](const DataColumn& c) { return c.Ordinal; });
    // Lookup by index and by name need two script names, because a bound name has one binding
    // whatever its parameters.
    registry.Class<DataColumnCollection>("Engine.DataColumnCollection")
        .Property("Count", &DataColumnCollection::Count)
        .Method("Item", [](const DataColumnCollection& c, int i) { return c[size_t(i)]; })
        .Method("ItemByName",
                [](const DataColumnCollection& c, const std::string& n) { return c[n]; })
        .Method("Contains",
                [](const DataColumnCollection& c, const std::string& n) { return c.Contains(n); })
        .Method("IndexOf",
                [](const DataColumnCollection& c, const std::string& n) { return c.IndexOf(n); });
    registry.Class<DataRowCollection>("Engine.DataRowCollection")
        .Property("Count", &DataRowCollection::Count)
        .Method("Item", [](const DataRowCollection& r, int i) { return r[size_t(i)].Cells(); });
    registry.Class<DataRow>("Engine.DataRow")
        .Property("Size", [](const DataRow& r) { return int(r.Size()); })
        .Property("Cells", &DataRow::Cells);
}

}  // namespace Lua
