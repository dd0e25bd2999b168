// The plan view's tiles over a zoom: the nearest cached level shows until
// the new level's tiles come; the tile level a scale reads.
#include "qvPlanViewTestSupport.h"
#include "model/qvChangeGroupSteps.h"

#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvPoints.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPlanViewPanTestFile {

namespace {

// Grey and white squares, 50 pixels each, with a thin dark grid.
QImage GridPage(int AWidth, int AHeight)
{
    QImage page(AWidth, AHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int y = 0; y < AHeight; y += 50)
        for (int x = (y / 50) % 2 * 50; x < AWidth; x += 100)
            p.fillRect(x, y, 50, 50, QColor(220, 220, 220));
    p.setPen(QColor(40, 40, 40));
    for (int x = 0; x < AWidth; x += 170)
        p.drawLine(x, 0, x, AHeight);
    return page;
}

int ChannelDifference(QRgb A, QRgb B)
{
    return std::max({std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)), std::abs(qBlue(A) - qBlue(B)),
                     std::abs(qAlpha(A) - qAlpha(B))});
}

class PlanViewPanTest : public PlanViewFixture
{
protected:
    // Area sections in a grid over the page, and count markers (sized by
    // the view's width) between them.
    TqvPage* PageWithObjects()
    {
        TqvPage* page = RasterPage(GridPage(4000, 3000));
        WithoutUndo([&] {
            auto* area = TqvTreeObject::New<TqvArea>(Root, false, QString(), QStringLiteral("Floors"));
            auto* count = TqvTreeObject::New<TqvCount>(Root, false, QString(), QStringLiteral("Outlets"));
            for (int i = 0; i < 60; ++i) {
                auto* s = TqvDrawObject::NewOnPage<TqvAreaSection>(area, page, QStringLiteral("Room"));
                const double l = (i % 10) * 390 + 30, t = (i / 10) * 480 + 40;
                for (const TFloatPoint& pt :
                     TArrayOfFloatPoint{{l, t}, {l + 300, t}, {l + 250, t + 330}, {l, t + 330}})
                    s->GetPoints()->New()->SetPoint(pt);
                s->SetColor(RGBToColor(0, 128, 255));
                s->SetTransparency(150);
                if (i == 12)
                    Room = s;
                auto* c = TqvDrawObject::NewOnPage<TqvCountSection>(count, page, QStringLiteral("Outlet"));
                c->GetPoints()->New()->SetPoint({l + 340, t + 400});
            }
        });
        return page;
    }
    // Every pixel of the static layer against a full draw at the same
    // mapping; the number that differ by more than ATolerance levels in a
    // channel, and the first of them.
    int DifferFromAFullDraw(QPoint& AFirst, int ATolerance = 0)
    {
        const QImage kept = View->OriginalBuffer();
        View->InvalidateImage();
        Viewport()->repaint();
        const QImage full = View->OriginalBuffer();
        EXPECT_EQ(kept.size(), full.size());
        int differing = 0;
        for (int y = 0; y < std::min(full.height(), kept.height()); ++y)
            for (int x = 0; x < std::min(full.width(), kept.width()); ++x)
                if (ChannelDifference(kept.pixel(x, y), full.pixel(x, y)) > ATolerance && differing++ == 0)
                    AFirst = QPoint(x, y);
        return differing;
    }
    TqvAreaSection* Room = nullptr;
};

TEST_F(PlanViewPanTest, AZoomShowsTheNearestCachedLevelUntilItsTilesCome)
{
    // Settled at a quarter, zoomed to a half and to twice: the very next
    // frame, before any new tile can arrive, covers the page with the
    // cached level, never with the background.
    View->SetPage(RasterPage(GridPage(4000, 3000)));
    struct Zoom {
        double From, To;
    };
    for (const Zoom& z : {Zoom{0.25, 0.5}, Zoom{0.5, 2}, Zoom{1, 0.25}}) {
        SCOPED_TRACE(z.To);
        View->Image()->SetScaleAt(z.From, QPointF(0, 0), TFloatPoint{0, 0});
        SettleTiles();
        View->Image()->SetScaleAt(z.To, QPointF(0, 0), TFloatPoint{0, 0});
        Viewport()->repaint();
        if (z.To < z.From) {
            // Zoomed out: the cached finer level covers only where it was.
            const QPoint end = ViewAt({1000, 750});
            EXPECT_NE(View->OriginalBuffer().pixel(end.x() / 2, end.y() / 2), qRgb(158, 149, 139));
            continue;
        }
        EXPECT_FALSE(View->StaticLayerComplete());
        const QImage& layer = View->OriginalBuffer();
        int grey = 0;
        for (int y = 0; y < layer.height(); y += 7)
            for (int x = 0; x < layer.width(); x += 7)
                grey += layer.pixel(x, y) == qRgb(158, 149, 139);
        EXPECT_EQ(grey, 0);
    }
}

