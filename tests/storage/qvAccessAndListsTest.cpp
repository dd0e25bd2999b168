// The Access storage, the list data sources, the connection texts and what
// bad databases do to a storage.
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "qvDatabaseFixture.h"
#include "storage/qvADOList.h"
#include "storage/qvADOStorage.h"
#include "storage/qvListFilter.h"
#include "storage/qvSimpleList.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvAccessAndListsTestFile {

namespace {

// Shared by the tests below and by the parameterised bad-database tests. Its helpers work inside
// the temporary folder Data, which comes from StorageTestFixture, so each database path is built
// with Data.filePath.
class DatabaseFixture : public StorageTestFixture
{
protected:
    // The exact spelling matters, down to the last semicolon: storages and lists build the same
    // text from a file name, and the tests compare the two as whole strings. Despite the Jet
    // provider name, such a text is translated to the SQLite driver.
    static QString JetText(const QString& AFile)
    {
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + AFile +
               QStringLiteral(";Persist Security Info=False;");
    }
    // A SQLite file with the table Stock (Name, Qty).
    QString StockDatabase()
    {
        const QString file = Data.filePath(QStringLiteral("stock.db"));
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and
        // so compiles only in functions returning void.
        EXPECT_TRUE(CreateAccessDatabase(file));
        DbProbe db(JetText(file));
        db.Connection().ExecDirect(QStringLiteral("CREATE TABLE Stock (Name VARCHAR(50), Qty INTEGER)"));
        // The quantities lie on both sides of zero, so a filter "Qty > 0" keeps just Nails (5) and
        // Bolts (12). The apostrophe in the last name checks that quotes inside data survive.
        const QList<QPair<QString, int>> rows{{QStringLiteral("Nails"), 5}, {QStringLiteral("Screws"), 0},
                                              {QStringLiteral("Bolts"), 12}, {QStringLiteral("O'Neil plugs"), -1}};
        // Values are bound to the placeholders instead of being pasted into the SQL, where the
        // apostrophe in "O'Neil plugs" would end the text literal early.
        for (const auto& [name, qty] : rows)
            db.Exec(QStringLiteral("INSERT INTO Stock (Name, Qty) VALUES (?, ?)"), {name, qty});
        return file;
    }
    // Collects one field of every row as text, in dataset order. The dataset must be open. It is
    // rewound first, so its position before the call doesn't matter, but afterwards it stands at
    // the end.
    static QStringList Column(TqvDataSet* ADataSet, const QString& AField)
    {
        QStringList out;
        for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next())
            out << ADataSet->FieldValue(AField).toString();
        return out;
    }
};

// ---- Connection texts ------------------------------------------------------------------------

TEST(ConnectionText, EachFormGoesToItsDriver)
{
    // The expected parts of one translated text. A Port of -1 means that the text names no port,
    // and an empty string that the part is absent.
    struct Case
    {
        const char* Text;
        TqvDBKind Kind;
        const char* Database;
        const char* Host;
        int Port;
        const char* User;
    };
    // Host and Server, like User ID and UID, are two spellings of one key, and quotes around a
    // data source are dropped. Driver= and DSN= texts are handed to ODBC whole, as the database
    // name. A provider with no driver here, or an empty text, gives dbkNone.
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/jobs.mdb;Persist Security Info=False;", dbkSQLite,
         "/data/jobs.mdb", "", -1, ""},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=\"/data/my jobs.accdb\"", dbkSQLite, "/data/my jobs.accdb", "",
         -1, ""},
        {"Host=db.example;Port=5433;Database=jobs;User ID=est;Password=s;cret", dbkPostgreSQL, "jobs", "db.example",
         5433, "est"},
        {"Server=10.0.0.2;Database=jobs;UID=est", dbkPostgreSQL, "jobs", "10.0.0.2", -1, "est"},
        {"Driver=SQLite3;Database=/data/jobs.db", dbkODBC, "Driver=SQLite3;Database=/data/jobs.db", "", -1, ""},
        {"DSN=Estimates", dbkODBC, "DSN=Estimates", "", -1, ""},
        {"Provider=SQLOLEDB;Initial Catalog=x", dbkNone, "", "", -1, ""},
        {"", dbkNone, "", "", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const TqvDBTarget t = TranslateConnectionString(QString::fromUtf8(c.Text));
        EXPECT_EQ(t.Kind, c.Kind);
        EXPECT_EQ(t.DatabaseName, QString::fromUtf8(c.Database));
        EXPECT_EQ(t.Host, QString::fromUtf8(c.Host));
        EXPECT_EQ(t.Port, c.Port);
        EXPECT_EQ(t.User, QString::fromUtf8(c.User));
        // Aimed at the row whose password holds a semicolon: splitting "Password=s;cret" at the
        // semicolons leaves "cret" as a loose piece, and that piece must not turn up in Place,
        // either.
        EXPECT_FALSE(t.Place.contains(QLatin1String("cret")));
    }
    // Both password keys are masked and the other parts stay as they were. The key keeps its own
    // spacing, while everything after its equals sign is replaced: "PWD = x" becomes "PWD =***".
    EXPECT_EQ(MaskPassword(QStringLiteral("Host=h;Password=top;User ID=u;PWD = x")),
              QStringLiteral("Host=h;Password=***;User ID=u;PWD =***"));
}

