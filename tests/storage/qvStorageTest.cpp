// The storage base and the tree's lazy loading, driven through a storage that
// keeps its records as object XML texts in memory.
#include "app/qvStartup.h"
#include "RecordStorage.h"
#include "RecordingServices.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvTreeLoading.h"
#include "storage/qvStorage.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvStorageTestFile {

namespace {

// A leaf class: no sub-items.
class TqvLeaf : public TqvTreeObject
{
    QV_CLASS(TqvLeaf)
public:
    // Returning false is what keeps the storage from asking its back end about children of a
    // TqvLeaf, neither for a count nor for a list.
    bool AllowSubItems() const override { return false; }
};
QV_IMPLEMENT_CLASS(TqvLeaf, TqvTreeObject)
void TqvLeaf::GetClassIdentifiers(QStringList& AList)
{
    // Entries the caller left in the list are dropped first, so "Leaf" ends up as the sole
    // identifier and nothing is added to older ones.
    AList.clear();
    AList << QStringLiteral("Leaf");
}

// Keeps the broadcast objects in the order of the calls. After an unload the pointers in Removed
// may belong to freed objects, so compare them as addresses and never follow them.
class Forms : public IqvFormBroadcaster
{
public:
    void ObjectRemoved(TqvObject* AObject) override { Removed << AObject; }
    void ObjectUnloaded(TqvObject* AObject) override { Unloaded << AObject; }
    QList<TqvObject*> Removed, Unloaded;
};

// Each test starts with Top, a plain item outside any storage, and Main, a record storage below it
// whose bank is "main". Banks() holds the record texts by bank name and object key. Calls() counts
// back-end operations under the operation's name followed by the object's key, such as "load" +
// KWalls, and most tests compare these counts to prove that the back end was or was not asked.
class StorageTest : public ::testing::Test, protected RecordTreeBuilders
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetDialogService(&Dialogs);
        // The three change hooks share one list, so an empty Recorded means that no modification,
        // addition or removal was noted. They capture the fixture and must not be called after it
        // is gone.
        TreeHooks().NewModifiedChange = [this](TqvTreeObject* o) { Recorded << o; };
        TreeHooks().NewAddedChange = [this](TqvTreeObject* o) { Recorded << o; };
        TreeHooks().NewRemovedChange = [this](TqvTreeObject* o) { Recorded << o; };
        SetActionLogFolder(LogFolder.path());
        RegisterQvClass(TqvStoreItem::StaticClass());
        RegisterQvClass(TqvLeaf::StaticClass());
        RegisterQvClass(TqvRecordStorage::StaticClass());
        // These are reached through free functions and not fixture members. A record, count or
        // retry entry left by an earlier test would falsify the exact numbers compared later.
        Banks().clear();
        Calls().clear();
        CouldntSaveList().clear();
        // Taken before Top exists, so that the number in TearDown must match it once the tree is
        // deleted. Moving it below the next line would make every test fail there.
        BaseObjects = ObjectIndexListCount();
        Top = TqvTreeObject::New<TqvStoreItem>(nullptr, false, QString(), QStringLiteral("Top"));
        Main = NewStorage(Top, QStringLiteral("Main"), QStringLiteral("main"));
    }
    void TearDown() override
    {
        // Top owns the whole tree, nested storages included. An object that stays in the index
        // after this delete shows up in the next check as a difference from BaseObjects.
        delete Top;
        EXPECT_EQ(ObjectIndexListCount(), BaseObjects);
        // LoadGuards installs a lambda that refers to one of its local variables, so the hook must
        // be gone before another test loads an object.
        FOnLoadObject = nullptr;
        LargePropertyHooks() = TqvLargePropertyHooks();
        SetFormBroadcaster(nullptr);
        InitializeProgramCore();
        SetActionLogFolder(QString());
        SetDialogService(nullptr);
    }
    // Main\Jobs\Smith (a nested storage)\Walls, Doors; every object saved.
    void BuildSavedTree()
    {
        Jobs = NewItem(Main, QStringLiteral("Jobs"));
        Smith = NewStorage(Jobs, QStringLiteral("Smith"), QStringLiteral("smith"));
        Walls = NewItem(Smith, QStringLiteral("Walls"));
        Walls->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), "9");
        Doors = NewItem(Smith, QStringLiteral("Doors"));
        // One call on Main fills both banks: Jobs goes to "main", while Walls and Doors, which lie
        // below the nested storage, go to "smith".
        Main->SaveTree();
        KJobs = Key(Jobs);
        KSmith = Key(Smith);
        KWalls = Key(Walls);
        KDoors = Key(Doors);
    }

    MessageBoxRecorder Dialogs;
    TempDataDir LogFolder;
    QList<TqvTreeObject*> Recorded;
    int BaseObjects = 0;
    TqvTreeObject* Top = nullptr;
    TqvRecordStorage* Main = nullptr;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* Smith = nullptr;
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Doors = nullptr;
    // Keys of the tree's objects (the pointers die with an unload).
    QString KJobs, KSmith, KWalls, KDoors;
};

