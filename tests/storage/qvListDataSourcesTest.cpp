// The list data sources on every database back-end: a list reads its rows
// and filters them, and a statement that could change anything is refused
// before it reaches the driver, leaving the tables as they were.
#include "StorageTestFixture.h"
#include "qvDatabaseFixture.h"
#include "model/qvProperties.h"
#include "storage/qvADOList.h"
#include "storage/qvDataSet.h"
#include "storage/qvReadOnlySQL.h"

#include <gtest/gtest.h>

#include <memory>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvListDataSourcesTestFile {

namespace {

// Read-only SQL is tested at two levels: first the text check alone, on a table of statements,
// then lists that run their SQL against a real database. The fixture creates a small Stock table
// through Probe, a connection of its own, while List gets only the connection string. Names sets
// the list's SQL and filter and collects the rows. After the refused statements Probe counts the
// table again, so the proof does not depend on the list under test.
TEST(ReadOnlySQL, OneReadingStatementPassesAnythingElseIsRefused)
{
    struct Case
    {
        const char* SQL;
        bool Passes;
    };
    // Keywords count only where they act as SQL: inside string literals, quoted or bracketed
    // names, dollar quotes, comments, or after a dot they pass. One closing semicolon is accepted,
    // a second statement is not. A quote or comment left open is refused, and so is text without
    // any statement.
    const Case cases[] = {
        {"SELECT Name, Qty FROM Stock", true},
        {"  select * from Stock;  ", true},
        {"-- the stock\nSELECT Name FROM Stock /* all */ ;", true},
        {"WITH x AS (SELECT * FROM Stock) SELECT * FROM x", true},
        {"(SELECT Name FROM Stock)", true},
        {"SELECT Name FROM Stock WHERE Name = 'a; DELETE FROM Stock'", true},
        {"SELECT \"Update\", [Delete], s.Insert FROM Stock s", true},
        {"SELECT $$;drop$$ AS t", true},
        {"DELETE FROM Stock", false},
        {"SELECT 1; DELETE FROM Stock", false},
        {"SELECT 1;; SELECT 2", false},
        {"WITH x AS (DELETE FROM Stock RETURNING *) SELECT * FROM x", false},
        {"WITH x AS (SELECT 1) UPDATE Stock SET Qty = 0", false},
        {"SELECT * INTO Copy FROM Stock", false},
        {"SELECT * FROM Stock FOR UPDATE", false},
        {"INSERT INTO Stock VALUES ('a', 1)", false},
        {"PRAGMA writable_schema = 1", false},
        {"VALUES (1)", false},
        {"SELECT 'open", false},
        {"SELECT 1 /* open", false},
        {"", false},
        {"-- nothing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SQL);
        // The function returns the reason for refusing, so an empty text means the statement
        // passes.
        EXPECT_EQ(ReadOnlySQLRefusal(QString::fromUtf8(c.SQL)).isEmpty(), c.Passes)
            << ReadOnlySQLRefusal(QString::fromUtf8(c.SQL)).toStdString();
    }
}

// Each test runs once per back-end with a new Stock table. Probe and List are made in SetUp and
// released in TearDown, while Db goes with the fixture itself and so outlives both.
class ListDataSourceTest : public StorageTestFixture, public ::testing::WithParamInterface<DbBackend>
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        QV_OPEN_TEST_DATABASE(Db, GetParam(), Data);
        Probe = std::make_unique<DbProbe>(Db.ConnectionString);
        Probe->Connection().ExecDirect(QStringLiteral("CREATE TABLE Stock (Name VARCHAR(50), Qty INTEGER)"));
        // Later checks rely on these values: four rows whose quantities add up to 5 + 0 + 12 + 1 =
        // 18. Nails and Nail_gun differ just after "Nail", which the wildcard filters need.
        const QList<QPair<QString, int>> rows{{QStringLiteral("Nails"), 5},
                                              {QStringLiteral("Screws"), 0},
                                              {QStringLiteral("Bolts"), 12},
                                              {QStringLiteral("Nail_gun"), 1}};
        for (const auto& [name, qty] : rows)
            Probe->Exec(QStringLiteral("INSERT INTO Stock (Name, Qty) VALUES (?, ?)"), {name, qty});
        List = TqvTreeObject::New<TqvADOList>(nullptr, false, QString(), QStringLiteral("Stock"));
        List->Properties()->ByName(QStringLiteral("ConnectionString"))->SetFormula(Db.ConnectionString);
    }
    void TearDown() override
    {
        // Safe to reach with List still null, since deleting a null pointer does nothing.
        delete List;
        Probe.reset();
        StorageTestFixture::TearDown();
    }
    // Both formulas are set on every call, so no filter lingers from the call before; an empty
    // filter lets every row through. When Open throws, the unique_ptr still frees the data set.
    QStringList Names(const QString& ASQL, const QString& AFilter)
    {
        List->Properties()->ByName(QStringLiteral("SQL"))->SetFormula(ASQL);
        List->Properties()->ByName(QStringLiteral("Filter"))->SetFormula(AFilter);
        std::unique_ptr<TqvDataSet> ds(List->MakeDataSet());
        ds->Open();
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldValue(QStringLiteral("Name")).toString();
        return out;
    }

