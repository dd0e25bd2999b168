#include <gtest/gtest.h>

#include "model/qvObjects.h"
#include "model/qvServices.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvStrings.h"
#include "TempDataDir.h"

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

// Counts the broadcaster's notifications.
class RecordingBroadcaster : public IqvFormBroadcaster
{
public:
    QList<TqvObject*> changed, selected, deleting, added, removed, ordered;
    void ObjectChanged(TqvObject* o) override { changed << o; }
    void ObjectSelectedChanged(TqvObject* o) override { selected << o; }
    void ObjectDeleting(TqvObject* o) override { deleting << o; }
    void ObjectAdded(TqvObject* o) override { added << o; }
    void ObjectRemoved(TqvObject* o) override { removed << o; }
    void ObjectOrderChanged(TqvObject* o) override { ordered << o; }
};

// An object that records every delivered change with its flags.
class ProbeObject : public TqvObject
{
public:
    QList<TChangedFlags> delivered;
    void DoChanged(TChangedFlags AFlags) override { delivered << AFlags; }
};

// An object whose name and lookup key come from the text pool, as
// properties' do.
class InternedNameObject : public TqvObject
{
public:
    InternedNameObject() { FInternName = true; }
};

class ObjectsTest : public ::testing::Test
{
protected:
    RecordingBroadcaster broadcaster;
    void SetUp() override { SetFormBroadcaster(&broadcaster); }
    void TearDown() override
    {
        SetFormBroadcaster(nullptr);
        SelectedObjects()->UnselectAll();
    }

    static TqvObject* withIndex(double oi)
    {
        auto* o = new TqvObject();
        o->ForceOrderIndex(oi);
        return o;
    }
    // A list holding objects with exactly these order indexes, in this
    // order (added while loading, so nothing renumbers them).
    static void fill(TqvObjectList& list, std::initializer_list<double> indexes)
    {
        list.BeginLoading();
        for (double oi : indexes)
            list.Add(withIndex(oi));
        list.EndLoading();
    }
    static QList<double> indexes(const TqvObjectList& list)
    {
        QList<double> r;
        for (TqvObject* o : list)
            r << o->GetOrderIndex();
        return r;
    }
    static QList<TqvObject*> order(const TqvObjectList& list)
    {
        QList<TqvObject*> r;
        for (TqvObject* o : list)
            r << o;
        return r;
    }
    // The order AOrder takes when AItem, given index ATo, is taken out and put
    // back before the first other item whose index is not smaller or is
    // unset, else last.
    static QList<TqvObject*> walked(QList<TqvObject*> AOrder, TqvObject* AItem, double ATo)
    {
        AOrder.removeOne(AItem);
        qsizetype pos = AOrder.size();
        for (qsizetype i = 0; i < AOrder.size(); ++i) {
            const double oi = AOrder[i]->GetOrderIndex();
            if (oi >= ATo || oi == NOT_SET) {
                pos = i;
                break;
            }
        }
        AOrder.insert(pos, AItem);
        return AOrder;
    }
};

TEST_F(ObjectsTest, NewObjectHasNoOrderIndex)
{
    TqvObject o;
    EXPECT_EQ(o.GetOrderIndex(), NOT_SET);
    EXPECT_EQ(o.GetIndex(), -1);
    EXPECT_EQ(o.Parent(), nullptr);
}

