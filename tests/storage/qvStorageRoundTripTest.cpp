// Every storage kind keeps what it is given: a tree with every property kind
// goes through save and a fresh load, a posted move (and an edit after it),
// a posted delete and its undo, a copy and a rename, and a storage opened
// anew on the same file, folder or database reads it back as it was left.
#include "RecordingServices.h"
#include "StorageTestFixture.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvObjectXML.h"
#include "model/qvTextProperty.h"
#include "app/qvStartup.h"
#include "base/qvBaseServices.h"
#include "storage/qvDBConnection.h"

#include <QFileInfo>
#include "platform/qvRegistry.h"
#include "qvDatabaseFixture.h"
#include "qvPropertyKindCases.h"
#include "storage/qvADOStorage.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvJobFolderStorage.h"
#include "storage/qvMemoryStorage.h"
#include "storage/qvRegistryStorage.h"
#include "storage/qvXMLStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvStorageRoundTripTestFile {

namespace {
using namespace qvkinds;
// Hides the model's Settings() in this file's namespace.
using qvkinds::Settings;

// A kind added here also needs a case in KindName and NewStore, and a place in the instantiation
// list below. Left out of the two switches, it would be named "Memory" and built as a
// TqvADOStorage by their default branches.
enum class StoreKind { Folder, XMLFile, JobFolder, SQLite, PostgreSQL, ODBC, Memory };

// The result becomes the last part of the test name, so it has to be unique among the kinds and
// made of letters, digits and underscores only, as GoogleTest demands.
const char* KindName(StoreKind AKind)
{
    switch (AKind) {
    case StoreKind::Folder:
        return "Folder";
    case StoreKind::XMLFile:
        return "XMLFile";
    case StoreKind::JobFolder:
        return "JobFolder";
    case StoreKind::SQLite:
        return "SQLite";
    case StoreKind::PostgreSQL:
        return "PostgreSQL";
    case StoreKind::ODBC:
        return "ODBC";
    default:
        return "Memory";
    }
}

// The kinds that share TqvADOStorage and need Db opened before a storage can be made.
bool IsDatabase(StoreKind AKind)
{
    return AKind == StoreKind::SQLite || AKind == StoreKind::PostgreSQL || AKind == StoreKind::ODBC;
}

// Meant for the three database kinds. Any other kind would come out as SQLite, which is why SetUp
// asks IsDatabase first.
DbBackend BackendOf(StoreKind AKind)
{
    return AKind == StoreKind::PostgreSQL ? DbBackend::PostgreSQL
                                          : (AKind == StoreKind::ODBC ? DbBackend::ODBC : DbBackend::SQLite);
}

class StorageRoundTripTest : public StorageTestFixture, public ::testing::WithParamInterface<StoreKind>
{
protected:
    // Builds the starting state of each test: a store with A and B at the top, Subject under A
    // with one child and one property for each entry of Cases(), all of it posted and saved. The
    // tests then change this live tree and look at the result through Reopen.
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        ResetChangeGroups();
        // This has to come before NewStore, which reads Db.ConnectionString for the database
        // kinds.
        if (IsDatabase(GetParam()))
            QV_OPEN_TEST_DATABASE(Db, BackendOf(GetParam()), Data);
        Store = NewStore();
        // The cast gives null for the folder, file and memory kinds, so this step runs for the
        // three database kinds only, before the first object is added.
        if (auto* ado = dynamic_cast<TqvADOStorage*>(Store))
            ado->MakeCompatibleDatabase();
        // The children are made by hand below, so the list is marked as loaded and not fetched
        // from the store.
        Store->SetChildListLoaded(true);
        SetRootObject(Store);
        // Everything created from here to PostChanges belongs to this group, so a later
        // CancelChanges in a test is preceded by a group of that test's own.
        NewChangeGroup(QStringLiteral("Build"));
        A = Item(Store, QStringLiteral("A"));
        B = Item(Store, QStringLiteral("B"));
        Subject = Item(A, QStringLiteral("Item"));
        Item(Subject, QStringLiteral("Child"));
        for (const Case& c : Cases()) {
            TqvProperty* p =
                Subject->Properties()->New(c.Class, QString::fromUtf8(c.Name), QString::fromUtf8(c.Formula));
            // Set is optional. A case without it is fully described by its class, name and
            // formula.
            if (c.Set)
                c.Set(p);
        }
        // A second pass, so that the settings are recorded from the finished object, with every
        // property of the table in place, and not from one that is half built.
        for (const Case& c : Cases()) {
            TqvProperty* p = Subject->Properties()->ByName(QString::fromUtf8(c.Name));
            Expected.insert(c.Name, Of(p));
        }
        PostChanges();
        // The only SaveTree in this suite. The tests below just post or cancel their changes, so
        // what a reopened file, folder or database shows of them was written by those calls.
        Store->SaveTree();
    }
    // The order matters: the root is cleared before Store is deleted, so that it is never left
    // pointing at a deleted object, and the base fixture is torn down last. Db is a member and
    // still exists while Store is deleted.
    void TearDown() override
    {
        ResetChangeGroups();
        SetRootObject(nullptr);
        delete Store;
        StorageTestFixture::TearDown();
    }

