// The database storage on real databases: one table of cases run on a
// SQLite file, on a PostgreSQL server and through the SQLite ODBC driver.
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "qvDatabaseFixture.h"
#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvADOStorage.h"

#include <QFile>

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvADOStorageTestFile {

namespace {

// Gives the database row id held in an object's or property's storage tags, or -1 when there is
// none. The tests assert that it is above 0 before they query with it.
int DBIDOf(TqvTagList* ATags)
{
    int id = -1;
    return GetDBID(ATags, id) ? id : -1;
}

// Counts by name and does not stop at the first match, so a property loaded twice would show up as
// 2.
int LocalPropertyCount(TqvTreeObject* AObject, const QString& AName)
{
    int n = 0;
    TqvPropertyList* props = AObject->OwnProperties();
    for (int i = 0; i < props->Count(); ++i)
        if (props->GetProperty(i)->NameIs(AName))
            ++n;
    return n;
}

// Runs each case against the database named by its parameter. Store writes through the storage
// under test, while Probe looks at the tables over its own connection and so sees what has been
// committed, not what the storage holds in memory.
class ADOStorageTest : public StorageTestFixture, public ::testing::WithParamInterface<DbBackend>
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        // The database has to be open before its connection string can be used by the storage and
        // the probe below.
        QV_OPEN_TEST_DATABASE(Db, GetParam(), Data);
        Store = NewStorage(Db.ConnectionString);
        // Prepares the database before a test touches the Items and Properties tables.
        Store->MakeCompatibleDatabase();
        Probe = std::make_unique<DbProbe>(Db.ConnectionString);
    }
    void TearDown() override
    {
        // Closes the probe's connection before the storage and the database behind it go away.
        Probe.reset();
        // Store has no parent that would delete it. Deleting null is harmless if SetUp stopped
        // before making one.
        delete Store;
        StorageTestFixture::TearDown();
    }
    // The storage is made without a parent, so the caller owns it and has to delete it.
    static TqvADOStorage* NewStorage(const QString& AConnection)
    {
        auto* s = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        // The property already exists on a new storage, so its formula is set instead of adding a
        // second property of that name.
        s->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(AConnection);
        return s;
    }
    // A storage on the same database that has read nothing yet.
    TqvADOStorage* Fresh()
    {
        TqvADOStorage* s = NewStorage(Db.ConnectionString);
        // Reads the list of direct children. Their properties and their own children come with
        // later load calls in the tests.
        ReadChildListOnly(s);
        return s;
    }
    // Counts over the probe's connection, so uncommitted rows are not included.
    int ItemRows() { return Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Items")); }

    TestDatabase Db;
    TqvADOStorage* Store = nullptr;
    std::unique_ptr<DbProbe> Probe;
};

// Follows one object through insert and update. The row id in its tags links a child to its
// parent's row and tells the second save which row to change.
TEST_P(ADOStorageTest, NewChildGetsParentZeroAndItsRowIdAndASecondSaveUpdatesThatRow)
{
    TqvTreeObject* wall = Item(Store, QStringLiteral("Wall"));
    wall->Save();
    const int id = DBIDOf(wall->StorageTags());
    ASSERT_GT(id, 0);
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT ItemID FROM Items WHERE GUID = ?"), {wall->GetGUID()}).toInt(), id);
    // A direct child of the storage has no parent row, and 0 stands for that.
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT ParentID FROM Items WHERE ItemID = ?"), {id}).toInt(), 0);

    TqvTreeObject* door = Item(wall, QStringLiteral("Door"));
    door->Save();
    // Door's ParentID is the row id Wall received, so the parent has to be saved before the child.
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT ParentID FROM Items WHERE ItemID = ?"), {DBIDOf(door->StorageTags())})
                  .toInt(),
              id);

    wall->SetName(QStringLiteral("North Wall"));
    wall->Save();
    EXPECT_EQ(DBIDOf(wall->StorageTags()), id);
    // Wall and Door make two rows. A second insert for the renamed wall would make it three.
    EXPECT_EQ(ItemRows(), 2);
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT Name FROM Items WHERE ItemID = ?"), {id}).toString(),
              QStringLiteral("North Wall"));
}