// ---- Saving ---------------------------------------------------------------------------

TEST_F(StorageTest, NestedStorageRecordsAreSplitBetweenTheTwoStorages)
{
    BuildSavedTree();
    // Main's parent lies in no storage: no partial record anywhere, its own
    // record written without its storage definitions.
    EXPECT_EQ(Calls().value("partial" + Key(Main)), 0);
    EXPECT_FALSE(Record("main", Main).isEmpty());
    EXPECT_FALSE(Record("main", Main).contains(QLatin1String("Name=\"Store\"")));
    // Smith: partial record (with "Store") in main, full record in smith.
    const QString partial = Record("main", Smith);
    // Store names the bank that holds the rest of Smith, so the outer record has to carry it: the
    // nested storage's own record can be found only when the bank is known.
    EXPECT_TRUE(partial.contains(QLatin1String("Name=\"Store\"")));
    EXPECT_TRUE(partial.contains(QLatin1String("Name=\"GUID\"")));
    EXPECT_FALSE(Record("smith", Smith).isEmpty());
    EXPECT_FALSE(Record("smith", Smith).contains(QLatin1String("Name=\"Store\"")));
    EXPECT_TRUE(Record("smith", Walls).contains(QLatin1String("Name=\"Height\"")));
    EXPECT_TRUE(Record("main", Walls).isEmpty());
    EXPECT_FALSE(Walls->GetModified());
}

TEST_F(StorageTest, SavingTwiceKeepsOneElementPerPropertyAndDropsDeletedOnes)
{
    BuildSavedTree();
    Walls->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Finish"), QStringLiteral("Paint"));
    // The second save meets a record that already holds Finish and Height. Appending instead of
    // replacing would bring each count to 2.
    Walls->Save();
    Walls->Save();
    auto count = [&](const char* AName) {
        // The closing quote is part of the searched text, so a longer property name that merely
        // starts the same way is not counted.
        return int(Record("smith", Walls).count(QLatin1String("Name=\"") + QLatin1String(AName) + QLatin1Char('"')));
    };
    EXPECT_EQ(count("Finish"), 1);
    EXPECT_EQ(count("Height"), 1);
    ASSERT_TRUE(Walls->Properties()->Delete(QStringLiteral("Finish")));
    Walls->Save();
    EXPECT_EQ(count("Finish"), 0);
    EXPECT_EQ(count("Height"), 1);
}

TEST_F(StorageTest, FailedSaveKeepsTheObjectModifiedAndOnTheRetryList)
{
    BuildSavedTree();
    auto* smith = static_cast<TqvRecordStorage*>(Smith);
    const QString before = Record("smith", Walls);
    // Puts the key of one object on the list of saves that fail; the other objects of the same
    // bank are unaffected.
    smith->FailSaves << KWalls;
    Walls->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    ASSERT_TRUE(Walls->GetModified());
    Walls->Save();
    EXPECT_TRUE(Walls->GetModified());
    // The saving mark has to come down on the failure path too, so that the object is not left
    // looking busy when the retry comes.
    EXPECT_FALSE(Walls->Saving());
    EXPECT_TRUE(CouldntSaveList().contains(Walls->GetGUID()));
    // The old text with Height 9 is still in the bank, and the 12 lives in the object alone. That
    // is why the object must stay modified.
    EXPECT_EQ(Record("smith", Walls), before);
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_TRUE(Dialogs.Boxes[0].contains(QLatin1String("Disk full")));

    smith->FailSaves.clear();
    // The retry saves Walls again, clears its modified mark and takes it off the list. The new
    // value then stands as element text, which the search for ">12<" finds.
    TryCouldntSaveList();
    EXPECT_FALSE(Walls->GetModified());
    EXPECT_TRUE(CouldntSaveList().isEmpty());
    EXPECT_TRUE(Record("smith", Walls).contains(QLatin1String(">12<")));
}

