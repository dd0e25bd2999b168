// Tiles of the plan view: the page's preview standing in for tiles still to
// come, the smaller copies a zoomed-out raster tile reads,
// PDF pages rendered by the renderer's own thread, and ending the view while
// PDF tiles render; the copies made by the renderer's worker; the overview
// drawn from the renderer's preview.
#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "qvPlanViewTestSupport.h"
#include "workspace/qvPlanOverview.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

// Bands of black and colour on white, four pixels wide, every 64 pixels.
QImage BandedPage(int AWidth, int AHeight)
{
    QImage page(AWidth, AHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int x = 0; x < AWidth; x += 64)
        p.fillRect(x, 0, 4, AHeight, x % 128 ? QColor(200, 0, 0) : QColor(0, 0, 0));
    return page;
}

TEST(TileSourceTest, SmallerCopiesAverageTwoByTwoAndStopNearTheTileSize)
{
    // A one-pixel checker of black and white, odd sizes.
    QImage checker(1031, 601, QImage::Format_RGB32);
    for (int y = 0; y < checker.height(); ++y)
        for (int x = 0; x < checker.width(); ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QList<QImage> copies = SmallerCopies(checker, 256);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].size(), QSize(515, 300));
    EXPECT_EQ(copies[1].size(), QSize(257, 150));
    for (const QImage& copy : copies)
        for (const QPoint& p : {QPoint(0, 0), QPoint(100, 77), QPoint(copy.width() - 1, copy.height() - 1)})
            EXPECT_NEAR(qGray(copy.pixel(p)), 128, 1) << copy.width() << " at " << p.x() << "," << p.y();
    // A picture that is not 32-bit is converted first; a small one gets none.
    QImage mono(600, 600, QImage::Format_Mono);
    mono.fill(0);
    EXPECT_EQ(SmallerCopies(mono, 256).size(), 1);
    EXPECT_TRUE(SmallerCopies(QImage(300, 200, QImage::Format_RGB32), 256).isEmpty());
}

TEST(TileSourceTest, AZoomedOutTileFromTheCopiesMatchesOneFromTheFullPixels)
{
    const QImage page = BandedPage(2048, 1024);
    TqvTileSource full, copied;
    full.Raster = copied.Raster = page;
    full.PageSize = copied.PageSize = page.size();
    copied.Smaller = SmallerCopies(page);
    for (const TqvTileKey& key : {TqvTileKey{0, -1, 1, 0}, TqvTileKey{0, -2, 0, 0}, TqvTileKey{0, -3, 0, 0}}) {
        SCOPED_TRACE(key.Level);
        const QImage a = RenderTile(full, key), b = RenderTile(copied, key);
        int worst = 0;
        for (int y = 0; y < cTileSize; y += 3)
            for (int x = 0; x < cTileSize; ++x) {
                const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                  std::abs(qAlpha(pa) - qAlpha(pb))});
            }
        EXPECT_LE(worst, 40);
        // The bands still show in the tile (not averaged away).
        int dark = 0;
        for (int x = 0; x < cTileSize; ++x)
            dark += qGreen(b.pixel(x, 10)) < 200;
        EXPECT_GT(dark, 0);
    }
}

