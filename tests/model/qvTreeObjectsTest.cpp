/*
 * Exercises tree objects on a live tree: names, order indexes, the GUID index, child lists,
 * caches, inheritance and the change hooks. An item's name, GUID and order index live both in the
 * item and in its properties, so tests change one side and check that the other followed. The
 * hooks, the action log and the GUID index are shared state outside the items, and recorded lists
 * and counters are emptied just before the step they measure. Items below Root are freed with it
 * by the fixture, while objects without a parent belong to the test that made them.
 */
#include "base/qvActionLog.h"
#include "model/qvObjectPaths.h"
#include "qvTreeTestSupport.h"

#include <memory>

using TreeObjects = TreeFixture;

TEST_F(TreeObjects, NewNamesAndAppends)
{
    TqvTreeObject* a = NewItem(Root);
    TqvTreeObject* b = NewItem(Root);
    EXPECT_EQ(a->GetName(), QStringLiteral("New Item"));
    EXPECT_EQ(Root->Items()->Count(), 2);
    EXPECT_EQ(Root->Items()->GetItem(1), b);
    EXPECT_EQ(a->GetOrderIndex(), 0);
    EXPECT_EQ(b->GetOrderIndex(), 1);
    EXPECT_FALSE(a->IsNew());
    // Name, GUID, order index and type live in properties.
    TqvPropertyList* p = a->Properties();
    EXPECT_EQ(p->GetFormula(QStringLiteral("Name")), QStringLiteral("New Item"));
    EXPECT_EQ(p->GetFormula(QStringLiteral("GUID")), a->GetGUID());
    EXPECT_TRUE(p->ByName(QStringLiteral("GUID"))->SystemHidden());
    // The fallback of -5 differs from the expected 0, so a missing property fails here instead of
    // passing by its default.
    EXPECT_EQ(p->GetValueFloat(QStringLiteral("OrderIndex"), -5), 0);
    EXPECT_NE(p->ByName(QStringLiteral("Type")), nullptr);
    EXPECT_TRUE(a->GetGUID().startsWith(QLatin1Char('{')));
    // The index ignores letter case, so the GUID in lower case still leads to the same object.
    EXPECT_EQ(GUIDIndex()->Get(a->GetGUID().toLower()), a);
    // Without parent and name the object stays unnamed.
    std::unique_ptr<TqvTreeObject> loose(NewItem(nullptr));
    EXPECT_TRUE(loose->GetName().isEmpty());
}

// The item's order index and its order index property follow each other
// whatever spacing and letter case the property's name has, without a second
// property of that name.
TEST_F(TreeObjects, OrderIndexPropertyOfAnySpellingFollowsTheItem)
{
    for (const QString& spelling : {QStringLiteral("OrderIndex"), QStringLiteral("order index"), QStringLiteral("ORDERINDEX")}) {
        SCOPED_TRACE(spelling.toStdString());
        TqvTreeObject* a = NewItem(Root);
        TqvPropertyList* p = a->Properties();
        TqvProperty* index = p->ByName(QStringLiteral("OrderIndex"));
        ASSERT_NE(index, nullptr);
        index->SetName(spelling);
        // Counted after the rename and compared at the end: a lookup that missed the new spelling
        // would add a second property and raise this count.
        const int count = p->Count();
        index->SetFormula(QStringLiteral("7"));
        EXPECT_EQ(a->GetOrderIndex(), 7);
        // Seven is already the item's index, so the property's text has to stay as it is. The 9
        // that follows has to replace it.
        a->SetOrderIndex(7);
        EXPECT_EQ(index->GetFormula(), QStringLiteral("7"));
        a->SetOrderIndex(9);
        EXPECT_EQ(index->GetFormula(), QStringLiteral("9"));
        EXPECT_EQ(index->GetName(), spelling);
        EXPECT_EQ(p->Count(), count);
        EXPECT_EQ(p->ByName(QStringLiteral("OrderIndex")), index);
    }
}