// ---- Bad input -------------------------------------------------------------------------------

struct BadInput
{
    // Used as the last part of the test's name, so it may hold only letters, digits and
    // underscores, and must be unique among the cases.
    const char* Name;
    // Makes the connection text; the file (when there is one) is written.
    std::function<QString(const TempDataDir&, QString& AFile)> Make;
    // Text that every message box shown during the case must contain: the file name, the full
    // advice for an Access file, or host and port.
    const char* MessagePart;
};

// Joins the fixture's temporary folder with GetParam(), so that one test body runs once for each
// BadInput.
class BadDatabaseTest : public DatabaseFixture, public ::testing::WithParamInterface<BadInput>
{
};

// Runs the three ways a storage touches its database, which are listing children, loading an
// object and saving one, against a database that can't be opened. Messages are recorded along the
// way and checked at the end.
TEST_P(BadDatabaseTest, AMessageNamesTheFileOrHostNothingIsLostAndTheObjectIsNotLoaded)
{
    QString file;
    const QString text = GetParam().Make(Data, file);
    // Kept for the byte-by-byte comparison at the end, which shows that a failed open did not
    // write to the user's file. A server case has no file and skips that comparison.
    const QByteArray before = file.isEmpty() ? QByteArray() : Data.readFile(QFileInfo(file).fileName());
    MessageBoxRecorder boxes;
    SetDialogService(&boxes);
    auto* store = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    store->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(text);

    // The light load reads no child and says why.
    store->SetChildListLoaded(false);
    store->LoadChildrenList();
    EXPECT_EQ(store->Items()->Count(), 0);
    // A stored object is not loaded: nothing of it is written back.
    auto* wall = TqvTreeObject::CreateStored(TqvItem::StaticClass(), store, QString(), QString(),
                                             QStringLiteral("Wall"));
    // Gives the object a database id, as if it had been read from a row before. The number is
    // arbitrary, since no row can be reached in any of the cases.
    SetDBID(wall->StorageTags(), 7);
    wall->Load();
    EXPECT_FALSE(wall->Loaded());
    // A save fails, keeps the object modified and says so.
    auto* roof = TqvTreeObject::New<TqvItem>(store, false, QString(), QStringLiteral("Roof"));
    roof->Save();
    EXPECT_TRUE(CouldntSaveList().contains(roof->GetGUID()));
    // Comes before the fatal assertion below, which would leave the test at once. The service
    // pointer must not outlive the recorder, a local of this function.
    SetDialogService(nullptr);

    const QString part = QString::fromUtf8(GetParam().MessagePart);
    // Without a box the loop below would check nothing and pass, so silence has to be a failure of
    // its own.
    ASSERT_FALSE(boxes.Boxes.isEmpty());
    for (const QString& box : boxes.Boxes) {
        EXPECT_TRUE(box.contains(part)) << box.toStdString();
        EXPECT_FALSE(box.contains(QLatin1String("s3cret"))) << box.toStdString();
    }
    EXPECT_FALSE(GetActionLogText().contains(QLatin1String("s3cret")));
    if (!file.isEmpty()) {
        EXPECT_EQ(Data.readFile(QFileInfo(file).fileName()), before);
    }
    // Only the store is deleted here; wall and roof were created with it as their parent.
    delete store;
}

