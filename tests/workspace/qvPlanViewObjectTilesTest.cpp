// The plan view's objects layer kept in tiles: a change posted in a change
// group of the open job draws again only the tiles where the changed object
// was and is, and the layer then matches a full draw.
#include "pages/qvArea.h"
#include "pages/qvPoints.h"
#include "qvTakeoffTestSupport.h"
#include "workspace/qvTileRenderer.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPlanViewObjectTilesTestFile {

namespace {

int ChannelDifference(QRgb A, QRgb B)
{
    return std::max({std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)), std::abs(qBlue(A) - qBlue(B)),
                     std::abs(qAlpha(A) - qAlpha(B))});
}

class PlanViewObjectTilesTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        TakeoffFixture::SetUp();
        OpenJob();
        Page = ShowPage(2000, 1500, 0);
        // A 6 x 4 grid of 100-pixel rooms, 150 pixels apart, in one group.
        NewChangeGroup(QStringLiteral("Add Rooms"));
        Floors = TqvTreeObject::New<TqvArea>(House, false, QString(), QStringLiteral("Floors"));
        // Room 7 is an item of its own: a change of a section tells its item
        // too, which draws every section of the item again.
        Office = TqvTreeObject::New<TqvArea>(House, false, QString(), QStringLiteral("Office"));
        for (int i = 0; i < 24; ++i) {
            auto* s = TqvDrawObject::NewOnPage<TqvAreaSection>(i == 7 ? Office : Floors, Page, QStringLiteral("Room"));
            const double l = (i % 6) * 150 + 20, t = (i / 6) * 150 + 20;
            for (const TFloatPoint& pt : TArrayOfFloatPoint{{l, t}, {l + 100, t}, {l + 100, t + 100}, {l, t + 100}})
                s->GetPoints()->New()->SetPoint(pt);
            s->SetColor(RGBToColor(0, 128, 255));
            s->SetTransparency(150);
            Rooms.push_back(s);
        }
        PostChanges();
        Settle();
    }
    void Settle()
    {
        for (int i = 0; i < 200; ++i) {
            QApplication::processEvents();
            Viewport()->repaint();
            if (View->StaticLayerComplete() && View->TileRenderer()->Queued() == 0
                && View->TileRenderer()->Running() == 0 && !View->TileRenderer()->MakingCopies())
                return;
            View->TileRenderer()->WaitForDone();
        }
    }
    // Pixels of the static layer that differ from a full draw at the same
    // mapping by more than ATolerance levels in a channel.
    int DifferFromAFullDraw(int ATolerance)
    {
        const QImage kept = View->OriginalBuffer();
        View->InvalidateImage();
        Viewport()->repaint();
        const QImage full = View->OriginalBuffer();
        EXPECT_EQ(kept.size(), full.size());
        int differing = 0;
        for (int y = 0; y < std::min(full.height(), kept.height()); ++y)
            for (int x = 0; x < std::min(full.width(), kept.width()); ++x)
                differing += ChannelDifference(kept.pixel(x, y), full.pixel(x, y)) > ATolerance;
        return differing;
    }
    TqvPage* Page = nullptr;
    TqvTakeoffItem* Floors = nullptr;
    TqvTakeoffItem* Office = nullptr;
    std::vector<TqvAreaSection*> Rooms;
};

TEST_F(PlanViewObjectTilesTest, APostedChangeDrawsOnlyTheTilesOfTheChangedObject)
{
    // The 900 x 600 view at 100 % holds 4 x 3 tiles of 256 pixels, each
    // with rooms: a full draw draws all 12.
    QTest::qWait(200);
    View->TakeObjectTilesDrawn();
    View->InvalidateImage();
    Viewport()->repaint();
    EXPECT_EQ(View->TakeObjectTilesDrawn(), 12);
    // Room 7 lies at 170-270 x 170-270: with its outline's margin the tiles
    // of columns and rows 0 and 1. Moved 150 right it reaches column 1 only.
    TqvAreaSection* room = Rooms[7];
    struct Change {
        const char* Group;
        std::function<void()> Apply;
        int MostTiles;
        QPoint Shows;
        QRgb Colour;
    };
    const std::vector<Change> changes{
        {"Color", [&] { room->SetColor(RGBToColor(255, 0, 0)); }, 4, {220, 220}, qRgb(255, 0, 0)},
        {"Move", [&] { room->Move(150, 0); }, 4, {370, 220}, qRgb(255, 0, 0)},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.Group);
        // Whatever the windows still had to do after the last change.
        QTest::qWait(200);
        Viewport()->repaint();
        const QImage before = View->OriginalBuffer();
        View->TakeObjectTilesDrawn();
        NewChangeGroup(QString::fromLatin1(c.Group));
        c.Apply();
        PostChanges();
        QApplication::processEvents();
        Viewport()->repaint();
        const int drawn = View->TakeObjectTilesDrawn();
        EXPECT_GT(drawn, 0);
        EXPECT_LE(drawn, c.MostTiles);
        // The change shows: the place's colour leans to the new one.
        const QRgb now = View->OriginalBuffer().pixel(c.Shows);
        EXPECT_NE(now, before.pixel(c.Shows));
        EXPECT_LT(ChannelDifference(now, c.Colour), ChannelDifference(before.pixel(c.Shows), c.Colour));
        // Cached tiles and drawn ones together match a full draw.
        EXPECT_EQ(DifferFromAFullDraw(3), 0);
    }
}

