// Change groups on a tree of record-keeping storages: recording, posting to
// the storages, undo, the automation events and the retry of failed saves.
#include "app/qvStartup.h"
#include "RecordStorage.h"
#include "RecordingServices.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTreeLoading.h"
#include "base/qvWindows.h"

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Records edits on a small tree in change groups, posts them to two storages and takes them back.
// A test opens a group with NewChangeGroup, edits objects so that change items are recorded, and
// then calls PostChanges to write them or CancelChanges to undo them, which also works after
// posting. Results are read from the objects, the stored records in Banks, the logs in Calls and
// Ops, and the events in Sent. These logs and the retry list outlive a single test, so SetUp
// clears them, and it posts its own "Build" group so that every test starts with nothing pending.
class RecordingTool : public IqvPointerTools
{
public:
    // True means the tool has used up the undo, and false lets the undo go on to the change
    // groups. Steps counts each request, even while the tool is inactive.
    bool StepBackwards() override
    {
        ++Steps;
        return Active;
    }
    bool Active = false;
    int Steps = 0;
};

class ChangeGroupTest : public ::testing::Test, protected RecordTreeBuilders
{
protected:
    void SetUp() override
    {
        ResetProgramWiring();
        SetDialogService(&Boxes);
        SetAutomationEvents(&Sent);
        SetActionLogFolder(LogFolder.path());
        RegisterQvClass(TqvStoreItem::StaticClass());
        RegisterQvClass(TqvRecordStorage::StaticClass());
        Banks().clear();
        Calls().clear();
        CouldntSaveList().clear();
        // Taken before the first object is made, so that TearDown can tell whether a test left
        // objects behind in the index.
        BaseObjects = ObjectIndexListCount();

        // Root (storage "root") \ Jobs \ Area, Walls; Root \ Other;
        // Root \ Smith (storage "smith") \ Takeoff
        Root = NewStorage(nullptr, QString(), QStringLiteral("root"));
        Root->PayloadRoot = Files.path();
        SetRootObject(Root);
        // Building inside a named group gives the undo list a known bottom: tests that undo their
        // own group expect "Build" to be the last one again.
        NewChangeGroup(QStringLiteral("Build"));
        Jobs = NewItem(Root, QStringLiteral("Jobs"));
        Area = NewItem(Jobs, QStringLiteral("Area"));
        // Height 9 is the starting value that the undo tests expect to get back.
        Area->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"));
        Walls = NewItem(Jobs, QStringLiteral("Walls"));
        Other = NewItem(Root, QStringLiteral("Other"));
        Smith = NewStorage(Root, QStringLiteral("Smith"), QStringLiteral("smith"));
        Smith->PayloadRoot = Files.path();
        Takeoff = NewItem(Smith, QStringLiteral("Takeoff"));
        // Posting must come before the logs are cleared. Otherwise the first posting of a test
        // would also write the whole tree, and its counts and first and last operations would be
        // wrong. Banks keeps its contents here, as the tests compare against these records.
        PostChanges();
        Calls().clear();
        Ops().clear();
        Sent.List.clear();
    }
    void TearDown() override
    {
        // The tree goes first, while the services it was built with are still installed, and only
        // then can the object count be back at its starting value.
        DeleteRecordedRoot(Root);
        EXPECT_EQ(ObjectIndexListCount(), BaseObjects);
        // Tests install hooks that capture their own local variables, so the hooks must not
        // outlast the test.
        CopyPayloadHooks() = TqvCopyPayloadHooks();
        LargePropertyHooks() = TqvLargePropertyHooks();
        SetPointerTools(nullptr);
        SetSettings(nullptr);
        InitializeProgramCore();
        SetActionLogFolder(QString());
        SetAutomationEvents(nullptr);
        SetDialogService(nullptr);
    }
    static QString Height(TqvTreeObject* O) { return O->Properties()->GetFormula(QStringLiteral("Height")); }

    MessageBoxRecorder Boxes;
    AutomationEventRecorder Sent;
    TempDataDir LogFolder;
    TempDataDir Files;
    int BaseObjects = 0;
    TqvRecordStorage* Root = nullptr;
    TqvRecordStorage* Smith = nullptr;
    // These pointers belong to the tree. Undoing a deletion makes a new object with the old GUID,
    // so after that a test has to look the object up again by name or GUID.
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* Area = nullptr;
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Other = nullptr;
    TqvTreeObject* Takeoff = nullptr;
};

// ---- Recording and posting --------------------------------------------------------------------

TEST_F(ChangeGroupTest, SetUpTreeWasWrittenToBothStorages)
{
    EXPECT_TRUE(Record("root", Key(Area)).contains(QLatin1String("Name=\"Height\"")));
    EXPECT_FALSE(Record("smith", Key(Takeoff)).isEmpty());
    // Smith lies under Root, yet its child is recorded only in Smith's own bank: an object goes to
    // the nearest storage above it.
    EXPECT_TRUE(Record("root", Key(Takeoff)).isEmpty());
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
}