    // Makes a new storage object on each call, but on the same path or connection string within
    // one test. That is what lets Reopen read back what Store wrote. The caller owns the result:
    // TearDown deletes the one from SetUp, and Reopened::Owned holds the others.
    TqvStorage* NewStore()
    {
        TqvStorage* s = nullptr;
        switch (GetParam()) {
        case StoreKind::Folder:
            return NewFolderStorage(Data.filePath(QStringLiteral("store")));
        case StoreKind::XMLFile:
            s = TqvTreeObject::New<TqvXMLStorage>(nullptr, false, QString(), QStringLiteral("Data"));
            // A new XML storage already has its FileName property, so it is looked up and set. The
            // job folder storage below gets its Folder property added instead.
            s->Properties()->ByName(QStringLiteral("FileName"))->SetFormula(Data.filePath(QStringLiteral("job.xml")));
            return s;
        case StoreKind::JobFolder:
            s = TqvTreeObject::New<TqvJobFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
            s->Properties()->New(TqvFolderProperty::StaticClass(), QStringLiteral("Folder"),
                                 Data.filePath(QStringLiteral("job")));
            // mkpath also succeeds on a folder that exists and leaves its contents alone, so the
            // second call, made through Reopen, does not disturb the saved job.
            QDir().mkpath(Data.filePath(QStringLiteral("job")));
            return s;
        case StoreKind::Memory:
            return TqvTreeObject::New<TqvMemoryStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        // SQLite, PostgreSQL and ODBC all come here. They differ only in the connection string
        // that SetUp obtained for the backend.
        default:
            s = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
            s->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(Db.ConnectionString);
            return s;
        }
    }
    // The tree as the next start reads it: a new storage on the same file,
    // folder or database with everything loaded. The memory storage keeps
    // nothing outside the session, so it is its own next start.
    struct Reopened
    {
        TqvStorage* Store = nullptr;
        // Empty for the memory kind, where Store points at the fixture's own storage and must not
        // be deleted here. Otherwise it deletes the reopened tree when the Reopened goes out of
        // scope. Moving the struct keeps Store valid, since the storage itself stays where it is
        // on the heap.
        std::unique_ptr<TqvStorage> Owned;
        // Looks exactly two levels down: a top-level object by name, then its child by name. The
        // result is null when either is missing.
        TqvTreeObject* At(const QString& AParent, const QString& AName) const
        {
            TqvTreeObject* parent = Store->Items()->ByName(AParent);
            return parent ? parent->Items()->ByName(AName) : nullptr;
        }
    };
    Reopened Reopen()
    {
        Reopened r;
        if (GetParam() == StoreKind::Memory) {
            r.Store = Store;
            return r;
        }
        // The new storage is not made the root object. The fixture's Store keeps that role while
        // both trees exist.
        r.Owned.reset(NewStore());
        r.Store = r.Owned.get();
        r.Store->LoadTree();
        return r;
    }
    // Every kind of the table on AObject reads as on the original.
    void ExpectSame(TqvTreeObject* AObject, bool AOwnPlace = true)
    {
        // AOwnPlace is passed through unchanged. The two move tests give false, the others leave
        // it true.
        ExpectSameKinds(AObject, Expected, AOwnPlace);
    }
    // How many objects of the reopened tree carry the GUID.
    static int WithGUID(TqvTreeObject* AObject, const QString& AGUID)
    {
        // Counts AObject itself, then adds the counts of its children, so a call on the storage
        // covers the whole tree. A move that left the old record behind would give 2: one under A
        // and one under B. Letter case is ignored, so a GUID written in another case still counts.
        int n = AObject->GetGUID().compare(AGUID, Qt::CaseInsensitive) == 0 ? 1 : 0;
        for (int i = 0; i < AObject->Items()->Count(); ++i)
            n += WithGUID(AObject->Items()->GetItem(i), AGUID);
        return n;
    }