TEST_F(ObjectsTest, AppendGivesNextIntegerIndex)
{
    struct Case { const char* name; std::vector<double> existing; double incoming; double expected; int position; };
    const Case cases[] = {
        {"first item gets 0", {}, NOT_SET, 0, 0},
        {"after 0..2 gets 3", {0, 1, 2}, NOT_SET, 3, 3},
        {"5.5 after 0..2 gets 6", {0, 1, 2}, 5.5, 6, 3},
        {"7.25 after 0..2 gets 8", {0, 1, 2}, 7.25, 8, 3},
        {"1.5 lands between 1 and 2", {0, 1, 2}, 1.5, 1.5, 2},
        {"equal index goes before its twin", {0, 1, 2}, 1, 1, 1},
        // Reaching the end renumbers even a given index: 1 after 0 becomes 2.
        {"index at the end is renumbered", {0}, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqvObjectList list;
        // Appended without an index, the existing items number themselves.
        for (size_t i = 0; i < c.existing.size(); ++i)
            list.Add(new TqvObject());
        ASSERT_EQ(indexes(list), QList<double>(c.existing.begin(), c.existing.end()));
        TqvObject* item = withIndex(c.incoming);
        const int pos = list.Add(item);
        EXPECT_EQ(item->GetOrderIndex(), c.expected);
        EXPECT_EQ(pos, c.position);
        EXPECT_EQ(list.IndexOf(item), c.position);
    }
}

TEST_F(ObjectsTest, ItemsWithoutOrderIndex)
{
    TqvObjectList list;
    // Loading items keep their missing order index.
    list.BeginLoading();
    for (int i = 0; i < 3; ++i)
        list.Add(new TqvObject());
    list.EndLoading();
    EXPECT_EQ(list.GetMaxOrderIndex(), NOT_SET);

    // An item with an index goes before the first item without one.
    TqvObject* ten = withIndex(10);
    EXPECT_EQ(list.Add(ten), 0);

    // Appended without an index after only unset items: -99999 + 1... the
    // maximum now includes 10, so it gets 11.
    TqvObjectList unset;
    unset.BeginLoading();
    unset.Add(new TqvObject());
    unset.Add(new TqvObject());
    unset.EndLoading();
    TqvObject* appended = new TqvObject();
    unset.Add(appended);
    EXPECT_EQ(appended->GetOrderIndex(), -99998);
}

TEST_F(ObjectsTest, MakeOrderIndexForInsert)
{
    struct Case { std::vector<double> existing; int at; double expected; QList<double> after; };
    const Case cases[] = {
        {{}, 0, 0, {}},
        {{0, 1, 2}, 0, -1, {0, 1, 2}},
        {{0, 1, 2}, 3, 3, {0, 1, 2}},
        {{0, 1, 2}, 1, 0.5, {0, 1, 2}},
        {{0, 1, 1, 2}, 2, 1.5, {0, 1, 2, 3}},   // equal neighbours renumber first
        {{-0.5, 3}, 0, -1, {-0.5, 3}},           // integer part truncates toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        TqvObjectList list;
        list.BeginLoading(); // keep the given indexes as they are
        for (double oi : c.existing)
            list.Add(withIndex(oi));
        list.EndLoading();
        EXPECT_EQ(list.MakeOrderIndexForInsert(c.at), c.expected);
        EXPECT_EQ(indexes(list), c.after);
    }
}

TEST_F(ObjectsTest, OrderedCopiesAndSorting)
{
    TqvObjectList list;
    fill(list, {0, 1, 2});
    TqvObject* a = list[0];
    TqvObject* c = list[2];
    // Moving inside the item list leaves order indexes alone; the ordered
    // copy and SortByOrderIndex restore index order, stable for equal ones.
    list.Move(2, 0);
    EXPECT_EQ(list.First(), c);
    std::unique_ptr<TqvSimpleObjectList> ordered(list.AsListOrdered());
    EXPECT_EQ(ordered->First(), a);
    EXPECT_EQ(ordered->Last(), c);
    list.SortByOrderIndex();
    EXPECT_EQ(indexes(list), (QList<double>{0, 1, 2}));

    // SetIndex: beyond the last does nothing, negative moves to the front.
    c->SetIndex(10);
    EXPECT_EQ(c->GetIndex(), 2);
    c->SetIndex(-3);
    EXPECT_EQ(c->GetIndex(), 0);
    EXPECT_EQ(c->Next(false), a);
    EXPECT_EQ(c->Prev(false), nullptr);
    EXPECT_EQ(c->Prev(true), list.Last());

    list.UpdateOrderIndexes();
    EXPECT_EQ(indexes(list), (QList<double>{0, 1, 2}));
    EXPECT_EQ(list.First(), c);
}

TEST_F(ObjectsTest, ForceOrderIndexRepositions)
{
    TqvObjectList list;
    fill(list, {0, 1, 2, 3});
    TqvObject* first = list[0];
    first->ForceOrderIndex(2.5);
    EXPECT_EQ(first->GetIndex(), 2);
    first->ForceOrderIndex(99);
    EXPECT_EQ(first->GetIndex(), 3);
    EXPECT_TRUE(broadcaster.ordered.isEmpty()); // forcing never notifies
    first->SetOrderIndex(-1);
    EXPECT_EQ(first->GetIndex(), 0);
    EXPECT_EQ(broadcaster.ordered, QList<TqvObject*>{first});
}

// Forcing an index puts the item before the first other item whose index is
// not smaller or is unset, else last: ties, the largest index (alone or
// shared), unset indexes and an unchanged index, in a short list and in a
// long one (behind smaller fillers), in index order or as given, forced twice
// so that the list places again what it placed, and after the largest index
// is asked.
TEST_F(ObjectsTest, ForcedOrderIndexPlacesAsAWalkDoes)
{
    struct Case
    {
        const char* Name;
        std::initializer_list<double> Indexes;
        int Item;
        double To;
    };
    const Case cases[] = {
        {"unchanged largest, last", {0, 1, 2, 3}, 3, 3},
        {"unchanged largest, not last", {3, 0, 1, 2}, 0, 3},
        {"unchanged, tied largest, last", {0, 1, 3, 3}, 3, 3},
        {"unchanged, tied largest, first of the tie", {0, 1, 3, 3}, 2, 3},
        {"unchanged in the middle", {0, 1, 2, 3}, 1, 1},
        {"unchanged largest behind an unset one", {0, NOT_SET, 2, 3}, 3, 3},
        {"unchanged unset", {0, 1, 2, NOT_SET}, 3, NOT_SET},
        {"beyond the largest", {0, 1, 2, 3}, 3, 4},
        {"first item to the largest of the others", {0, 1, 2, 3}, 0, 3},
        {"last item to a tie with the first", {0, 1, 2, 3}, 3, 0},
        {"smaller than the first", {0, 1, 2, 3}, 2, -1},
        {"into the middle", {0, 1, 2, 3}, 0, 1.5},
        {"unset", {0, 1, 2, 3}, 3, NOT_SET},
        {"set from unset beyond the largest, another unset", {0, NOT_SET, 2, NOT_SET}, 3, 5},
        {"set from unset beyond the largest", {0, 1, 2, NOT_SET}, 3, 5},
        {"set from unset to the largest", {0, 1, 2, NOT_SET}, 3, 2},
        {"out of order, the largest unchanged", {2, 1, 0, 3}, 3, 3},
    };
    for (const Case& c : cases)
        for (int fillers : {0, 80})
            for (bool quiet : {false, true})
            for (bool askMax : {false, true}) {
                SCOPED_TRACE(std::string(c.Name) + ", fillers " + std::to_string(fillers) +
                             (quiet ? ", in the given order" : ", placed") + (askMax ? ", largest asked" : ""));
                TqvObjectList list;
                list.BeginLoading();
                for (int i = 0; i < fillers; ++i)
                    list.Add(withIndex(-5000 + i));
                // Added quietly the items keep the given order; else each is
                // placed by its index as it comes.
                for (double oi : c.Indexes)
                    if (quiet)
                        list.QuietAdd(withIndex(oi));
                    else
                        list.Add(withIndex(oi));
                list.EndLoading();
                if (askMax)
                    list.GetMaxOrderIndex();
                TqvObject* item = list[fillers + c.Item];
                for (int round = 0; round < 2; ++round) {
                    const QList<TqvObject*> expected = walked(order(list), item, c.To);
                    item->ForceOrderIndex(c.To);
                    EXPECT_EQ(order(list), expected) << "round " << round;
                    EXPECT_EQ(item->GetOrderIndex(), c.To);
                }
                double m = -2147483647.0;
                for (TqvObject* o : list)
                    m = std::max(m, o->GetOrderIndex());
                EXPECT_EQ(list.GetMaxOrderIndex(), m);
            }
}

// Lists edited at random, some steps keeping them in index order and some
// not: every placement gives the whole order a walk gives.
TEST_F(ObjectsTest, PlacementsAmongRandomEditsGiveTheWalkedOrder)
{
    std::mt19937 rng(11);
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    for (int size : {6, 90}) {
        TqvObjectList list;
        list.BeginLoading();
        for (int i = 0; i < size; ++i)
            list.Add(withIndex(i));
        list.EndLoading();
        for (int step = 0; step < 2000; ++step) {
            SCOPED_TRACE(std::to_string(size) + ", step " + std::to_string(step));
            const int n = list.Count();
            TqvObject* o = list[pick(n)];
            const double oi = o->GetOrderIndex();
            const double neighbour = list[pick(n)]->GetOrderIndex();
            switch (pick(12)) {
            case 0: // out of index order
                list.Move(pick(n), pick(n));
                break;
            case 1:
                list.QuietInsert(withIndex(pick(n)), pick(n + 1));
                delete list.Extract(list[pick(n)]);
                break;
            case 2: // back in index order
                list.RenumberOrderIndexesQuietly();
                break;
            case 3: // appended unset, then placed as loading places it
                list.BeginLoading();
                list.Add(new TqvObject());
                list.EndLoading();
                delete list.Extract(list[pick(n)]);
                break;
            case 4:
                list.QuietAdd(withIndex(pick(2) == 0 ? NOT_SET : neighbour + pick(3) - 1));
                delete list.Extract(list[pick(n)]);
                break;
            default: { // placed: unchanged, tied, between, beyond, unset
                const double to[] = {oi, oi, neighbour, neighbour + 0.5, neighbour - 0.5, double(n + pick(3)), NOT_SET};
                const double target = to[pick(7)];
                const QList<TqvObject*> expected = walked(order(list), o, target);
                o->ForceOrderIndex(target);
                ASSERT_EQ(order(list), expected);
                break;
            }
            }
            // Unset items are the last to be placed again now and then.
            if (step % 50 == 49)
                for (TqvObject* u : order(list))
                    if (u->GetOrderIndex() == NOT_SET) {
                        const double target = double(pick(n + 2));
                        const QList<TqvObject*> expected = walked(order(list), u, target);
                        u->ForceOrderIndex(target);
                        ASSERT_EQ(order(list), expected);
                    }
        }
    }
}

// Long lists keep their largest order index instead of walking the items on
// every append. Random edits of a list past that length must give the order
// indexes and positions a walk gives: after each step the largest index is
// the walked one, and an item just (re)indexed stands where the walk puts
// it, before the first other item whose index is not smaller or is unset.
TEST_F(ObjectsTest, LongListOrderIndexesMatchAWalkAfterRandomEdits)
{
    auto walkedMax = [](const TqvObjectList& l) {
        if (l.Count() == 0)
            return 0.0;
        double m = -2147483647.0;
        for (TqvObject* o : l)
            m = std::max(m, o->GetOrderIndex());
        return m;
    };
    auto placedAsWalked = [](const TqvObjectList& l, TqvObject* AItem) {
        const int k = l.IndexOf(AItem);
        const double a = AItem->GetOrderIndex();
        for (int i = 0; i < k; ++i)
            if (l[i]->GetOrderIndex() >= a || l[i]->GetOrderIndex() == NOT_SET)
                return false;
        return true;
    };
    std::mt19937 rng(7);
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    TqvObjectList list;
    for (int i = 0; i < 100; ++i)
        list.Add(new TqvObject());
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const double maxBefore = walkedMax(list);
        const int n = list.Count();
        TqvObject* placed = nullptr;
        switch (pick(10)) {
        case 0:
        case 1: { // appended without an index: the next integer, last
            auto* o = new TqvObject();
            list.Add(o);
            EXPECT_EQ(o->GetOrderIndex(), std::trunc(maxBefore) + 1);
            placed = o;
            break;
        }
        case 2: // appended with an index somewhere in the range
            list.Add(withIndex(pick(n + 20) - 10 + 0.5));
            break;
        case 3: // removed and freed, often the last (the largest index)
            if (n > 0)
                delete list[pick(3) == 0 ? n - 1 : pick(n)];
            break;
        case 4: // taken out and freed
            if (n > 0)
                delete list.Extract(list[pick(n)]);
            break;
        case 5: { // an index set anywhere, beyond the end, or unset
            if (n == 0)
                break;
            TqvObject* o = list[pick(n)];
            const double to[] = {double(pick(n)) - 0.25, maxBefore + 1 + pick(3), NOT_SET, maxBefore};
            const double target = to[pick(4)];
            // Setting the index it has moves nothing.
            if (o->GetOrderIndex() != target)
                placed = o;
            o->SetOrderIndex(target);
            break;
        }
        case 6: // added quietly, with or without an index
            if (pick(2) == 0)
                list.QuietAdd(new TqvObject());
            else
                list.QuietInsert(withIndex(pick(n + 5)), pick(n + 1));
            break;
        case 7:
            if (pick(4) == 0)
                list.RenumberOrderIndexesQuietly();
            else if (n > 1)
                list.Move(pick(n), pick(n));
            break;
        case 8: { // loading keeps an appended item unset
            list.BeginLoading();
            list.Add(new TqvObject());
            list.EndLoading();
            break;
        }
        case 9: // removed through the list and freed
            if (n > 0) {
                TqvObject* o = list[pick(n)];
                list.Remove(o);
                delete o;
            }
            break;
        }
        EXPECT_EQ(list.GetMaxOrderIndex(), walkedMax(list));
        if (placed) {
            EXPECT_TRUE(placedAsWalked(list, placed));
        }
        // Shrunk below the kept length now and then, and grown again.
        if (step % 700 == 699)
            while (list.Count() > 10)
                delete list.Last();
        if (list.Count() < 70)
            for (int i = 0; i < 40; ++i)
                list.Add(new TqvObject());
    }
}

