// Copy, move, delete and rebuild on a tree of record-keeping storages with
// the change recorder installed: GUID rewriting, options, events, moves in
// one list, between lists and between storages, deletion order and undo.
#include "app/qvStartup.h"
#include "RecordStorage.h"
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "base/qvNumberFormat.h"
#include "model/qvObjectPaths.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvTreeLoading.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvPageObjectKinds.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Scripts that record their name, and whether a watched object was alive
// when they ran, instead of running.
class Scripts : public IqvScriptService
{
public:
    // Execute adds one entry to Runs and one to WatchedAlive, so equal positions in the two lists
    // describe the same run.
    struct Script : IqvScript
    {
        // CreateScript must set this before the script runs, because Execute uses it unchecked.
        Scripts* Owner = nullptr;
        void AddConstant(const QString&, const QVariant&) override {}
        void Execute(const QStringList&, bool, bool, bool) override
        {
            Owner->Runs << Name;
            // Only the address is looked up in the object index, so the watched object may already
            // be deleted at this point.
            Owner->WatchedAlive << ObjectIndexListContains(Owner->Watched);
        }
    };
    // The dialect is ignored and a new script is made per call. The script keeps a plain pointer
    // to this service, which therefore has to outlive it.
    std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect) override
    {
        auto s = std::make_unique<Script>();
        s->Owner = this;
        return s;
    }
    QStringList Runs;
    QList<bool> WatchedAlive;
    const void* Watched = nullptr;
};

// A second item class, for the rebuild.
class TqvOtherItem : public TqvTreeObject
{
    QV_CLASS(TqvOtherItem)
};
QV_IMPLEMENT_CLASS(TqvOtherItem, TqvTreeObject)
void TqvOtherItem::GetClassIdentifiers(QStringList& AList)
{
    // Clearing first drops names already in the list, so the class answers to the two below and
    // nothing else.
    AList.clear();
    // "Other" is also a type name: objects of type Other are made of this class.
    AList << QStringLiteral("OtherItem") << QStringLiteral("Other");
}