TEST_F(TreeObjects, NewAtIntoTopGoesFirst)
{
    TqvTreeObject* folder = NewItem(Root, QStringLiteral("Folder"));
    NewItem(folder);
    NewItem(folder);
    TqvTreeObject* top = TqvTreeObject::NewAt(TqvTestItem::StaticClass(), folder, QString(), QString(), maIntoTop);
    // The two siblings took 0 and 1 when they were added, so -1 puts the new item before them
    // without any need to renumber them.
    EXPECT_EQ(top->GetOrderIndex(), -1);
    EXPECT_EQ(folder->Items()->GetItem(0), top);
    EXPECT_EQ(top->GetName(), QStringLiteral("New Item"));
}

TEST_F(TreeObjects, SetNameUnique)
{
    struct Case { QStringList Taken; QString Asked; QString Expected; };
    // A clash is found whatever the letter case. A name without a number gets a blank and 2, while
    // one ending in digits counts on from there, so with Wall 2 and Wall 3 taken the result is
    // Wall 4. The number is first tried without its leading zeros, which turns Wall 007 into the
    // free Wall 7 and not Wall 8. The long cases exceed the built-in integer types, and the run of
    // nines must carry into one more digit.
    const Case cases[] = {
        {{}, "Wall", "Wall"},
        {{"Wall"}, "Wall", "Wall 2"},
        {{"wall"}, "Wall", "Wall 2"},
        {{"Wall2"}, "Wall2", "Wall3"},
        {{"Wall 2", "Wall 3"}, "Wall 2", "Wall 4"},
        {{"Wall 007"}, "Wall 007", "Wall 7"},
        {{"Wall 1234567890123456789012345"}, "Wall 1234567890123456789012345", "Wall 1234567890123456789012346"},
        {{"Wall9999999999999999999999999", "Wall10000000000000000000000000"}, "Wall9999999999999999999999999",
         "Wall10000000000000000000000001"},
        {{"7"}, "7", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Asked.toStdString());
        TqvTreeObject* folder = NewItem(Root, QStringLiteral("F"));
        for (const QString& t : c.Taken)
            NewItem(folder, t);
        // The object starts under another name, so it is not itself one of the taken names.
        TqvTreeObject* o = NewItem(folder, QStringLiteral("x"));
        EXPECT_EQ(o->SetNameUnique(c.Asked), c.Expected);
        EXPECT_EQ(o->GetName(), c.Expected);
        delete folder;
    }
    // Without a parent there are no siblings to clash with, so the name is taken as asked. The
    // test has to free this object, since TearDown expects the object count to be back where it
    // started.
    std::unique_ptr<TqvTreeObject> loose(NewItem(nullptr));
    EXPECT_EQ(loose->SetNameUnique(QStringLiteral("Wall")), QStringLiteral("Wall"));
}

TEST_F(TreeObjects, RenameThroughNamePropertyLogsOnce)
{
    TqvTreeObject* job = NewItem(Root, QStringLiteral("Job"));
    TqvTreeObject* wall = NewItem(job, QStringLiteral("Wall"));
    // Emptied so that the counts below cover the renames alone.
    ActionLogList()->Clear();
    TqvProperty* name = wall->Properties()->ByName(QStringLiteral("Name"));
    name->SetFormula(QStringLiteral("Wall 2"));
    EXPECT_EQ(wall->GetName(), QStringLiteral("Wall 2"));
    // The flat name must follow the property too. Blanks and letter case do not count in it, so
    // WALL2 matches Wall 2.
    EXPECT_TRUE(wall->NameFlatIs(QStringLiteral("WALL2")));
    ASSERT_EQ(ActionLogList()->Count(), 1);
    // The logged path still ends in the old name, so it has to be taken before the item is
    // renamed. Only the end of the line is compared, as other text stands before it.
    EXPECT_TRUE((*ActionLogList())[0].endsWith(QStringLiteral(" - Item renamed: \\Job\\Wall to Wall 2")));
    // The same text again is no rename and adds no line.
    name->SetFormula(QStringLiteral("Wall 2"));
    EXPECT_EQ(ActionLogList()->Count(), 1);
    // SetName keeps the property in step without a log line.
    wall->SetName(QStringLiteral("Wall 3"));
    EXPECT_EQ(name->GetFormula(), QStringLiteral("Wall 3"));
    EXPECT_EQ(ActionLogList()->Count(), 1);
}