TEST_F(ObjectsTest, DeferredChangeCarriesUnionOfFlags)
{
    ProbeObject o;
    o.BeginUpdate();
    o.BeginUpdate();
    o.Changed({cfPoint});
    o.EndUpdate();
    o.Changed({cfScale, cfPage});
    EXPECT_TRUE(o.delivered.isEmpty());
    o.EndUpdate();
    ASSERT_EQ(o.delivered.size(), 1);
    EXPECT_EQ(o.delivered[0], (TChangedFlags{cfPoint, cfScale, cfPage}));
    EXPECT_TRUE(o.GetModified());
    EXPECT_EQ(broadcaster.changed, QList<TqvObject*>{&o});
    EXPECT_TRUE(o.ChangedFlags().IsEmpty());

    // Unbalanced ends are absorbed and fire nothing.
    o.EndUpdate();
    o.EndUpdate();
    EXPECT_EQ(o.delivered.size(), 1);
    EXPECT_FALSE(o.Updating());
    o.BeginUpdate();
    EXPECT_TRUE(o.Updating());
    o.EndUpdate();
    EXPECT_EQ(o.delivered.size(), 1);
}

TEST_F(ObjectsTest, LoadingDeliversButDoesNotMarkModified)
{
    ProbeObject o;
    o.BeginLoading();
    o.SetName(QStringLiteral("Wall"));
    o.EndLoading();
    EXPECT_EQ(o.delivered.size(), 1);
    EXPECT_FALSE(o.GetModified());
    EXPECT_FALSE(o.Loading());
    o.EndLoading(); // extra end: clamped
    o.EndSaving();
    EXPECT_FALSE(o.Loading());
    EXPECT_FALSE(o.Saving());
}