// An object that is both added and modified in one group has two change items but is written once.
// The record holds the name "Area 3" because the rename came before the posting.
TEST_F(ChangeGroupTest, AddAndModifyInOneGroupSaveOnceAndSendEvent4)
{
    const uint32_t h = NewChangeGroup(QStringLiteral("New Area"));
    TqvTreeObject* a = NewItem(Jobs, QStringLiteral("Area 2"));
    a->Properties()->SetValue(QStringLiteral("Height"), Value(12.0), TqvNumberProperty::StaticClass());
    a->SetName(QStringLiteral("Area 3"));
    TChangeGroup* g = ChangeGroupList()->Last();
    ASSERT_EQ(g->ChangeGroupHandle(), h);
    ASSERT_TRUE(g->Find(ctAdded, a));
    ASSERT_TRUE(g->Find(ctModified, a));

    PostChanges();
    EXPECT_EQ(Calls().value("save" + Key(a)), 1);
    EXPECT_TRUE(Record("root", Key(a)).contains(QLatin1String("Area 3")));
    EXPECT_TRUE(Sent.Texts(4).contains(a->GetGUID()));
    EXPECT_EQ(Sent.Texts(15), QStringList{QStringLiteral("New Area")});
    EXPECT_TRUE(g->Posted);
    EXPECT_FALSE(a->GetModified());
    // One posting bracket around the group's single storage.
    EXPECT_EQ(Ops().first(), QStringLiteral("begin root"));
    EXPECT_EQ(Ops().last(), QStringLiteral("end root"));
    EXPECT_EQ(Ops().count(QStringLiteral("begin root")), 1);
}

TEST_F(ChangeGroupTest, OneSnapshotPerObjectAndGroup)
{
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(10.0));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(11.0));
    TChangeGroup* g = ChangeGroupList()->Last();
    int modified = 0;
    // Find returns a single item and could not reveal a second one, so the items of the whole
    // group are counted.
    for (int i = 0; i < g->Count(); ++i)
        modified += g->Item(i)->ChangeType == ctModified && g->Item(i)->OriginalGUIDPath == Area->FullGUIDPath();
    EXPECT_EQ(modified, 1);
    // The snapshot is the state before the first change.
    EXPECT_TRUE(g->Find(ctModified, Area)->XMLData.contains(QLatin1String(">9<")));
}

