#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "qvTreeTestSupport.h"

#include <memory>

namespace {
// A storage class of the tests' own; the storage unit installs the real one.
class TqvTestStorage : public TqvTreeObject
{
    QV_CLASS(TqvTestStorage)
};
}
QV_IMPLEMENT_CLASS(TqvTestStorage, TqvTreeObject)
void TqvTestStorage::GetClassIdentifiers(QStringList& AList) { AList = QStringList{QStringLiteral("TestStorage")}; }

namespace {
using Items = TreeFixture;

TEST_F(Items, ClassJobLoadsAsItem)
{
    RegisterItemClasses();
    RegisterItemClasses(); // a second start-up registration changes nothing
    EXPECT_EQ(FindQvClass(QStringLiteral("Job")), TqvItem::StaticClass());
    // Other tests register stand-ins for "Item" later in the same process, so
    // the item's own identifiers are checked rather than the registry's answer.
    EXPECT_EQ(TqvItem::StaticClass()->ClassIdentifiers(), (QStringList{"Item", "TqvItem", "Job"}));
    EXPECT_EQ(FindQvClass(QStringLiteral("Folder")), TqvFolder::StaticClass());
    EXPECT_EQ(FindQvClass(QStringLiteral("TqvFolder")), TqvFolder::StaticClass());
    QList<TqvClass> classes;
    GetQvClassesOfType(TqvTreeObject::StaticClass(), classes);
    EXPECT_EQ(classes.count(TqvItem::StaticClass()), 1);

    // A stored element of class "Job" is made through the registry, as the
    // loader does, and is written back with the item's identifier.
    TqvTreeObject* job = TqvTreeObject::CreateStored(FindQvClass(QStringLiteral("Job")), Root,
                                                     QStringLiteral("{0A11CE00-0000-0000-0000-000000000001}"),
                                                     QStringLiteral("Job"), QStringLiteral("Smith"));
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->ClassType(), TqvItem::StaticClass());
    EXPECT_EQ(job->DefaultClassIdentifier(), QStringLiteral("Item"));
    EXPECT_EQ(Root->FindObject(QStringLiteral("\\Smith")), job);
    EXPECT_TRUE(job->IsUnderAJob());
}

TEST_F(Items, NewFolderGetsTypeFolderUnlessItHasOne)
{
    TqvTreeObject* folder = TqvTreeObject::New<TqvFolder>(Root, false, QString(), QStringLiteral("Group"));
    TqvProperty* type = folder->Properties()->ByName(QStringLiteral("Type"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetFormula(), QStringLiteral("Folder"));
    EXPECT_EQ(type->Group(), QStringLiteral("Item"));
    EXPECT_TRUE(type->InheritsFrom(TqvTypeProperty::StaticClass()));
    EXPECT_TRUE(folder->IsType(QStringLiteral("Folder")));
    EXPECT_EQ(folder->DefaultClassIdentifier(), QStringLiteral("Folder"));

    TqvTreeObject* typed = TqvTreeObject::New<TqvFolder>(Root, false, QStringLiteral("Wall Group"), QString());
    EXPECT_EQ(typed->Properties()->GetFormula(QStringLiteral("Type")), QStringLiteral("Wall Group"));
    EXPECT_FALSE(typed->IsType(QStringLiteral("Folder")));
    // The inherited set-up still runs: the object has its GUID property.
    EXPECT_EQ(folder->Properties()->GetFormula(QStringLiteral("GUID")), folder->GetGUID());
}

TEST_F(Items, TreeParent)
{
    TqvTreeObject* item = NewItem(Root, QStringLiteral("A"));
    TqvProperty* p = item->Properties()->SetValue(QStringLiteral("Qty"), Value(int32_t(1)));
    EXPECT_EQ(TreeParent(p), item);
    EXPECT_EQ(TreeParent(item->Properties()), item);
    EXPECT_EQ(TreeParent(static_cast<const TqvProperty*>(nullptr)), nullptr);
    EXPECT_EQ(TreeParent(static_cast<const TqvPropertyList*>(nullptr)), nullptr);
    // A list owned by something that is no tree object.
    TqvObject plain;
    TqvPropertyList list(&plain);
    TqvProperty* q = list.New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("x"));
    EXPECT_EQ(TreeParent(&list), nullptr);
    EXPECT_EQ(TreeParent(q), nullptr);
}