// ---- Loading --------------------------------------------------------------------------

TEST_F(StorageTest, TreeWithNestedStorageLoadsEachObjectOnce)
{
    BuildSavedTree();
    const QStringList keys{Key(Main), KJobs, KSmith, KWalls, KDoors};
    // Unloading frees the objects below Main but not Main itself, so Main can still be used here
    // while Jobs, Smith, Walls and Doors are dangling pointers. The keys are copied for this
    // reason.
    Main->Unload();
    EXPECT_EQ(Main->Items()->Count(), 0);
    Calls().clear();
    Recorded.clear();
    // Like ReenterChildrenList in LoadGuards, this makes the load be asked for again while it
    // runs. The counts of one tree call and one load per object must hold all the same.
    Main->ReenterTreeLoad = true;
    Main->LoadTree();
    for (const QString& k : keys) {
        SCOPED_TRACE(k.toStdString());
        EXPECT_EQ(Calls().value("load" + k), 1);
        // Finding the object by its old key shows that it was created again under the same GUID.
        // All loading marks must be down, since an object still marked as loading refuses a later
        // load.
        TqvTreeObject* o = GUIDIndex()->Get(k);
        ASSERT_TRUE(o);
        EXPECT_TRUE(o->Loaded());
        EXPECT_FALSE(o->Loading());
        EXPECT_FALSE(o->GetTreeLoading());
    }
    EXPECT_EQ(Calls().value("tree" + Key(Main)), 1);
    TqvTreeObject* smith = GUIDIndex()->Get(KSmith);
    // The class comes back from the record: a Smith restored as a plain item could not reach its
    // own bank.
    EXPECT_EQ(smith->ClassType(), TqvRecordStorage::StaticClass());
    TqvTreeObject* walls = smith->FindObject(QStringLiteral("Walls"));
    ASSERT_TRUE(walls);
    EXPECT_EQ(walls->Properties()->GetFormula(QStringLiteral("Height")), QStringLiteral("9"));
    EXPECT_FALSE(walls->GetModified());
    EXPECT_TRUE(Recorded.isEmpty()); // loading records no change
}

TEST_F(StorageTest, LightChildrenLoadOnAPropertyMiss)
{
    BuildSavedTree();
    Main->Unload();
    Calls().clear();
    TqvTreeObject* jobs = Main->Items()->ByName(QStringLiteral("Jobs"));
    ASSERT_TRUE(jobs);
    EXPECT_EQ(Calls().value("list" + Key(Main)), 1);
    // Listing the children creates objects that know their names but have not read their records.
    // Such a light object answers GetName without a load.
    EXPECT_FALSE(jobs->Loaded());
    EXPECT_EQ(jobs->GetName(), QStringLiteral("Jobs"));
    TqvTreeObject* smith = jobs->Items()->ByName(QStringLiteral("Smith"));
    ASSERT_TRUE(smith);
    EXPECT_EQ(smith->Properties()->GetFormula(QStringLiteral("Store")), QStringLiteral("smith"));
    TqvTreeObject* walls = smith->Items()->ByName(QStringLiteral("Walls"));
    ASSERT_TRUE(walls);
    EXPECT_EQ(Calls().value("load" + KWalls), 0);
    // Height is not among what a light object holds, so asking for it triggers the load: the count
    // goes from 0 just above to 1 just below.
    EXPECT_EQ(walls->Properties()->GetFormula(QStringLiteral("Height")), QStringLiteral("9"));
    EXPECT_EQ(Calls().value("load" + KWalls), 1);
    EXPECT_TRUE(walls->Loaded());
    EXPECT_TRUE(walls->HasChildren() == false);
}

