// DataTable: columns by name, row width checks, cells by index and name, copies stay
// self-contained.
#include <engine/data_table.h>

#include <gtest/gtest.h>

#include <functional>

namespace enginetest {
namespace {

using engine::DataTable;
using engine::DataTableError;

// Builds a small table and checks how its cells are reached, extended, rejected and copied. The
// builder adds both columns before any row, since a row must bring exactly one cell per column.
// The row of type names is stored like the data rows, so it is row 0 and the table counts three
// rows.
DataTable LevelTable() {
    DataTable table("levels");
    table.AddColumn("id");
    table.AddColumn("speed");
    table.AddRow({"int", "float"});
    table.AddRow({"1", "2.5"});
    table.AddRow({"2", "3"});
    return table;
}

TEST(DataTable, CellsReadByIndexAndByColumnName) {
    DataTable table = LevelTable();
    ASSERT_EQ(table.ColumnCount(), 2u);
    ASSERT_EQ(table.RowCount(), 3u);
    EXPECT_EQ(table.ColumnName(1), "speed");
    EXPECT_EQ(table.ColumnIndex("speed"), 1);
    // Names are matched by exact case, and an unknown one gives -1 here, while looking up a cell
    // by an unknown name throws.
    EXPECT_EQ(table.ColumnIndex("Speed"), -1);
    EXPECT_EQ(table.Row(0)["speed"], "float");
    EXPECT_EQ(table.Row(2)[0], "2");
    table.Row(1).Set("speed", "4");
    EXPECT_EQ(table.Rows()[1][1], "4");
}

TEST(DataTable, ColumnAddedLaterGivesExistingRowsAnEmptyCell) {
    DataTable table = LevelTable();
    table.AddColumn("name");
    EXPECT_EQ(table.Row(1)["name"], "");
    // The row width check follows the new column count, so three cells are now required; the row
    // lands at index 3, after the builder's three.
    table.AddRow({"3", "1", "third"});
    EXPECT_EQ(table.Row(3)[2], "third");
}

TEST(DataTable, MisuseRaisesAndLeavesTheTableAsItWas) {
    DataTable table = LevelTable();
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"duplicate column", [&] { table.AddColumn("id"); }},
        {"short row", [&] { table.AddRow({"9"}); }},
        {"long row",
         [&] {
             table.AddRow({"9", "9", "9"});
         }},
        {"row out of range", [&] { (void)table.Row(3); }},
        {"column out of range", [&] { (void)table.Row(0)[2]; }},
        {"unknown column", [&] { (void)table.Row(0)["missing"]; }},
        {"set unknown column", [&] { table.Row(0).Set("missing", "x"); }},
        {"column name out of range", [&] { (void)table.ColumnName(5); }},
    };
    // The cases share one table, so a call that changed it before throwing would show in the
    // counts below. Row 3 and column 2 are the first indices past the end of a table of 3 rows and
    // 2 columns.
    for (const Case& c : cases) {
        EXPECT_THROW(c.act(), DataTableError) << c.what;
    }
    EXPECT_EQ(table.ColumnCount(), 2u);
    EXPECT_EQ(table.RowCount(), 3u);
}

TEST(DataTable, CopiesAndMovesLookUpColumnsInTheirOwnTable) {
    DataTable copy;
    {
        DataTable original = LevelTable();
        copy = original;
        // The source is emptied, given another column and then goes out of scope, so a copied row
        // that still looked up names through it would not find speed.
        original.Clear();
        original.AddColumn("other");
    }
    EXPECT_EQ(copy.Row(1)["speed"], "2.5");
    DataTable moved = std::move(copy);
    moved.AddColumn("extra");
    EXPECT_EQ(moved.Row(2)["extra"], "");
    EXPECT_EQ(moved.Row(2)["id"], "2");
}

}  // namespace
}  // namespace enginetest
