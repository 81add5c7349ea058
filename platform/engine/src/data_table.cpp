// DataTable and DataRow: column lookup, width checks and copies that keep rows bound to their
// table.
#include <engine/data_table.h>

#include <utility>

namespace engine {

namespace {
// Stores a table as column names and rows of text cells, where each row points back to its table
// to look up columns by name. AddRow and AddColumn keep rows as wide as the column list. Rows live
// inside the table, so copying or moving it must end with Rebind. Bad indexes, unknown names and
// duplicate columns throw DataTableError.
void CheckIndex(const char* what, std::size_t index, std::size_t count) {
    // Indexes start at 0, so with 3 columns index 3 already throws.
    if (index >= count) {
        throw DataTableError(std::string(what) + " index " + std::to_string(index) +
                             " out of range (table has " + std::to_string(count) + " " + what +
                             "s)");
    }
}

std::size_t NamedColumn(const DataTable& table, std::string_view name) {
    int index = table.ColumnIndex(name);
    // Turns the -1 of ColumnIndex into an exception before the cast would make it a huge index.
    if (index < 0) throw DataTableError("unknown column: " + std::string(name));
    return static_cast<std::size_t>(index);
}
}  // namespace

std::size_t DataRow::Check(std::size_t column) const {
    CheckIndex("column", column, cells_.size());
    return column;
}

const std::string& DataRow::operator[](std::size_t column) const {
    return cells_[Check(column)];
}

const std::string& DataRow::operator[](std::string_view column) const {
    // The index is checked against the table's columns, not this row's cells, and so relies on
    // both having the same width.
    return cells_[NamedColumn(*table_, column)];
}

void DataRow::Set(std::size_t column, std::string value) {
    cells_[Check(column)] = std::move(value);
}

void DataRow::Set(std::string_view column, std::string value) {
    cells_[NamedColumn(*table_, column)] = std::move(value);
}

DataTable::DataTable(const DataTable& other)
    : TableName(other.TableName), columns_(other.columns_), rows_(other.rows_) {
    // The copied rows still point to the other table; without this, lookups by name would use its
    // columns, or a table that is gone.
    Rebind();
}

DataTable& DataTable::operator=(const DataTable& other) {
    if (this != &other) {
        TableName = other.TableName;
        columns_ = other.columns_;
        rows_ = other.rows_;
        Rebind();
    }
    return *this;
}

DataTable::DataTable(DataTable&& other) noexcept
    : TableName(std::move(other.TableName)),
      columns_(std::move(other.columns_)),
      rows_(std::move(other.rows_)) {
    // Moving the vector hands over the rows unchanged, with pointers to the old table's address.
    Rebind();
}

DataTable& DataTable::operator=(DataTable&& other) noexcept {
    if (this != &other) {
        TableName = std::move(other.TableName);
        columns_ = std::move(other.columns_);
        rows_ = std::move(other.rows_);
        Rebind();
    }
    return *this;
}

void DataTable::Rebind() {
    for (DataRow& row : rows_) row.table_ = this;
}

void DataTable::AddColumn(std::string name) {
    // Checked before anything changes, so a duplicate leaves the table as it was.
    if (HasColumn(name)) throw DataTableError("duplicate column name: " + name);
    columns_.push_back(std::move(name));
    // Existing rows get an empty cell to stay as wide as the column list.
    for (DataRow& row : rows_) row.cells_.emplace_back();
}

const std::string& DataTable::ColumnName(std::size_t column) const {
    CheckIndex("column", column, columns_.size());
    return columns_[column];
}

int DataTable::ColumnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // Names must match exactly, including case.
        if (columns_[i] == name) return static_cast<int>(i);
    }
    return -1;
}

DataRow& DataTable::AddRow(std::vector<std::string> cells) {
    if (cells.size() != columns_.size()) {
        throw DataTableError("row of " + std::to_string(cells.size()) + " cells for a table of " +
                             std::to_string(columns_.size()) + " columns");
    }
    rows_.push_back(DataRow(this, std::move(cells)));
    // The reference holds only until rows_ reallocates, which a later AddRow can cause.
    return rows_.back();
}

DataRow& DataTable::Row(std::size_t row) {
    // Shares the range check of the const version; dropping const is allowed because this table is
    // not const here.
    return const_cast<DataRow&>(std::as_const(*this).Row(row));
}

const DataRow& DataTable::Row(std::size_t row) const {
    CheckIndex("row", row, rows_.size());
    return rows_[row];
}

void DataTable::Clear() {
    // Columns and rows go together, since rows would otherwise keep cells without a column.
    // TableName stays.
    columns_.clear();
    rows_.clear();
}

}  // namespace engine