TEST_F(StorageTest, MalformedRecordLeavesTheObjectNotLoadedAndIsNeverOverwritten)
{
    BuildSavedTree();
    Main->Unload();
    TqvTreeObject* walls = Main->FindObject(QStringLiteral("Jobs\\Smith\\Walls"));
    ASSERT_TRUE(walls);
    ASSERT_FALSE(walls->Loaded());
    // The text breaks off inside a tag. It is put straight into the bank, past the storage, so it
    // adds nothing to the save count checked further down.
    Banks()["smith"].Records[KWalls].XML = QStringLiteral("<Item Class=\"Item\"><Properties><Property");
    const QString broken = Banks()["smith"].Records[KWalls].XML;
    walls->Load();
    EXPECT_FALSE(walls->Loaded());
    // With Loading() down again after the failure, a later call is free to try once more.
    EXPECT_FALSE(walls->Loading());
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_TRUE(Dialogs.Boxes[0].contains(QLatin1String("Malformed record")));
    EXPECT_TRUE(GetActionLogText().contains(QLatin1String("Malformed record")));
    // Each later access tries again; the failure is reported once.
    walls->Load();
    EXPECT_EQ(Calls().value("load" + KWalls), 2);
    EXPECT_EQ(Dialogs.Boxes.size(), 1);

    walls->SetName(QStringLiteral("Walls 2"));
    ASSERT_TRUE(walls->GetModified());
    // The object holds little more than its new name, since its record could not be read. Writing
    // it would replace the stored text with a nearly empty record, so the save is refused and the
    // object goes on the retry list.
    walls->Save();
    EXPECT_EQ(Calls().value("save" + KWalls), 1); // only the first, complete save
    EXPECT_EQ(Banks()["smith"].Records[KWalls].XML, broken);
    EXPECT_TRUE(walls->GetModified());
    EXPECT_TRUE(CouldntSaveList().contains(walls->GetGUID()));
}

TEST_F(StorageTest, SavingALightObjectReadsItsRecordFirst)
{
    BuildSavedTree();
    Main->Unload();
    TqvTreeObject* walls = Main->FindObject(QStringLiteral("Jobs\\Smith\\Walls"));
    ASSERT_TRUE(walls);
    ASSERT_FALSE(walls->Loaded());
    // Walls does not know its Height yet. Had the save written the object as it stands, the
    // property would have vanished from the record.
    walls->Save();
    EXPECT_TRUE(walls->Loaded());
    EXPECT_TRUE(Banks()["smith"].Records[KWalls].XML.contains(QLatin1String("Name=\"Height\"")));
}

TEST_F(StorageTest, LoadGuards)
{
    BuildSavedTree();
    Main->Unload();
    TqvTreeObject* jobs = Main->Items()->ByName(QStringLiteral("Jobs"));
    ASSERT_TRUE(jobs);
    int hookCalls = 0;
    FOnLoadObject = [&](TqvTreeObject*) { ++hookCalls; };
    Calls().clear();
    // Two separate guards are tried in turn, the load lock and the loading mark. Each is released
    // before the next step, and the count stays 0 after both.
    jobs->LockLoad(true);
    jobs->Load();
    jobs->LockLoad(false);
    jobs->BeginLoading();
    jobs->Load();
    jobs->EndLoading();
    EXPECT_EQ(Calls().value("load" + KJobs), 0);
    jobs->Load();
    jobs->Load();
    // The third request goes through the storage and not the object, and is turned away as well
    // because the object is loaded by then. Of the three, one reaches the back end and the hook
    // runs once.
    Main->LoadObject(jobs);
    EXPECT_EQ(Calls().value("load" + KJobs), 1);
    EXPECT_EQ(hookCalls, 1);

    // A children-list load asked again while it runs does nothing.
    Main->ReenterChildrenList = true;
    jobs->LoadChildrenList();
    EXPECT_EQ(Calls().value("list" + KJobs), 1);
    EXPECT_TRUE(jobs->GetChildListLoaded());
}

TEST_F(StorageTest, ChildCountOfALeafClassDoesNotAskTheBackEnd)
{
    TqvTreeObject* leaf = TqvTreeObject::New<TqvLeaf>(Main, false, QString(), QStringLiteral("L"));
    // The storage is called directly here and below, so what is tested is its own check of the
    // class and not one made by the object.
    EXPECT_EQ(Main->ObjectChildCount(leaf), 0);
    EXPECT_EQ(Calls().value("count" + Key(leaf)), 0);
    Main->LoadObjectChildrenList(leaf);
    EXPECT_EQ(Calls().value("list" + Key(leaf)), 0);
}