TEST_F(TreeObjects, GUIDPropertyMovesTheIndexEntry)
{
    TqvTreeObject* o = NewItem(Root);
    const QString old = o->GetGUID();
    // Setting the GUID has to drop the old key as well as add the new one. A key left behind would
    // still lead to this object, even after it was freed.
    o->SetGUID(QStringLiteral("{AAAA}"));
    EXPECT_EQ(o->GetGUID(), QStringLiteral("{AAAA}"));
    EXPECT_EQ(GUIDIndex()->Get(QStringLiteral("{aaaa}")), o);
    EXPECT_EQ(GUIDIndex()->Get(old), nullptr);
    EXPECT_EQ(Root->Items()->ByGUID(QStringLiteral("{AAAA}")), o);
}

// The GUID property's text, set again and again (the same text in the same
// and in other storage, other letter case, a text of no GUID form, the item's
// GUID changed behind the property), gives the item that text each time.
TEST_F(TreeObjects, GUIDPropertyTextsInTurnGiveTheItemsGUID)
{
    TqvTreeObject* o = NewItem(Root);
    TqvProperty* p = o->Properties()->ByName(QStringLiteral("GUID"));
    ASSERT_NE(p, nullptr);
    const QString a = QStringLiteral("{0A11CE00-0000-0000-0000-00000000000A}");
    const QString b = QStringLiteral("{0A11CE00-0000-0000-0000-00000000000B}");
    QString aElsewhere = a;
    // Detaching gives the equal text a buffer of its own, so comparing storage and comparing text
    // give different answers for it.
    aElsewhere.detach();
    // The order matters: a returns from other storage after b, then changes only its letter case
    // and changes back, and the last two entries repeat the same text with no other between them.
    const QString texts[] = {a, b, aElsewhere, a.toLower(), a, QStringLiteral("{AAAA}"), b, b};
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        p->SetFormula(t);
        EXPECT_EQ(o->GetGUID(), t);
        EXPECT_EQ(Root->Items()->ByGUID(t), o);
        // Changed behind the property, the item takes the property's text at
        // the property's next event.
        o->ForceGUID(a == t ? b : a);
        // The item now holds a, or b when t is a, so its GUID surely differs from the property's
        // text and the check below cannot pass by itself. For the lower-case t the difference is
        // the letter case alone.
        p->Invalidate(false);
        EXPECT_EQ(o->GetGUID(), t);
    }
}

TEST_F(TreeObjects, FreeingAParentFreesChildrenAndProperties)
{
    TqvTreeObject* parent = NewItem(Root, QStringLiteral("P"));
    TqvTreeObject* child = NewItem(parent, QStringLiteral("C"));
    TqvTreeObject* grandchild = NewItem(child, QStringLiteral("G"));
    const QString guid = grandchild->GetGUID();
    TqvProperty* prop = grandchild->Properties()->SetValue(QStringLiteral("Qty"), Value(int32_t(3)));
    // The expected fall is 3, for P, C and G. The properties freed along with them do not enter
    // this count.
    const int before = ObjectIndexListCount();
    TqvTreeObject* watched = grandchild;
    TqvProperty* watchedProp = prop;
    {
        // A guard sets the pointer it watches to null when the object dies, so the test can see
        // the deletion without touching freed memory. The inner block ends the guards before the
        // pointers they watch.
        TqvMonitorGuard<TqvTreeObject> g1(watched);
        TqvMonitorGuard<TqvProperty> g2(watchedProp);
        delete parent;
        EXPECT_EQ(watched, nullptr);
        EXPECT_EQ(watchedProp, nullptr);
    }
    EXPECT_EQ(ObjectIndexListCount(), before - 3);
    EXPECT_EQ(GUIDIndex()->Get(guid), nullptr);
    EXPECT_EQ(Root->Items()->Count(), 0);
}

TEST_F(TreeObjects, TemporaryObjectLeavesTheGUIDIndex)
{
    // There is no parent to own it, so the test deletes it. A temporary object enters the GUID
    // index like the others and has to leave it when it is freed.
    TqvTreeObject* temp = TqvTreeObject::New<TqvTestItem>(nullptr, true);
    EXPECT_TRUE(temp->Temporary());
    const QString guid = temp->GetGUID();
    EXPECT_EQ(GUIDIndex()->Get(guid), temp);
    delete temp;
    EXPECT_EQ(GUIDIndex()->Get(guid), nullptr);
}