// A recorded modification answers while the object is at the path it was
// recorded at and the group is not posted: a move to a place of the same
// depth, or deeper, or the posting, ends it.
TEST_F(ChangeGroupTest, ModifiedInGroupOnlyAtItsRecordedPathUntilPosted)
{
    // The cases differ only in what happens between the change and the question. The first does
    // nothing, so the recorded change must still be seen.
    enum TAfter { aNothing, aMoveSameDepth, aMoveDeeper, aPost };
    const struct
    {
        const char* name;
        TAfter after;
        bool modified;
    } cases[] = {{"changed", aNothing, true},
                 {"moved beside its old parent", aMoveSameDepth, false},
                 {"moved into the other storage", aMoveDeeper, false},
                 {"posted", aPost, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewChangeGroup(QStringLiteral("Edit"));
        Area->Properties()->SetValue(QStringLiteral("Height"), Value(10.0));
        ASSERT_TRUE(ObjectModifiedInCurrentGroup(Area));
        // Jobs\Area and Other\Area lie at the same depth, so a comparison of depth alone would
        // miss this move. Smith\Takeoff\Area is one level deeper.
        if (c.after == aMoveSameDepth)
            Other->Items()->Add(Area);
        else if (c.after == aMoveDeeper)
            Takeoff->Items()->Add(Area);
        else if (c.after == aPost)
            PostChanges();
        EXPECT_EQ(ObjectModifiedInCurrentGroup(Area), c.modified);
        // Undoes the move, the edit and the posting alike, so the next case starts again with Area
        // under Jobs and Height 9.
        CancelChanges();
        EXPECT_EQ(Area->Parent(), Jobs);
        EXPECT_EQ(Height(Area), QStringLiteral("9"));
    }
}

// Adding an object to another parent takes it away from the old one. The group must fold both
// halves into one moved item, because a separate removal would delete the stored record of an
// object that still exists.
TEST_F(ChangeGroupTest, RemoveAndAddOfTheSameObjectPostAsAMove)
{
    struct Case
    {
        const char* name;
        bool otherStorage;
    };
    const Case cases[] = {{"same storage", false}, {"other storage", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ops().clear();
        // Key and path are taken before the move, since the path changes with the parent and is
        // needed to check the undo.
        const QString key = Key(Walls);
        const QString oldPath = Walls->FullGUIDPath();
        TqvTreeObject* target = c.otherStorage ? Takeoff : Other;
        NewChangeGroup(QStringLiteral("Move"));
        target->Items()->Add(Walls);
        TChangeItem* item = ChangeGroupList()->Last()->Find(ctMoved, Walls);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->OriginalGUIDPath, oldPath);
        EXPECT_EQ(item->NewGUIDPath, Walls->FullGUIDPath());
        EXPECT_FALSE(ChangeGroupList()->Last()->Find(ctRemoved, Walls));
        EXPECT_FALSE(ChangeGroupList()->Last()->Find(ctAdded, Walls));

        PostChanges();
        // Within one storage the record only gets a new parent. Between storages there is nothing
        // to move, so the object is saved in the new storage and deleted from the old one.
        if (!c.otherStorage) {
            EXPECT_TRUE(Ops().contains(QStringLiteral("moved ") + key));
            EXPECT_FALSE(Ops().contains(QStringLiteral("delete ") + key));
            EXPECT_EQ(Banks()["root"].Records.value(key).Parent, Key(Other));
        } else {
            EXPECT_FALSE(Ops().contains(QStringLiteral("moved ") + key));
            EXPECT_TRUE(Ops().contains(QStringLiteral("save ") + key));
            EXPECT_TRUE(Ops().contains(QStringLiteral("delete ") + key));
            // A missing key gives an empty record, so this holds when the record is gone
            // altogether.
            EXPECT_TRUE(Banks()["root"].Records.value(key).XML.isEmpty());
            EXPECT_FALSE(Record("smith", key).isEmpty());
            // Both storages bracketed, closed in reverse order.
            EXPECT_EQ(Ops().first(), QStringLiteral("begin root"));
            EXPECT_EQ(Ops().last(), QStringLiteral("end root"));
            EXPECT_TRUE(Ops().contains(QStringLiteral("begin smith")));
        }

        // Undo brings it back under Jobs, with its order index.
        CancelChanges();
        EXPECT_EQ(Walls->Parent(), Jobs);
        EXPECT_EQ(Walls->FullGUIDPath(), oldPath);
        // Jobs was built with Area at 0 and Walls at 1. Appending Walls on its return would also
        // give 1 here; the order among three children is tested further down.
        EXPECT_EQ(Jobs->Items()->IndexOf(Walls), 1);
        if (c.otherStorage) {
            EXPECT_FALSE(Record("root", key).isEmpty());
            EXPECT_TRUE(Record("smith", key).isEmpty());
        } else {
            EXPECT_EQ(Banks()["root"].Records.value(key).Parent, Key(Jobs));
        }
    }
}

TEST_F(ChangeGroupTest, DeletedPropertiesReachTheStorage)
{
    NewChangeGroup(QStringLiteral("Delete Property"));
    // The path has to be read now, because after the deletion there is no property left to ask,
    // while the storage still reports it by this path.
    const QString path = Area->Properties()->ByName(QStringLiteral("Height"))->FullPath();
    ASSERT_TRUE(Area->Properties()->Delete(QStringLiteral("Height")));
    PostChanges();
    EXPECT_TRUE(Ops().contains(QStringLiteral("deleteprop ") + path));
    EXPECT_FALSE(Record("root", Key(Area)).contains(QLatin1String("Height")));
}

// ---- Undo -------------------------------------------------------------------------------------

TEST_F(ChangeGroupTest, UndoRestoresAModifiedObjectsPropertiesAndName)
{
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    Area->SetName(QStringLiteral("Renamed"));
    Area->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Finish"), QStringLiteral("Paint"));
    PostChanges();
    // Makes sure the new value has reached the record, so that finding 9 there later proves that
    // the undo wrote it again.
    ASSERT_TRUE(Record("root", Key(Area)).contains(QLatin1String(">12<")));

    CancelChanges();
    EXPECT_EQ(Height(Area), QStringLiteral("9"));
    EXPECT_EQ(Area->GetName(), QStringLiteral("Area"));
    // A property made in the group goes with it, from the record too.
    EXPECT_FALSE(Area->Properties()->ByName(QStringLiteral("Finish")));
    EXPECT_FALSE(Record("root", Key(Area)).contains(QLatin1String("Finish")));
    // The restored state is written.
    EXPECT_TRUE(Record("root", Key(Area)).contains(QLatin1String(">9<")));
    // The undone group has left the list, so the group before it is the last one.
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Build"));
    // Nothing was recorded by the undo itself.
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
}

TEST_F(ChangeGroupTest, UndoKeepsTheListOrderOfPropertiesSharingAnIndex)
{
    auto names = [this] {
        QStringList r;
        for (int i = 0; i < Area->Properties()->Count(); ++i)
            r << Area->Properties()->GetProperty(i)->GetName();
        return r;
    };
    // Width and Depth are posted in a group of their own, so the undo below takes back only the
    // edit and leaves both in place.
    NewChangeGroup(QStringLiteral("Build"));
    TqvProperty* width = Area->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("1"));
    TqvProperty* depth = Area->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Depth"), QStringLiteral("2"));
    width->SetOrderIndex(5);
    depth->SetOrderIndex(5);
    PostChanges();
    const QStringList before = names();
    // Equal indexes must put the two next to each other, in either order. Which one comes first is
    // not fixed here, only that the undo keeps it.
    ASSERT_EQ(std::abs(before.indexOf(QStringLiteral("Width")) - before.indexOf(QStringLiteral("Depth"))), 1);

    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Width"), Value(3.0));
    Area->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Finish"), QStringLiteral("Paint"));
    PostChanges();
    CancelChanges();
    EXPECT_EQ(names(), before);
    // Reading through the old pointers also requires that the undo restores the existing property
    // objects and does not replace them.
    EXPECT_EQ(width->GetOrderIndex(), 5);
    EXPECT_EQ(depth->GetOrderIndex(), 5);
}