// The tree owns the objects, and the members below are plain pointers into it. A test that deletes
// or replaces one of them must set the member to null or to the new object, as several tests do at
// their end.
class CopyMoveTest : public ::testing::Test, protected RecordTreeBuilders
{
protected:
    void SetUp() override
    {
        // The reset comes before the fixture installs its own services, log folder and classes, so
        // that it cannot undo them.
        ResetProgramWiring();
        SetAutomationEvents(&Sent);
        SetScriptService(&Engine);
        SetActionLogFolder(LogFolder.path());
        SetNumberFormat(TqvNumberFormat());
        // Registration lets a type name lead to a class, which the copy option ccAutoClassFromType
        // and RebuildObject both depend on.
        RegisterQvClass(TqvStoreItem::StaticClass());
        RegisterQvClass(TqvRecordStorage::StaticClass());
        RegisterQvClass(TqvOtherItem::StaticClass());
        // The banks and the list are reached through functions and outlive a single test, so
        // records left by an earlier one are dropped here.
        Banks().clear();
        CouldntSaveList().clear();
        // Taken before the first object is made, so TearDown can tell whether the whole tree has
        // gone.
        BaseObjects = ObjectIndexListCount();

        // Root (storage "root") \ Jobs \ Area, Walls, Roof; Root \ Other;
        // Root \ Smith (storage "smith") \ Takeoff
        Root = NewStorage(nullptr, QString(), QStringLiteral("root"));
        SetRootObject(Root);
        // The tree is built inside its own change group, and PostChanges below writes it out.
        // Tests thus start from stored records.
        NewChangeGroup(QStringLiteral("Build"));
        Jobs = NewItem(Root, QStringLiteral("Jobs"));
        Area = NewItem(Jobs, QStringLiteral("Area"));
        Area->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"));
        Walls = NewItem(Jobs, QStringLiteral("Walls"));
        Roof = NewItem(Jobs, QStringLiteral("Roof"));
        Other = NewItem(Root, QStringLiteral("Other"));
        Smith = NewStorage(Root, QStringLiteral("Smith"), QStringLiteral("smith"));
        Takeoff = NewItem(Smith, QStringLiteral("Takeoff"));
        PostChanges();
        // Building the tree leaves operations and events behind. They are dropped so that a test
        // sees only what it caused itself.
        Ops().clear();
        Sent.List.clear();
    }
    void TearDown() override
    {
        // The root goes first, while the services are still installed, and the count must then
        // equal the one taken in SetUp. An object left outside the tree shows up here.
        DeleteRecordedRoot(Root);
        EXPECT_EQ(ObjectIndexListCount(), BaseObjects);
        InitializeProgramCore();
        SetActionLogFolder(QString());
        // Engine and Sent are members of the fixture and end with it, so the program must not keep
        // pointers to them.
        SetScriptService(nullptr);
        SetAutomationEvents(nullptr);
    }
    static TqvProperty* Text(TqvTreeObject* O, const QString& AName, const QString& AFormula)
    {
        return O->Properties()->New(TqvTextProperty::StaticClass(), AName, AFormula);
    }
    static QString Formula(TqvTreeObject* O, const QString& AName) { return O->Properties()->GetFormula(AName); }
    // A log that cannot be opened reads as empty text, so a search for an entry then fails instead
    // of stopping the test.
    QString LogText() const
    {
        QFile f(ActionLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    ScriptedDialogService Dialogs;
    AutomationEventRecorder Sent;
    Scripts Engine;
    TempDataDir LogFolder;
    int BaseObjects = 0;
    TqvRecordStorage* Root = nullptr;
    TqvRecordStorage* Smith = nullptr;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* Area = nullptr;
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Roof = nullptr;
    TqvTreeObject* Other = nullptr;
    TqvTreeObject* Takeoff = nullptr;
};

// ---- Copy ----------------------------------------------------------------------------------------------

TEST_F(CopyMoveTest, CopyRewritesReferencesInsideTheSubtreeAndKeepsThoseOutside)
{
    NewChangeGroup(QStringLiteral("Children"));
    TqvTreeObject* a = NewItem(Area, QStringLiteral("A"));
    TqvTreeObject* b = NewItem(Area, QStringLiteral("B"));
    // The formula mixes a GUID inside the copied subtree, one outside it and braces that hold no
    // GUID. Only the first may change in the copy.
    Text(a, QStringLiteral("Ref"), QStringLiteral("[") + b->GetGUID() + QStringLiteral("\\Height] + [") +
                                       Other->GetGUID() + QStringLiteral("\\Height] {not a guid}"));
    // GUIDs are compared ignoring case.
    Text(b, QStringLiteral("Up"), Area->GetGUID().toLower());
    PostChanges();

    NewChangeGroup(QStringLiteral("Copy"));
    TqvTreeObject* copy = Area->CreateCopy(Other, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Items()->Count(), 2);
    TqvTreeObject* a2 = copy->Items()->ByName(QStringLiteral("A"));
    TqvTreeObject* b2 = copy->Items()->ByName(QStringLiteral("B"));
    ASSERT_TRUE(a2 && b2);
    // Each copied object needs a GUID of its own that the index resolves to the copy. If it still
    // led to the source, references to the copy would reach the wrong object.
    for (TqvTreeObject* o : {copy, a2, b2}) {
        EXPECT_FALSE(o->GetGUID().isEmpty());
        EXPECT_EQ(GUIDIndex()->Get(o->GetGUID()), o);
    }
    EXPECT_NE(copy->GetGUID(), Area->GetGUID());
    EXPECT_NE(a2->GetGUID(), a->GetGUID());
    // A stands before B, so the reference may point at an object whose copy does not exist yet
    // when A is copied. It must still end up with the GUID of B's copy.
    EXPECT_EQ(Formula(a2, QStringLiteral("Ref")), QStringLiteral("[") + b2->GetGUID() + QStringLiteral("\\Height] + [") +
                                                      Other->GetGUID() + QStringLiteral("\\Height] {not a guid}"));
    // The source held this GUID in lower case, yet the copy holds the new GUID exactly as GetGUID
    // returns it.
    EXPECT_EQ(Formula(b2, QStringLiteral("Up")), copy->GetGUID());
    // The source keeps its own references.
    EXPECT_TRUE(Formula(a, QStringLiteral("Ref")).contains(b->GetGUID()));
    EXPECT_EQ(Formula(copy, QStringLiteral("Height")), QStringLiteral("9"));
    EXPECT_EQ(copy->FullPath(), QStringLiteral("\\Other\\Area"));
    // Written at once, with the copy's own references.
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    // Other belongs to the root storage, so the record is looked for there. It is present without
    // a call to PostChanges after the copy.
    EXPECT_TRUE(Record("root", Key(a2)).contains(b2->GetGUID()));
    EXPECT_FALSE(Record("root", Key(a2)).contains(b->GetGUID()));
    // One copy event, for the outermost copy... and each child copy.
    EXPECT_TRUE(Sent.Texts(10).contains(copy->GetGUID()));
}

TEST_F(CopyMoveTest, OptionsChooseNameTypeClassAndChildren)
{
    // This child makes the children column meaningful: 1 when subitems are copied, 0 with
    // ccIgnoreSubitems.
    NewItem(Area, QStringLiteral("Child"));
    struct Case
    {
        const char* name;
        int options;
        const char* newName;
        const char* newType;
        TqvClass expectedClass;
        int children;
        bool temporary;
    };
    const Case cases[] = {
        {"plain", 0, "", "", TqvStoreItem::StaticClass(), 1, false},
        {"no children", ccIgnoreSubitems, "", "", TqvStoreItem::StaticClass(), 0, false},
        {"new name and type", ccAsNew, "Area B", "Special", TqvStoreItem::StaticClass(), 1, false},
        {"class from type", ccAutoClassFromType | ccIgnoreSubitems, "", "Other", TqvOtherItem::StaticClass(), 0, false},
        {"temporary", ccTemporary | ccAsNew, "", "", TqvStoreItem::StaticClass(), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewChangeGroup(QStringLiteral("Copy"));
        TqvTreeObject* copy =
            Area->CreateCopy(Other, c.options, QString::fromLatin1(c.newName), QString::fromLatin1(c.newType));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ClassType(), c.expectedClass);
        EXPECT_EQ(copy->Items()->Count(), c.children);
        EXPECT_EQ(copy->Temporary(), c.temporary);
        // An empty name in the row means the copy keeps the source's name, so "plain" expects Area
        // while "new name and type" expects Area B.
        EXPECT_EQ(copy->GetName(), *c.newName ? QString::fromLatin1(c.newName) : QStringLiteral("Area"));
        if (*c.newType) {
            EXPECT_EQ(Formula(copy, QStringLiteral("Type")), QString::fromLatin1(c.newType));
        }
        // Both are states that hold only while a copy is being made. If one stayed set, the
        // finished copy would go on being treated as unfinished.
        EXPECT_FALSE(copy->FCreatingAsCopy);
        EXPECT_FALSE(copy->Updating());
        // Other is emptied again, so the next row does not meet a copy named Area from this one.
        copy->Delete();
    }
    // A storage copied as an item.
    NewChangeGroup(QStringLiteral("Copy storage"));
    // The result is the general TqvItem, not the TqvStoreItem class the other items here have. Its
    // one child is the copy of Takeoff.
    TqvTreeObject* s = Smith->CreateCopy(Other, ccConvertStoragesToItems);
    EXPECT_EQ(s->ClassType(), TqvItem::StaticClass());
    EXPECT_EQ(s->Items()->Count(), 1);
}

TEST_F(CopyMoveTest, CopyIntoItsOwnSubtreeStopsAtTheCopies)
{
    NewChangeGroup(QStringLiteral("Copy"));
    // The destination is a child of the source. Once the copy hangs under Area, copying Area's
    // children would meet the copy itself, and without a stop this would never end.
    TqvTreeObject* copy = Jobs->CreateCopy(Area, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), Area);
    ASSERT_EQ(copy->Items()->Count(), 3);
    TqvTreeObject* area2 = copy->Items()->ByName(QStringLiteral("Area"));
    // The copy of Area does not hold a copy of the copy.
    EXPECT_EQ(area2->Items()->Count(), 0);
    // Area gains the copy of Jobs and nothing more. That copy holds Area, Walls and Roof, which
    // gives the count of 3 above.
    EXPECT_EQ(Area->Items()->Count(), 1);
}

TEST_F(CopyMoveTest, TemplateCopiesRunNoScriptAndSendNoEvent)
{
    TqvTreeObject* templates = NewItem(Root, QStringLiteral("Templates"));
    TqvTreeObject* tpl = NewItem(templates, QStringLiteral("Wall"));
    // Both sources get the same script property, so the different outcome comes from where they
    // stand: one below Templates, the other below Jobs.
    for (TqvTreeObject* o : {tpl, Area})
        o->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("OnCopyItem"), QStringLiteral("x"));
    PostChanges();
    // Events from building the templates are dropped, because the last check compares the whole
    // list of copy events.
    Sent.List.clear();