TEST_F(TreeObjects, ByNameTrimsAndLoadsTheChildrenListOnAMiss)
{
    TqvTreeObject* a = NewItem(Root, QStringLiteral("Walls"));
    EXPECT_EQ(Root->Items()->ByName(QStringLiteral("  walls ")), a);
    // The name ".." leads upwards: asked of the children of Walls, it gives Root, the parent of
    // Walls.
    EXPECT_EQ(a->Items()->ByName(QStringLiteral("..")), Root);

    // A stored object starts with its children list not loaded, and that state is what makes a
    // failed lookup call the hook.
    TqvTreeObject* stored =
        TqvTreeObject::CreateStored(TqvTestItem::StaticClass(), Root, QStringLiteral("{B1}"), QString(), QStringLiteral("Stored"));
    EXPECT_FALSE(stored->GetChildListLoaded());
    int loads = 0;
    TreeHooks().LoadChildrenList = [&](TqvTreeObject* o) {
        ++loads;
        // The hook reports the list as loaded, so the later miss on Window gives null at once and
        // the load count stays at 1.
        o->SetChildListLoaded(true);
        TqvTreeObject::CreateStored(TqvTestItem::StaticClass(), o, QStringLiteral("{B2}"), QString(), QStringLiteral("Door"));
    };
    TqvTreeObject* door = stored->Items()->ByName(QStringLiteral("Door"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(stored->Items()->ByName(QStringLiteral("Window")), nullptr);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(Root->FindObject(QStringLiteral("\\Stored\\Door")), door);
    // A text in GUID form is no path below Door, so the search can find Door's own parent.
    EXPECT_EQ(door->FindObject(QStringLiteral("{B1}")), stored);
}

namespace {
// Counts the notices about invalidated properties and passes each one on, so the item otherwise
// behaves like its base class.
class CountingItem : public TqvTestItem
{
public:
    void PropertyInvalidated(TqvProperty* AProperty) override
    {
        ++Invalidated;
        TqvTestItem::PropertyInvalidated(AProperty);
    }
    int Invalidated = 0;
};
}

TEST_F(TreeObjects, InvalidateTreeDuringAnUpdateRunsOnceAtTheEnd)
{
    auto* o = new CountingItem();
    // From here on Root's list owns the item and frees it.
    Root->Items()->Add(o);
    TqvProperty* tagged = o->Properties()->SetValue(QStringLiteral("Total"), Value("[Qty]*2"));
    o->Properties()->SetValue(QStringLiteral("Plain"), Value("5"));
    // Reading the result makes the property valid. Without this step there would be nothing to
    // invalidate and the later checks would prove nothing.
    tagged->GetResultValue();
    ASSERT_TRUE(tagged->Valid());
    // Reset because adding the properties may already have been counted.
    o->Invalidated = 0;
    o->BeginUpdate();
    // Both calls have to fold into one pass at the end of the update, so the count becomes 1 and
    // not 2.
    o->InvalidateTree();
    o->InvalidateTree();
    EXPECT_EQ(o->Invalidated, 0);
    EXPECT_TRUE(tagged->Valid());
    o->EndUpdate();
    EXPECT_EQ(o->Invalidated, 1); // only the formula with tags
    EXPECT_FALSE(tagged->Valid());
}

TEST_F(TreeObjects, CachesFollowTheirProperties)
{
    TqvTreeObject* o = NewItem(Root);
    // Empty and pending are two states: empty means there is no such property, pending means there
    // is one whose value has not been put into the cache yet.
    EXPECT_TRUE(o->Cache(TqvTreeObject::rfIcon).IsEmpty());
    EXPECT_FALSE(VarIsPending(o->Cache(TqvTreeObject::rfIcon)));
    o->Properties()->SetValue(QStringLiteral("Icon"), Value("star"));
    EXPECT_TRUE(VarIsPending(o->Cache(TqvTreeObject::rfIcon)));
    // The cache is filled first, so the deletion has to clear a real value and not just the
    // pending mark.
    o->SetCache(TqvTreeObject::rfIcon, Value("star"));
    o->Properties()->Delete(QStringLiteral("Icon"));
    EXPECT_TRUE(o->Cache(TqvTreeObject::rfIcon).IsEmpty());
    EXPECT_FALSE(VarIsPending(o->Cache(TqvTreeObject::rfIcon)));
    o->Properties()->SetValue(QStringLiteral("Icon"), Value("moon"));
    EXPECT_TRUE(VarIsPending(o->Cache(TqvTreeObject::rfIcon)));

    // The flags come from the tags in the formula. The tag [Point Count] sets the count flag
    // although Count is only one of its words.
    o->Properties()->SetValue(QStringLiteral("Qty"), Value("[Area] + [Point Count]"));
    EXPECT_TRUE(o->QtyUsesArea());
    EXPECT_TRUE(o->QtyUsesCount());
    EXPECT_FALSE(o->QtyUsesLinear());
    EXPECT_FALSE(o->QtyUsesSegment());
}

// Every cached name, written with spaces and in any case, and reached by a
// rename as well as by adding; a property renamed away from the name no
// longer touches the cache.
TEST_F(TreeObjects, CachesFollowEveryNameAndRenames)
{
    const std::pair<const char*, TqvTreeObject::TCache> cases[] = {
        {"Measurement Type", TqvTreeObject::rfMeasurementType},
        {"englishdisplaytype", TqvTreeObject::rfEnglishDisplayType},
        {"Drag Drop Action", TqvTreeObject::rfDragDropAction},
        {"DoubleClickAction", TqvTreeObject::rfDoubleClickAction},
        {"launch action", TqvTreeObject::rfLaunchAction},
        {"I con", TqvTreeObject::rfIcon},
    };
    for (const auto& [name, cache] : cases) {
        SCOPED_TRACE(name);
        TqvTreeObject* o = NewItem(Root);
        o->Properties()->SetValue(QString::fromLatin1(name), Value("a"));
        EXPECT_TRUE(VarIsPending(o->Cache(cache)));
        // A known value replaces the pending state, so any later touch of the cache would show.
        o->SetCache(cache, Value("kept"));
        TqvProperty* p = o->Properties()->ByName(QString::fromLatin1(name));
        ASSERT_NE(p, nullptr);
        // Neither the rename nor the formula set under the new name may disturb the cache, which
        // is why "kept" is still expected. Once the old name is back, the next formula makes the
        // cache pending again.
        p->SetName(QStringLiteral("Other"));
        p->SetFormula(QStringLiteral("b"));
        EXPECT_EQ(VarToStringDef(o->Cache(cache), QString()), QStringLiteral("kept"));
        p->SetName(QString::fromLatin1(name));
        p->SetFormula(QStringLiteral("c"));
        EXPECT_TRUE(VarIsPending(o->Cache(cache)));
    }
    TqvTreeObject* o = NewItem(Root);
    TqvProperty* q = o->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Amount"),
                                          QStringLiteral("[Area]"));
    // The formula has an [Area] tag, but the flags follow only a property whose name reads as Qty.
    EXPECT_FALSE(o->QtyUsesArea());
    q->SetName(QStringLiteral("q ty"));
    q->SetFormula(QStringLiteral("[Linear Total]"));
    EXPECT_TRUE(o->QtyUsesLinear());
}

TEST_F(TreeObjects, TypeChangesReachInheritorsButReorderingDoesNot)
{
    int blocked = 0;
    QList<TqvTreeObject*> applied;
    // These hooks act as a small model of type application: blocks are counted so that they can
    // nest, and an unforced application is dropped while a block is held.
    TreeHooks().BlockApplyType = [&](bool b) { blocked += b ? 1 : -1; };
    TreeHooks().ApplyType = [&](TqvTreeObject* o, bool Force) {
        if (Force || blocked == 0)
            applied << o;
    };
    TqvTreeObject* type = NewItem(Root, QStringLiteral("Wall Type"));
    TqvTreeObject* a = NewItem(Root, QStringLiteral("A"));
    TqvTreeObject* b = NewItem(Root, QStringLiteral("B"));
    a->SetInheritsFrom(type);
    b->SetInheritsFrom(type);
    // The type keeps a list of its inheritors, and that list has to shrink when one of them is
    // deleted.
    EXPECT_EQ(type->GetInheritFromMe()->Count(), 2);
    applied.clear();
    type->Properties()->SetValue(QStringLiteral("Height"), Value("8"));
    EXPECT_TRUE(applied.contains(a));
    EXPECT_TRUE(applied.contains(b));
    applied.clear();
    // The order index is a property of the type as well, but it only places the type among its
    // siblings, so inheritors have nothing to take over.
    type->SetOrderIndex(17);
    EXPECT_TRUE(applied.isEmpty());
    delete a;
    EXPECT_EQ(type->GetInheritFromMe()->Count(), 1);
    // B still inherits from the type here. Its pointer has to become null, or it would lead to
    // freed memory.
    delete type;
    EXPECT_EQ(b->InheritsFromObject(), nullptr);
}

TEST_F(TreeObjects, ChangesAreRecordedThroughTheHooks)
{
    QList<TqvTreeObject*> added, removed;
    TreeHooks().NewAddedChange = [&](TqvTreeObject* o) { added << o; };
    TreeHooks().NewRemovedChange = [&](TqvTreeObject* o) { removed << o; };
    TqvTreeObject* a = NewItem(Root, QStringLiteral("A"));
    EXPECT_EQ(added, QList<TqvTreeObject*>{a});
    Modified.clear();
    a->Properties()->SetValue(QStringLiteral("Qty"), Value("2"));
    EXPECT_TRUE(Modified.contains(a));
    Modified.clear();
    // While the lock is held the new value is still set, but the change is not reported to the
    // hook.
    a->LockChanged(true);
    a->Properties()->SetValue(QStringLiteral("Qty"), Value("3"));
    EXPECT_TRUE(Modified.isEmpty());
    a->LockChanged(false);
    a->LockChanged(false); // clamped at 0
    EXPECT_FALSE(a->ChangeLocked());
    // Remove takes A out of the list without freeing it, so the test owns it from here and deletes
    // it below.
    Root->Items()->Remove(a);
    EXPECT_EQ(removed, QList<TqvTreeObject*>{a});
    // The last child has gone, so the remembered answer about children has to be forgotten.
    EXPECT_TRUE(Root->HasChildrenCache().IsEmpty());
    delete a;
}

TEST_F(TreeObjects, SimpleListHelpers)
{
    TqvTreeObject* a = NewItem(Root, QStringLiteral("A"));
    TqvTreeObject* b = NewItem(a, QStringLiteral("B"));
    TqvTreeObject* c = NewItem(Root, QStringLiteral("C"));
    TqvSimpleTreeObjectList l;
    l.Add(b);
    l.Add(a);
    l.Add(c);
    l.Add(a);
    // Only ancestors count: A is listed and is the parent of B. For A the answer is no, as Root is
    // not in the list and an object is not its own parent.
    EXPECT_TRUE(l.HasAParentOf(b));
    EXPECT_FALSE(l.HasAParentOf(a));
    // B goes because its parent A is listed, and the second A goes as a duplicate, so B, A, C, A
    // becomes A, C.
    l.RemoveChildObjects();
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.GetItem(0), a);
    EXPECT_EQ(l.GetItem(1), c);
    delete c;
    // C was freed from outside, so the audit has to leave only A. The list does not own its
    // objects, and A is still freed by Root.
    l.Audit();
    EXPECT_EQ(l.Count(), 1);
    // An index past the end gives null instead of failing.
    EXPECT_EQ(l.Extract(5), nullptr);
}