TEST(TileRendererTest, TheWorkerMakesTheCopiesAndLaterTilesReadThem)
{
    const QImage page = BandedPage(2048, 1024);
    auto pending = std::make_shared<TqvTileSource>();
    pending->Raster = page;
    pending->PageSize = page.size();
    pending->CopiesPending = true;
    TqvTileSource copied = *pending;
    copied.Smaller = SmallerCopies(page);
    copied.CopiesPending = false;
    // Levels 0 and above read the full pixels; below, a copy.
    EXPECT_FALSE(TileUsesCopy(copied, 0));
    EXPECT_TRUE(TileUsesCopy(copied, -1));
    EXPECT_FALSE(TileUsesCopy(TqvTileSource{}, -1));

    TqvTileRenderer renderer;
    std::shared_ptr<const TqvTileSource> replaced;
    renderer.OnSourceCopied = [&](const std::shared_ptr<const TqvTileSource>& ASource) { replaced = ASource; };
    QHash<TqvTileKey, QImage> tiles;
    renderer.OnTileReady = [&](const TqvTileKey& AKey, const QImage& ATile) { tiles.insert(AKey, ATile); };
    renderer.SetSource(7, pending);
    EXPECT_TRUE(renderer.MakingCopies());
    const TqvTileKey key{7, -2, 0, 0};
    for (int i = 0; i < 500 && !replaced; ++i) {
        renderer.WaitForDone();
        QApplication::processEvents();
    }
    ASSERT_TRUE(replaced);
    EXPECT_EQ(renderer.Source(), replaced.get());
    EXPECT_FALSE(renderer.MakingCopies());
    EXPECT_FALSE(replaced->CopiesPending);
    EXPECT_EQ(replaced->Id, pending->Id);
    ASSERT_EQ(replaced->Smaller.size(), copied.Smaller.size());
    for (int i = 0; i < copied.Smaller.size(); ++i)
        EXPECT_EQ(replaced->Smaller[i], copied.Smaller[i]) << i;
    // A tile asked for now is the one the copies give, pixel for pixel.
    renderer.Request({key});
    for (int i = 0; i < 500 && !tiles.contains(key); ++i) {
        renderer.WaitForDone();
        QApplication::processEvents();
    }
    ASSERT_TRUE(tiles.contains(key));
    EXPECT_EQ(tiles[key], RenderTile(copied, key));
}

TEST(TileRendererTest, ANewSourceOrTheRendererGoingStopsTheCopiesBeingMade)
{
    const QImage page = BandedPage(6000, 6000);
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        auto pending = std::make_shared<TqvTileSource>();
        pending->Raster = page;
        pending->PageSize = page.size();
        pending->CopiesPending = true;
        bool copied = false;
        {
            TqvTileRenderer renderer;
            renderer.OnSourceCopied = [&](const std::shared_ptr<const TqvTileSource>&) { copied = true; };
            renderer.SetSource(1, pending);
            renderer.Request({TqvTileKey{1, -3, 0, 0}});
            if (replace) {
                // The old copies never arrive, not even as the new source's.
                renderer.SetSource(2, nullptr);
                EXPECT_FALSE(renderer.MakingCopies());
                renderer.WaitForDone();
                QApplication::processEvents();
                EXPECT_FALSE(copied);
            }
        }
        QApplication::processEvents();
        EXPECT_FALSE(copied);
    }
}

TEST(TileSourceTest, APdfBlockRenderedAtOnceCutsIntoTheSameTilesAsSingleRenders)
{
    TempDataDir folder;
    const QString file = folder.filePath(QStringLiteral("Grid.pdf"));
    PdfFixturePage sheet;
    sheet.Size = QSizeF(600, 400);
    sheet.GridCells = 12;
    sheet.Boxes = {QRectF(130, 90, 100, 60)};
    ASSERT_TRUE(MakePdfFixture(file, {sheet}));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TqvTileSource source;
    source.PdfData = f.readAll();
    source.PageSize = QSize(600, 400);
    QList<TqvTileKey> keys;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            keys << TqvTileKey{0, 1, c, r};
    const QList<QImage> block = RenderTiles(source, keys);
    ASSERT_EQ(block.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage single = RenderTile(source, keys[i]);
        int differing = 0;
        for (int y = 0; y < cTileSize; ++y)
            for (int x = 0; x < cTileSize; ++x)
                differing += qGray(single.pixel(x, y)) / 64 != qGray(block[i].pixel(x, y)) / 64;
        EXPECT_LE(differing, cTileSize) << "at most a line of pixels differs";
    }
    // The box (130..230, 90..150, twice the size at level 1) in the second
    // tile of the first row.
    EXPECT_EQ(qGray(block[1].pixel(2 * 180 - cTileSize, 2 * 120)), 0);
    ReleaseThreadPdf();
}