// The tree under an object as text: names, GUIDs, order and every
// property of each object (in the order their own index gives, whatever
// order the list holds them in), children in list order.
QString TreeText(TqvTreeObject* AObject)
{
    // Sorting the lines removes the order in which the list holds the properties, so only their
    // content is compared.
    QStringList lines = AObject->GetAsXML().split(QLatin1Char('\n'));
    lines.sort();
    QString text = AObject->GetGUID() + QLatin1Char(' ') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Children are not sorted, so two siblings that changed places give a different text.
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        text += TreeText(AObject->Items()->GetItem(i));
    return text;
}

// Applies the same sorting to a stored record, and returns a std::string so that a failed
// comparison prints readable text.
std::string Sorted(const QString& AXML)
{
    QStringList lines = AXML.split(QLatin1Char('\n'));
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Runs six kinds of change twice, once undone while the group is open and once after posting.
// Memory and records must both end as they began.
TEST_F(ChangeGroupTest, UndoRestoresTheTreeExactlyPostedOrNot)
{
    // Three children, so that order shows.
    NewChangeGroup(QStringLiteral("Build"));
    TqvTreeObject* doors = NewItem(Jobs, QStringLiteral("Doors"));
    doors->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Finish"), QStringLiteral("Oak"));
    PostChanges();

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    // The changes capture by reference, so each run works on the objects looked up at the start of
    // that run and not on ones deleted by an earlier case.
    const Case cases[] = {
        {"a property made for the first time",
         [&] { Walls->Properties()->New(TqvCheckBoxProperty::StaticClass(), QStringLiteral("Hidden"), QStringLiteral("True")); }},
        {"a value changed and a property made",
         [&] {
             Area->Properties()->SetValue(QStringLiteral("Height"), Value(4.0));
             Area->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Font"), QStringLiteral("Arial"));
         }},
        {"a property deleted", [&] { doors->Properties()->Delete(QStringLiteral("Finish")); }},
        {"the middle child deleted", [&] { Walls->Delete(); }},
        {"two children deleted", [&] {
             Area->Delete();
             doors->Delete();
         }},
        {"a child moved and renamed", [&] {
             Other->Items()->Add(Area);
             Area->SetName(QStringLiteral("Moved"));
         }},
    };
    for (const bool posted : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (posted ? ", posted" : ", open"));
            // Undo brings deleted objects back as new ones with their GUIDs: find them again.
            Area = Jobs->Items()->ByName(QStringLiteral("Area"));
            Walls = Jobs->Items()->ByName(QStringLiteral("Walls"));
            doors = Jobs->Items()->ByName(QStringLiteral("Doors"));
            ASSERT_TRUE(Area && Walls && doors);
            const QString before = TreeText(Root);
            // This is a copy, so it keeps the old records while the posting and the undo change
            // the bank.
            const auto records = Banks()["root"].Records;
            NewChangeGroup(QStringLiteral("Edit"));
            c.change();
            // A change that did nothing would pass the comparison after the undo without testing
            // anything, so the tree must differ first.
            ASSERT_NE(TreeText(Root), before);
            if (posted)
                PostChanges();
            CancelChanges();
            EXPECT_EQ(TreeText(Root).toStdString(), before.toStdString());
            // The records hold what they held, whatever the posting wrote.
            for (auto it = records.begin(); it != records.end(); ++it)
                EXPECT_EQ(Sorted(Banks()["root"].Records.value(it.key()).XML), Sorted(it.value().XML))
                    << it.key().toStdString();
        }
    }
}

TEST_F(ChangeGroupTest, UndoOfAPostedRemovalBringsBackTheObjectAndItsPayload)
{
    const QString key = Key(Area);
    // The file written below lies in this folder, because Root's payload root is the Files
    // directory and the folder is named by the object's key.
    const QString payload = Root->PayloadFolder(key) + QStringLiteral("/page.png");
    Files.writeFile(key + QStringLiteral("/page.png"), QByteArray("image bytes"));
    NewChangeGroup(QStringLiteral("Delete"));
    // From here on Area must not be used. The object leaves the GUID index at once, while its
    // record and payload stay until the posting, so the rest of the test works with the key.
    Area->Delete();
    ASSERT_FALSE(GUIDIndex()->Get(key));
    PostChanges();
    EXPECT_TRUE(Ops().contains(QStringLiteral("delete ") + key));
    EXPECT_FALSE(QFile::exists(payload));
    EXPECT_TRUE(Record("root", key).isEmpty());

    CancelChanges();
    // The returned object is found by the old GUID, since the undo keeps that but not the old
    // pointer.
    TqvTreeObject* back = GUIDIndex()->Get(key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Parent(), Jobs);
    EXPECT_EQ(back->GetName(), QStringLiteral("Area"));
    EXPECT_EQ(Height(back), QStringLiteral("9"));
    EXPECT_TRUE(Ops().contains(QStringLiteral("restore ") + key));
    ASSERT_TRUE(QFile::exists(payload));
    // Comparing the bytes shows that the file itself came back and not just an empty one with its
    // name.
    QFile f(payload);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("image bytes"));
    EXPECT_TRUE(Record("root", key).contains(QLatin1String("Name=\"Height\"")));
    EXPECT_EQ(Banks()["root"].Records.value(key).Parent, Key(Jobs));
}