TEST_F(TreeObjects, SortByNameIsNaturalAndRenumbers)
{
    for (const char* n : {"Wall 10", "wall 2", "Door", "Wall 1"})
        NewItem(Root, QString::fromLatin1(n));
    Root->Items()->SortByName();
    QStringList names;
    for (TqvObject* o : Root->Items()->List())
        names << o->GetName();
    // Numbers inside names compare by value and letter case is ignored. A plain text sort would
    // put Wall 10 before wall 2.
    EXPECT_EQ(names, (QStringList{"Door", "Wall 1", "wall 2", "Wall 10"}));
    // Wall 10 was created first, with index 0. Sorting writes the new places back, so it now holds
    // 3.
    EXPECT_EQ(Root->Items()->GetItem(3)->GetOrderIndex(), 3);
}

TEST_F(TreeObjects, InvalidateTreeDoesNothingWhileTheRootLoads)
{
    auto* o = new CountingItem();
    Root->Items()->Add(o);
    TqvProperty* tagged = o->Properties()->SetValue(QStringLiteral("Total"), Value("[Qty]*2"));
    tagged->GetResultValue();
    o->Invalidated = 0;
    // The loading state is looked up on the registered root object, so the test registers Root for
    // this check and takes it back before TearDown deletes it.
    SetRootObject(Root);
    Root->BeginLoading();
    o->InvalidateTree();
    EXPECT_TRUE(tagged->Valid());
    EXPECT_EQ(o->Invalidated, 0);
    Root->EndLoading();
    o->InvalidateTree();
    SetRootObject(nullptr);
    EXPECT_FALSE(tagged->Valid());
    EXPECT_EQ(o->Invalidated, 1);
}

