// The select tool and its drags in a real plan view over a page in a
// temporary folder storage: clicks select, drags move objects and points or
// draw the rubber band, Esc puts a drag back, double clicks add and delete
// points and open properties, and hovering a section builds its hint.
#include "qvSelectToolsTestSupport.h"
#include "workspace/tools/qvDragTools.h"
#include "workspace/tools/qvFloatingHint.h"
#include "model/qvTextProperty.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvSelectToolsTestFile {

namespace {
using Pts = std::vector<TFloatPoint>;

class SelectToolsTest : public SelectToolsFixture
{
};

TEST_F(SelectToolsTest, ClickOnEmptySpaceSelectsThePageAlone)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    a->SetSelected(true);
    ClickAt({300, 250});
    EXPECT_FALSE(a->GetSelected());
    EXPECT_TRUE(Sheet->GetSelected());
    EXPECT_EQ(SelectedObjects()->Count(), 1);
    EXPECT_EQ(SelectedObjects()->First(), Sheet);
}

TEST_F(SelectToolsTest, OnePixelMoveStartsTheBandAndReleasingAtTheStartClears)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    a->SetSelected(true);
    MoveTo({300, 250});
    Press(Qt::LeftButton, At({300, 250}));
    MoveTo({301, 250}, Qt::LeftButton);
    EXPECT_NE(dynamic_cast<TmaDragSelect*>(CurrentMouseAction()), nullptr);
    MoveTo({300, 250}, Qt::LeftButton);
    Release(Qt::LeftButton, At({300, 250}));
    EXPECT_FALSE(a->GetSelected());
    EXPECT_EQ(dynamic_cast<TmaDragSelect*>(CurrentMouseAction()), nullptr);
}

TEST_F(SelectToolsTest, BandSelectsPointsOfSelectedObjectsElseObjectsAndCtrlDeselects)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    TqvAreaSection* b = NewSection(Floors, Square(200, 150, 40));
    // Nothing selected: the band over b selects b whole.
    Drag({190, 140}, {260, 210});
    EXPECT_TRUE(b->GetSelected());
    EXPECT_FALSE(a->GetSelected());
    EXPECT_EQ(b->GetPoints()->SelectedCount(), 0);
    // b selected: a band over two of its points selects those points.
    Drag({190, 140}, {250, 160});
    EXPECT_EQ(b->GetPoints()->SelectedCount(), 2);
    EXPECT_TRUE(b->GetPoints()->Items(0)->GetSelected());
    EXPECT_TRUE(b->GetPoints()->Items(1)->GetSelected());
    // Ctrl at the release deselects the points inside.
    Drag({190, 140}, {220, 160}, Qt::ControlModifier);
    EXPECT_FALSE(b->GetPoints()->Items(0)->GetSelected());
    EXPECT_TRUE(b->GetPoints()->Items(1)->GetSelected());
    // Over a with no point inside any selected object: a is selected.
    List()->ClearSelectedPoints();
    Drag({10, 10}, {80, 80});
    EXPECT_TRUE(a->GetSelected());
}

TEST_F(SelectToolsTest, ObjectDragMovesAndEscPutsItBackWithNothingStored)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    NewChangeGroup(QStringLiteral("Setup"));
    PostChanges();
    Store->SaveTree();
    const QMap<QString, QByteArray> before = StoredFiles();
    ASSERT_FALSE(before.isEmpty());
    // Sections are move-locked: "Move" lets the selection go.
    a->SetSelected(true);
    List()->AllowMove();
    MoveTo({45, 45});
    Press(Qt::LeftButton, At({45, 45}));
    MoveTo({60, 50}, Qt::LeftButton);
    MoveTo({95, 75}, Qt::LeftButton);
    ASSERT_NE(dynamic_cast<TmaDragObject*>(CurrentMouseAction()), nullptr);
    EXPECT_EQ(PointsOf(a), Pts({{70, 50}, {120, 50}, {120, 100}, {70, 100}}));
    Escape();
    Release(Qt::LeftButton, At({95, 75}));
    EXPECT_EQ(PointsOf(a), Pts({{20, 20}, {70, 20}, {70, 70}, {20, 70}}));
    EXPECT_EQ(StoredFiles(), before);
    // A finished drag is posted as "Item Move".
    List()->AllowMove();
    MoveTo({45, 45});
    Press(Qt::LeftButton, At({45, 45}));
    MoveTo({50, 45}, Qt::LeftButton);
    MoveTo({55, 45}, Qt::LeftButton);
    Release(Qt::LeftButton, At({55, 45}));
    EXPECT_EQ(PointsOf(a)[0], TFloatPoint({30, 20}));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Item Move"));
    EXPECT_NE(StoredFiles(), before);
}