    TestDatabase Db;
    std::unique_ptr<DbProbe> Probe;
    TqvADOList* List = nullptr;
};

TEST_P(ListDataSourceTest, AListReadsAndFiltersItsRows)
{
    const QString sql = QStringLiteral("SELECT Name, Qty FROM Stock ORDER BY Qty");
    EXPECT_EQ(Names(sql, QString()), (QStringList{"Screws", "Nail_gun", "Nails", "Bolts"}));
    EXPECT_EQ(Names(sql, QStringLiteral("Qty > 1")), (QStringList{"Nails", "Bolts"}));
    // The filter ignores case and takes * as a wildcard; rows keep the SQL's order by Qty, 1
    // before 5.
    EXPECT_EQ(Names(sql, QStringLiteral("Name LIKE 'nail*'")), (QStringList{"Nail_gun", "Nails"}));
    // The underscore stands for itself here. As a one-character wildcard it would match the "s" of
    // Nails and return that row too.
    EXPECT_EQ(Names(sql, QStringLiteral("Name LIKE 'Nail_%'")), (QStringList{"Nail_gun"}));
    EXPECT_EQ(Names(QStringLiteral("WITH s AS (SELECT * FROM Stock WHERE Qty > 4) SELECT Name FROM s ORDER BY Name"),
                    QString()),
              (QStringList{"Bolts", "Nails"}));
}

TEST_P(ListDataSourceTest, AStatementThatCouldChangeDataIsRefusedAndTheTableStaysAsItWas)
{
    const char* statements[] = {
        "DELETE FROM Stock",
        "SELECT 1; DELETE FROM Stock",
        "WITH x AS (DELETE FROM Stock RETURNING *) SELECT * FROM x",
        "UPDATE Stock SET Qty = 0",
        "SELECT * INTO Gone FROM Stock",
        "DROP TABLE Stock",
    };
    // The table is not rebuilt between statements, so the checks after the loop cover them
    // together.
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(Names(QString::fromUtf8(sql), QString()), EqvDatabaseError);
    }
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Stock")), 4);
    // The count alone would miss the UPDATE, which leaves 4 rows but brings the sum to 0.
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT SUM(Qty) FROM Stock")), 18);
    EXPECT_FALSE(Probe->Connection().HasTables({QStringLiteral("Gone")}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ListDataSourceTest,
                         ::testing::Values(DbBackend::SQLite, DbBackend::PostgreSQL, DbBackend::ODBC),
                         [](const ::testing::TestParamInfo<DbBackend>& AInfo) {
                             // GoogleTest puts this text into the test name, so it must be unique
                             // and made of letters, digits or underscores.
                             return std::string(BackendName(AInfo.param));
                         });

} // namespace

} // namespace qvListDataSourcesTestFile