// Two things decide about a write: whether the property is modified and whether it has a row.
// Height has a row and no change, so it is left alone. Width has no change but no row either, so
// it is inserted.
TEST_P(ADOStorageTest, AnUnmodifiedPropertyWithARowIsNotRewrittenANewOneIsInserted)
{
    TqvTreeObject* wall = Item(Store, QStringLiteral("Wall"));
    wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("10"));
    wall->Save();
    TqvProperty* height = wall->Properties()->ByName(QStringLiteral("Height"));
    const int heightId = DBIDOf(height->StorageTags());
    ASSERT_GT(heightId, 0);
    // Changed behind the storage's back: a save that rewrote the row would
    // put "10" back.
    Probe->Exec(QStringLiteral("UPDATE Properties SET Formula = ? WHERE PropertyID = ?"), {QStringLiteral("99"), heightId});

    // Made while loading, so not modified: still inserted, having no row.
    wall->Properties()->BeginLoading();
    TqvProperty* width = wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("4"));
    wall->Properties()->EndLoading();
    // Makes sure the property counts as unmodified, so a missing row is the one reason left to
    // write it.
    width->SetModified(false);
    wall->Save();
    // The 99 is still there, which shows that the save did not touch this row.
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT Formula FROM Properties WHERE PropertyID = ?"), {heightId}).toString(),
              QStringLiteral("99"));
    const int widthId = DBIDOf(width->StorageTags());
    ASSERT_GT(widthId, 0);
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT Formula FROM Properties WHERE PropertyID = ?"), {widthId}).toString(),
              QStringLiteral("4"));

    // A change is written.
    height->SetFormula(QStringLiteral("12"));
    wall->Save();
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT Formula FROM Properties WHERE PropertyID = ?"), {heightId}).toString(),
              QStringLiteral("12"));
    // One row for each property: the three saves left no duplicate behind.
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Properties WHERE ItemID = ?"),
                           {DBIDOf(wall->StorageTags())}),
              wall->Properties()->Count());
}

// The stale rows lie side by side on purpose. A loop that deletes a row and then steps on would
// pass over the second one.
TEST_P(ADOStorageTest, TwoAdjacentStaleAttributeRowsAreBothDeleted)
{
    TqvTreeObject* wall = Item(Store, QStringLiteral("Wall"));
    TqvProperty* height =
        wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("10"));
    height->SetUnits(QStringLiteral("ft"));
    height->SetGroup(QStringLiteral("Size"));
    wall->Save();
    const int id = DBIDOf(height->StorageTags());
    const QString countSQL = QStringLiteral("SELECT COUNT(*) FROM PropertyAttributes WHERE PropertyID = ?");
    const int kept = Probe->Count(countSQL, {id});
    // Units and Group are both set, so at least these two rows must exist.
    ASSERT_GE(kept, 2);

    // Two rows next to each other that the property no longer has.
    for (const char* name : {"Stale1", "Stale2"})
        Probe->Exec(QStringLiteral("INSERT INTO PropertyAttributes (AttributeID, PropertyID, Attribute, Value) "
                                   "VALUES (?, ?, ?, ?)"),
                    {Probe->One(QStringLiteral("SELECT MAX(AttributeID) FROM PropertyAttributes")).toInt() + 1, id,
                     QLatin1String(name), QStringLiteral("x")});
    // An emptied attribute has to lose its row as well, in the same save that removes the stale
    // ones.
    height->SetUnits(QString());
    wall->Save();
    // With kept at 2 the two inserts make 4. The save removes both stale rows and Units, which
    // leaves 1, that is kept - 1.
    EXPECT_EQ(Probe->Count(countSQL, {id}), kept - 1);
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM PropertyAttributes WHERE PropertyID = ? AND "
                                          "Attribute IN ('Stale1', 'Stale2', 'Units')"),
                           {id}),
              0);
    // An attribute that did not change survives the clean-up with its value.
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT Value FROM PropertyAttributes WHERE PropertyID = ? AND Attribute = ?"),
                         {id, QStringLiteral("Group")})
                  .toString(),
              QStringLiteral("Size"));
}