// A change handler that throws while a list ends its update leaves the
// list usable: removing an item afterwards reaches no walk that has ended.
TEST_F(ObjectsTest, AThrowingStepEndsTheListsWalk)
{
    TqvObjectList list;
    auto* thrower = new TqvObject();
    auto* other = new TqvObject();
    list.Add(other);
    list.Add(thrower);
    thrower->FOnChanged = [](TqvObject*) { throw std::runtime_error("handler failed"); };
    list.BeginUpdate();
    thrower->SetName(QStringLiteral("Renamed"));
    EXPECT_THROW(list.EndUpdate(), std::runtime_error);
    thrower->FOnChanged = nullptr;

    list.Remove(other);
    delete other;
    EXPECT_EQ(list.Count(), 1);
    list.BeginUpdate();
    list.EndUpdate();
    EXPECT_EQ(list.GetItem(0), thrower);
}

TEST_F(ObjectsTest, ObjectDestroyedInsideItsChangeStopsQuietly)
{
    auto* o = new ProbeObject();
    o->FOnChanged = [](TqvObject* self) { delete self; };
    // DoChanged of ProbeObject does not call FOnChanged; use a plain object.
    delete o;
    auto* plain = new TqvObject();
    plain->FOnChanged = [](TqvObject* self) { delete self; };
    plain->SetName(QStringLiteral("gone"));
    EXPECT_TRUE(broadcaster.changed.isEmpty());
    EXPECT_EQ(MonitorVarCount(), 0);
}

