/*
 * Checks how a page's draw list orders, selects, hits, snaps to and drags the objects linked to
 * it. Position 0 in the list is the front and carries the lowest z-order, so bringing forward
 * means going below the minimum and sending back means going above the maximum. The tests build
 * objects off the page, link them, act through the list and then read back either the names in
 * order or the stored z-orders. Selection made on the objects is the state shared by the group
 * moves, hit tests, focus, dragging and events.
 */
#include "qvDrawTestSupport.h"

#include <memory>

class DrawListTest : public DrawFixture
{
protected:
    TqvDrawObjectList* List() { return Page->GetDrawList(); }
    // Objects made off the page with a given z-order, then linked to it.
    TqvTestShape* Linked(const QString& AName, double AZOrder, const TArrayOfFloatPoint& APoints = {{0, 0}, {10, 10}})
    {
        // Made without a page, the object can get its points and z-order before the list has to
        // place it.
        auto* s = TqvDrawObject::NewOnPage<TqvTestShape>(Root, nullptr, AName);
        for (const auto& p : APoints)
            s->GetPoints()->New()->SetPoint(p);
        // -99 means "leave the property out", so it cannot be used as a real z-order here. Z()
        // returns the same number when the property is missing.
        if (AZOrder != -99)
            s->Properties()->SetValue("ZOrder", Value(AZOrder));
        s->SetPage(Page);
        return s;
    }
    QString Names()
    {
        QStringList l;
        for (TqvDrawObject* o : List()->List())
            l << o->GetName();
        return l.join(',');
    }
    double Z(TqvDrawObject* o) { return o->Properties()->GetValueFloat("ZOrder", -99); }
};

TEST_F(DrawListTest, AddSortsByZOrder)
{
    Linked("3", 3);
    Linked("1", 1);
    Linked("2", 2);
    EXPECT_EQ(Names(), "1,2,3");
    Linked("2b", 2); // equal z-order goes in front
    EXPECT_EQ(Names(), "1,2b,2,3");
    // A z-order of -1 is replaced by 0 on joining, which still puts the object ahead of the one at
    // 1.
    auto* unset = Linked("u", -1);
    EXPECT_EQ(Z(unset), 0);
    EXPECT_EQ(Names(), "u,1,2b,2,3");
    // Z() would give -99 if the property were still missing, so the 0 shows that joining the list
    // writes one.
    auto* none = Linked("n", -99); // no property at all
    EXPECT_EQ(Z(none), 0);
    EXPECT_EQ(List()->GetMinZOrder(), 0);
    EXPECT_EQ(List()->GetMaxZOrder(), 3);
}

TEST_F(DrawListTest, BringToFrontAndSendToBack)
{
    auto* a = Linked("A", 0);
    auto* b = Linked("B", 1);
    auto* c = Linked("C", 2);
    // The lowest z-order is 0, so C gets 0 - 1 = -1 while A and B keep theirs.
    List()->BringToFront(c);
    EXPECT_EQ(Names(), "C,A,B");
    EXPECT_EQ(Z(c), -1);
    EXPECT_EQ(Z(a), 0);
    EXPECT_EQ(Z(b), 1);
    // The highest z-order left is B's 1, so C gets 2.
    List()->SendToBack(c);
    EXPECT_EQ(Names(), "A,B,C");
    EXPECT_EQ(Z(c), 2);
    List()->SendToBack(c); // already last: unchanged
    EXPECT_EQ(Z(c), 2);
}

TEST_F(DrawListTest, SelectedObjectsKeepTheirRelativeOrder)
{
    auto* a = Linked("A", 0);
    auto* b = Linked("B", 1);
    Linked("C", 2);
    auto* d = Linked("D", 3);
    b->SetSelected(true);
    d->SetSelected(true);
    // From A,B,C,D with B and D selected, the pair moves behind C as a block and B stays ahead of
    // D.
    List()->SendSelectedToBack();
    EXPECT_EQ(Names(), "A,C,B,D");
    EXPECT_EQ(Z(d), List()->GetMaxZOrder());
    EXPECT_GT(Z(d), Z(b));
    List()->SendSelectedToFront();
    EXPECT_EQ(Names(), "B,D,A,C");
    EXPECT_EQ(Z(b), List()->GetMinZOrder());
    EXPECT_LT(Z(b), Z(d));
    EXPECT_LT(Z(d), Z(a));
    // The order survives a reload of the list from the z-orders.
    for (TqvDrawObject* o : List()->List())
        o->SetSelected(false);
    // Works on a copy, because Extract changes the list that would otherwise be walked.
    QList<TqvDrawObject*> all = List()->List();
    for (TqvDrawObject* o : all)
        List()->Extract(o);
    // Adds from last to first: an object that ties with one already in the list goes in front of
    // it, which is the order wanted here.
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        List()->Add(all[i]);
    EXPECT_EQ(Names(), "B,D,A,C");
    // Added by hand the objects know no page: linked again, they leave the
    // list when they die.
    for (TqvDrawObject* o : all) {
        List()->Extract(o);
        o->SetPage(Page);
    }
}

