// Column lookups of a table's column collection.
#include "engine/data_collections.h"

namespace engine {

// Gives a table's columns by position or name as DataColumn values, reading the table on each
// call. A position out of range or an unknown name throws DataTableError.
DataColumn DataColumnCollection::operator[](std::size_t index) const {
    return {table_->ColumnName(index), int(index)};
}

DataColumn DataColumnCollection::operator[](std::string_view name) const {
    int index = table_->ColumnIndex(name);
    if (index < 0) throw DataTableError("unknown column: " + std::string(name));
    return {table_->ColumnName(std::size_t(index)), index};
}

DataColumn DataColumnCollection::Add(std::string name) {
    table_->AddColumn(name);
    // AddColumn appends, so the new column is the last one.
    int index = int(table_->ColumnCount()) - 1;
    return {table_->ColumnName(std::size_t(index)), index};
}

}  // namespace engine