// A save skips the item row and the attribute rows that hold what this
// connection wrote last: each later change still lands, and rows deleted in
// between are written whole again.
TEST_P(ADOStorageTest, SavesLeavingTheItemRowAndAttributesAsTheyWereStillWriteEachLaterChange)
{
    TqvTreeObject* wall = Item(Store, QStringLiteral("Wall"));
    TqvProperty* height =
        wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("10"));
    height->SetUnits(QStringLiteral("ft"));
    wall->Save();
    const int wallId = DBIDOf(wall->StorageTags());
    const int id = DBIDOf(height->StorageTags());
    // The three helpers query the database anew on each call, so one expression can be checked
    // after each save.
    const auto formula = [&] {
        return Probe->One(QStringLiteral("SELECT Formula FROM Properties WHERE PropertyID = ?"), {id}).toString();
    };
    const auto units = [&] {
        return Probe->One(QStringLiteral("SELECT Value FROM PropertyAttributes WHERE PropertyID = ? AND Attribute = ?"),
                          {id, QStringLiteral("Units")})
            .toString();
    };
    const auto name = [&] {
        return Probe->One(QStringLiteral("SELECT Name FROM Items WHERE ItemID = ?"), {wallId}).toString();
    };

    // Changes the formula and nothing else. The attribute row may be skipped but has to keep its
    // value.
    height->SetFormula(QStringLiteral("12"));
    wall->Save();
    EXPECT_EQ(formula(), QStringLiteral("12"));
    EXPECT_EQ(units(), QStringLiteral("ft"));

    // Now the attribute changes and the formula stays, the reverse of the step before.
    height->SetUnits(QStringLiteral("in"));
    wall->Save();
    EXPECT_EQ(units(), QStringLiteral("in"));

    // Changes the item row this time, which the two saves above could skip.
    wall->SetName(QStringLiteral("North Wall"));
    wall->Save();
    EXPECT_EQ(name(), QStringLiteral("North Wall"));

    // Removes the rows while the object stays in memory with its tags and values. Whatever the
    // storage remembers as written for these rows has to be forgotten here.
    Store->DeleteObject(wall->FullGUIDPath(), wall->StorageTags());
    ASSERT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM PropertyAttributes WHERE PropertyID = ?"), {id}), 0);
    // Nothing was modified since the last save, yet the item, its property and the attribute must
    // all be written. A save that trusted its memory of the last write would leave them missing.
    wall->Save();
    EXPECT_EQ(name(), QStringLiteral("North Wall"));
    EXPECT_EQ(formula(), QStringLiteral("12"));
    EXPECT_EQ(units(), QStringLiteral("in"));
}

TEST_P(ADOStorageTest, ARowOfUnknownClassIsSkippedAndTheOthersLoad)
{
    TqvTreeObject* wall = Item(Store, QStringLiteral("Wall"));
    TqvProperty* height =
        wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("10"));
    height->SetUnits(QStringLiteral("ft"));
    wall->Save();
    const int id = DBIDOf(wall->StorageTags());
    // The row is written past the storage, with an id one above the highest in use so that it
    // cannot collide.
    Probe->Exec(QStringLiteral("INSERT INTO Properties (PropertyID, ItemID, GUID, Name, Formula, Class) VALUES (?, ?, "
                               "?, ?, ?, ?)"),
                {Probe->One(QStringLiteral("SELECT MAX(PropertyID) FROM Properties")).toInt() + 1, id,
                 QStringLiteral("{00000000-0000-0000-0000-000000000001}"), QStringLiteral("Odd"),
                 QStringLiteral("1"), QStringLiteral("NoSuchPropertyKind")});
    // An Items row of an unknown class is left out of the children.
    Probe->Exec(QStringLiteral("INSERT INTO Items (ItemID, ParentID, GUID, Name, Class) VALUES (?, 0, ?, ?, ?)"),
                {Probe->One(QStringLiteral("SELECT MAX(ItemID) FROM Items")).toInt() + 1,
                 QStringLiteral("{00000000-0000-0000-0000-000000000002}"), QStringLiteral("Ghost"),
                 QStringLiteral("NoSuchClass")});

    MessageBoxRecorder boxes;
    // The unknown item class is reported while the child list is read, so the recorder has to be
    // in place before Fresh runs.
    SetDialogService(&boxes);
    TqvADOStorage* fresh = Fresh();
    // The recorder is a local object, so it is taken out again as soon as the read is done.
    SetDialogService(nullptr);
    EXPECT_TRUE(boxes.Boxes.contains(QStringLiteral("Unregistered class: NoSuchClass")));
    // Two rows have parent 0, Wall and Ghost. Only the one whose class is known becomes an object.
    ASSERT_EQ(fresh->Items()->Count(), 1);
    TqvTreeObject* back = fresh->Items()->GetItem(0);
    back->Load();
    // The unknown property row does not make the load of the whole object fail.
    EXPECT_TRUE(back->Loaded());
    EXPECT_EQ(back->Properties()->GetFormula(QStringLiteral("Height")), QStringLiteral("10"));
    EXPECT_EQ(back->Properties()->ByName(QStringLiteral("Height"))->Units(), QStringLiteral("ft"));
    EXPECT_EQ(LocalPropertyCount(back, QStringLiteral("Odd")), 0);
    delete fresh;
}

