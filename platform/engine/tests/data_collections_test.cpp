// Column and row collections: lookups, adds that reach the table, errors that change nothing,
// and collections that own their table.
#include <engine/data_collections.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace enginetest {
namespace {

using engine::DataColumn;
using engine::DataColumnCollection;
using engine::DataRowCollection;
using engine::DataTable;
using engine::DataTableError;

TEST(DataCollections, ColumnsAndRowsReadAndGrowTheirTable) {
    DataTable table("levels");
    // Both collections work on the same table, so a column added through one is at once visible in
    // the rows of the other.
    DataColumnCollection columns(table);
    DataRowCollection rows(table);
    EXPECT_EQ(columns.Add("id"), (DataColumn{"id", 0}));
    rows.Add({"1"});
    EXPECT_EQ(columns.Add("speed"), (DataColumn{"speed", 1}));
    EXPECT_EQ(rows[0]["speed"], "");  // an added column gives old rows an empty cell
    rows.Add({"2", "3.5"});
    EXPECT_EQ(table.RowCount(), 2u);
    EXPECT_EQ(columns.Count(), 2);
    EXPECT_EQ(columns["speed"].Ordinal, 1);
    EXPECT_EQ(columns[0].ColumnName, "id");
    EXPECT_TRUE(columns.Contains("id"));
    // IndexOf reports a missing name as -1, whereas the subscript operator throws for it.
    EXPECT_EQ(columns.IndexOf("none"), -1);
    std::string ids;
    for (const engine::DataRow& row : rows) ids += row["id"];
    // The ids "1" and "2" joined in row order, which shows that iteration follows insertion.
    EXPECT_EQ(ids, "12");
    // Clearing removes rows only; the columns stay.
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(columns.Count(), 2);
}

TEST(DataCollections, BadLookupsAndAddsRaiseAndLeaveTheTableAsItWas) {
    DataTable table;
    DataColumnCollection columns(table);
    DataRowCollection rows(table);
    columns.Add("a");
    // With one column and one row, index 1 is the first one past the end in both collections, and
    // a row of two cells is one too wide.
    rows.Add({"x"});
    EXPECT_THROW(columns["b"], DataTableError);
    EXPECT_THROW(columns[1], DataTableError);
    EXPECT_THROW(columns.Add("a"), DataTableError);
    EXPECT_THROW(rows.Add({"x", "y"}), DataTableError);
    EXPECT_THROW(rows[1], DataTableError);
    EXPECT_EQ(columns.Count(), 1);
    EXPECT_EQ(rows.Count(), 1);
}

TEST(DataCollections, ACollectionOwningItsTableKeepsItAlive) {
    // The lambda's own shared_ptr is gone once it returns, so only the collection can keep the
    // table alive for the reads below.
    DataRowCollection rows = [] {
        auto table = std::make_shared<DataTable>("t");
        table->AddColumn("n");
        DataRowCollection r(table);
        r.Add({"7"});
        return r;
    }();
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows[0]["n"], "7");
}

}  // namespace
}  // namespace enginetest