// The last argument turns each case's Name into the end of its test name, giving for instance
// Cases/BadDatabaseTest.(test)/NoDatabase in place of a bare index.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDatabaseTest,
    ::testing::Values(
        BadInput{"NoDatabase",
                 [](const TempDataDir& D, QString& F) {
                     // The file needs real content: SQLite accepts an empty file as a new, empty
                     // database. 28 bytes repeated 40 times make 1120, well beyond SQLite's
                     // 100-byte file header.
                     F = D.writeFile(QStringLiteral("notes.db"), QByteArray("just some text, no database\n").repeated(40));
                     return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + F;
                 },
                 "notes.db"},
        BadInput{"AccessFile",
                 [](const TempDataDir& D, QString& F) {
                     QByteArray head(2048, '\0');
                     // The length is given because the literal starts with a zero byte, at which a
                     // plain C string would end. 4 bytes and the 15 characters of the text make
                     // 19, the same number as is replaced, so the head stays 2048 bytes long.
                     head.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
                     F = D.writeFile(QStringLiteral("plans.mdb"), head);
                     return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + F;
                 },
                 "plans.mdb is a Microsoft Access file and cannot be read here; export its tables with mdb-export "
                 "(package mdbtools)."},
        BadInput{"StoppedServer",
                 [](const TempDataDir&, QString& F) {
                     // An empty name tells the test that there is no file to compare afterwards.
                     F.clear();
                     // Port 1 of the loopback: nothing listens there.
                     return QStringLiteral("Host=127.0.0.1;Port=1;Database=jobs;User ID=est;Password=s3cret");
                 },
                 "127.0.0.1:1"}),
    [](const ::testing::TestParamInfo<BadInput>& AInfo) { return std::string(AInfo.param.Name); });

// ---- Access storage --------------------------------------------------------------------------

TEST_F(DatabaseFixture, ANewAccessStorageOnAMissingFileCreatesTheDatabaseAndTables)
{
    const QString file = Data.filePath(QStringLiteral("plans.mdb"));
    auto* store = TqvTreeObject::New<TqvMSAccessStorage>(nullptr, false, QString(), QStringLiteral("Plans"));
    EXPECT_EQ(store->Properties()->GetFormula(QStringLiteral("Type")), QStringLiteral("MS Access Storage"));
    // Setting the file name is all it takes: the storage creates the file and its tables at once,
    // without a call to MakeCompatibleDatabase.
    store->Properties()->ByName(QStringLiteral("FileName"))->SetFormula(file);
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(store->ConnectionString(), JetText(file));
    EXPECT_EQ(store->Properties()->GetFormula(QStringLiteral("Connection String")), JetText(file));
    DbProbe db(JetText(file));
    EXPECT_TRUE(db.Connection().HasTables(
        {QStringLiteral("Items"), QStringLiteral("Properties"), QStringLiteral("PropertyAttributes")}));
    // And it stores.
    TqvTreeObject::New<TqvItem>(store, false, QString(), QStringLiteral("Wall"))->Save();
    // The probe has a connection of its own, so it sees the new row only once the save has been
    // committed.
    EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Items")), 1);
    delete store;

    auto* ado = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Shared"));
    EXPECT_EQ(ado->Properties()->GetFormula(QStringLiteral("Type")), QStringLiteral("ADO Storage"));
    EXPECT_TRUE(ado->Properties()->ByName(QStringLiteral("Connection String"))->StorageDefinition());
    delete ado;
}

TEST_F(DatabaseFixture, AnAccessStorageInAMissingFolderAsksFirst)
{
    // Neither "new" nor "new/plans" exists, so two folder levels have to be made.
    const QString folder = Data.filePath(QStringLiteral("new/plans"));
    const QString file = folder + QStringLiteral("/plans.mdb");
    ScriptedDialogService dialogs;
    // Answers are queued before the call that asks. Here the question comes from setting FileName
    // below.
    dialogs.answer(mrNo);
    auto* store = TqvTreeObject::New<TqvMSAccessStorage>(nullptr, false, QString(), QStringLiteral("Plans"));
    store->Properties()->ByName(QStringLiteral("FileName"))->SetFormula(file);
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("This folder does not exist, do you wish to create it?"));
    EXPECT_FALSE(QFileInfo::exists(folder));

    dialogs.answer(mrYes);
    // The refused file name is still set, so a second attempt needs no new input. It asks again,
    // and after a yes makes the folders, the file and the tables.
    store->MakeCompatibleDatabase();
    EXPECT_TRUE(QFileInfo(file).isFile());
    DbProbe db(JetText(file));
    EXPECT_TRUE(db.Connection().HasTables({QStringLiteral("Items")}));
    delete store;
}