TEST_F(TreeObjects, ExpandedInTemplatesTreeMarksPerTreeList)
{
    TqvTreeObject* o = NewItem(Root);
    QObject first;
    // Made on the heap so that it can be destroyed while the item still holds its mark.
    auto second = std::make_unique<QObject>();
    EXPECT_FALSE(o->GetExpandedInTemplatesTree(&first));
    EXPECT_FALSE(o->GetExpandedInTemplatesTree(nullptr));
    o->SetExpandedInTemplatesTree(&first, true);
    o->SetExpandedInTemplatesTree(&first, true);
    o->SetExpandedInTemplatesTree(second.get(), true);
    // A null tree list is accepted but leaves no mark, as the check below shows.
    o->SetExpandedInTemplatesTree(nullptr, true);
    EXPECT_TRUE(o->GetExpandedInTemplatesTree(&first));
    EXPECT_TRUE(o->GetExpandedInTemplatesTree(second.get()));
    EXPECT_FALSE(o->GetExpandedInTemplatesTree(nullptr));
    // Marked once: one collapse forgets it; the other tree keeps its mark.
    o->SetExpandedInTemplatesTree(&first, false);
    EXPECT_FALSE(o->GetExpandedInTemplatesTree(&first));
    EXPECT_TRUE(o->GetExpandedInTemplatesTree(second.get()));
    // A tree list that is gone is no longer marked (a later one may take its
    // address).
    const QObject* gone = second.get();
    // After this the old pointer serves only as an address. The mark has to vanish with the
    // destruction of the tree list, as nothing else tells the item about it.
    second.reset();
    EXPECT_FALSE(o->GetExpandedInTemplatesTree(const_cast<QObject*>(gone)));
}