// Reads the same children repeatedly. A row whose object is already in the list has to be matched
// to it, not added as a second object.
TEST_P(ADOStorageTest, TwoChildrenLoadsKeepOneObjectPerRow)
{
    TqvTreeObject* wall = Item(Store, QStringLiteral("Wall"));
    wall->Save();
    Item(wall, QStringLiteral("Door"))->Save();
    Item(Store, QStringLiteral("Roof"))->Save();

    TqvADOStorage* fresh = Fresh();
    ASSERT_EQ(fresh->Items()->Count(), 2);
    TqvTreeObject* freshWall = fresh->Items()->ByName(QStringLiteral("Wall"));
    ASSERT_NE(freshWall, nullptr);
    // Known from the child list alone, before Wall's own children have been loaded.
    EXPECT_TRUE(freshWall->HasChildren());
    EXPECT_FALSE(fresh->Items()->ByName(QStringLiteral("Roof"))->HasChildren());
    // Clears the flag so that the next call reads the list from the database again instead of
    // returning early.
    fresh->SetChildListLoaded(false);
    fresh->LoadChildrenList();
    EXPECT_EQ(fresh->Items()->Count(), 2);
    // A third read by another route, again without a second Wall or Roof.
    fresh->LoadChildren();
    EXPECT_EQ(fresh->Items()->Count(), 2);
    freshWall->LoadTree();
    EXPECT_EQ(freshWall->Items()->Count(), 1);
    // The count for the object agrees with the one child that was loaded.
    EXPECT_EQ(fresh->ObjectChildCount(freshWall), 1);
    delete fresh;
}

// Two deletes are compared: first the storage's own, which takes away the rows of one object, then
// a delete through a change group that is undone afterwards. Both times Wall must return under its
// old row id, because Door's row refers to that number.
TEST_P(ADOStorageTest, ADeleteLeavesTheChildrensRowsAndItsUndoBringsTheObjectBackWithItsChildren)
{
    NewChangeGroup(QStringLiteral("New Wall"));
    TqvTreeObject* wall = Item(Store, QStringLiteral("Wall"));
    TqvTreeObject* door = Item(wall, QStringLiteral("Door"));
    wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("10"));
    // Posting writes the new objects, which is why their row ids can be read just below.
    PostChanges();
    const QString guid = wall->GetGUID();
    const int wallId = DBIDOf(wall->StorageTags());
    const int doorId = DBIDOf(door->StorageTags());
    ASSERT_GT(wallId, 0);
    ASSERT_GT(doorId, 0);

    // The storage removes the object's own rows only; a save writes them
    // again under the old row id.
    Store->DeleteObject(wall->FullGUIDPath(), wall->StorageTags());
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Items WHERE ItemID = ?"), {wallId}), 0);
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Properties WHERE ItemID = ?"), {wallId}), 0);
    // Door's row is still there and still names Wall's id as its parent.
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Items WHERE ParentID = ?"), {wallId}), 1);
    wall->Save();
    // With a new id the row of Door would point to a parent that does not exist.
    EXPECT_EQ(DBIDOf(wall->StorageTags()), wallId);
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT Formula FROM Properties WHERE ItemID = ? AND Name = ?"),
                         {wallId, QStringLiteral("Height")})
                  .toString(),
              QStringLiteral("10"));

    NewChangeGroup(QStringLiteral("Delete Wall"));
    wall->Delete();
    PostChanges();
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Items WHERE ItemID = ?"), {wallId}), 0);

    CancelChanges();
    // The object is looked up by its GUID, since the old pointer must not be relied on after the
    // delete.
    TqvTreeObject* back = GUIDIndex()->Get(guid);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(DBIDOf(back->StorageTags()), wallId);
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Items WHERE ItemID = ?"), {wallId}), 1);
    // Wall and Door, one row each, so the undo added no duplicates.
    EXPECT_EQ(ItemRows(), 2);

    TqvADOStorage* fresh = Fresh();
    TqvTreeObject* freshWall = fresh->Items()->ByName(QStringLiteral("Wall"));
    ASSERT_NE(freshWall, nullptr);
    // Reads properties and children from the database through a second storage, so the checks
    // below do not depend on objects still in memory.
    freshWall->LoadTree();
    EXPECT_EQ(freshWall->Properties()->GetFormula(QStringLiteral("Height")), QStringLiteral("10"));
    ASSERT_EQ(freshWall->Items()->Count(), 1);
    EXPECT_EQ(freshWall->Items()->GetItem(0)->GetName(), QStringLiteral("Door"));
    delete fresh;
}