TEST_F(DrawListTest, ASelectedObjectBehindAnotherWinsTheHitTest)
{
    // Both shapes span (0,0) to (10,10), so (5,5) hits either one and only order or selection
    // decides.
    auto* front = Linked("Front", 0);
    auto* back = Linked("Back", 1);
    EXPECT_EQ(List()->ObjectHitTest({5, 5}, 1), front);
    back->SetSelected(true);
    EXPECT_EQ(List()->ObjectHitTest({5, 5}, 1), back);
    EXPECT_EQ(List()->ObjectHitTest({50, 50}, 1), nullptr);
    // A hidden object is never hit.
    back->SetVisible(false);
    EXPECT_EQ(List()->ObjectHitTest({5, 5}, 1), front);
    // Point handles of the selected object come before objects.
    front->SetSelected(true);
    front->Properties()->SetValue("NodeSize", Value(2));
    // (10,9) is one unit from the handle at (10,10), while (5,5) is too far from both handles and
    // falls through to the object.
    EXPECT_EQ(List()->HitTest({10, 9}, 1), front->GetPoints()->Items(1));
    EXPECT_EQ(List()->HitTest({5, 5}, 1), front);
    TEdgeHitTest e;
    // (5,6) lies about 0.71 from the diagonal, within the tolerance of 1. The index reported is
    // that of the point where the edge ends.
    EXPECT_TRUE(List()->EdgeHitTest({5, 6}, e, 1));
    EXPECT_EQ(e.DrawObject, front);
    EXPECT_EQ(e.PointIndex, 1);
}

TEST_F(DrawListTest, FocusFallsBackToTheFirstSelected)
{
    auto* a = Linked("A", 0);
    auto* b = Linked("B", 1);
    EXPECT_EQ(List()->GetFocusedObject(), nullptr);
    // Selecting normally focuses too. The flag holds that back, so b is selected while no focus is
    // stored, and it is reset at once for the later selections.
    DisableFocusingOnSetSelected = true;
    b->SetSelected(true);
    DisableFocusingOnSetSelected = false;
    EXPECT_EQ(List()->FocusedRaw(), nullptr);
    // The lookup also stores what it finds: the raw focus is null before this call and b after it,
    // so these checks depend on their order.
    EXPECT_EQ(List()->GetFocusedObject(), b);
    EXPECT_EQ(List()->FocusedRaw(), b);
    a->SetSelected(true); // selecting focuses
    EXPECT_EQ(List()->FocusedRaw(), a);
    // Deselecting the focused object clears the stored focus, even though b is still selected.
    a->SetSelected(false);
    EXPECT_EQ(List()->FocusedRaw(), nullptr);
    List()->Extract(b);
    EXPECT_EQ(b->GetPage(), nullptr);
    EXPECT_EQ(TqvDrawObjectList::GetFocusedObject(nullptr), nullptr);
}

TEST_F(DrawListTest, DeletingSelectedPointsSparesBoxes)
{
    auto* box = Linked("Box", 0, {});
    box->SetBoxMode(bm4Point);
    box->GetPoints()->UpdateAsBox({0, 0, 10, 10});
    auto* line = Linked("Line", 1, {{0, 0}, {5, 5}, {9, 9}});
    box->SetSelected(true);
    line->SetSelected(true);
    // The rectangle holds one box corner, (0,0), and two line points, (0,0) and (5,5), which makes
    // 3.
    EXPECT_EQ(List()->SelectPointsInRect({-1, -1, 6, 6}, true, false), 3);
    List()->DeleteSelectedPoints();
    EXPECT_EQ(box->GetPoints()->Count(), 4);
    EXPECT_EQ(line->GetPoints()->Count(), 1);
}

TEST_F(DrawListTest, SnappingSkipsLabelsAndHiddenObjects)
{
    auto* label = Linked("Label", 0, {{1, 0}});
    label->Properties()->SetValue("Type", Value("Label"));
    auto* hidden = Linked("Hidden", 1, {{0, 1}});
    hidden->SetVisible(false);
    // At about 4.24 from the origin this is the farthest of the three yet within the range of 5.
    // It wins only because the two at distance 1 are skipped.
    auto* far = Linked("Far", 2, {{3, 3}});
    TFloatPoint p;
    EXPECT_TRUE(List()->GetSnapPoint({0, 0}, p, 5));
    EXPECT_EQ(p, (TFloatPoint{3, 3}));
    far->SetVisible(false);
    EXPECT_FALSE(List()->GetSnapPoint({0, 0}, p, 5));
}