TEST_F(PlanViewFixture, ShrunkTilesShowNoSeamsAndKeepThinLines)
{
    // White with one-pixel black lines every 100 pixels, shown at 0.3 (tiles
    // of the 0.5 level shrunk by 0.6).
    QImage picture = Filled(3000, 2000);
    for (int y = 50; y < 2000; y += 100)
        for (int x = 0; x < 3000; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    View->SetPage(RasterPage(picture));
    View->Image()->SetScaleAt(0.3, QPointF(0, 0), TFloatPoint{0, 0});
    SettleTiles();
    const QImage& layer = View->OriginalBuffer();
    const QPoint end = View->PageToView({3000, 2000}).toPoint();
    int dark = 0;
    for (int x = 2; x < std::min(end.x(), layer.width()) - 2; ++x) {
        // Between two lines the page is white, seams or not.
        for (int y = 2; y < std::min(end.y(), layer.height()) - 2; ++y) {
            const double pageY = View->ViewToPage(QPointF(x, y)).Y;
            const double fromLine = std::fmod(pageY - 50 + 1000, 100.0);
            if (fromLine > 8 && fromLine < 92) {
                ASSERT_GE(qGray(layer.pixel(x, y)), 250) << x << "," << y;
            }
        }
        // Each line still shows in every column.
        dark += qGray(layer.pixel(x, View->PageToView({0, 450.5}).toPoint().y())) < 200;
    }
    EXPECT_GT(dark, (std::min(end.x(), layer.width()) - 4) * 9 / 10);
}

TEST_F(PlanViewFixture, AZoomedOutRasterPageEndsDrawnFromTheCopies)
{
    // The first tiles may read the full pixels; once settled, every visible
    // tile is the one the copies give.
    const QImage picture = BandedPage(3000, 2000);
    TqvPage* page = RasterPage(picture);
    View->SetPage(page);
    View->Image()->SetScaleAt(0.2, QPointF(0, 0), TFloatPoint{0, 0});
    Viewport()->repaint();
    SettleTiles();
    ASSERT_TRUE(View->StaticLayerComplete());
    const TqvTileSource* source = View->TileRenderer()->Source();
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->CopiesPending);
    TqvTileSource copied = *source;
    copied.Smaller = SmallerCopies(copied.Raster);
    int checked = 0;
    for (const TqvTileKey& k : View->Tiles().Keys(quintptr(page)))
        if (TileUsesCopy(copied, k.Level)) {
            EXPECT_EQ(*View->Tiles().Find(k), RenderTile(copied, k)) << k.Level << " " << k.Col << "," << k.Row;
            ++checked;
        }
    EXPECT_GT(checked, 0);
}

class PdfPlanViewTest : public PlanViewFixture
{
protected:
    // A two-page PDF: a box at the left of page 1, at the right of page 2.
    TqvPage* PdfPage(int APageIndex)
    {
        const QString file = LogFolder.filePath(QStringLiteral("Plan.pdf"));
        if (!QFile::exists(file)) {
            PdfFixturePage one, two;
            one.Size = two.Size = QSizeF(600, 400);
            one.Boxes = {QRectF(50, 100, 150, 200)};
            two.Boxes = {QRectF(400, 100, 150, 200)};
            EXPECT_TRUE(MakePdfFixture(file, {one, two}));
            WithoutUndo([&] { Created = CreatePagesFromFile(Root, maIntoBottom, file, false); });
        }
        // The file's pages in order under the item made for it.
        QList<TqvPage*> pages;
        std::function<void(TqvTreeObject*)> walk = [&](TqvTreeObject* o) {
            if (TqvPage* p = AsPage(o))
                pages << p;
            for (int i = 0; i < o->Items()->Count(); ++i)
                walk(o->Items()->GetItem(i));
        };
        walk(Created);
        return APageIndex < pages.size() ? pages[APageIndex] : nullptr;
    }
    QRgb At(const TFloatPoint& APagePoint)
    {
        return View->OriginalBuffer().pixel(View->PageToView(APagePoint).toPoint()) & 0xFFFFFF;
    }
    TqvTreeObject* Created = nullptr;
};

