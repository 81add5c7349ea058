// Column and row collections of a DataTable: views that list, find and add columns and rows.
// A collection refers to its table, or owns a shared one, and must not outlive a table it only
// refers to.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_table.h"

namespace engine {

// One column: its name and place (0-based) in the table.
struct DataColumn {
    std::string ColumnName;
    int Ordinal = -1;
    friend bool operator==(const DataColumn&, const DataColumn&) = default;
};

class DataColumnCollection {
public:
    explicit DataColumnCollection(DataTable& table) : table_(&table) {}
    explicit DataColumnCollection(std::shared_ptr<DataTable> table)
        : owner_(std::move(table)), table_(owner_.get()) {}

    int Count() const { return int(table_->ColumnCount()); }
    // Out of range or an unknown name raises DataTableError.
    DataColumn operator[](std::size_t index) const;
    DataColumn operator[](std::string_view name) const;
    bool Contains(std::string_view name) const { return table_->HasColumn(name); }
    int IndexOf(std::string_view name) const { return table_->ColumnIndex(name); }
    // As DataTable::AddColumn (a repeated name raises DataTableError).
    DataColumn Add(std::string name);

private:
    std::shared_ptr<DataTable> owner_;
    DataTable* table_;
};

class DataRowCollection {
public:
    explicit DataRowCollection(DataTable& table) : table_(&table) {}
    explicit DataRowCollection(std::shared_ptr<DataTable> table)
        : owner_(std::move(table)), table_(owner_.get()) {}

    int Count() const { return int(table_->RowCount()); }
    // Out of range raises DataTableError.
    DataRow& operator[](std::size_t index) const { return table_->Row(index); }
    // As DataTable::AddRow (one cell per column, else DataTableError and nothing added).
    DataRow& Add(std::vector<std::string> cells) { return table_->AddRow(std::move(cells)); }
    void Clear() { table_->ClearRows(); }
    std::vector<DataRow>::const_iterator begin() const { return table_->Rows().begin(); }
    std::vector<DataRow>::const_iterator end() const { return table_->Rows().end(); }

private:
    std::shared_ptr<DataTable> owner_;
    DataTable* table_;
};

}  // namespace engine