TEST_F(DrawListTest, SnappingSkipsTheLabelsSectionsMake)
{
    for (const char* type : {"Area Label", "Subtract Area Label"}) {
        SCOPED_TRACE(type);
        auto* label = Linked(type, 0, {{1, 0}});
        label->Properties()->SetValue("Type", Value(QString::fromLatin1(type)));
        TFloatPoint p;
        EXPECT_FALSE(List()->GetSnapPoint({0, 0}, p, 5));
        // The same object becomes a snap target once its type changes, so the type alone kept it
        // out.
        label->Properties()->SetValue("Type", Value("Wall"));
        EXPECT_TRUE(List()->GetSnapPoint({0, 0}, p, 5));
        // Removed before the next pass, where a leftover "Wall" would answer the first snap.
        label->Delete();
    }
}

TEST_F(DrawListTest, RectangleSelectionDragsAndLocks)
{
    auto* a = Linked("A", 0, {{0, 0}, {4, 4}});
    auto* b = Linked("B", 1, {{10, 10}, {20, 20}});
    EXPECT_EQ(List()->SelectObjectsInRect({-1, -1, 5, 5}, true, true), 1);
    EXPECT_TRUE(a->GetSelected());
    EXPECT_FALSE(b->GetSelected());
    EXPECT_EQ(List()->SelectedItemsBounds(), (TFloatRect{0, 0, 4, 4}));

    List()->SetOrigins({1, 1});
    // The move is the position less the origin: (3,4) - (1,1) shifts the selected A by (2,3) and
    // leaves B alone.
    List()->AdjustMovePosition({3, 4});
    EXPECT_EQ(a->Bounds(), (TFloatRect{2, 3, 6, 7}));
    EXPECT_EQ(b->Bounds(), (TFloatRect{10, 10, 20, 20}));
    List()->ResetSelectedToOriginal();
    EXPECT_EQ(a->Bounds(), (TFloatRect{0, 0, 4, 4}));

    // Locked objects stay put unless the drag is allowed.
    List()->ToggleSelectedLocked();
    EXPECT_TRUE(a->GetLocked());
    List()->SetOrigins({0, 0});
    List()->AdjustMovePosition({5, 0});
    EXPECT_EQ(a->Bounds(), (TFloatRect{0, 0, 4, 4}));
    List()->AllowMove();
    // Still measured from the origin (0,0) set before the refused move.
    List()->AdjustMovePosition({5, 0});
    EXPECT_EQ(a->Bounds(), (TFloatRect{5, 0, 9, 4}));
    List()->ClearAllowMove();
    EXPECT_FALSE(a->AllowMove);

    // Mirrors within the shape's own bounds from 5 to 9, so the first point goes from x = 5 to x =
    // 9 and the bounds stay equal.
    List()->FlipSelected(fdHorizontal);
    EXPECT_EQ(a->Bounds(), (TFloatRect{5, 0, 9, 4}));
    EXPECT_EQ(a->GetPoints()->Items(0)->Point(), (TFloatPoint{9, 0}));
    List()->SetSelectedVisible(false);
    EXPECT_FALSE(a->GetVisible());
    List()->SetVisibleByType("Shape", true);
    EXPECT_TRUE(a->GetVisible());
    // The caller owns the returned list and frees it; the shapes stay on the page.
    std::unique_ptr<TqvSimpleTreeObjectList> shapes(List()->GetAllOfType("Shape"));
    EXPECT_EQ(shapes->Count(), 2);
    EXPECT_EQ(List()->SectionCount(), 0); // no section kinds registered here
}

TEST_F(DrawListTest, PointsMovedEventsSurviveADeletingScript)
{
    auto* a = Linked("A", 0);
    auto* b = Linked("B", 1);
    a->SetSelected(true);
    b->SetSelected(true);
    a->GetPoints()->Items(0)->SetSelected(true);
    b->GetPoints()->Items(1)->SetSelected(true);
    a->Properties()->SetValue("OnItemPointsMoved", Value("x"), TqvScriptProperty::StaticClass());
    b->Properties()->SetValue("OnItemPointsMoved", Value("x"), TqvScriptProperty::StaticClass());
    // The first object's script deletes the second one.
    class DeletingScripts : public RecordingScripts
    {
    public:
        TqvDrawObject* Victim = nullptr;
        // Called when an event is about to run its script, so the victim goes while the list is
        // still working through the selected objects.
        std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect d) override
        {
            if (Victim) {
                Victim->Delete();
                Victim = nullptr;
            }
            return RecordingScripts::CreateScript(d);
        }
    } scripts;
    scripts.Victim = b;
    SetScriptService(&scripts);
    List()->DoOnPointsMoved();
    // Only the first object's event ran; the deleted one is passed over.
    EXPECT_EQ(scripts.Runs, QStringList{"OnItemPointsMoved()"});
    EXPECT_EQ(List()->Count(), 1);
    // The local service ends with this test, so the fixture's own is put back.
    SetScriptService(&Scripts);
}