// A staged object's rows are one transaction: no other connection sees any
// of them before the commit, an abort leaves none, and a write for an object
// outside it waits for its end, so the abort never takes that along.
TEST_P(ADOStorageTest, AStagedObjectsRowsAppearAtItsCommitAndNoneAfterAnAbort)
{
    TqvTreeObject* jobs = Item(Store, QStringLiteral("Jobs"));
    TqvTreeObject* notes = Item(Store, QStringLiteral("Notes"));
    jobs->Save();
    notes->Save();
    // The order matters. The abort pass expects the name Notes 1 and the one Height row that the
    // commit pass left behind.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "abort");
        const int before = ItemRows();
        TqvTreeObject* job = Item(jobs, commit ? QStringLiteral("Kept") : QStringLiteral("Dropped"));
        {
            // The rows of job and of what is below it are held back from here until Commit or
            // Abort, both called before this scope ends.
            TqvStagedObject staged(job);
            job->Save();
            TqvTreeObject* wall = Item(job, QStringLiteral("Wall"));
            wall->Save();
            wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("10"));
            wall->Save();
            notes->SetName(commit ? QStringLiteral("Notes 1") : QStringLiteral("Notes 2"));
            // Notes is not below job, so its write does not belong to the transaction and has to
            // wait.
            notes->Save();
            EXPECT_EQ(ItemRows(), before) << "nothing visible before the end";
            // The old name of this pass: Notes in the first, and in the second the Notes 1 written
            // after the first commit.
            EXPECT_EQ(Probe->One(QStringLiteral("SELECT Name FROM Items WHERE ItemID = ?"), {DBIDOf(notes->StorageTags())})
                          .toString(),
                      commit ? QStringLiteral("Notes") : QStringLiteral("Notes 1"));
            if (commit)
                staged.Commit();
            else
                staged.Abort();
        }
        // A commit adds two rows, the job and its Wall. An abort adds none.
        EXPECT_EQ(ItemRows(), commit ? before + 2 : before);
        // One row after both passes: the commit wrote it, and the abort neither added a second nor
        // removed the first.
        EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Properties WHERE Name = ? AND Formula = ?"),
                               {QStringLiteral("Height"), QStringLiteral("10")}),
                  1);
        // The waiting write lands after an abort just as after a commit.
        EXPECT_EQ(Probe->One(QStringLiteral("SELECT Name FROM Items WHERE ItemID = ?"), {DBIDOf(notes->StorageTags())})
                      .toString(),
                  commit ? QStringLiteral("Notes 1") : QStringLiteral("Notes 2"))
            << "the write outside followed the end";
    }
    // The storage writes on as before.
    Item(jobs, QStringLiteral("Later"))->Save();
    TqvADOStorage* fresh = Fresh();
    TqvTreeObject* freshJobs = fresh->Items()->ByName(QStringLiteral("Jobs"));
    ASSERT_NE(freshJobs, nullptr);
    freshJobs->LoadChildrenList();
    // Dropped is missing, and Later shows that a save after the abort still reaches the database.
    EXPECT_EQ(NamesOf(freshJobs), (QStringList{QStringLiteral("Kept"), QStringLiteral("Later")}));
    delete fresh;
}