    TestDatabase Db;
    // Owned by the fixture as a raw pointer. A, B and Subject point into its tree and are gone
    // once it is deleted.
    TqvStorage* Store = nullptr;
    TqvTreeObject* A = nullptr;
    TqvTreeObject* B = nullptr;
    // After a delete this pointer must not be used again, even when the delete is undone. The
    // tests look the object up by name under A instead.
    TqvTreeObject* Subject = nullptr;
    // Keyed by the case name and filled once in SetUp, before any test changes the tree. It is the
    // yardstick for reopened originals, moved objects and copies alike.
    QMap<QString, Settings> Expected;
};

// The base case: nothing is changed after SetUp, so this checks the plain save and load that the
// other tests build on.
TEST_P(StorageRoundTripTest, SavedAndLoadedIntoAFreshTree)
{
    const Reopened r = Reopen();
    TqvTreeObject* item = r.At(QStringLiteral("A"), QStringLiteral("Item"));
    ExpectSame(item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(NamesOf(item), QStringList{QStringLiteral("Child")});
}

TEST_P(StorageRoundTripTest, APostedMoveIsWhereTheNextStartFindsItOnceEvenAfterAnEdit)
{
    // Taken before the move, because the object has to keep its identity while its parent changes.
    const QString guid = Subject->GetGUID();
    NewChangeGroup(QStringLiteral("Move"));
    TqvTreeObject* moved = Subject;
    MoveObject(moved, B, maIntoBottom);
    PostChanges();
    {
        // The inner block ends this reopened tree before the edit below, so no second tree with
        // the same GUIDs is around when the live one changes again.
        const Reopened r = Reopen();
        EXPECT_EQ(r.At(QStringLiteral("A"), QStringLiteral("Item")), nullptr);
        TqvTreeObject* item = r.At(QStringLiteral("B"), QStringLiteral("Item"));
        ExpectSame(item, false);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(NamesOf(item), QStringList{QStringLiteral("Child")});
        // The name lookups above cover only two places. The count covers the whole tree, so a
        // leftover record anywhere else would show too.
        EXPECT_EQ(WithGUID(r.Store, guid), 1);
    }

    NewChangeGroup(QStringLiteral("Edit"));
    moved->Properties()->ByName(QStringLiteral("Text"))->SetFormula(QStringLiteral("Edited"));
    PostChanges();
    const Reopened r = Reopen();
    // An edit written to the old place as well would bring the object back under A and make this
    // 2.
    EXPECT_EQ(WithGUID(r.Store, guid), 1);
    TqvTreeObject* item = r.At(QStringLiteral("B"), QStringLiteral("Item"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Properties()->ByName(QStringLiteral("Text"))->GetFormula(), QStringLiteral("Edited"));
}

// An undone move or delete gives the object's record back as it was, its
// properties in their order, so the stored data is written as before.
TEST_P(StorageRoundTripTest, AnUndoneMoveIsBackAtItsOldPlace)
{
    const QString guid = Subject->GetGUID();
    // The whole record as text, taken before the move, so the comparison below also notices a
    // property that came back in a different position.
    const QString record = Subject->GetAsXML();
    NewChangeGroup(QStringLiteral("Move"));
    TqvTreeObject* moved = Subject;
    MoveObject(moved, B, maIntoBottom);
    PostChanges();
    // The group is already posted at this point, so this undoes a change that has reached the
    // store, not one still pending.
    CancelChanges();
    TqvTreeObject* back = A->Items()->ByName(QStringLiteral("Item"));
    ASSERT_NE(back, nullptr);
    // Compared as std::string so that GoogleTest prints readable text when the two differ.
    EXPECT_EQ(back->GetAsXML().toStdString(), record.toStdString());
    const Reopened r = Reopen();
    EXPECT_EQ(r.At(QStringLiteral("B"), QStringLiteral("Item")), nullptr);
    ExpectSame(r.At(QStringLiteral("A"), QStringLiteral("Item")), false);
    EXPECT_EQ(WithGUID(r.Store, guid), 1);
}

TEST_P(StorageRoundTripTest, APostedDeleteAndItsUndo)
{
    // A reopened tree shares the GUIDs of this one, so the undo runs before
    // any reopening.
    const QString record = Subject->GetAsXML();
    NewChangeGroup(QStringLiteral("Delete"));
    Subject->Delete();
    PostChanges();
    CancelChanges();
    TqvTreeObject* back = A->Items()->ByName(QStringLiteral("Item"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetAsXML().toStdString(), record.toStdString());
    {
        // The posted delete had already reached the store, so finding the object here shows that
        // the undo was stored as well.
        const Reopened r = Reopen();
        ExpectSame(r.At(QStringLiteral("A"), QStringLiteral("Item")));
    }
    // Reopening the memory storage only hands back the live tree, so there is no stored state in
    // which to look for the second delete.
    if (GetParam() == StoreKind::Memory)
        return;
    NewChangeGroup(QStringLiteral("Delete again"));
    A->Items()->ByName(QStringLiteral("Item"))->Delete();
    PostChanges();
    const Reopened r = Reopen();
    EXPECT_EQ(r.At(QStringLiteral("A"), QStringLiteral("Item")), nullptr);
}

TEST_P(StorageRoundTripTest, APostedCopyHasEveryPropertyOfTheOriginal)
{
    NewChangeGroup(QStringLiteral("Copy"));
    TqvTreeObject* copy = Subject->CreateCopy(B, 0, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    PostChanges();
    const Reopened r = Reopen();
    // Both objects are read from the store: the copy has to be complete, and the original must be
    // untouched by the copying.
    ExpectSame(r.At(QStringLiteral("B"), QStringLiteral("Copy")));
    ExpectSame(r.At(QStringLiteral("A"), QStringLiteral("Item")));
}

TEST_P(StorageRoundTripTest, APostedRenameKeepsOneObjectUnderItsNewName)
{
    NewChangeGroup(QStringLiteral("Rename"));
    Subject->SetName(QStringLiteral("Renamed"));
    PostChanges();
    const Reopened r = Reopen();
    EXPECT_EQ(r.At(QStringLiteral("A"), QStringLiteral("Item")), nullptr);
    ExpectSame(r.At(QStringLiteral("A"), QStringLiteral("Renamed")));
    // A store that wrote the renamed object as a new record beside the old one would give 2 here.
    EXPECT_EQ(WithGUID(r.Store, Subject->GetGUID()), 1);
}

// Runs the six tests above once for each of the seven kinds, 42 in all.
INSTANTIATE_TEST_SUITE_P(Kinds, StorageRoundTripTest,
                         ::testing::Values(StoreKind::Folder, StoreKind::XMLFile, StoreKind::JobFolder,
                                           StoreKind::SQLite, StoreKind::PostgreSQL, StoreKind::ODBC,
                                           StoreKind::Memory),
                         [](const ::testing::TestParamInfo<StoreKind>& AInfo) {
                             return std::string(KindName(AInfo.param));
                         });

// ---- Large files -------------------------------------------------------------------------------

struct LargeFileCase
{
    const char* Name;
    // A storage named "Data" whose files live in AFolder.
    std::function<TqvStorage*(const TempDataDir& AFolder)> Make;
    // Whether the storage can hold the file. It decides which half of the test below applies.
    bool Kept;
};

// Used directly as a Make function by both the large file and the duplicate GUID cases. Each call
// gives a new storage on the same job.xml in AFolder, owned by the caller.
TqvStorage* XMLFileStorage(const TempDataDir& AFolder)
{
    auto* s = TqvTreeObject::New<TqvXMLStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    s->Properties()->ByName(QStringLiteral("FileName"))->SetFormula(AFolder.filePath(QStringLiteral("job.xml")));
    return s;
}

class LargeFileTest : public StorageTestFixture, public ::testing::WithParamInterface<LargeFileCase>
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        SetDialogService(&Boxes);
        // Points the registry at a file in the test's own folder, for the Registry case below.
        TqvRegistry::SetRegistryFileName(Data.filePath(QStringLiteral("registry.ini")));
    }
    void TearDown() override
    {
        TqvRegistry::SetRegistryFileName(QString());
        StorageTestFixture::TearDown();
        InitializeProgramCore();
    }
    // Records the message boxes so the test can read them. SetDialogService gets its address, and
    // as a member it lives until TearDown has finished.
    MessageBoxRecorder Boxes;
};

TEST_P(LargeFileTest, AStorageThatCannotKeepTheFileRefusesItNamingPropertyAndStorage)
{
    std::unique_ptr<TqvStorage> store(GetParam().Make(Data));
    store->SetChildListLoaded(true);
    TqvTreeObject* wall = Item(store.get(), QStringLiteral("Wall"));
    auto* plan = static_cast<TqvLargeFileProperty*>(
        wall->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Site Plan"), QString()));
    // Deliberately different from the source file's extension, so the outcome can be read from the
    // type: "dwg" if the file was taken, still "pdf" if it was refused.
    plan->SetFileType(QStringLiteral("pdf"));
    const QString source = Data.filePath(QStringLiteral("survey.dwg"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(70000, 'x'));
    // Closing writes out what is still buffered, so that all 70000 bytes are on disk before the
    // property reads the file.
    f.close();

    const bool taken = plan->SetFileFromFile(source);
    EXPECT_EQ(taken, GetParam().Kept);
    if (GetParam().Kept) {
        EXPECT_TRUE(Boxes.Boxes.isEmpty()) << Boxes.Boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(plan->FileType(), QStringLiteral("dwg"));
        // Looks at the stored file itself, whose size has to match the 70000 bytes written above.
        EXPECT_EQ(QFileInfo(plan->GetStorageFileLocation()).size(), 70000);
        return;
    }
    // An ASSERT, because the lines below index the first box and must not run on an empty list.
    ASSERT_EQ(Boxes.Boxes.size(), 1);
    EXPECT_TRUE(Boxes.Boxes[0].contains(QStringLiteral("\"Site Plan\""))) << Boxes.Boxes[0].toStdString();
    // The quotes are part of the match, so the word Data in a path, for example, would not satisfy
    // it.
    EXPECT_TRUE(Boxes.Boxes[0].contains(QStringLiteral("\"Data\""))) << Boxes.Boxes[0].toStdString();
    EXPECT_EQ(plan->FileType(), QStringLiteral("pdf")) << "the property stays as it was";
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("survey.dwg")));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LargeFileTest,
    ::testing::Values(
        LargeFileCase{"Folder", [](const TempDataDir& D) -> TqvStorage* { return NewFolderStorage(D.filePath("store")); },
                      true},
        LargeFileCase{"XMLFileWithAFileLocation",
                      [](const TempDataDir& D) {
                          // The same storage as in the XMLFile case below. The added
                          // STOREFILELOCATION property alone turns the expected result from
                          // refused to kept.
                          TqvStorage* s = XMLFileStorage(D);
                          s->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("STOREFILELOCATION"),
                                               D.filePath(QStringLiteral("files")));
                          return s;
                      },
                      true},
        LargeFileCase{"XMLFile", XMLFileStorage, false},
        LargeFileCase{"JobFolder",
                      [](const TempDataDir& D) -> TqvStorage* {
                          auto* s = TqvTreeObject::New<TqvJobFolderStorage>(nullptr, false, QString(),
                                                                            QStringLiteral("Data"));
                          s->Properties()->New(TqvFolderProperty::StaticClass(), QStringLiteral("Folder"),
                                               D.path());
                          return s;
                      },
                      false},
        LargeFileCase{"SQLite",
                      [](const TempDataDir& D) -> TqvStorage* {
                          const QString file = D.filePath(QStringLiteral("jobs.db"));
                          // The database file is created first, since the connection string below
                          // refers to it.
                          CreateAccessDatabase(file);
                          auto* s = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
                          s->Properties()->ByName(QStringLiteral("Connection String"))
                              ->SetFormula(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
                          return s;
                      },
                      false},
        LargeFileCase{"Registry",
                      [](const TempDataDir&) -> TqvStorage* {
                          auto* s = TqvTreeObject::New<TqvRegistryStorage>(nullptr, false, QString(),
                                                                           QStringLiteral("Data"));
                          s->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("RootKey"),
                                               QStringLiteral("HKEY_CURRENT_USER"));
                          s->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Key"),
                                               QStringLiteral("Test"));
                          return s;
                      },
                      false},
        LargeFileCase{"Memory",
                      [](const TempDataDir&) -> TqvStorage* {
                          return TqvTreeObject::New<TqvMemoryStorage>(nullptr, false, QString(), QStringLiteral("Data"));
                      },
                      false}),
    [](const ::testing::TestParamInfo<LargeFileCase>& AInfo) { return std::string(AInfo.param.Name); });