// Nothing was posted, so the storage still has the record and no restore may be asked of it. The
// storage tags, which tell where the object is kept, must survive the deletion in memory.
TEST_F(ChangeGroupTest, UndoOfAnUnpostedRemovalKeepsTheStoredPlace)
{
    const QString key = Key(Area);
    Area->StorageTags()->SetValue(QStringLiteral("FolderName"), Value(QStringLiteral("Area")));
    NewChangeGroup(QStringLiteral("Delete"));
    Area->Delete();
    CancelChanges();
    TqvTreeObject* back = GUIDIndex()->Get(key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->StorageTags()->GetStrValue(QStringLiteral("FolderName")), QStringLiteral("Area"));
    EXPECT_FALSE(Ops().contains(QStringLiteral("restore ") + key));
}

TEST_F(ChangeGroupTest, UndoOfAnAddedObjectDeletesItFromStorageAndTree)
{
    NewChangeGroup(QStringLiteral("New Item"));
    TqvTreeObject* a = NewItem(Other, QStringLiteral("Door"));
    // The key is taken while the object is alive, because the undo deletes it.
    const QString key = Key(a);
    PostChanges();
    ASSERT_FALSE(Record("root", key).isEmpty());
    CancelChanges();
    EXPECT_FALSE(GUIDIndex()->Get(key));
    EXPECT_TRUE(Record("root", key).isEmpty());
    EXPECT_EQ(Other->Items()->Count(), 0);
}

TEST_F(ChangeGroupTest, ObjectsAddedInTheGroupAreUndoneWholeAndTheOthersFromTheirSnapshots)
{
    // Objects made in the group and changed after, siblings placed by their
    // order index and renumbered, and an object of before changed in the
    // same group: undone, posted or not, the tree and the records are as
    // they were.
    for (bool posted : {false, true}) {
        SCOPED_TRACE(posted ? "posted" : "not posted");
        // Read anew on each pass and compared as an exact string at the end, so the undo must
        // write Area's record just as it was.
        const QString areaRecord = Record("root", Key(Area));
        NewChangeGroup(QStringLiteral("Import"));
        QStringList keys;
        for (int i = 0; i < 40; ++i) {
            // Made outside the tree and then added, as a reader does.
            TqvTreeObject* o = AsTreeObject(TqvStoreItem::StaticClass()->CreateInstance());
            // The GUID is set before the object joins the tree, so that the paths recorded on
            // adding already end in it.
            TqvTreeObject::ForceGUID(o, NewGUIDText());
            o->SetName(QStringLiteral("Item %1").arg(i));
            // Gives 0, 0, 1, 3, 3, 4, 6, 6, 7 and so on: pairs that share an index and gaps at 2
            // and 5, so that adding has to place and renumber siblings.
            o->ForceOrderIndex(i % 3 == 0 ? i : i - 1);
            Walls->Items()->Add(o);
            o->Properties()->SetValue(QStringLiteral("Height"), Value(double(i)), TqvNumberProperty::StaticClass());
            keys << Key(o);
        }
        Area->Properties()->SetValue(QStringLiteral("Height"), Value(20.0));
        TChangeGroup* g = ChangeGroupList()->Last();
        // Every object made here has its added item; only the object of
        // before needs its snapshot.
        for (int i = 0; i < g->Count(); ++i) {
            // Undoing the addition removes a new object whole, so its modified item can do without
            // a snapshot. Area existed before the group and can only be restored from one.
            if (g->Item(i)->ChangeType == ctModified && !g->Item(i)->OriginalGUIDPath.endsWith(Area->GetGUID())) {
                EXPECT_TRUE(g->Item(i)->XMLData.isEmpty()) << g->Item(i)->OriginalPath.toStdString();
            }
        }
        ASSERT_TRUE(g->Find(ctModified, Area));
        if (posted) {
            PostChanges();
            ASSERT_FALSE(Record("root", keys.first()).isEmpty());
        }
        CancelChanges();
        EXPECT_EQ(Walls->Items()->Count(), 0);
        for (const QString& key : keys) {
            EXPECT_FALSE(GUIDIndex()->Get(key));
            EXPECT_TRUE(Record("root", key).isEmpty());
        }
        EXPECT_EQ(Height(Area), QStringLiteral("9"));
        EXPECT_EQ(Record("root", Key(Area)), areaRecord);
    }
}