TEST_F(DatabaseFixture, TheNewStorageWizardOffersToMakeMissingTables)
{
    const QString file = Data.filePath(QStringLiteral("empty.db"));
    // The file exists but holds no tables, which is the state the wizard has to notice. Setting
    // the connection text alone does not create them.
    ASSERT_TRUE(CreateAccessDatabase(file));
    auto* store = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Shared"));
    store->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(JetText(file));
    ScriptedDialogService dialogs;
    dialogs.answer(mrNo);
    bool stop = false;
    // Answering no sets the flag, which the caller passes in as false.
    store->OnNewWizardFinish(stop);
    EXPECT_TRUE(stop);
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Msg,
              QStringLiteral("Quarvelle Tables not found in database.\r\nWould like Quarvelle to attempt to create them?"));
    dialogs.answer(mrYes);
    stop = false;
    store->OnNewWizardFinish(stop);
    EXPECT_FALSE(stop);
    // The tables exist by now, so this third call must pass without a question: the number of
    // dialogs stays at 2.
    stop = false;
    store->OnNewWizardFinish(stop);
    EXPECT_FALSE(stop);
    EXPECT_EQ(dialogs.Calls.size(), 2);
    delete store;
}

TEST_F(DatabaseFixture, AFailingStatementIsLoggedWithItsSQLAndNothingIsCommitted)
{
    const QString file = Data.filePath(QStringLiteral("jobs.db"));
    ASSERT_TRUE(CreateAccessDatabase(file));
    auto* store = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Shared"));
    store->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(JetText(file));
    store->MakeCompatibleDatabase();
    DbProbe db(JetText(file));
    // The attribute table is gone: the save fails after its Items row.
    db.Connection().ExecDirect(QStringLiteral("DROP TABLE PropertyAttributes"));
    MessageBoxRecorder boxes;
    SetDialogService(&boxes);
    auto* wall = TqvTreeObject::New<TqvItem>(store, false, QString(), QStringLiteral("Wall"));
    // With a property, the save has to write more than the Items row, and so reaches the dropped
    // table.
    wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("10"));
    wall->Save();
    SetDialogService(nullptr);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Items")), 0);
    EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Properties")), 0);
    int id = 0;
    // The object must not keep an id from the undone insert, as that id would name a row that
    // doesn't exist.
    EXPECT_FALSE(GetDBID(wall->StorageTags(), id));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Error in query: \r\nSELECT AttributeID")));

    // A query made by the storage: a failure is logged with its SQL and
    // raised only when asked to.
    std::unique_ptr<TqvADOQuery> query(store->NewQuery());
    ASSERT_NE(query, nullptr);
    query->SQL = QStringLiteral("UPDATE NoSuchTable SET X = ?");
    query->Parameters = {1};
    // A failed statement reports 0 affected rows when raising is off, so the return value alone
    // doesn't tell it from an update that matched nothing; the log does.
    EXPECT_EQ(query->Execute(false), 0);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Error in query: \r\nUPDATE NoSuchTable SET X = ?")));
    EXPECT_THROW(query->Execute(true), EqvException);
    query->SQL = QStringLiteral("SELECT COUNT(*) FROM Items");
    // The same query object is usable again after a failure. The old value has to go, since the
    // new SQL has no placeholder for it.
    query->Parameters.clear();
    ASSERT_TRUE(query->OpenQry(true));
    ASSERT_TRUE(query->Query()->next());
    EXPECT_EQ(query->Query()->value(0).toInt(), 0);
    delete store;
}

// ---- Lists -----------------------------------------------------------------------------------