// The text is used both as an item name and as a formula, so it passes through the writing of both
// tables. Pasted into a statement instead of bound as a value, its quote would end the string
// early.
TEST_P(ADOStorageTest, ANameWithQuotesAndSQLRoundTrips)
{
    const QString name = QStringLiteral("O'Brien'); DROP TABLE Items; --");
    TqvTreeObject* wall = Item(Store, name);
    wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), name);
    wall->Save();
    TqvADOStorage* fresh = Fresh();
    ASSERT_EQ(fresh->Items()->Count(), 1);
    TqvTreeObject* back = fresh->Items()->GetItem(0);
    EXPECT_EQ(back->GetName(), name);
    back->Load();
    EXPECT_EQ(back->Properties()->GetFormula(QStringLiteral("Note")), name);
    // The table named in the text still exists after the save and the read.
    EXPECT_TRUE(Probe->Connection().HasTables({QStringLiteral("Items")}));
    delete fresh;
}

// The storage has no row in Items. Its properties use the item id 0, the same number its direct
// children carry as ParentID.
TEST_P(ADOStorageTest, TheStoragesOwnPropertiesAreRowsOfItemZero)
{
    Store->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Client"), QStringLiteral("Smith"));
    Store->Save();
    EXPECT_EQ(Probe->One(QStringLiteral("SELECT Formula FROM Properties WHERE ItemID = 0 AND Name = ?"),
                         {QStringLiteral("Client")})
                  .toString(),
              QStringLiteral("Smith"));
    // The connection text is the storage's definition: the storage above
    // keeps it, never this database.
    EXPECT_EQ(Probe->Count(QStringLiteral("SELECT COUNT(*) FROM Properties WHERE Name = ?"),
                           {QStringLiteral("Connection String")}),
              0);
    // Saving the storage itself must not create an item for it.
    EXPECT_EQ(ItemRows(), 0);
}

TEST_P(ADOStorageTest, ALargeImageIsKeptInItsRowsData)
{
    TqvTreeObject* wall = Item(Store, QStringLiteral("Wall"));
    // One bit per pixel, filled with 0, and a single different pixel in the far corner. A picture
    // that came back cut off or shifted would lose it.
    QImage page(40, 30, QImage::Format_Mono);
    page.fill(0);
    page.setPixel(39, 29, 1);
    auto* p = static_cast<TqvLargeImageProperty*>(
        wall->Properties()->New(TqvLargeImageProperty::StaticClass(), QStringLiteral("Page Image"), QString()));
    TqvRasterGraphic graphic(TdxPNGImageClass(), page);
    p->SetImage(&graphic);
    Store->SaveTree();
    const int id = DBIDOf(p->StorageTags());
    ASSERT_GT(id, 0);
    // The picture has to be in the Data column of the property's own row.
    EXPECT_FALSE(Probe->One(QStringLiteral("SELECT Data FROM Properties WHERE PropertyID = ?"), {id})
                     .toByteArray()
                     .isEmpty());

    // A second storage has no picture in memory, so what it returns was read from the database.
    TqvADOStorage* fresh = Fresh();
    TqvTreeObject* back = fresh->Items()->ByName(QStringLiteral("Wall"));
    ASSERT_NE(back, nullptr);
    back->Load();
    // Checks that the class survived too: a row that came back as another kind of property gives
    // null here.
    auto* image = dynamic_cast<TqvLargeImageProperty*>(back->Properties()->ByName(QStringLiteral("Page Image")));
    ASSERT_NE(image, nullptr);
    TqvGraphic* g = GraphicFromVar(image->GetResultValue());
    // On failure the action log is printed, because the reason for an unreadable picture is not in
    // the pointer.
    ASSERT_NE(g, nullptr) << qPrintable(GetActionLogText());
    const QImage read = g->ToImage();
    ASSERT_EQ(read.size(), QSize(40, 30));
    // Compares two pixels with each other, not with fixed colours, since the format read back may
    // represent the two values differently.
    EXPECT_NE(read.pixel(39, 29), read.pixel(0, 0));
    delete fresh;
}

// Each case above runs once for each of the three databases.
INSTANTIATE_TEST_SUITE_P(Backends, ADOStorageTest,
                         ::testing::Values(DbBackend::SQLite, DbBackend::PostgreSQL, DbBackend::ODBC),
                         [](const ::testing::TestParamInfo<DbBackend>& AInfo) {
                             // The name becomes part of the test's name, so it may contain just
                             // letters, digits and underscores.
                             return std::string(BackendName(AInfo.param));
                         });

} // namespace

} // namespace qvADOStorageTestFile