// ---- Duplicate GUIDs in one document -------------------------------------------------------------

struct DocumentCase
{
    const char* Name;
    std::function<TqvStorage*(const TempDataDir& AFolder)> Make;
    // The document that the storage from Make writes, relative to the test folder. It has to agree
    // with Make, because the test opens and rewrites this file itself.
    const char* File;
};

class DuplicateGUIDTest : public StorageTestFixture, public ::testing::WithParamInterface<DocumentCase>
{
};

// Works in three steps: save a small tree, edit the saved document by hand so that one GUID occurs
// twice, then load it with a new storage and see which element survived.
TEST_P(DuplicateGUIDTest, ALoadKeepsTheLaterElementOfAGUIDAndLogsIt)
{
    const QString file = Data.filePath(QString::fromUtf8(GetParam().File));
    QString guid;
    {
        // The block ends this storage before its file is edited, so only the document carries the
        // tree over to the second storage.
        std::unique_ptr<TqvStorage> store(GetParam().Make(Data));
        store->SetChildListLoaded(true);
        TqvTreeObject* a = Item(store.get(), QStringLiteral("A"));
        Item(store.get(), QStringLiteral("B"));
        TqvTreeObject* wall = Item(a, QStringLiteral("Wall"));
        wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("old"));
        guid = wall->GetGUID();
        store->SaveTree();
    }
    // A file as an earlier version left it after a move and an edit: the
    // object under both parents, the later element the edited one.
    {
        pugi::xml_document doc;
        LoadXML(doc, file);
        pugi::xml_node items = doc.document_element().child("Items");
        pugi::xml_node a, b;
        // With just two top-level items, the one named A goes to a and the other to b. The ASSERT
        // below catches a missing one, since an empty pugi node counts as false.
        for (pugi::xml_node n : items.children("Item"))
            (AttributeText(n, "Name") == QLatin1String("A") ? a : b) = n;
        ASSERT_TRUE(a && b);
        // B was saved without children, so it gets an Items element here. The copy of Wall brings
        // its GUID along, and standing under B it comes after the original in the document.
        pugi::xml_node copy = b.append_child("Items").append_copy(a.child("Items").first_child());
        // Only the copy is changed: the element under A keeps "old", the one under B now says
        // "new". This is how the checks below tell them apart.
        FindPropertyNode(copy, QStringLiteral("Note")).text().set("new");
        ASSERT_TRUE(doc.save_file(file.toLocal8Bit().constData()));
    }
    std::unique_ptr<TqvStorage> store(GetParam().Make(Data));
    store->LoadTree();
    TqvTreeObject* a = store->Items()->ByName(QStringLiteral("A"));
    TqvTreeObject* b = store->Items()->ByName(QStringLiteral("B"));
    ASSERT_TRUE(a && b);
    // The earlier element is dropped altogether, leaving A with no children, and B holds the
    // single Wall.
    EXPECT_EQ(a->Items()->Count(), 0);
    ASSERT_EQ(b->Items()->Count(), 1);
    EXPECT_EQ(b->Items()->GetItem(0)->GetGUID(), guid);
    // The value "new" shows that the later element was the one kept, not the earlier one moved to
    // B.
    EXPECT_EQ(b->Items()->GetItem(0)->Properties()->ByName(QStringLiteral("Note"))->GetFormula(),
              QStringLiteral("new"));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Duplicate GUID ") + guid));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DuplicateGUIDTest,
    ::testing::Values(DocumentCase{"XMLFile", XMLFileStorage, "job.xml"},
                      DocumentCase{"JobFolder",
                                   [](const TempDataDir& D) -> TqvStorage* {
                                       auto* s = TqvTreeObject::New<TqvJobFolderStorage>(nullptr, false, QString(),
                                                                                         QStringLiteral("Data"));
                                       s->Properties()->New(TqvFolderProperty::StaticClass(),
                                                            QStringLiteral("Folder"), D.path());
                                       return s;
                                   },
                                   "Data.xml"}),
    [](const ::testing::TestParamInfo<DocumentCase>& AInfo) { return std::string(AInfo.param.Name); });

} // namespace

} // namespace qvStorageRoundTripTestFile