TEST_F(PdfPlanViewTest, APdfPageIsDrawnFromTilesItsOwnSheetAtEveryZoom)
{
    const struct {
        int page;
        TFloatPoint box, blank;
    } cases[] = {{0, {190, 200}, {410, 200}}, {1, {410, 200}, {190, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        TqvPage* page = PdfPage(c.page);
        ASSERT_NE(page, nullptr);
        View->SetPage(page);
        for (double scale : {1.0, 2.5}) {
            View->Image()->SetScaleAt(scale, QPointF(450, 350), TFloatPoint{300, 200});
            SettleTiles();
            ASSERT_TRUE(View->TileRenderer()->Source() && View->TileRenderer()->Source()->IsPdf());
            EXPECT_GT(View->Tiles().Count(), 0);
            EXPECT_EQ(At(c.box), 0u) << scale;
            EXPECT_EQ(At(c.blank), 0xFFFFFFu) << scale;
        }
    }
}

// The plan view's background colour, shown where the page has no picture.
bool IsBackground(QRgb APixel) { return (APixel & 0xFFFFFF) == (qRgb(158, 149, 139) & 0xFFFFFF); }

// Whether some view pixel inside the page's rectangle shows the background.
bool EmptyPlaceOnPage(TImageForm* AView, const QSizeF& APage)
{
    const QImage& layer = AView->OriginalBuffer();
    const QRect page = QRectF(AView->PageToView({0, 0}), AView->PageToView({APage.width(), APage.height()}))
                           .toAlignedRect()
                           .adjusted(1, 1, -2, -2)
        & layer.rect();
    for (int y = page.top(); y <= page.bottom(); ++y)
        for (int x = page.left(); x <= page.right(); ++x)
            if (IsBackground(layer.pixel(x, y)))
                return true;
    return false;
}

TEST_F(PlanViewFixture, AColdRasterPageShowsItsPreviewInTheFirstFrameAtEveryZoom)
{
    // No tile can have come before the first frame (they come by queued
    // calls), yet no place of the page is empty: the preview stands in.
    QImage picture = Filled(6000, 4000);
    QPainter(&picture).fillRect(0, 0, 200, 200, Qt::black);
    TqvPage* page = RasterPage(picture);
    for (double scale : {0.1, 0.3, 1.0, 3.0}) {
        SCOPED_TRACE(scale);
        View->DropTiles();
        View->Tiles().Clear();
        View->SetPage(page);
        View->Image()->SetScaleAt(scale, QPointF(0, 0), TFloatPoint{0, 0});
        View->InvalidateImage();
        Viewport()->repaint();
        ASSERT_FALSE(View->StaticLayerComplete());
        EXPECT_TRUE(View->StaticLayerCovered());
        EXPECT_FALSE(EmptyPlaceOnPage(View, picture.size()));
        // The black block shows dark, white beside it light.
        EXPECT_LT(qGray(View->OriginalBuffer().pixel(ViewAt({100, 100}))), 64);
        EXPECT_GT(qGray(View->OriginalBuffer().pixel(ViewAt({250, 100}))), 200);
        SettleTiles();
        EXPECT_TRUE(View->StaticLayerComplete());
    }
}

TEST(TileSourceTest, APreviewIsTheWholePageAtMostItsSideLong)
{
    TqvTileSource source;
    source.Raster = BandedPage(3000, 2000);
    source.PageSize = QSize(3000, 2000);
    const QImage preview = RenderPreview(source);
    EXPECT_EQ(preview.size(), QSize(cPreviewSide, 682));
    // A page smaller than the preview keeps its size; no page, no preview.
    source.Raster = BandedPage(300, 200);
    source.PageSize = QSize(300, 200);
    EXPECT_EQ(RenderPreview(source).size(), QSize(300, 200));
    source.PageSize = QSize();
    EXPECT_TRUE(RenderPreview(source).isNull());
}

TEST_F(PdfPlanViewTest, APdfPageZoomedWhereNoTileIsCachedPaintsFromItsPreviewAtOnce)
{
    TqvPage* page = PdfPage(0);
    ASSERT_NE(page, nullptr);
    View->SetPage(page);
    View->Image()->SetScaleAt(1, QPointF(0, 0), TFloatPoint{0, 0});
    SettleTiles();
    // The preview is rendered after the first tiles.
    for (int i = 0; i < 200 && View->TileRenderer()->Preview().isNull(); ++i) {
        View->TileRenderer()->WaitForDone();
        QApplication::processEvents();
    }
    ASSERT_FALSE(View->TileRenderer()->Preview().isNull());
    EXPECT_EQ(View->TileRenderer()->Preview().size(), QSize(cPreviewSide, 682));
    // No level cached any more: the first frame at a new zoom shows the
    // preview, the box dark and the blank white, and no empty place.
    View->Tiles().Clear();
    View->Image()->SetScaleAt(3, QPointF(450, 350), TFloatPoint{300, 200});
    Viewport()->repaint();
    ASSERT_FALSE(View->StaticLayerComplete());
    EXPECT_TRUE(View->StaticLayerCovered());
    EXPECT_FALSE(EmptyPlaceOnPage(View, QSizeF(600, 400)));
    EXPECT_LT(qGray(At({190, 200})), 64);
    EXPECT_GT(qGray(At({410, 200})), 240);
    SettleTiles();
    EXPECT_EQ(At({190, 200}), 0u);
}

TEST_F(PdfPlanViewTest, ShowingAPageMakesThePreviewsOfThePagesBesideItThatHaveNone)
{
    // Both previews gone (dropped for pages shown since): showing the first
    // page makes its own again and the second's too, the next one shown.
    TqvPage* first = PdfPage(0);
    TqvPage* second = PdfPage(1);
    ASSERT_TRUE(first && second);
    WaitForPagePreviews();
    first->ForgetPreview();
    second->ForgetPreview();
    View->SetPage(first);
    WaitForPagePreviews();
    EXPECT_TRUE(first->HasPreview());
    EXPECT_TRUE(second->HasPreview());
}

TEST_F(PdfPlanViewTest, APageKeptPreviewPaintsTheFirstFrameAndTheSharpTilesReplaceIt)
{
    // The page's preview, made in the background when the page was added,
    // covers the first frame of a cold show: no render waits for it. The
    // box's right edge (x 200) falls inside a preview pixel, so the preview
    // shows it soft at 3 x; the tiles then show it sharp.
    TqvPage* page = PdfPage(0);
    ASSERT_NE(page, nullptr);
    WaitForPagePreviews();
    ASSERT_TRUE(page->HasPreview());
    auto grays = [&] {
        QList<int> row;
        for (double x = 194; x <= 206; x += 0.25)
            row << qGray(At({x, 200}));
        return row;
    };
    auto soft = [](const QList<int>& ARow) {
        return std::any_of(ARow.begin(), ARow.end(), [](int g) { return g > 20 && g < 235; });
    };
    View->SetPage(page);
    View->DropTiles();
    View->Tiles().Clear();
    View->TileRenderer()->Cancel();
    View->Image()->SetScaleAt(3, QPointF(450, 350), TFloatPoint{200, 200});
    View->InvalidateImage();
    Viewport()->repaint();
    const TqvTileSource* source = View->TileRenderer()->Source();
    ASSERT_TRUE(source && source->IsPdf());
    const QImage kept = page->Preview(source->PreviewKey);
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(View->TileRenderer()->Preview().cacheKey(), kept.cacheKey());
    EXPECT_FALSE(View->TileRenderer()->ViewPartAsked());
    EXPECT_FALSE(View->StaticLayerComplete());
    EXPECT_TRUE(View->StaticLayerCovered());
    EXPECT_FALSE(EmptyPlaceOnPage(View, QSizeF(600, 400)));
    EXPECT_LT(qGray(At({150, 200})), 64);
    EXPECT_GT(qGray(At({250, 200})), 240);
    EXPECT_TRUE(soft(grays()));
    SettleTiles();
    ASSERT_TRUE(View->StaticLayerComplete());
    EXPECT_FALSE(soft(grays()));
    EXPECT_EQ(At({199, 200}), 0u);
    EXPECT_EQ(At({201, 200}), 0xFFFFFFu);

    // A page without one keeps the preview its first show renders.
    page->ForgetPreview();
    View->DropTiles();
    View->Tiles().Clear();
    View->TileRenderer()->Cancel();
    View->Image()->ZoomToFit();
    View->InvalidateImage();
    Viewport()->repaint();
    for (int i = 0; i < 200 && View->TileRenderer()->Preview().isNull(); ++i) {
        View->TileRenderer()->WaitForDone();
        QApplication::processEvents();
    }
    ASSERT_FALSE(View->TileRenderer()->Preview().isNull());
    EXPECT_FALSE(page->Preview(View->TileRenderer()->Source()->PreviewKey).isNull());
    SettleTiles();
}

TEST_F(PdfPlanViewTest, APdfPageShownColdOrderPartInViewPreviewAndTilesByTheShareInView)
{
    // Zoomed in (a small share of the page in view), a cold page is first
    // covered by one render of just the view's area, before any tile or the
    // preview; seen whole, the preview comes first and no view part is made.
    TqvPage* page = PdfPage(0);
    ASSERT_NE(page, nullptr);
    View->SetPage(page);
    struct Case {
        double Scale;
        bool ViewPart;
    };
    for (const Case& c : {Case{4, true}, Case{1, false}}) {
        SCOPED_TRACE(c.Scale);
        View->DropTiles();
        View->Tiles().Clear();
        // The box's right edge (x 200) in the middle of the view.
        View->Image()->SetScaleAt(c.Scale, QPointF(450, 350), TFloatPoint{200, 200});
        View->InvalidateImage();
        Viewport()->repaint();
        EXPECT_EQ(View->TileRenderer()->ViewPartAsked(), c.ViewPart);
        // The PDF thread's results in the order rendered; the frame below
        // sees none of the tiles.
        View->TileRenderer()->WaitForDone();
        QApplication::processEvents();
        if (c.ViewPart) {
            // The view's area at the view's scale: the box's edge in its middle.
            const QImage& part = View->TileRenderer()->ViewPart();
            const QRectF rect = View->TileRenderer()->ViewPartRect();
            ASSERT_FALSE(part.isNull());
            EXPECT_NEAR(rect.width() * c.Scale, part.width(), 1);
            EXPECT_TRUE(rect.contains(QPointF(150, 200)) && rect.contains(QPointF(250, 200)));
            auto partAt = [&](double AX, double AY) {
                return qGray(part.pixel(int((AX - rect.x()) * c.Scale), int((AY - rect.y()) * c.Scale)));
            };
            EXPECT_LT(partAt(150, 200), 64);
            EXPECT_GT(partAt(250, 200), 240);
        } else {
            EXPECT_TRUE(View->TileRenderer()->ViewPart().isNull());
            ASSERT_FALSE(View->TileRenderer()->Preview().isNull());
        }
        View->Tiles().Clear();
        Viewport()->repaint();
        EXPECT_TRUE(View->StaticLayerCovered());
        EXPECT_FALSE(EmptyPlaceOnPage(View, QSizeF(600, 400)));
        EXPECT_LT(qGray(At({150, 200})), 64);
        EXPECT_GT(qGray(At({250, 200})), 240);
        SettleTiles();
        EXPECT_EQ(At({150, 200}), 0u);
    }
}

TEST_F(PdfPlanViewTest, TheOverviewShowsThePreviewAndNeverRendersThePageItself)
{
    // The pages shown cold in turn, at fit, at 100 % and at 4 x: the
    // overview's page stays white until the renderer's preview comes (a
    // render of the page on the main thread would show the box at once),
    // then shows the box shrunk from it; page 2's box lies at the right.
    const struct {
        int Page;
        double Scale;
        TFloatPoint Box, Blank;
    } cases[] = {{0, 0, {120, 200}, {450, 200}}, {1, 1, {480, 200}, {120, 200}}, {0, 4, {120, 200}, {450, 200}}};
    TqvOverviewView* overview = View->OverviewPanel()->Overview();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scale);
        TqvPage* page = PdfPage(c.Page);
        ASSERT_NE(page, nullptr);
        // Cold: without the preview the page keeps.
        WaitForPagePreviews();
        page->ForgetPreview();
        View->SetPage(page);
        if (c.Scale > 0)
            View->Image()->SetScaleAt(c.Scale, QPointF(0, 0), TFloatPoint{0, 0});
        else
            View->Image()->ZoomToFit();
        View->DropTiles();
        View->Tiles().Clear();
        View->InvalidateImage();
        Viewport()->repaint();
        overview->repaint();
        ASSERT_EQ(overview->PageLoaded(), page);
        auto shown = [&](const TFloatPoint& APoint) {
            return qGray(overview->Buffer().pixel(overview->PageToControl(APoint).toPoint()));
        };
        EXPECT_TRUE(overview->PageBuffer().isNull());
        EXPECT_GT(shown(c.Box), 240);
        for (int i = 0; i < 200 && View->PagePreview().isNull(); ++i) {
            View->TileRenderer()->WaitForDone();
            QApplication::processEvents();
            Viewport()->repaint();
        }
        ASSERT_FALSE(View->PagePreview().isNull());
        QApplication::processEvents();
        overview->repaint();
        ASSERT_FALSE(overview->PageBuffer().isNull());
        EXPECT_LT(shown(c.Box), 64);
        EXPECT_GT(shown(c.Blank), 240);
        SettleTiles();
    }
}