TEST_F(ObjectsTest, NamesAndLookups)
{
    TqvObject o;
    o.SetName(QStringLiteral("Wall Height"));
    EXPECT_TRUE(o.NameFlatIs(QStringLiteral("WALLHEIGHT")));
    EXPECT_FALSE(o.NameFlatIs(QStringLiteral("WallHeight")));
    EXPECT_TRUE(o.NameIs(QStringLiteral("wall height")));
    EXPECT_TRUE(o.NameIs(QStringLiteral("WallHeight")));
    EXPECT_FALSE(TqvObject::NameIs(nullptr, QStringLiteral("x")));

    TqvObject grandparent;
    TqvObjectList children(&grandparent);
    auto* a = new TqvObject();
    a->SetName(QStringLiteral("Alpha Beta"));
    children.Add(a);
    EXPECT_EQ(children.ByName(QStringLiteral("alpha beta")), a);
    EXPECT_EQ(children.ByName(QStringLiteral("AlphaBeta")), nullptr); // full name, blanks included
    EXPECT_EQ(children.Parent(), &grandparent);
    EXPECT_EQ(a->Parent(), &grandparent);
}

TEST(TextPool, EqualShortTextsShareOneCopyWhileHeld)
{
    const QString a = InternText(QString::fromUtf8("Pool Length"));
    const QString b = InternText(QString::fromUtf8("Pool Length"));
    EXPECT_EQ(a, QStringLiteral("Pool Length"));
    EXPECT_EQ(a.constData(), b.constData());

    // Empty and long texts come back as given: null stays null.
    EXPECT_TRUE(InternText(QString()).isNull());
    const QString longText(200, QLatin1Char('x'));
    EXPECT_EQ(InternText(longText).constData(), longText.constData());

    // Many texts held by no one else leave the pool; a held one stays shared.
    for (int i = 0; i < 5000; ++i)
        InternText(QStringLiteral("Pool %1").arg(i));
    const QString c = InternText(QString::fromUtf8("Pool Length"));
    EXPECT_EQ(c.constData(), a.constData());
}