TEST_F(PlanViewPanTest, APanByWholePixelsShiftsTheLayerToTheFullDrawsPixels)
{
    // Each step of a pan shifts the static layer and draws only the strips
    // it uncovered; the layer must then match, pixel for pixel, a full draw
    // at the same mapping: tiles, stand-ins, areas with their transparency
    // and the count markers reaching over the strips' edges.
    TqvPage* page = PageWithObjects();
    View->SetPage(page);
    struct Step {
        double Dx, Dy;
    };
    struct Case {
        double Scale;
        bool Shifted;
    };
    const std::vector<Step> sequence{{64, 0}, {64, 0}, {0, 64}, {-64, 0}, {-37, -53}, {3, 1}, {-1, 7}};
    // The offsets keep a fraction of a pixel through the pan: the objects'
    // anti-aliased edges are then placed at other sums of the offset and
    // their points, which round apart by up to 4 levels a channel (2-4
    // measured at every scale, on the edges of the areas and markers only);
    // anything wrong in the strips (a missing tile, object or label) is
    // tens of levels off. Below the tiles' own scale (0.37 reads the half
    // level at 0.74), each tile is shrunk whole: shrunk where the view's edge
    // cuts it, it would be sampled from another start, up to 210 levels
    // apart on its grid lines after a shift.
    for (const Case& c : {Case{1, true}, Case{0.5, true}, Case{2.3, true}, Case{0.37, true}, Case{0.19, true}}) {
        SCOPED_TRACE(c.Scale);
        // Count markers are centred on whole pixels, rounded: the anchor's
        // fraction keeps every marker off a half pixel at these scales,
        // where summed offsets would round either way.
        View->Image()->SetScaleAt(c.Scale, QPointF(0.35, 0.6), TFloatPoint{400, 300});
        SettleTiles();
        for (const Step& st : sequence) {
            SCOPED_TRACE(QStringLiteral("%1,%2").arg(st.Dx).arg(st.Dy).toStdString());
            SettleTiles();
            View->ScrollBy(st.Dx, st.Dy);
            Viewport()->repaint();
            EXPECT_EQ(View->StaticLayerScrolled(), c.Shifted);
            QPoint first;
            EXPECT_EQ(DifferFromAFullDraw(first, 4), 0) << "first at " << first.x() << "," << first.y();
        }
    }
    // A pan by a fraction of a pixel, or with objects changed, draws whole.
    View->ScrollBy(0.5, 0);
    Viewport()->repaint();
    EXPECT_FALSE(View->StaticLayerScrolled());
    View->ScrollBy(10, 0);
    Room->SetColor(RGBToColor(255, 0, 0));
    View->InvalidateImage();
    Viewport()->repaint();
    EXPECT_FALSE(View->StaticLayerScrolled());
}

TEST_F(PlanViewPanTest, TheScaleReadsTheLevelAtLeastAsFineCappedByThePixels)
{
    // The level a view asks for: the coarsest whose tiles are at least as
    // fine as the view, never finer than the page's pixels.
    struct Case {
        double Scale;
        int Level;
    };
    TqvPage* page = RasterPage(GridPage(3000, 2000));
    View->SetPage(page);
    for (const Case& c : {Case{1, 0}, Case{0.5, -1}, Case{0.3, -1}, Case{0.2, -2}, Case{0.125, -3}, Case{3, 0}}) {
        SCOPED_TRACE(c.Scale);
        View->Tiles().Clear();
        View->Image()->SetScaleAt(c.Scale, QPointF(0, 0), TFloatPoint{0, 0});
        SettleTiles();
        const QList<TqvTileKey> keys = View->Tiles().Keys(quintptr(page));
        ASSERT_FALSE(keys.isEmpty());
        for (const TqvTileKey& k : keys)
            EXPECT_EQ(k.Level, c.Level);
    }
    // Exact powers of two read their own level.
    for (const Case& c : {Case{2, 1}, Case{2.1, 2}, Case{0.25, -2}, Case{0.26, -1}, Case{300.0 / 72, 3}})
        EXPECT_EQ(TileLevelFor(c.Scale), c.Level) << c.Scale;
}

} // namespace

} // namespace qvPlanViewPanTestFile