namespace {
// A property list that looks up its tree parent whenever it is about to
// change, as handlers of the change notices may.
class TqvParentReadingList : public TqvPropertyList
{
public:
    void DoBeforeChanged(TChangedFlags AFlags) override
    {
        ++Reads;
        // This runs before the new parent is in place, so it reads the old one. Any lookup result
        // remembered at this moment is out of date as soon as the change is done.
        LastSeen = TreeParent();
        TqvPropertyList::DoBeforeChanged(AFlags);
    }
    int Reads = 0;
    TqvTreeObject* LastSeen = nullptr;
};
}

TEST_F(TreeObjects, TreeParentFollowsAParentSetWhileItWasReadBeforeTheChange)
{
    TqvTreeObject* a = NewItem(Root, QStringLiteral("A"));
    TqvTreeObject* b = NewItem(Root, QStringLiteral("B"));
    TqvParentReadingList list;
    list.SetParent(a);
    EXPECT_EQ(list.TreeParent(), a);
    // The handler reads A in the middle of this call. If that answer were kept, TreeParent would
    // go on giving A after the parent has become B.
    list.SetParent(b);
    // The handler saw the old parent; the lookup after the change sees the new one.
    EXPECT_GT(list.Reads, 0);
    EXPECT_EQ(list.LastSeen, a);
    EXPECT_EQ(list.TreeParent(), b);
    list.SetParent(nullptr);
    EXPECT_EQ(list.TreeParent(), nullptr);
}