// Lists whose parents are of other kinds, asked in turn and again after each
// structure change: each gets the cast of its own parent, also a tree
// object that is the second base of its kind and one whose parent changes.
TEST_F(Items, TreeParentOfListsWithParentsOfMixedKinds)
{
    struct TTagged
    {
        virtual ~TTagged() = default;
        int Tag = 7;
    };
    struct TTaggedItem : TTagged, TqvTreeObject
    {
    };
    TqvObject plain;
    TTaggedItem tagged;
    TqvTreeObject* item = NewItem(Root, QStringLiteral("A"));
    TqvTreeObject* folder = TqvTreeObject::New<TqvFolder>(Root, false, QString(), QStringLiteral("F"));
    TqvPropertyList underPlain(&plain), underTagged(&tagged), moved(&plain);
    struct TCase
    {
        TqvPropertyList* List;
        TqvTreeObject* Expected;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const TCase cases[] = {{&underPlain, nullptr},
                               {item->Properties(), item},
                               {&underTagged, &tagged},
                               {folder->Properties(), folder},
                               {&underPlain, nullptr},
                               {&moved, round == 0 ? nullptr : item}};
        for (const TCase& c : cases) {
            EXPECT_EQ(TreeParent(c.List), c.Expected);
            ObjectStructureChanged();
        }
        moved.SetParent(item);
    }
}

// ---- Sorted list ------------------------------------------------------------------------------

class SortedList : public ::testing::Test
{
protected:
    static bool Ascending(const TqvSortedList& AList)
    {
        for (int i = 1; i < AList.Count(); ++i)
            if (AList.Compare(AList.GetObject(i - 1), AList.GetObject(i)) > 0)
                return false;
        return true;
    }
    TqvObject Objects[6];
};

TEST_F(SortedList, KeepsAddressOrderAndFindsMembers)
{
    TqvSortedList list;
    int index = 99;
    EXPECT_EQ(list.IndexOf(&Objects[0]), -1);
    EXPECT_FALSE(list.Find(&Objects[0], index));
    EXPECT_EQ(index, 0);
    for (int i : {3, 0, 5, 1, 4})
        list.Add(&Objects[i]);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_TRUE(Ascending(list));
    for (int i : {0, 1, 3, 4, 5}) {
        EXPECT_EQ(list.GetObject(list.IndexOf(&Objects[i])), &Objects[i]);
        ASSERT_TRUE(list.Find(&Objects[i], index));
        EXPECT_EQ(list.Objects(index), &Objects[i]);
    }
    // Absent: -1, and Find tells where it belongs.
    EXPECT_EQ(list.IndexOf(&Objects[2]), -1);
    EXPECT_FALSE(list.Find(&Objects[2], index));
    list.InsertObject(index, &Objects[2]);
    EXPECT_TRUE(Ascending(list));

    // dupIgnore: adding again returns the position and adds nothing.
    const int at = list.IndexOf(&Objects[4]);
    EXPECT_EQ(list.Add(&Objects[4]), at);
    EXPECT_EQ(list.Count(), 6);

    list.Delete(&Objects[4]);
    EXPECT_EQ(list.IndexOf(&Objects[4]), -1);
    EXPECT_EQ(list.Count(), 5);
    list.Delete(&Objects[4]); // absent: nothing happens
    EXPECT_EQ(list.Count(), 5);
}

TEST_F(SortedList, DuplicatesAcceptedOrRefused)
{
    for (TDuplicates d : {dupAccept, dupError}) {
        SCOPED_TRACE(int(d));
        TqvSortedList list;
        list.SetDuplicates(d);
        list.Add(&Objects[1]);
        list.Add(&Objects[0]);
        list.Add(&Objects[1]);
        EXPECT_EQ(list.Count(), 3); // dupError inserts like dupAccept
        EXPECT_TRUE(Ascending(list));
        list.Delete(&Objects[1]);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_NE(list.IndexOf(&Objects[1]), -1);
    }
}

// A subclass that orders by another key: items with equal keys are
// different objects, and membership still means the object itself.
class ByTagList : public TqvSortedList
{
public:
    int Compare(const TqvObject* A, const TqvObject* B) const override
    {
        return A->FTag < B->FTag ? -1 : A->FTag > B->FTag ? 1 : 0;
    }
};