TEST_F(SelectToolsTest, DraggedPointLandsOnTheSnap)
{
    Set(QStringLiteral("DigitizerSnap"), Value(true));
    Set(QStringLiteral("AxisSnap"), Value(false));
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    TqvAreaSection* b = NewSection(Floors, Square(200, 150, 40));
    // Points of a selected object are hit; dropped near b's first point.
    a->SetSelected(true);
    MoveTo({70, 70});
    Press(Qt::LeftButton, At({70, 70}));
    ASSERT_EQ(TMouseAction::GetHitObject(), a->GetPoints()->Items(2));
    MoveTo({120, 100}, Qt::LeftButton);
    ASSERT_NE(dynamic_cast<TmaDragNode*>(CurrentMouseAction()), nullptr);
    MoveTo({202, 151}, Qt::LeftButton);
    Release(Qt::LeftButton, At({202, 151}));
    EXPECT_EQ(a->GetPoints()->Items(2)->Point(), b->GetPoints()->Items(0)->Point());
    EXPECT_EQ(a->GetPoints()->Items(0)->Point(), TFloatPoint({20, 20}));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Nodes Move"));
}

TEST_F(SelectToolsTest, DoubleClickOnAnEdgeInsertsAPointBetweenItsEndsAsOneUndoStep)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    a->SetSelected(true);
    NewChangeGroup(QStringLiteral("Setup"));
    PostChanges();
    // The edge from point 2 (70, 20) to point 3 (70, 70).
    DoubleClickAt({70, 45});
    ASSERT_EQ(a->GetPoints()->Count(), 5);
    EXPECT_EQ(PointsOf(a), Pts({{20, 20}, {70, 20}, {70, 45}, {70, 70}, {20, 70}}));
    TqvPointList* p = a->GetPoints();
    EXPECT_GT(p->Items(2)->GetOrderIndex(), p->Items(1)->GetOrderIndex());
    EXPECT_LT(p->Items(2)->GetOrderIndex(), p->Items(3)->GetOrderIndex());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Add Point"));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(PointsOf(a), Pts({{20, 20}, {70, 20}, {70, 70}, {20, 70}}));
}

TEST_F(SelectToolsTest, DoubleClickDoesNothingAtTheMinimumOrOnALockedObject)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    a->RecordOptions.MinPoints = 4;
    a->SetSelected(true);
    DoubleClickAt({70, 70});
    EXPECT_EQ(a->GetPoints()->Count(), 4);
    a->RecordOptions.MinPoints = 0;
    a->SetLocked(true);
    a->SetSelected(true);
    DoubleClickAt({70, 45});
    EXPECT_EQ(a->GetPoints()->Count(), 4);
    // Unlocked and above the minimum, a point goes.
    a->SetLocked(false);
    DoubleClickAt({70, 70});
    EXPECT_EQ(a->GetPoints()->Count(), 3);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Point"));
}

TEST_F(SelectToolsTest, DoubleClickInsideASectionEditsItsItemOnTheImagePage)
{
    NewSection(Floors, Square(20, 20, 50));
    DoubleClickAt({45, 45});
    ASSERT_EQ(Edits.Edited.size(), 1);
    EXPECT_EQ(Edits.Edited[0], Floors);
    EXPECT_EQ(Edits.Pages[0], QStringLiteral("Image"));
}

TEST_F(SelectToolsTest, HoveringATenFootSquareBuildsAHintReadingOneHundred)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 100));
    a->Properties()->FindOrNew(QStringLiteral("Area"), TqvNumberProperty::StaticClass(), QString())
        ->SetFormula(QStringLiteral("[!Area]"));
    EXPECT_EQ(FloatingHintNames(a), QStringList({"Area", "Linear Total", "Point Count"}));
    MoveTo({60, 60});
    ASSERT_EQ(TMouseAction::GetHitObject(), a);
    CreateHintDelayProc();
    TqvFloatingHint* hint = CurrentMouseAction()->FloatingHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(a->Properties()->ByName(QStringLiteral("Area"))->GetResultText().startsWith(QStringLiteral("100")));
    const QRgb fill = hint->Picture.pixel(2, 2);
    EXPECT_EQ(fill & 0xFFFFFF, qRgb(0xFF, 0xFA, 0xCD) & 0xFFFFFF);
    EXPECT_EQ(qAlpha(fill), 240);
    // A "Hint" property replaces the list.
    a->Properties()->SetValue(QStringLiteral("Hint"), Value(QStringLiteral("Point Count")), TqvTextProperty::StaticClass());
    EXPECT_EQ(FloatingHintNames(a), QStringList{"Point Count"});
    // Empty page space has no hint.
    EXPECT_EQ(MakeSectionFloatingHint(Sheet), nullptr);
}
}

} // namespace qvSelectToolsTestFile