TEST_F(ObjectsTest, ByNameDotDotGivesGrandparent)
{
    TqvObjectList outer;
    auto* parent = new TqvObject();
    outer.Add(parent);
    TqvObject owner;
    outer.Add(&owner); // owner sits in a list whose parent is nil
    TqvObjectList inner(parent);
    EXPECT_EQ(inner.ByName(QStringLiteral("..")), nullptr); // parent has no parent
    outer.QuietRemove(&owner);
}

TEST_F(ObjectsTest, GuidIndex)
{
    TqvObjectList list;
    auto* first = new TqvObject();
    first->SetGUID(QStringLiteral("{ABC}"));
    auto* twin = new TqvObject();
    twin->SetGUID(QStringLiteral("{abc}"));
    list.Add(first);
    list.Add(twin);
    EXPECT_EQ(list.ByGUID(QStringLiteral("{Abc}")), first); // duplicate not indexed
    // Removing the unindexed twin keeps the first findable.
    list.Remove(twin);
    delete twin;
    EXPECT_EQ(list.ByGUID(QStringLiteral("{ABC}")), first);
    // Changing the GUID moves the index entry.
    first->SetGUID(QStringLiteral("{DEF}"));
    EXPECT_EQ(list.ByGUID(QStringLiteral("{ABC}")), nullptr);
    EXPECT_EQ(list.ByGUID(QStringLiteral("{def}")), first);
}