TEST_F(PdfPlanViewTest, AnEncryptedPdfWithItsPasswordUnsavedIsDrawnAfterOnePrompt)
{
    // "Save Password" left unticked: the tiles, rendered by the workers from
    // a copy of the document, still open it, and nothing asks again.
    ScriptedDialogService dialogs;
    dialogs.answerPassword(QStringLiteral("s3cret"), /*ASavePassword=*/false);
    const QString plain = LogFolder.filePath(QStringLiteral("Open.pdf"));
    const QString locked = LogFolder.filePath(QStringLiteral("Locked.pdf"));
    PdfFixturePage sheet;
    sheet.Size = QSizeF(600, 400);
    sheet.Boxes = {QRectF(50, 100, 150, 200)};
    ASSERT_TRUE(MakePdfFixture(plain, {sheet}));
    const QString error = EncryptPdfFixture(plain, locked, QStringLiteral("s3cret"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TqvTreeObject* made = nullptr;
    WithoutUndo([&] { made = CreatePagesFromFile(Root, maIntoBottom, locked, false); });
    ASSERT_NE(made, nullptr);
    TqvPage* page = AsPage(made);
    for (int i = 0; !page && i < made->Items()->Count(); ++i)
        page = AsPage(made->Items()->GetItem(i));
    ASSERT_NE(page, nullptr);
    View->SetPage(page);
    for (double scale : {1.0, 2.5}) {
        View->Image()->SetScaleAt(scale, QPointF(450, 350), TFloatPoint{300, 200});
        SettleTiles();
        ASSERT_TRUE(View->TileRenderer()->Source() && View->TileRenderer()->Source()->IsPdf());
        EXPECT_EQ(At({190, 200}), 0u) << scale;
        EXPECT_EQ(At({410, 200}), 0xFFFFFFu) << scale;
    }
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);
}

TEST_F(PdfPlanViewTest, ClosingTheViewOrDeletingThePageWhilePdfTilesRenderIsClean)
{
    for (bool deletePage : {false, true}) {
        SCOPED_TRACE(deletePage);
        TqvPage* page = PdfPage(0);
        ASSERT_NE(page, nullptr);
        if (!View) {
            View = NewShownPlanView(Pages.get());
        }
        View->SetPage(page);
        View->Image()->SetScale(6);
        Viewport()->repaint();
        EXPECT_GT(View->TileRenderer()->Queued() + View->TileRenderer()->Running(), 0);
        if (deletePage)
            page->Delete();
        else
            View->Free();
        EXPECT_TRUE(View.isNull());
        QApplication::processEvents();
    }
}

} // namespace