TEST_F(ChangeGroupTest, NotUndoableGroupsGoWithThePrecedingUndoableOne)
{
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    NewChangeGroup(QStringLiteral("Page Select"));
    // The bracket covers the only change of this group, which leaves the group with nothing to
    // undo by itself.
    BeginNotUndoable();
    Walls->Properties()->SetValue(QStringLiteral("Selected Page"), Value(QStringLiteral("3")));
    EndNotUndoable();
    ASSERT_FALSE(ChangeGroupList()->Last()->HasUndoable());
    PostChanges();
    const int before = ChangeGroupList()->Count();
    // The undo entry names the group the undo reaches.
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Page Select"));
    // UndoGroupName gives the last group in the list, while UndoTargetName passes over groups with
    // nothing undoable and gives the one whose changes will be taken back.
    EXPECT_EQ(UndoTargetName(), QStringLiteral("Edit"));
    QAction entry;
    SetupUndoButton(&entry);
    EXPECT_EQ(entry.text(), QStringLiteral("Undo Edit"));

    CancelChanges();
    // Both groups leave the list in one undo, the not undoable "Page Select" and the "Edit" before
    // it.
    EXPECT_EQ(ChangeGroupList()->Count(), before - 2);
    EXPECT_EQ(Height(Area), QStringLiteral("9"));
    // A not-undoable modification is not reverted.
    EXPECT_EQ(Walls->Properties()->GetFormula(QStringLiteral("Selected Page")), QStringLiteral("3"));
}

// A not-undoable change of an object (a view reading its picture's size, a
// zoom) that comes first in a command's group does not hide the command's
// own change of that object from Undo: Undo takes the command's change back
// and keeps the not-undoable one, in memory and in the stored record.
TEST_F(ChangeGroupTest, ANotUndoableChangeFirstInAGroupLeavesTheCommandsChangeUndoable)
{
    // The first pass uses the bracket for everything and the second the bracket of the object
    // itself. Both must lead to the same result.
    for (bool objectWise : {false, true}) {
        SCOPED_TRACE(objectWise ? "the object's own" : "everything's");
        const QString before = Record("root", Key(Area));
        NewChangeGroup(QStringLiteral("Scale"));
        // The bracket closed below has to be of the same kind as the one opened here, so both
        // lines test the same flag.
        objectWise ? Area->BeginNotUndoable() : BeginNotUndoable();
        Area->Properties()->SetValue(QStringLiteral("Zoom"), Value(QStringLiteral("2")));
        objectWise ? Area->EndNotUndoable() : EndNotUndoable();
        // This comes after the bracket, so it is an undoable change to an object that already has
        // a not undoable one in the same group.
        Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
        PostChanges();
        EXPECT_EQ(UndoTargetName(), QStringLiteral("Scale"));
        CancelChanges();
        EXPECT_EQ(Height(Area), QStringLiteral("9"));
        EXPECT_EQ(Area->Properties()->GetFormula(QStringLiteral("Zoom")), QStringLiteral("2"));
        const QString stored = Record("root", Key(Area));
        // The record ends neither as before the group nor as posted: it keeps Zoom but no longer
        // holds a Height of 12.
        EXPECT_NE(stored, before);
        EXPECT_TRUE(stored.contains(QStringLiteral("Zoom")));
        EXPECT_FALSE(stored.contains(QStringLiteral(">12<")));
        // Removes Zoom again so that the second pass starts from an Area without it.
        WithoutUndo([&] { Area->Properties()->Delete(QStringLiteral("Zoom")); });
    }
}