    TqvTreeObject* fromTemplate = tpl->CreateCopy(Jobs, 0);
    EXPECT_TRUE(Engine.Runs.isEmpty());
    EXPECT_FALSE(Sent.Texts(10).contains(fromTemplate->GetGUID()));

    TqvTreeObject* copy = Area->CreateCopy(Other, 0);
    // The list is compared as a whole, so it also proves that the earlier template copy added no
    // run.
    EXPECT_EQ(Engine.Runs, QStringList{QStringLiteral("OnCopyItem")});
    EXPECT_EQ(Sent.Texts(10), QStringList{copy->GetGUID()});
}

// ---- Pages and sections ------------------------------------------------------------------------------

TEST_F(CopyMoveTest, CopiedTakeoffItemsFollowTheCopiedPageAndSectionsCanBeSkipped)
{
    TqvTreeObject* job = NewItem(Jobs, QStringLiteral("Job"));
    auto* page = TqvTreeObject::New<TqvPage>(job, false, QString(), QStringLiteral("Page 1"));
    auto* floor = TqvTreeObject::New<TqvArea>(job, false, QString(), QStringLiteral("Floor"));
    // The section is a child of the floor but is drawn on the page, and PageGUID is its link to
    // that page. Copying the job takes both ends of the link along, while copying the floor alone
    // takes only one.
    auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(floor, page, QStringLiteral("Section"));
    NewItem(floor, QStringLiteral("Note"));
    ASSERT_EQ(section->Properties()->GetFormula(QStringLiteral("PageGUID")), page->GetGUID());

    TqvTreeObject* copy = job->CreateCopy(Other, 0);
    auto* page2 = copy->Items()->ByName(QStringLiteral("Page 1"));
    TqvTreeObject* floor2 = copy->Items()->ByName(QStringLiteral("Floor"));
    ASSERT_TRUE(page2 && floor2);
    TqvTreeObject* section2 = floor2->Items()->ByName(QStringLiteral("Section"));
    ASSERT_NE(section2, nullptr);
    // The page lies inside the copied job, so the link is rewritten like other references within a
    // copied subtree.
    EXPECT_EQ(section2->Properties()->GetFormula(QStringLiteral("PageGUID")), page2->GetGUID());

    // A takeoff item copied alone keeps its page.
    TqvTreeObject* alone = floor->CreateCopy(Other, 0);
    EXPECT_EQ(alone->Items()->ByName(QStringLiteral("Section"))->Properties()->GetFormula(QStringLiteral("PageGUID")),
              page->GetGUID());

    // The floor holds Section and Note, so with sections skipped only Note is left.
    TqvTreeObject* noSections = floor->CreateCopy(Other, ccSkipSections);
    ASSERT_EQ(noSections->Items()->Count(), 1);
    EXPECT_EQ(noSections->Items()->GetItem(0)->GetName(), QStringLiteral("Note"));
}