TEST_F(ObjectsTest, SelectionFollowsObjects)
{
    TqvObjectList list;
    auto* a = new TqvObject();
    auto* b = new TqvObject();
    list.Add(a);
    list.Add(b);
    a->SetSelected(true);
    a->SetSelected(true); // already selected: no second broadcast
    EXPECT_EQ(broadcaster.selected.size(), 1);
    b->SetSelected(true);
    EXPECT_EQ(SelectedObjects()->Count(), 2);

    SelectedObjects()->SetSelectedObject(b);
    EXPECT_FALSE(a->GetSelected());
    EXPECT_EQ(SelectedObjects()->First(), b);

    // Deleting a selected object removes it from the selection and from
    // every monitored list, and nils a monitored variable holding it.
    TqvSimpleObjectList watched;
    watched.Add(b);
    BeginMonitorList(&watched);
    BeginMonitorList(&watched); // registered once
    TqvObject* held = b;
    BeginMonitorVar(held);
    b->Delete();
    EXPECT_EQ(held, nullptr);
    EndMonitorVar();
    EndMonitorList(&watched);
    EXPECT_EQ(SelectedObjects()->Count(), 0);
    EXPECT_EQ(watched.Count(), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(broadcaster.deleting.size(), 1);
    EXPECT_EQ(broadcaster.removed.size(), 1);
}

TEST_F(ObjectsTest, SetSelectedObjectsReplacesSelection)
{
    TqvObjectList list;
    TqvObject* o[3];
    for (auto*& x : o) {
        x = new TqvObject();
        list.Add(x);
    }
    o[0]->SetSelected(true);
    o[1]->SetSelected(true);
    TqvSimpleObjectList wanted;
    wanted.Add(o[1]);
    wanted.Add(o[2]);
    SelectedObjects()->SetSelectedObjects(&wanted);
    EXPECT_FALSE(o[0]->GetSelected());
    EXPECT_EQ(SelectedObjects()->List(), (QList<TqvObject*>{o[1], o[2]}));
    EXPECT_EQ(SelectedObjects()->FindByClass(TqvObject::StaticClass()), o[2]);
    SelectedObjects()->UnselectAll();
    EXPECT_EQ(SelectedObjects()->Count(), 0);
}

TEST_F(ObjectsTest, MovingBetweenListsAndClearing)
{
    TqvObject ownerA, ownerB;
    auto* a = new TqvObjectList(&ownerA);
    TqvObjectList b(&ownerB);
    auto* item = new TqvObject();
    item->SetGUID(QStringLiteral("{1}"));
    a->Add(item);
    b.Add(item);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(a->ByGUID(QStringLiteral("{1}")), nullptr);
    EXPECT_EQ(item->Parent(), &ownerB);
    EXPECT_EQ(item->PrevParent(), &ownerA);
    delete a;
    EXPECT_EQ(TqvObjectList::Count(nullptr), 0);
}

// Two classes sharing an identifier: the one registered last wins.
class FirstKind : public TqvObject
{
    QV_CLASS(FirstKind)
};
class SecondKind : public FirstKind
{
    QV_CLASS(SecondKind)
};
QV_IMPLEMENT_CLASS(FirstKind, TqvObject)
QV_IMPLEMENT_CLASS(SecondKind, FirstKind)
void FirstKind::GetClassIdentifiers(QStringList& l) { l = {QStringLiteral("Kind"), QStringLiteral("FirstKind")}; }
void SecondKind::GetClassIdentifiers(QStringList& l) { l = {QStringLiteral("Kind"), QStringLiteral("SecondKind")}; }

class RecordingDialogs : public IqvDialogService
{
public:
    QStringList shown;
    void ShowMessage(const QString& m) override { shown << m; }
};

TEST_F(ObjectsTest, ClassRegistry)
{
    RecordingDialogs dialogs;
    SetDialogService(&dialogs);
    RegisterQvClass(FirstKind::StaticClass());
    RegisterQvClass(SecondKind::StaticClass());
    EXPECT_EQ(FindQvClass(QStringLiteral("kind")), SecondKind::StaticClass());
    EXPECT_EQ(FindQvClass(QStringLiteral("FIRSTKIND")), FirstKind::StaticClass());
    EXPECT_EQ(FindQvClass(QStringLiteral("TqvObject")), TqvObject::StaticClass());
    EXPECT_EQ(FindQvClass(QStringLiteral("Nothing")), nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(FindQvClass(QStringLiteral("Nothing"), true), nullptr);
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Unregistered class: Nothing")});

    QList<TqvClass> kinds;
    GetQvClassesOfType(FirstKind::StaticClass(), kinds);
    EXPECT_EQ(kinds, (QList<TqvClass>{FirstKind::StaticClass(), SecondKind::StaticClass()}));

    std::unique_ptr<TqvObject> made(SecondKind::StaticClass()->CreateInstance());
    EXPECT_EQ(made->DefaultClassIdentifier(), QStringLiteral("Kind"));
    EXPECT_TRUE(made->InheritsFrom(FirstKind::StaticClass()));
    std::unique_ptr<TqvObject> again(made->Create());
    EXPECT_EQ(again->ClassType(), SecondKind::StaticClass());
    SetDialogService(nullptr);
}

// The program's shut-down of the object units: a monitored variable left on
// the stack is reported; the stack, the class registry and the selection go;
// the start-up brings them back.
TEST_F(ObjectsTest, ShutDownReportsALeftMonitoredVariableAndClearsTheUnit)
{
    TempDataDir log;
    SetActionLogFolder(log.path());
    RecordingDialogs dialogs;
    SetDialogService(&dialogs);
    auto selected = std::make_unique<TqvObject>();
    selected->SetSelected(true);
    TqvObject* forgotten = nullptr;
    BeginMonitorVar(forgotten);

    // The newest line is first; earlier tests of this process may have
    // logged lines of their own.
    AddToActionLog(QStringLiteral("before shut-down"));
    FinalizeProgramCore();
    EXPECT_EQ(MonitorVarCount(), 0);
    EXPECT_EQ(FindQvClass(QStringLiteral("TqvObject")), nullptr);
    EXPECT_EQ(FindQvClass(QStringLiteral("Item")), nullptr);
    ASSERT_GE(ActionLogList()->Count(), 2);
    EXPECT_TRUE((*ActionLogList())[0].endsWith(
        QStringLiteral(" - Somebody did a BeginMonitorVar without a EndMonitorVar somehwere!!!")));
    EXPECT_TRUE((*ActionLogList())[1].endsWith(QStringLiteral(" - before shut-down")));
    // A balanced stack reports nothing.
    AddToActionLog(QStringLiteral("balanced"));
    FinalizeProgramCore();
    EXPECT_TRUE((*ActionLogList())[0].endsWith(QStringLiteral(" - balanced")));

    InitializeProgramCore();
    EXPECT_EQ(FindQvClass(QStringLiteral("TqvObject")), TqvObject::StaticClass());
    EXPECT_NE(FindQvClass(QStringLiteral("Item")), nullptr);
    // A fresh selection, still watched by the deletion monitor.
    TqvSelectedList* after = SelectedObjects();
    EXPECT_EQ(after->Count(), 0);
    auto other = std::make_unique<TqvObject>();
    other->SetSelected(true);
    ASSERT_EQ(after->Count(), 1);
    NotifyObjectDeleting(other.get());
    EXPECT_EQ(after->Count(), 0);
    selected->SetSelected(false);
    other->SetSelected(false);
    SetDialogService(nullptr);
    SetActionLogFolder(QString());
}

// The lookup key made on the stack equals StripSpacesUpper for every kind of
// name; interned names get that key, and name tests match through it.
TEST(FlatNameKey, EqualsTheStrippedUpperCaseText)
{
    const QString names[] = {
        QStringLiteral("Name"), QStringLiteral("Item Name"), QStringLiteral(" order index "),
        QStringLiteral("NAME"), QStringLiteral("Qty_2"), QStringLiteral("   "), QString(QLatin1String("")),
        QString(64, QLatin1Char('a')), QString(65, QLatin1Char('b')),
        QStringLiteral("Gr\u00f6\u00dfe der Fl\u00e4che"), QStringLiteral("mixed Case\tTab"),
        QString(130, QLatin1Char('c')) + QStringLiteral(" d"), QStringLiteral("a ") + QString(127, QLatin1Char('Z')),
    };
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        const QString expected = StripSpacesUpper(n);
        // The general form: every blank removed, then upper case.
        EXPECT_EQ(expected, StripSpaces(n).toUpper());
        EXPECT_EQ(TqvFlatKey(n).Text(), expected);
        ProbeObject plain;
        InternedNameObject interned;
        for (TqvObject* o : {static_cast<TqvObject*>(&plain), static_cast<TqvObject*>(&interned)}) {
            o->ForceName(n);
            EXPECT_EQ(o->GetName(), n);
            EXPECT_EQ(o->NameFlat(), expected);
            EXPECT_TRUE(o->NameIs(n));
            EXPECT_TRUE(o->NameIs(n.toLower()));
            EXPECT_FALSE(o->NameIs(QStringLiteral("Other")));
        }
    }
    // A second interned object of the same name shares the pool's key.
    InternedNameObject a, b;
    a.ForceName(QStringLiteral("Wall Height"));
    b.ForceName(QStringLiteral("Wall Height"));
    EXPECT_EQ(a.NameFlat().constData(), b.NameFlat().constData());
}

} // namespace