TEST_F(DatabaseFixture, ASimpleListGivesOneRowPerLine)
{
    auto* list = TqvTreeObject::New<TqvSimpleList>(nullptr, false, QString(), QStringLiteral("Colours"));
    EXPECT_TRUE(list->ParseFormulas());
    EXPECT_EQ(list->Properties()->ByName(QStringLiteral("List")), nullptr);
    // The List property exists only while formula parsing is off, so this has to come before the
    // texts are set below.
    list->SetParseFormulas(false);
    ASSERT_NE(list->Properties()->ByName(QStringLiteral("List")), nullptr);
    EXPECT_FALSE(list->ParseFormulas());

    struct Case
    {
        QString Text;
        QStringList Rows;
    };
    // Both line endings split rows, and a line break at the end adds no empty row. An empty text
    // gives no rows at all, and a line of 300 characters is cut to 255.
    const Case cases[] = {{QStringLiteral("Red\r\nGreen\r\nBlue"), {"Red", "Green", "Blue"}},
                          {QStringLiteral("Red\nGreen\nBlue\n"), {"Red", "Green", "Blue"}},
                          {QString(), {}},
                          {QString(300, QLatin1Char('x')), {QString(255, QLatin1Char('x'))}}};
    for (const Case& c : cases) {
        list->Properties()->ByName(QStringLiteral("List"))->SetFormula(c.Text);
        std::unique_ptr<TqvDataSet> ds(list->MakeDataSet());
        EXPECT_FALSE(ds->Active());
        ds->Open();
        EXPECT_EQ(ds->RecordCount(), c.Rows.size());
        // Record numbers start at 0, and an empty list also reports 0. This is checked before
        // Column moves the position.
        EXPECT_EQ(ds->RecNo(), 0);
        EXPECT_EQ(Column(ds.get(), QStringLiteral("Item")), c.Rows);
    }
    // A dataset outliving its list opens empty.
    std::unique_ptr<TqvDataSet> orphan(list->MakeDataSet());
    // The list still holds the 300-character line, so a dataset that had copied its rows when made
    // would show one record. Finding none shows that rows are fetched on Open.
    delete list;
    orphan->Open();
    EXPECT_EQ(orphan->RecordCount(), 0);
}

TEST_F(DatabaseFixture, AnADOListFiltersItsRowsAndRunsOnlyOneReadingStatement)
{
    const QString file = StockDatabase();
    auto* list = TqvTreeObject::New<TqvADOList>(nullptr, false, QString(), QStringLiteral("Stock"));
    // The list's property is spelled without a space, unlike the storage's "Connection String".
    list->Properties()->ByName(QStringLiteral("ConnectionString"))->SetFormula(JetText(file));
    list->Properties()->ByName(QStringLiteral("SQL"))->SetFormula(QStringLiteral("SELECT Name, Qty FROM Stock"));
    EXPECT_EQ(list->GetSQL(), QStringLiteral("SELECT Name, Qty FROM Stock"));

    std::unique_ptr<TqvDataSet> all(list->MakeDataSet());
    EXPECT_FALSE(all->Filtered);
    all->Open();
    EXPECT_EQ(all->RecordCount(), 4);

    // The filter is taken up when a dataset is made, so a new one is needed after the change.
    list->Properties()->ByName(QStringLiteral("Filter"))->SetFormula(QStringLiteral("Qty > 0"));
    std::unique_ptr<TqvDataSet> some(list->MakeDataSet());
    EXPECT_TRUE(some->Filtered);
    some->Open();
    EXPECT_EQ(Column(some.get(), QStringLiteral("Name")), (QStringList{"Nails", "Bolts"}));

    // A second statement or a write is refused, and nothing changes.
    for (const char* sql : {"SELECT Name FROM Stock; DROP TABLE Stock", "DELETE FROM Stock"}) {
        // The first statement below selects no Qty, so the old filter could fail by itself.
        // Clearing it leaves the SQL as the reason for the exception.
        list->Properties()->ByName(QStringLiteral("Filter"))->SetFormula(QString());
        list->Properties()->ByName(QStringLiteral("SQL"))->SetFormula(QString::fromUtf8(sql));
        std::unique_ptr<TqvDataSet> bad(list->MakeDataSet());
        // Making the dataset succeeds; the refusal comes on Open, when the statement would run.
        EXPECT_THROW(bad->Open(), EqvException) << sql;
    }
    DbProbe db(JetText(file));
    EXPECT_EQ(db.Count(QStringLiteral("SELECT COUNT(*) FROM Stock")), 4);
    delete list;
}