// ---- Move ------------------------------------------------------------------------------------------------

TEST_F(CopyMoveTest, MovesInOneListTakeOrderIndexesBetweenTheNeighbours)
{
    struct Case
    {
        const char* name;
        TqvTreeObject* moved;
        TqvTreeObject* dest;
        TMoveAction action;
        double expected;
        QStringList order;
    };
    const Case cases[] = {
        {"above the first", Roof, Area, maAbove, -1, {"Roof", "Area", "Walls"}},
        {"below the second", Area, Walls, maBelow, 1.5, {"Walls", "Area", "Roof"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The indexes are set again for each row, so a row does not depend on the move before it.
        // Above the first item gives 0 - 1 = -1. Below Walls, between 1 and 2, gives 1.5.
        Area->SetOrderIndex(0);
        Walls->SetOrderIndex(1);
        Roof->SetOrderIndex(2);
        // MoveObject may put another object into the variable it is given, so it gets a local one.
        // A move within one list must leave it unchanged.
        TqvTreeObject* moved = c.moved;
        const QString guid = moved->GetGUID();
        MoveObject(moved, c.dest, c.action);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(moved->GetGUID(), guid);
        EXPECT_DOUBLE_EQ(moved->GetOrderIndex(), c.expected);
        QStringList names;
        for (int i = 0; i < Jobs->Items()->Count(); ++i)
            names << Jobs->Items()->GetItem(i)->GetName();
        EXPECT_EQ(names, c.order);
    }
}

TEST_F(CopyMoveTest, MoveToAnotherListOfTheSameStorageKeepsTheObject)
{
    NewChangeGroup(QStringLiteral("Move"));
    // The local pointer goes to MoveObject, and the fixture's own one stays for comparison. Within
    // one storage the two must still be equal afterwards.
    TqvTreeObject* moved = Walls;
    MoveObject(moved, Other, maIntoBottom);
    EXPECT_EQ(moved, Walls);
    EXPECT_EQ(Walls->Parent(), Other);
    PostChanges();
    // The stored record has to follow the move as well, or the item would return to its old parent
    // when loaded.
    EXPECT_EQ(Banks()["root"].Records.value(Key(Walls)).Parent, Key(Other));

    // Into one's own subtree: nothing happens.
    TqvTreeObject* jobs = Jobs;
    // Area is a child of Jobs, so this move would cut both off from the root. It is refused
    // without a change on either side.
    MoveObject(jobs, Area, maIntoBottom);
    EXPECT_EQ(Jobs->Parent(), Root);
    EXPECT_EQ(Area->Items()->Count(), 0);
}

TEST_F(CopyMoveTest, MoveToAnotherStorageLeavesACopyAndDeletesTheOriginal)
{
    NewItem(Area, QStringLiteral("Child"));
    PostChanges();
    // The key is read now because Area no longer exists after the move, and its old record is
    // looked up by this key.
    const QString oldKey = Key(Area);
    NewChangeGroup(QStringLiteral("Move"));
    TqvTreeObject* moved = Area;
    // Takeoff lies in the smith storage, so the object cannot simply change lists. MoveObject
    // makes a copy there, points the variable at it and removes the original.
    MoveObject(moved, Takeoff, maIntoTop);
    PostChanges();
    ASSERT_NE(moved, nullptr);
    // Area is used only as an address from here on, since the object behind it is gone.
    EXPECT_FALSE(ObjectIndexListContains(Area));
    EXPECT_EQ(moved->Parent(), Takeoff);
    EXPECT_NE(Key(moved), oldKey);
    EXPECT_EQ(moved->Items()->Count(), 1);
    EXPECT_EQ(Jobs->Items()->ByName(QStringLiteral("Area")), nullptr);
    EXPECT_FALSE(Record("smith", Key(moved)).isEmpty());
    // The record must be gone from the old storage and present in the new one. Otherwise the item
    // would exist twice or be lost on the next load.
    EXPECT_TRUE(Record("root", oldKey).isEmpty());
    Area = nullptr;
}

// ---- Delete ---------------------------------------------------------------------------------------------

TEST_F(CopyMoveTest, DeleteRemovesChildrenFirstAndRunsOnDeletedAfterwards)
{
    TqvTreeObject* c1 = NewItem(Area, QStringLiteral("C1"));
    TqvTreeObject* c2 = NewItem(Area, QStringLiteral("C2"));
    Area->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("OnDeleted"), QStringLiteral("x"));
    PostChanges();
    // This is the expected order of removal: last child first, then the first child, then the
    // parent. Keys, path and GUID are gathered before the objects disappear.
    const QStringList keys{Key(c2), Key(c1), Key(Area)};
    const QString path = Area->FullPath();
    const QString guid = Area->GetGUID();
    NewChangeGroup(QStringLiteral("Delete"));
    // The script service notes whether this address is still in the object index when OnDeleted
    // runs. The false expected below shows that the script runs after the removal.
    Engine.Watched = Area;
    Area->Delete();
    EXPECT_FALSE(ObjectIndexListContains(Area));
    EXPECT_FALSE(ObjectIndexListContains(c1));
    EXPECT_EQ(Engine.Runs, QStringList{QStringLiteral("OnDeleted")});
    EXPECT_EQ(Engine.WatchedAlive, QList<bool>{false});

    TChangeGroup* g = ChangeGroupList()->Last();
    QStringList removed;
    // Other kinds of change in the group are passed over. The removed objects are known by their
    // original GUID path, from which the key is taken.
    for (int i = 0; i < g->Count(); ++i)
        if (g->Item(i)->ChangeType == ctRemoved)
            removed << KeyOfPath(g->Item(i)->OriginalGUIDPath);
    EXPECT_EQ(removed, keys);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Item Deleted: ") + guid + QLatin1Char(' ') + path));
    // There is one entry for each removed object: Area, C1 and C2.
    EXPECT_EQ(LogText().count(QStringLiteral("Item Deleted: ")), 3);

    // One undo brings the subtree back.
    CancelChanges();
    // The undo makes a new object, so it is found by name and then takes the place of the old
    // pointer in the fixture.
    TqvTreeObject* back = Jobs->Items()->ByName(QStringLiteral("Area"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Items()->Count(), 2);
    Area = back;
}

TEST_F(CopyMoveTest, QueryDeleteAsksFirst)
{
    // A refused deletion must not leave an empty change group behind, so the count is compared
    // after the answer No.
    const int groups = ChangeGroupList()->Count();
    // The answer is set before the call, because QueryDelete asks and goes on within the same
    // call.
    Dialogs.answer(mrNo);
    EXPECT_FALSE(Walls->QueryDelete());
    EXPECT_TRUE(ObjectIndexListContains(Walls));
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Are you sure you want to delete this Item?"));

    Dialogs.answer(mrYes);
    const QString key = Key(Walls);
    EXPECT_TRUE(Walls->QueryDelete());
    EXPECT_FALSE(ObjectIndexListContains(Walls));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Item"));
    // QueryDelete opens its own group and posts it, so the record is gone without a call to
    // PostChanges here.
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    EXPECT_TRUE(Record("root", key).isEmpty());
    Walls = nullptr;
}

// ---- Rebuild ---------------------------------------------------------------------------------------------

TEST_F(CopyMoveTest, RebuildGivesTheObjectTheClassOfItsTypeInPlace)
{
    // The child checks that a rebuild hands the subitems over to the new object and does not lose
    // them with the old one.
    TqvTreeObject* child = NewItem(Walls, QStringLiteral("Child"));
    // Type "Item" names the item class these tests register.
    Area->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Item")), TqvTypeProperty::StaticClass());
    TqvTreeObject* same = Area;
    RebuildObject(same);
    EXPECT_EQ(same, Area); // the type asks for the class it has

    NewChangeGroup(QStringLiteral("Type"));
    Walls->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Other")), TqvTypeProperty::StaticClass());
    // GUID and position are read first, since the old object behind Walls is replaced by the
    // rebuild.
    const QString guid = Walls->GetGUID();
    const int index = Jobs->Items()->IndexOf(Walls);
    TqvTreeObject* rebuilt = Walls;
    RebuildObject(rebuilt);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->ClassType(), TqvOtherItem::StaticClass());
    EXPECT_EQ(rebuilt->GetGUID(), guid);
    EXPECT_EQ(rebuilt->GetName(), QStringLiteral("Walls"));
    EXPECT_EQ(Jobs->Items()->IndexOf(rebuilt), index);
    // The list and the global index each find objects by GUID. Both must lead to the new object,
    // or a lookup would return the replaced one.
    EXPECT_EQ(Jobs->Items()->ByGUID(guid), rebuilt);
    EXPECT_EQ(GUIDIndex()->Get(guid), rebuilt);
    EXPECT_EQ(child->Parent(), rebuilt);
    // The properties must name the new object as their owner, as the child above must name it as
    // its parent.
    EXPECT_EQ(rebuilt->Properties()->Owner(), rebuilt);
    Walls = rebuilt;
}

} // namespace