TEST_F(StorageTest, ChildrenListIsNotLoadedWhileTheRootIsFinalized)
{
    BuildSavedTree();
    Main->Unload();
    FinalizingRoot = true;
    Main->LoadObjectChildrenList(Main);
    // The flag is global and goes back right after the call, since the deletion of the tree in
    // TearDown and the tests that follow would otherwise run with it set.
    FinalizingRoot = false;
    EXPECT_FALSE(Main->GetChildListLoaded());
    EXPECT_EQ(Calls().value("list" + Key(Main)), 0);
}

TEST_F(StorageTest, LoadChildrenReadsEveryChildAndReloadsNestedStorages)
{
    BuildSavedTree();
    Main->Unload();
    Main->Load();
    TqvTreeObject* jobs = Main->Items()->ByName(QStringLiteral("Jobs"));
    ASSERT_TRUE(jobs);
    jobs->LoadChildren();
    TqvTreeObject* smith = jobs->Items()->ByName(QStringLiteral("Smith"));
    ASSERT_TRUE(smith);
    EXPECT_TRUE(smith->Loaded());
    // Calls() is not cleared in this test, so the 1 covers all of it: building and saving the tree
    // loaded Smith zero times.
    EXPECT_EQ(Calls().value("load" + KSmith), 1); // by its own back-end
    EXPECT_TRUE(jobs->GetChildListLoaded());
}

TEST_F(StorageTest, UnloadFreesTheSubtreeWithoutRecordingAndReloadsOnDemand)
{
    BuildSavedTree();
    Forms forms;
    SetFormBroadcaster(&forms);
    Recorded.clear();
    const QString wallsKey = KWalls;
    const int before = ObjectIndexListCount();
    Smith->Unload();
    // Walls and Doors leave the index, while Smith, on which Unload was called, stays.
    EXPECT_EQ(ObjectIndexListCount(), before - 2);
    EXPECT_EQ(forms.Removed.count(Walls), 1);
    EXPECT_EQ(forms.Removed.count(Doors), 1);
    ASSERT_FALSE(forms.Unloaded.isEmpty());
    // Smith's own notice comes last, after anything sent for objects below it.
    EXPECT_EQ(forms.Unloaded.last(), Smith);
    EXPECT_TRUE(Recorded.isEmpty());
    EXPECT_FALSE(Smith->Loaded());
    EXPECT_FALSE(Smith->GetChildListLoaded());
    // Asking for a name reads the list again. The result is a new object with the old key; the
    // fixture's Walls pointer stays dead.
    TqvTreeObject* walls = Smith->Items()->ByName(QStringLiteral("Walls"));
    ASSERT_TRUE(walls);
    EXPECT_EQ(Key(walls), wallsKey);
    // The broadcaster is a local variable, so it is detached before it goes out of scope: TearDown
    // still deletes the tree afterwards.
    SetFormBroadcaster(nullptr);
}

TEST_F(StorageTest, PostingBracketNests)
{
    // The depth goes 1, 2, then back to 1 and 0. The back end hears of the step from 0 to 1 and of
    // the step from 1 to 0. One more end at depth 0 changes nothing and does not take the depth to
    // -1, which would swallow the next begin.
    Main->BeginPostingChanges();
    Main->BeginPostingChanges();
    EXPECT_EQ(Calls().value("beginpost" + Key(Main)), 1);
    Main->EndPostingChnages();
    EXPECT_EQ(Calls().value("endpost" + Key(Main)), 0);
    Main->EndPostingChnages();
    EXPECT_EQ(Calls().value("endpost" + Key(Main)), 1);
    Main->EndPostingChnages();
    EXPECT_EQ(Calls().value("endpost" + Key(Main)), 1);
    EXPECT_EQ(Main->PostingChanges(), 0);
}

TEST_F(StorageTest, StorageMarksItsTypeAsStorageDefinition)
{
    Main->SetType(QStringLiteral("Store Kind"));
    Main->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Store Kind")));
    TqvProperty* t = Main->Properties()->ByName(QStringLiteral("Type"));
    ASSERT_TRUE(t);
    // The mark puts Type among the properties that, like Store, belong to the definition of the
    // storage itself.
    EXPECT_TRUE(t->StorageDefinition());
    // A change to the list of partial-load names has to be matched by this number.
    EXPECT_EQ(PartialLoadPropertyNames().size(), 8);
    EXPECT_TRUE(IsPartialLoadPropertyName(QStringLiteral("templateswindow_expanded")));
}