TEST_F(ChangeGroupTest, RecordingToolStepsBackInsteadOfUndoing)
{
    RecordingTool tool;
    SetPointerTools(&tool);
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    // While the tool is active, the undo request goes to it first and stops there: the value stays
    // 12 and the group stays in the list.
    tool.Active = true;
    CancelChanges();
    EXPECT_EQ(tool.Steps, 1);
    EXPECT_EQ(Height(Area), QStringLiteral("12"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Edit"));
    tool.Active = false;
    CancelChanges();
    EXPECT_EQ(Height(Area), QStringLiteral("9"));
    SetPointerTools(nullptr); // the tool dies with this scope
}

TEST_F(ChangeGroupTest, CancelChangesToUndoesBackToTheHandle)
{
    const uint32_t last = ChangeGroupList()->Last()->ChangeGroupHandle();
    // Handle 0 names no group, so nothing is undone and 0 comes back.
    EXPECT_EQ(CancelChangesTo(0), 0u);
    EXPECT_EQ(CancelChangesTo(last + 100), last); // above every handle: nothing undone

    const uint32_t h1 = NewChangeGroup(QStringLiteral("Dialog"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    NewChangeGroup(QStringLiteral("Inside"));
    Area->SetName(QStringLiteral("Renamed"));
    // The group of the given handle is undone too, along with the later ones. The result is the
    // handle of the group that is now last, here the one from before the dialog.
    EXPECT_EQ(CancelChangesTo(h1), last);
    EXPECT_EQ(Height(Area), QStringLiteral("9"));
    EXPECT_EQ(Area->GetName(), QStringLiteral("Area"));
    EXPECT_FALSE(CancelingChanges);
}

// CancelChangeGroup acts only on the newest group, so a caller that opened a group earlier can't
// take back the work of a later command by mistake.
TEST_F(ChangeGroupTest, CancelChangeGroupUndoesOnlyTheNewestGroupOfItsHandle)
{
    EXPECT_FALSE(CancelChangeGroup(0));
    const uint32_t edit = NewChangeGroup(QStringLiteral("Property Change"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    EXPECT_TRUE(IsOpenChangeGroup(edit));
    // Another command followed: the edit's group is no longer the newest,
    // and neither it nor the later one is undone.
    NewChangeGroup(QStringLiteral("New Area"));
    Area->SetName(QStringLiteral("Renamed"));
    PostChanges();
    EXPECT_FALSE(IsOpenChangeGroup(edit));
    EXPECT_FALSE(CancelChangeGroup(edit));
    EXPECT_EQ(Area->GetName(), QStringLiteral("Renamed"));
    EXPECT_EQ(Height(Area), QStringLiteral("12"));

    // The newest group, posted or not, is undone alone.
    const uint32_t again = NewChangeGroup(QStringLiteral("Property Change"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(15.0));
    PostChanges();
    // Open and newest are different conditions: the posted group no longer counts as open but can
    // still be cancelled.
    EXPECT_FALSE(IsOpenChangeGroup(again)) << "posted";
    EXPECT_TRUE(CancelChangeGroup(again));
    EXPECT_EQ(Height(Area), QStringLiteral("12"));
    EXPECT_EQ(Area->GetName(), QStringLiteral("Renamed"));
    EXPECT_FALSE(CancelingChanges);
}

// ---- Groups, events, locks ------------------------------------------------------------------------

TEST_F(ChangeGroupTest, EventsCarryTheGroupNameAndEmptyGroupsAreReused)
{
    // Nothing is recorded between the two calls, so the second one finds an empty group.
    const uint32_t h = NewChangeGroup(QStringLiteral("First"));
    const uint32_t h2 = NewChangeGroup(QStringLiteral("Second"));
    EXPECT_EQ(h2, h); // the empty group is reused and renamed
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("Second"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    PostChanges();
    // Event 14 is sent for each call, even when the group object is reused under a new name.
    EXPECT_EQ(Sent.Texts(14), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    // The empty group was posted before it was reused.
    EXPECT_EQ(Sent.Texts(15), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));

    // A change outside any group opens an unnamed one.
    Sent.List.clear();
    Walls->Properties()->SetValue(QStringLiteral("Height"), Value(4.0));
    EXPECT_EQ(Sent.Texts(14), QStringList{QStringLiteral("NONAME")});
    // A group that has changes and is posted isn't reused, so the next change gets a new and
    // higher handle.
    EXPECT_GT(ChangeGroupList()->Last()->ChangeGroupHandle(), h);
    PostChanges();
    EXPECT_EQ(Sent.Texts(15), QStringList{QStringLiteral("NONAME")});
    // The order: 14, then 4 for the modified object, then 15.
    ASSERT_EQ(Sent.List.size(), 3);
    EXPECT_EQ(Sent.List[1], qMakePair(4, Walls->GetGUID()));
}

// Locks are counted. After two starts and one end a lock is still held, so the Height change that
// follows leaves no item in the group.
TEST_F(ChangeGroupTest, LockedAndTemporaryChangesAreNotRecorded)
{
    NewChangeGroup(QStringLiteral("Edit"));
    LockChanges(true);
    LockChanges(true);
    LockChanges(false);
    EXPECT_TRUE(ChangeLocked());
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    LockChanges(false);
    LockChanges(false); // an extra end does nothing
    EXPECT_FALSE(ChangeLocked());
    // A temporary object without a parent: its property change leaves the group empty although no
    // lock is held any more. It belongs to no tree, so the test deletes it.
    TqvTreeObject* temp = TqvTreeObject::New(TqvStoreItem::StaticClass(), nullptr, true);
    temp->Properties()->SetValue(QStringLiteral("X"), Value(1.0));
    EXPECT_EQ(ChangeGroupList()->Last()->Count(), 0);
    delete temp;
}

TEST_F(ChangeGroupTest, AFailedSaveStaysOnTheRetryListAndIsPostedLater)
{
    // The storage refuses to save this key until the list is cleared, while Walls in the same
    // group can be saved.
    Root->FailSaves << Key(Area);
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    Walls->Properties()->SetValue(QStringLiteral("Height"), Value(3.0));
    TChangeGroup* g = ChangeGroupList()->Last();
    PostChanges();
    EXPECT_TRUE(CouldntSaveList().contains(Area->GetGUID()));
    // Posted is kept for each item and for the group. Walls is done and Area is not, so the group
    // stays unposted and its event 15 is held back.
    EXPECT_FALSE(g->Posted);
    EXPECT_TRUE(g->Find(ctModified, Walls)->Posted);
    EXPECT_FALSE(g->Find(ctModified, Area)->Posted);
    EXPECT_TRUE(Sent.Texts(15).isEmpty());
    EXPECT_FALSE(Record("root", Key(Area)).contains(QLatin1String(">12<")));

    // Later changes go to a group of their own.
    Other->Properties()->SetValue(QStringLiteral("Height"), Value(1.0));
    EXPECT_NE(ChangeGroupList()->Last(), g);

    // The next posting writes only what failed, once the disk takes it.
    Root->FailSaves.clear();
    // Cleared so that the counts below cover only the second posting. Area must be saved once and
    // Walls not at all.
    Calls().clear();
    PostChanges();
    EXPECT_TRUE(g->Posted);
    EXPECT_TRUE(CouldntSaveList().isEmpty());
    EXPECT_EQ(Calls().value("save" + Key(Area)), 1);
    EXPECT_EQ(Calls().value("save" + Key(Walls)), 0);
    EXPECT_TRUE(Record("root", Key(Area)).contains(QLatin1String(">12<")));
    // The older group is finished first, then the one that took the later change.
    EXPECT_EQ(Sent.Texts(15), (QStringList{QStringLiteral("Edit"), QStringLiteral("NONAME")}));
}

// A failing delete throws, unlike a failing save, which goes to the retry list. The exception must
// leave no storage bracket or cursor open, and the group must stay ready for another attempt.
TEST_F(ChangeGroupTest, AnExceptionWhilePostingClosesTheBracketsAndLeavesTheGroupUnposted)
{
    const QString key = Key(Walls);
    Root->FailDeletes << key;
    NewChangeGroup(QStringLiteral("Delete"));
    Walls->Delete();
    TChangeGroup* g = ChangeGroupList()->Last();
    const int cursors = CursorStackDepth();
    EXPECT_THROW(PostChanges(), EqvException);
    EXPECT_EQ(CursorStackDepth(), cursors);
    EXPECT_EQ(Ops().last(), QStringLiteral("end root"));
    // The storage's posting count is back at 0, so a later posting starts from a clean bracket.
    EXPECT_EQ(Root->PostingChanges(), 0);
    EXPECT_FALSE(g->Posted);
    EXPECT_TRUE(Sent.Texts(15).isEmpty());

    Root->FailDeletes.clear();
    // The same group is posted again with no new edit, and only now is its event 15 sent.
    PostChanges();
    EXPECT_TRUE(g->Posted);
    EXPECT_TRUE(Ops().contains(QStringLiteral("delete ") + key));
    EXPECT_EQ(Sent.Texts(15), QStringList{QStringLiteral("Delete")});
}

TEST_F(ChangeGroupTest, FailedSaveIsWrittenByTheRetryList)
{
    Root->FailSaves << Key(Area);
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    PostChanges();
    ASSERT_TRUE(CouldntSaveList().contains(Area->GetGUID()));
    Root->FailSaves.clear();
    // Called without PostChanges, to show that the retry list alone can write what failed.
    TryCouldntSaveList();
    EXPECT_TRUE(CouldntSaveList().isEmpty());
    EXPECT_TRUE(Record("root", Key(Area)).contains(QLatin1String(">12<")));
}

TEST_F(ChangeGroupTest, PostingLogFollowsTheSetting)
{
    RegisterSettingsClass();
    auto* settings = TqvTreeObject::New<TqvSettings>(Root, false, QString(), QStringLiteral("Settings"));
    SetSettings(settings);
    // Opens the file anew on each call to see lines added since. A file that can't be opened gives
    // an empty text, so the first check also holds when no log has been written.
    auto logText = [] {
        QFile f(ActionLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    PostChanges();
    EXPECT_FALSE(logText().contains(QLatin1String("Post Modified")));

    // The lock keeps the change of the setting out of the change groups, so the next group holds
    // only the edit of Area.
    LockChanges(true);
    settings->Properties()->SetValue(QStringLiteral("Log Post Changes"), Value(true), TqvCheckBoxProperty::StaticClass());
    LockChanges(false);
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(13.0));
    PostChanges();
    EXPECT_TRUE(logText().contains(QStringLiteral("Post Modified - ") + Area->FullPath()));
}

TEST_F(ChangeGroupTest, AnAddedCopyTakesTheLargeFileOfItsSource)
{
    // The hooks are global and the second one captures a local list. TearDown puts the defaults
    // back.
    LargePropertyHooks().FileType = [](TqvLargeFileProperty*) { return QStringLiteral("pdf"); };
    QList<QPair<TqvProperty*, QString>> taken;
    CopyPayloadHooks().SetFileFromFile = [&](TqvLargeFileProperty* p, const QString& f) { taken << qMakePair(p, f); };
    Area->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Plan"), QString());
    NewChangeGroup(QStringLiteral("Copy"));
    TqvTreeObject* copy = NewItem(Other, QStringLiteral("Area"));
    TqvProperty* plan = copy->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Plan"), QString());
    // Marks where the copy came from. Posting the added object uses this to fetch the file of the
    // source's property of the same name, then clears the mark, so that the file is taken only
    // once.
    copy->FCopiedFrom = Area;
    PostChanges();
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].first, plan);
    EXPECT_EQ(taken[0].second, QStringLiteral("backend")); // the source storage's location
    EXPECT_EQ(copy->FCopiedFrom, nullptr);
}

TEST_F(ChangeGroupTest, UndoMenuEntryNamesTheLastGroup)
{
    QAction action;
    NewChangeGroup(QStringLiteral("Edit"));
    Area->Properties()->SetValue(QStringLiteral("Height"), Value(12.0));
    // Set up twice on purpose. If each call connected the action again, one trigger would undo two
    // groups and take "Build" with it, and the last check would fail.
    SetupUndoButton(&action);
    SetupUndoButton(&action);
    EXPECT_EQ(action.text(), QStringLiteral("Undo Edit"));
    EXPECT_TRUE(action.isEnabled());
    action.trigger(); // connected once: one undo
    EXPECT_EQ(Height(Area), QStringLiteral("9"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Build"));
}

} // namespace