TEST_F(PlanViewObjectTilesTest, RecordingANewAreaDrawsOnlyTheTilesWhereItsPointsGo)
{
    // Starting a recording makes the item and applies its type; each laid
    // point changes only its section. Neither may draw the whole layer again.
    WithoutUndo([this] {
        Page->SetScaleX(10);
        Page->SetScaleUnits(QStringLiteral("FT"));
    });
    QTest::qWait(200);
    View->TakeObjectTilesDrawn();
    View->InvalidateImage();
    Viewport()->repaint();
    ASSERT_EQ(View->TakeObjectTilesDrawn(), 12);
    ClickButton(Form->btnNewArea);
    ASSERT_NE(Recording(), nullptr);
    Enter();
    MoveTo({5, 5});
    QApplication::processEvents();
    Viewport()->repaint();
    EXPECT_EQ(View->TakeObjectTilesDrawn(), 0) << "starting the recording";
    // Points in the empty band between the rooms of row 0 and row 1 (tiles
    // of row 0, columns 0 and 1).
    for (const TFloatPoint& p : {TFloatPoint{30, 140}, TFloatPoint{300, 140}, TFloatPoint{300, 150}}) {
        Click(p);
        QApplication::processEvents();
        Viewport()->repaint();
        EXPECT_LE(View->TakeObjectTilesDrawn(), 4) << p.X << "," << p.Y;
    }
    Click({30, 150});
    QApplication::processEvents();
    Viewport()->repaint();
    View->TakeObjectTilesDrawn();
    const QRgb inside = View->OriginalBuffer().pixel(View->PageToView({150, 145}).toPoint());
    // Finishing removes the point laid by the double click's first press
    // and the one following the pointer: only the new area's tiles (row 0,
    // columns 0 and 1) are drawn again, with the area now in them.
    Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, At({30, 150}), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, At({30, 150}), Qt::NoButton);
    EXPECT_EQ(Recording(), nullptr);
    QTest::qWait(200);
    Viewport()->repaint();
    const int drawn = View->TakeObjectTilesDrawn();
    EXPECT_GT(drawn, 0) << "finishing the recording";
    EXPECT_LE(drawn, 2) << "finishing the recording";
    EXPECT_NE(View->OriginalBuffer().pixel(View->PageToView({150, 145}).toPoint()), inside);
    // Cached and drawn tiles together match a full draw.
    EXPECT_EQ(DifferFromAFullDraw(3), 0);
}

TEST_F(PlanViewObjectTilesTest, ATypeChangedInAGroupDrawsTheItemsSectionsAndMatchesAFullDraw)
{
    // Applying a type changes an item's look in one update of the windows:
    // the view draws that item's sections again, and only them.
    QTest::qWait(200);
    View->InvalidateImage();
    Viewport()->repaint();
    View->TakeObjectTilesDrawn();
    NewChangeGroup(QStringLiteral("Type"));
    Office->SetType(QStringLiteral("Linear"));
    PostChanges();
    QApplication::processEvents();
    Viewport()->repaint();
    EXPECT_LE(View->TakeObjectTilesDrawn(), 4);
    QTest::qWait(200);
    Viewport()->repaint();
    EXPECT_EQ(DifferFromAFullDraw(3), 0);
}

TEST_F(PlanViewObjectTilesTest, APanTakesTheCachedTilesAndMatchesAFullDraw)
{
    // Panned away by whole pixels and back: the tiles drawn on the way out
    // are taken again, none drawn, and every step matches a full draw.
    View->InvalidateImage();
    Viewport()->repaint();
    for (int step = 0; step < 4; ++step) {
        View->ScrollBy(64, 32);
        Viewport()->repaint();
        ASSERT_TRUE(View->StaticLayerScrolled());
    }
    View->TakeObjectTilesDrawn();
    for (int step = 0; step < 4; ++step) {
        View->ScrollBy(-64, -32);
        Viewport()->repaint();
        ASSERT_TRUE(View->StaticLayerScrolled());
        EXPECT_EQ(View->TakeObjectTilesDrawn(), 0) << step;
    }
    EXPECT_EQ(DifferFromAFullDraw(3), 0);
}

} // namespace

} // namespace qvPlanViewObjectTilesTestFile
