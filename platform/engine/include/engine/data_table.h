// DataTable: an in-memory table of named text columns and rows of text cells, as table readers
// (configuration and language tables) produce it. Plain value type; no thread rules of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <engine/errors.h>

namespace engine {

// Unknown column, duplicate column name, row or cell out of range, or a row of the wrong width.
class DataTableError : public EngineError {
public:
    using EngineError::EngineError;
};

class DataTable;

// One row; cells are read and written by column index or by column name.
class DataRow {
public:
    const std::string& operator[](std::size_t column) const;
    const std::string& operator[](std::string_view column) const;
    void Set(std::size_t column, std::string value);
    void Set(std::string_view column, std::string value);
    std::size_t Size() const { return cells_.size(); }
    const std::vector<std::string>& Cells() const { return cells_; }

private:
    friend class DataTable;
    DataRow(const DataTable* table, std::vector<std::string> cells)
        : table_(table), cells_(std::move(cells)) {}
    std::size_t Check(std::size_t column) const;

    const DataTable* table_;
    std::vector<std::string> cells_;
};

class DataTable {
public:
    DataTable() = default;
    explicit DataTable(std::string tableName) : TableName(std::move(tableName)) {}
    DataTable(const DataTable& other);
    DataTable& operator=(const DataTable& other);
    DataTable(DataTable&& other) noexcept;
    DataTable& operator=(DataTable&& other) noexcept;

    std::string TableName;

    // Adds a column at the end; rows already present get an empty cell in it. Names are
    // case-sensitive and unique: a repeated name raises DataTableError.
    void AddColumn(std::string name);
    std::size_t ColumnCount() const { return columns_.size(); }
    const std::string& ColumnName(std::size_t column) const;
    const std::vector<std::string>& ColumnNames() const { return columns_; }
    // Index of the named column, or -1 when the table has none of that name.
    int ColumnIndex(std::string_view name) const;
    bool HasColumn(std::string_view name) const { return ColumnIndex(name) >= 0; }

    // Appends a row; it must hold exactly one cell per column (else DataTableError, nothing added).
    DataRow& AddRow(std::vector<std::string> cells);
    std::size_t RowCount() const { return rows_.size(); }
    DataRow& Row(std::size_t row);
    const DataRow& Row(std::size_t row) const;
    const std::vector<DataRow>& Rows() const { return rows_; }

    // Empties the rows only, or the whole table.
    void ClearRows() { rows_.clear(); }
    void Clear();

private:
    friend class DataRow;
    void Rebind();

    std::vector<std::string> columns_;
    std::vector<DataRow> rows_;
};

}  // namespace engine