TEST(ListFilter, ComparisonsLikeAndOrAndParentheses)
{
    // No database is involved: the filter gets field names and row values directly. Size holds
    // numbers as text and one null, to test conversion and null handling.
    const QStringList fields{QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Size")};
    const QList<QVariantList> rows{{QStringLiteral("Nails"), 5, QStringLiteral("10")},
                                   {QStringLiteral("Screws"), 0, QStringLiteral("8")},
                                   {QStringLiteral("Bolts"), 12, QVariant()},
                                   {QStringLiteral("O'Neil plugs"), -1, QStringLiteral("2")}};
    struct Case
    {
        const char* Filter;
        QList<int> Rows;
    };
    // Field names and text compare without regard to case, and a doubled quote stands for one. AND
    // binds tighter than OR: in "Qty > 0 OR Name LIKE 'O*' AND Qty > 100" rows 0 and 2 pass
    // through the first part, while grouping the OR first would leave none. "Size > 5" compares as
    // numbers, since as text "10" sorts before "5", and the null row fails it.
    const Case cases[] = {
        {"Qty > 0", {0, 2}},
        {"qty >= 0 AND qty <= 5", {0, 1}},
        {"Qty = 0 OR Qty = 12", {1, 2}},
        {"Qty <> 5", {1, 2, 3}},
        {"Name = 'nails'", {0}},
        {"Name LIKE 'S*'", {1}},
        {"Name LIKE '%s'", {0, 1, 2, 3}},
        // Only "%" and "*" are wildcards: "_" and "?" stand for themselves.
        {"Name LIKE 'Nail_'", {}},
        {"Name LIKE 'Scr?ws'", {}},
        {"Name LIKE '*''Neil%'", {3}},
        {"Name = 'O''Neil plugs'", {3}},
        {"[Name] = \"Bolts\"", {2}},
        {"(Qty > 0 OR Name LIKE 'O*') AND NOT Name = 'Bolts'", {0, 3}},
        {"Qty > 0 OR Name LIKE 'O*' AND Qty > 100", {0, 2}},
        {"Size IS NULL", {2}},
        {"Size <> NULL", {0, 1, 3}},
        {"Size > 5", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filter);
        TqvListFilter f(QString::fromUtf8(c.Filter));
        QList<int> passed;
        for (int i = 0; i < rows.size(); ++i)
            if (f.Matches(fields, rows[i]))
                passed << i;
        EXPECT_EQ(passed, c.Rows);
    }
    // Syntax errors surface in the constructor, before any row is seen: a missing operand, an open
    // parenthesis, an unknown operator, an unclosed text and a dangling AND.
    for (const char* bad : {"Qty >", "(Qty > 0", "Qty ~ 3", "Name = 'open", "Qty > 0 AND"})
        EXPECT_THROW(TqvListFilter(QString::fromUtf8(bad)), EqvFilterError) << bad;
    // Field names arrive only with Matches, so an unknown field can't be noticed earlier.
    EXPECT_THROW(TqvListFilter(QStringLiteral("Colour = 1")).Matches(fields, rows[0]), EqvFilterError);
}

TEST_F(DatabaseFixture, AnAccessListStorageShowsOneListPerTable)
{
    auto* lists = TqvTreeObject::New<TqvMSAccessListStorage>(nullptr, false, QString(), QStringLiteral("Tables"));
    EXPECT_EQ(lists->ConnectionString(), QString());
    EXPECT_EQ(lists->ObjectChildCount(lists), 0);

    // Only the resulting text is checked, so the file needn't exist. The extension is compared
    // with its case: ".ACCDB" gets the Jet provider, ".accdb" the ACE one.
    lists->SetFileName(QStringLiteral("/data/plans.ACCDB"));
    EXPECT_EQ(lists->ConnectionString(), JetText(QStringLiteral("/data/plans.ACCDB")));
    lists->SetFileName(QStringLiteral("/data/plans.accdb"));
    EXPECT_EQ(lists->ConnectionString(),
              QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/plans.accdb;Persist Security "
                             "Info=False;"));

    const QString file = StockDatabase();
    lists->SetFileName(file);
    EXPECT_EQ(lists->ObjectChildCount(lists), 1);
    // Holds whether or not the count above has already filled Items: a table list has no children,
    // and a null object counts 0 as well.
    EXPECT_EQ(lists->ObjectChildCount(lists->Items()->Count() ? lists->Items()->GetItem(0) : nullptr), 0);
    lists->SetChildListLoaded(false);
    lists->LoadChildrenList();
    ASSERT_EQ(lists->Items()->Count(), 1);
    auto* table = dynamic_cast<TqvADOList*>(lists->Items()->GetItem(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetName(), QStringLiteral("Stock"));
    EXPECT_EQ(table->Properties()->GetFormula(QStringLiteral("Type")), QStringLiteral("MDB Table"));
    // The brackets keep a table name with spaces or a reserved word valid; SQLite accepts this
    // quoting too.
    EXPECT_EQ(table->Properties()->GetFormula(QStringLiteral("SQL")), QStringLiteral("Select * from [Stock]"));
    EXPECT_EQ(lists->ObjectChildCount(table), 0);
    // The test gives the table no connection text, so the four rows also show that it received the
    // storage's own.
    std::unique_ptr<TqvDataSet> ds(table->MakeDataSet());
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 4);
    delete lists;
}

} // namespace

} // namespace qvAccessAndListsTestFile