// ---- Outside locations ------------------------------------------------------------------

TEST_F(StorageTest, LargeFilesGoToTheOutsideLocationUnderTheRelativeFolder)
{
    TempDataDir files;
    Main->Properties()->New(TqvFolderProperty::StaticClass(), QStringLiteral("StoreFileLocation"), files.path());
    // The storage's own name is not part of the folder: the three items below Main give
    // Jobs/Smith/Walls.
    TqvTreeObject* walls = NewItem(NewItem(NewItem(Main, QStringLiteral("Jobs")), QStringLiteral("Smith")),
                                   QStringLiteral("Walls"));
    auto* p = static_cast<TqvLargeFileProperty*>(
        walls->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Datasheet"), QString()));
    LargePropertyHooks().FileType = [](TqvLargeFileProperty*) { return QStringLiteral("pdf"); };
    QBuffer data;
    data.setData("%PDF-1.4 test");
    data.open(QIODevice::ReadOnly);
    // The stream is deliberately left after "%PDF-". All 13 bytes must still arrive in the file,
    // so the save has to start from the beginning of the data and not from the current position.
    data.seek(5);
    Main->SaveLargeFile(p, &data);
    // The file is named by the property's GUID, not by its name Datasheet, and gets its extension
    // from the FileType hook.
    const QString expected = files.path() + QStringLiteral("/Jobs/Smith/Walls/") + p->GetGUID() + QStringLiteral(".pdf");
    ASSERT_TRUE(QFile::exists(expected));
    EXPECT_EQ(files.readFile(QStringLiteral("Jobs/Smith/Walls/") + p->GetGUID() + QStringLiteral(".pdf")),
              QByteArray("%PDF-1.4 test"));
    EXPECT_EQ(Main->GetFilePropertyLocation(p), expected);
    // With an outside location set, the storage works out the path itself and leaves the back end
    // alone.
    EXPECT_EQ(Calls().value("fileloc" + Key(Main)), 0);
}

TEST_F(StorageTest, ObjectNamesNeverLeadOutOfTheLocation)
{
    TempDataDir base;
    const QString loc = base.filePath(QStringLiteral("loc"));
    Main->Properties()->New(TqvFolderProperty::StaticClass(), QStringLiteral("StoreImageLocation"), loc);
    const struct
    {
        const char* Name;
    } names[] = {{".."}, {"."}, {"../../etc"}, {"a/b"}, {"c:\\x"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.Name);
        TqvTreeObject* o = NewItem(Main, QString::fromUtf8(n.Name));
        const QString folder = Main->ImageFolder(o);
        // The slash at the end of the prefix matters: without it a sibling such as "loc2" would
        // pass as lying inside "loc".
        EXPECT_TRUE(folder.startsWith(QDir::cleanPath(loc) + QLatin1Char('/'))) << folder.toStdString();
        // Each object adds exactly one folder level, whatever its name holds. For "a/b" a result
        // of loc/a/b would have two more slashes than the location and fail here.
        EXPECT_EQ(folder.count(QLatin1Char('/')), QDir::cleanPath(loc).count(QLatin1Char('/')) + 1);
        o->Delete();
    }
    // An object outside the storage has no relative folder.
    EXPECT_TRUE(Main->RelativeFolder(Top).isEmpty());
}

TEST_F(StorageTest, FileLocationWithoutFileTypeDoesNotAskTheBackEnd)
{
    auto* p = static_cast<TqvLargeFileProperty*>(
        Main->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Datasheet"), QString()));
    // No FileType hook is set yet, so there is no extension to build a file name from, and the
    // answer is empty.
    EXPECT_TRUE(Main->GetFilePropertyLocation(p).isEmpty());
    EXPECT_EQ(Calls().value("fileloc" + Key(Main)), 0);
    LargePropertyHooks().FileType = [](TqvLargeFileProperty*) { return QStringLiteral(" pdf "); };
    // Once a type is known, even one with blanks around it, and no outside location is set, the
    // question is passed on and the back end's answer comes back as it is.
    EXPECT_EQ(Main->GetFilePropertyLocation(p), QStringLiteral("backend"));
}

} // namespace

} // namespace qvStorageTestFile