TEST_F(SortedList, SubclassKeysFindTheObjectItself)
{
    const int tags[] = {5, 2, 5, 5, 1, 9};
    for (int i = 0; i < 6; ++i)
        Objects[i].FTag = tags[i];
    ByTagList list;
    list.SetDuplicates(dupAccept);
    for (TqvObject& o : Objects)
        list.Add(&o);
    EXPECT_TRUE(Ascending(list));
    for (TqvObject& o : Objects)
        EXPECT_EQ(list.GetObject(list.IndexOf(&o)), &o);
    list.Delete(&Objects[3]);
    EXPECT_EQ(list.IndexOf(&Objects[3]), -1);
    EXPECT_NE(list.IndexOf(&Objects[0]), -1);
    EXPECT_NE(list.IndexOf(&Objects[2]), -1);
    TqvObject stranger;
    stranger.FTag = 5;
    EXPECT_EQ(list.IndexOf(&stranger), -1);
    list.Delete(&stranger);
    EXPECT_EQ(list.Count(), 5);
}

// ---- Storage of an object and of a path -------------------------------------------------------

// \Storages\Main (a storage)\Jobs\Smith\Walls under a root that is a storage.
class StorageTree : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        SetStorageClass(TqvTestStorage::StaticClass());
        Top = TqvTreeObject::New<TqvTestStorage>(nullptr);
        SetRootObject(Top);
        Storages = TqvTreeObject::New<TqvItem>(Top, false, QString(), QStringLiteral("Storages"));
        Main = TqvTreeObject::New<TqvTestStorage>(Storages, false, QString(), QStringLiteral("Main"));
        Jobs = TqvTreeObject::New<TqvItem>(Main, false, QString(), QStringLiteral("Jobs"));
        Smith = TqvTreeObject::New<TqvItem>(Jobs, false, QString(), QStringLiteral("Smith"));
        Walls = TqvTreeObject::New<TqvItem>(Smith, false, QString(), QStringLiteral("Walls"));
    }
    void TearDown() override
    {
        delete Top;
        SetRootObject(nullptr);
        SetStorageClass(nullptr);
        TreeFixture::TearDown();
    }
    TqvTreeObject* Top = nullptr;
    TqvTreeObject* Storages = nullptr;
    TqvTreeObject* Main = nullptr;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* Smith = nullptr;
    TqvTreeObject* Walls = nullptr;
};

TEST_F(StorageTree, StorageIsStrictlyAbove)
{
    EXPECT_EQ(Storage(Walls), Main);
    EXPECT_EQ(Storage(Jobs), Main);
    EXPECT_EQ(Storage(Main), Top); // a storage's own storage is the one above it
    EXPECT_EQ(Storage(Storages), Top);
    EXPECT_EQ(Storage(Top), nullptr);
    EXPECT_EQ(Storage(nullptr), nullptr);
    EXPECT_TRUE(IsStorage(Main));
    EXPECT_FALSE(IsStorage(Walls));
    SetStorageClass(nullptr); // no storage unit: nothing is a storage
    EXPECT_EQ(Storage(Walls), nullptr);
    EXPECT_FALSE(IsStorage(Main));
}

TEST_F(StorageTree, StorageOfPathIsTheDeepestOnThePath)
{
    struct Case
    {
        TqvTreeObject* From;
        QString Path;
        TqvTreeObject* Expected;
    };
    const Case cases[] = {
        {Walls, Walls->FullGUIDPath(), Main},
        {Walls, Walls->FullPath(), Main},
        {Walls, Main->FullPath(), Main}, // the storage named by the path itself
        {Walls, Main->FullGUIDPath() + QLatin1Char('\\'), Main},
        {Walls, QStringLiteral("\\Storages"), Top},
        {Walls, QStringLiteral("\\Storages\\Nowhere\\Main"), Top}, // the walk stops at the first miss
        {Walls, QString(), Top},                                     // empty: the root
        {Main, QStringLiteral("Jobs\\Smith"), Main},                 // below the object
        {Storages, QStringLiteral("Main\\Jobs"), Main},
        {Smith, QStringLiteral("*Job"), Main},
        {Walls, QStringLiteral("\\"), nullptr},                     // no parts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_EQ(StorageOfPath(c.From, c.Path), c.Expected);
    }
    EXPECT_EQ(StorageOfPath(nullptr, QStringLiteral("\\Storages")), nullptr);
}

TEST_F(StorageTree, StorageOfPathOfARemovedObject)
{
    const QString path = Walls->FullGUIDPath();
    delete Walls;
    Walls = nullptr;
    EXPECT_EQ(StorageOfPath(Top, path), Main);
    // The whole job gone too: still the storage that held it.
    const QString smithPath = Smith->FullGUIDPath() + QStringLiteral("\\{00000000-0000-0000-0000-00000000BEEF}");
    delete Smith;
    Smith = nullptr;
    EXPECT_EQ(StorageOfPath(Top, smithPath), Main);
}
}