TEST_F(ObjectsTest, AnAddedItemGoesWhereTheWalkPutsIt)
{
    struct Case
    {
        const char* Name;
        std::initializer_list<double> Indexes;
        double Added;
    };
    const Case cases[] = {
        {"before all", {0, 1, 2, 3}, -1},
        {"before the first of a tie", {0, 1, 1, 1, 3}, 1},
        {"between two", {0, 1, 2, 3}, 1.5},
        {"beyond the largest", {0, 1, 2, 3}, 7},
        {"before the unset ones", {0, 1, 2, NOT_SET, NOT_SET}, 9},
        {"out of order", {2, 1, 0, 3}, 1},
        {"out of order, an unset one in between", {0, NOT_SET, 2, 3}, 1},
    };
    for (const Case& c : cases)
        for (int fillers : {0, 200})
            for (bool quiet : {false, true}) {
                SCOPED_TRACE(std::string(c.Name) + ", fillers " + std::to_string(fillers) +
                             (quiet ? ", in the given order" : ", placed"));
                TqvObjectList list;
                list.BeginLoading();
                for (int i = 0; i < fillers; ++i)
                    list.Add(withIndex(-5000 + i));
                for (double oi : c.Indexes)
                    if (quiet)
                        list.QuietAdd(withIndex(oi));
                    else
                        list.Add(withIndex(oi));
                list.EndLoading();
                TqvObject* item = withIndex(c.Added);
                // The walk from the first item, as the item is placed while
                // loading (nothing renumbers it).
                const QList<TqvObject*> expected = walked(order(list) << item, item, c.Added);
                list.BeginLoading();
                list.Add(item);
                list.EndLoading();
                EXPECT_EQ(order(list), expected);
                EXPECT_EQ(item->GetOrderIndex(), c.Added);
            }
}
