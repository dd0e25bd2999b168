// The plan view: showing pages, wheel zoom about the pointer, its limits,
// closing with its page, the popup request and the double-click rule, and
// the static layer's pixels.
#include "qvPlanViewTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "qvToolTestSupport.h"

#include <QFile>
#include <QLabel>
#include "shell/forms/qvStatusBar.h"
#include "model/qvAlias.h"
#include "model/qvObjectPaths.h"
#include "pages/qvArea.h"
#include "pages/qvPoints.h"
#include <cmath>

namespace {

// Drives a real plan view with synthetic mouse and wheel events and checks the scale, the shown
// page, the selection, the open or closed state and the painted pixels that result. The tests
// share the fixture's tree, settings and view, which SetUp builds afresh, and read through the
// view's mapping, which turns page points into view points and back. View is a guarded pointer
// that turns null when the form is destroyed, so a null check is how closing is observed. Pixel
// tests call SettleTiles first, because tiles are rendered by workers and arrive later through the
// event loop.
int CountOf(const QString& AText, const QString& APart) { return int(AText.count(APart)); }

TEST_F(PlanViewFixture, WheelZoomKeepsThePointUnderThePointerWithinItsLimits)
{
    TqvPage* page = RasterPage(Filled(4000, 3000));
    View->SetPage(page);
    TqvPlanView* image = View->Image();
    // The cast rounds the expected value to single precision. Without it the exact comparisons
    // with Scale() below could fail in the last digits.
    const double fit20 = double(float(image->ZoomToFitScale(20)));
    const QPoint at(313, 207);
    // Taken once before the loop, so the half-pixel bound applies to the drift summed over all the
    // steps, not just to that of one notch.
    const TFloatPoint under = View->ViewToPage(QPointF(at));
    for (int i = 0; i < 30; ++i) {
        Wheel(at, true);
        const QPointF now = View->PageToView(under);
        ASSERT_LE(std::abs(now.x() - at.x()), 0.5) << "step " << i;
        ASSERT_LE(std::abs(now.y() - at.y()), 0.5) << "step " << i;
    }
    // Thirty notches of 1.4 would multiply the scale by about 24,000, so the loop runs well into
    // the upper limit. Its last steps therefore also check that the point stays put once the scale
    // can grow no more.
    EXPECT_DOUBLE_EQ(image->Scale(), 16);
    for (int i = 0; i < 30; ++i)
        Wheel(at, false);
    EXPECT_DOUBLE_EQ(image->Scale(), fit20);
    // From below the fit-20 scale a wheel-down jumps up to it.
    image->SetScale(fit20 / 3);
    Wheel(at, false);
    EXPECT_DOUBLE_EQ(image->Scale(), fit20);
    // ZoomSpeed 4: each notch is a factor 1.4.
    Wheel(at, true);
    // A tolerance is used here because the product is computed in double precision from an already
    // rounded scale.
    EXPECT_NEAR(image->Scale(), fit20 * 1.4, 1e-6);
}

TEST_F(PlanViewFixture, WheelZoomOnACADPageStopsAt100)
{
    const QString file = LogFolder.filePath(QStringLiteral("Floor.dxf"));
    {
        // The inner block destroys the QFile, which flushes and closes it, before the import below
        // reads the file.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Pairs of group code and value: one LINE on layer 0 from (0, 0) to (400, 200).
        f.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n400.0\n21\n200.0\n31\n0.0\n"
                "0\nENDSEC\n0\nEOF\n");
    }
    TqvPage* page = nullptr;
    WithoutUndo([&] { page = AsPage(CreatePagesFromFile(Root, maIntoBottom, file, false)); });
    // AsPage may give null when the import returns something other than a page, so the test stops
    // here before using it.
    ASSERT_NE(page, nullptr);
    View->SetPage(page);
    for (int i = 0; i < 40; ++i)
        Wheel(QPoint(100, 100), true);
    // Forty notches would multiply the scale by about 700,000 if nothing held it. A raster page
    // stops at 16, so this also shows that the limit depends on the kind of page.
    EXPECT_DOUBLE_EQ(View->Image()->Scale(), 100);
}

TEST_F(PlanViewFixture, ShowingAPageTwiceLogsItOnce)
{
    TqvPage* page = RasterPage(Filled(400, 300), QStringLiteral("Shown Once"));
    const QString line = QStringLiteral("Page shown: ") + page->FullPath();
    // Flushed before each reading of the text, so that entries still waiting fall on the right
    // side of the before and after counts.
    FlushActionLog();
    const int before = CountOf(GetActionLogText(), line);
    View->SetPage(page);
    View->SetPage(page);
    FlushActionLog();
    EXPECT_EQ(CountOf(GetActionLogText(), line) - before, 1);
    // The second SetPage must not count the same view twice.
    EXPECT_EQ(page->VisibleCount(), 1);
    EXPECT_EQ(View->Image()->OverSize(), 200);
    EXPECT_EQ(View->Image()->BitmapSize(), QSize(400, 300));
}

TEST_F(PlanViewFixture, DeletingThePageClosesTheViewMovingItDoesNot)
{
    TqvPage* page = RasterPage(Filled(400, 300));
    View->SetPage(page);
    // Moving: the page leaves its list and comes back with tosMoving set.
    page->SetTreeObjectState(page->TreeObjectState() | tosMoving);
    // Called directly to stand for the notice of a removal, with the page itself left alive in the
    // tree.
    FormList()->ObjectRemoved(page);
    // The flag has to be off again before the deletion below, since it is what marks a removal as
    // part of a move.
    page->SetTreeObjectState(page->TreeObjectState() & ~tosMoving);
    ASSERT_FALSE(View.isNull());
    EXPECT_EQ(View->Page(), page);

    WithoutUndo([page] { page->Delete(); });
    EXPECT_TRUE(View.isNull());
}

TEST_F(PlanViewFixture, JumpLastViewFitsAPageNeverShownAndReturnsToTheLastArea)
{
    Set(QStringLiteral("JUMPLASTVIEW"), Value(true));
    TqvPage* page = RasterPage(Filled(2000, 1000));
    TqvPage* other = RasterPage(Filled(500, 500), QStringLiteral("Other"));
    View->SetPage(page);
    // No area is stored for the page yet, so it is fitted with no margin.
    EXPECT_DOUBLE_EQ(View->Image()->Scale(), View->Image()->ZoomToFitScale(0));

    // Stored while the page is shown. Switching to the other page and back must bring this
    // rectangle up again.
    page->SetZoomRect({100, 100, 300, 200});
    View->SetPage(other);
    View->SetPage(page);
    const TFloatRect shown = View->Image()->Mapping().BitmapViewingRect();
    // The centre is compared rather than the edges, because the view rarely has the rectangle's
    // proportions and shows more in one direction. The centre of 100..300 by 100..200 is (200,
    // 150).
    EXPECT_NEAR((shown.Left + shown.Right) / 2, 200, 1);
    EXPECT_NEAR((shown.Top + shown.Bottom) / 2, 150, 1);
    const TqvViewMapping& m = View->Image()->Mapping();
    // The tighter direction decides. In a view of 900 by 700 that is min(4.5, 7) = 4.5, which
    // leaves about 156 page units visible vertically for a rectangle 100 high.
    EXPECT_NEAR(m.Scale, std::min(m.ViewWidth() / 200.0, m.ViewHeight() / 100.0), 1e-9);
}

// A four-point area section on the page over the page rectangle.
TqvAreaSection* Section(TqvTreeObject* AItem, TqvPage* APage, const TFloatRect& R)
{
    auto* sec = TqvDrawObject::NewOnPage<TqvAreaSection>(AItem, APage, QStringLiteral("Section"));
    // The corners go round the outline in order. Swapping two neighbours would make the sides
    // cross.
    for (const TFloatPoint& pt : TArrayOfFloatPoint{{R.Left, R.Top}, {R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}})
        sec->GetPoints()->New()->SetPoint(pt);
    return sec;
}

TEST_F(PlanViewFixture, ZoomToShowsThePageOfAnObjectOrOfATakeoffItemsSectionsAndFramesThem)
{
    TqvPage* a = RasterPage(Filled(2000, 1500), QStringLiteral("A"));
    TqvPage* b = RasterPage(Filled(2000, 1500), QStringLiteral("B"));
    TqvArea* floors = nullptr;
    TqvAreaSection* onA = nullptr;
    WithoutUndo([&] {
        floors = TqvTreeObject::New<TqvArea>(Root, false, QString(), QStringLiteral("Floors"));
        onA = Section(floors, a, {100, 100, 300, 200});
        Section(floors, b, {400, 300, 800, 600});
        Section(floors, b, {1000, 900, 1200, 1000});
    });
    // A reference to the view's live mapping, so each later read of m sees the result of the
    // latest ZoomTo.
    const TqvViewMapping& m = View->Image()->Mapping();
    // The item's sections on the shown page are framed.
    View->SetPage(b);
    View->ZoomTo(floors, 10);
    // The item's first section lies on A, yet the view stays on B because B already shows some of
    // its sections.
    EXPECT_EQ(View->Page(), b);
    // Only the two sections on the shown page are selected, not the one on A.
    EXPECT_EQ(SelectedObjects()->Count(), 2);
    // The two sections on B together span 400..1200 by 300..1000, a box of 800 by 700 centred on
    // (800, 650). The margin of 10 applies on both sides, hence the 20. For a view of 900 by 700
    // the scale is min(1.1, 0.971) = 0.971.
    const double fit = std::min((m.ViewWidth() - 20) / 800.0, (m.ViewHeight() - 20) / 700.0);
    EXPECT_NEAR(m.Scale, fit, 1e-9);
    EXPECT_NEAR(View->PageToView({800, 650}).x(), m.ViewWidth() / 2.0, 0.5) << "the box's centre in the middle";
    EXPECT_NEAR(View->PageToView({800, 650}).y(), m.ViewHeight() / 2.0, 0.5);

    // A draw object on another page: that page is shown and the object framed.
    View->ZoomTo(onA, 0);
    EXPECT_EQ(View->Page(), a);
    EXPECT_EQ(SelectedObjects()->Count(), 1);
    EXPECT_NEAR(m.Scale, std::min(m.ViewWidth() / 200.0, m.ViewHeight() / 100.0), 1e-9);

    // With none of its sections on the shown page, the item shows the page of
    // its first section (B) and frames what lies there.
    TqvArea* walls = nullptr;
    WithoutUndo([&] { walls = TqvTreeObject::New<TqvArea>(Root, false, QString(), QStringLiteral("Walls")); });
    WithoutUndo([&] { Section(walls, b, {0, 0, 100, 100}); });
    View->ZoomTo(walls, 0);
    EXPECT_EQ(View->Page(), b);
    // Neither a section-less item nor another object changes anything.
    TqvArea* empty = nullptr;
    WithoutUndo([&] { empty = TqvTreeObject::New<TqvArea>(Root, false, QString(), QStringLiteral("Empty")); });
    // Copied by value, because m itself would change along with the view and the comparison at the
    // end would hold regardless.
    const double before = m.Scale;
    View->ZoomTo(empty, 0);
    View->ZoomTo(Root, 0);
    View->ZoomTo(nullptr, 0);
    EXPECT_EQ(View->Page(), b);
    EXPECT_EQ(m.Scale, before);
}

TEST_F(PlanViewFixture, LinkingTheJobAliasToAnotherJobClosesAViewOfTheOldJobsPage)
{
    // A tree of its own: the root, its job alias and two jobs.
    std::unique_ptr<TqvTreeObject> top(TqvTreeObject::New<TqvItem>(nullptr));
    SetRootObject(top.get());
    TqvJobAlias* alias = nullptr;
    TqvTreeObject *house = nullptr, *shed = nullptr;
    TqvPage* page = nullptr;
    // Declared outside the lambdas because both pages, Ground here and Roof further down, are made
    // from it.
    TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(400, 300));
    WithoutUndo([&] {
        alias = TqvTreeObject::New<TqvJobAlias>(top.get(), false, QString(), QStringLiteral("Job"));
        SetJob(alias);
        auto* jobs = TqvTreeObject::New<TqvFolder>(top.get(), false, QString(), QStringLiteral("Jobs"));
        house = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        shed = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("Shed"));
        page = AddPage(house, maIntoBottom, QStringLiteral("Ground"), &graphic);
    });
    View->SetPage(page);
    // The destructor also runs when a failed ASSERT returns early. Being declared after top, it
    // runs before top's own destructor, so the global job and root are cleared before the tree
    // they point into is freed, and the freeing happens inside WithoutUndo.
    struct Reset {
        std::unique_ptr<TqvTreeObject>& Top;
        ~Reset()
        {
            SetJob(nullptr);
            SetRootObject(nullptr);
            WithoutUndo([this] { Top.reset(); });
        }
    } reset{top};
    // An alias that is not the job alias closes nothing.
    TqvAlias* other = nullptr;
    WithoutUndo([&] { other = TqvTreeObject::New<TqvAlias>(top.get(), false, QString(), QStringLiteral("Other")); });
    View->AliasLinked(other);
    ASSERT_FALSE(View.isNull());
    // Another job opened (none was open, so nothing is unloaded): the view
    // of House's page closes.
    WithoutUndo([&] { alias->Open(shed); });
    // Confirms that the link really changed, so the closed view below can be put down to it.
    ASSERT_EQ(alias->LinkedObject(), shed);
    EXPECT_TRUE(View.isNull());
    // A view of the open job's own page stays.
    auto* second = new TImageForm(Pages.get());
    second->AfterConstruction();
    QPointer<TImageForm> kept(second);
    TqvPage* roof = nullptr;
    WithoutUndo([&] { roof = AddPage(shed, maIntoBottom, QStringLiteral("Roof"), &graphic); });
    second->SetPage(roof);
    // The alias now points to Shed, and Roof lies under Shed, so this call must leave the form
    // open.
    second->AliasLinked(alias);
    ASSERT_FALSE(kept.isNull());
    // Freed by hand while its page still exists. The guard frees the tree when the test returns.
    kept->Free();
    EXPECT_TRUE(ObjectIndexListContains(page)) << "closed by the link, not by a deletion";
}

// A tool that takes double clicks and records presses and releases.
class ClickTool : public TMouseAction
{
public:
    // Not owned. It must be set before the tool receives an event, since the handlers write
    // through it unchecked.
    QStringList* Log = nullptr;
    void OnMouseDown(bool&) override { *Log << QStringLiteral("down"); }
    void OnMouseUp() override { *Log << QStringLiteral("up"); }
    void DoubleClick(bool& Handled) override
    {
        *Log << QStringLiteral("double");
        // Reporting the double click as handled is what makes the view swallow the next press and
        // release.
        Handled = true;
    }
};

TEST_F(PlanViewFixture, AHandledDoubleClickSwallowsThePressAndReleaseAfterIt)
{
    View->SetPage(RasterPage(Filled(400, 300)));
    QStringList log;
    auto tool = std::make_unique<ClickTool>();
    tool->Log = &log;
    // The tool is moved away here, so its log has to be attached beforehand.
    TMouseAction::StartTool(std::move(tool), {-1, -1});
    Enter();
    Press(Qt::LeftButton, {50, 50});
    Release(Qt::LeftButton, {50, 50});
    Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {50, 50}, Qt::LeftButton);
    Press(Qt::LeftButton, {50, 50});
    Release(Qt::LeftButton, {50, 50});
    Press(Qt::LeftButton, {50, 50});
    // The first press and release give down and up, and the double click gives double. The pair
    // after it leaves no entry, and the last press gives down again, which shows that just one
    // pair is swallowed.
    EXPECT_EQ(log, QStringList({"down", "up", "double", "down"}));
}

TEST_F(PlanViewFixture, ARightClickOnItsPressPixelAsksForThePopupWithTheHitObject)
{
    TqvPage* page = RasterPage(Filled(400, 300));
    View->SetPage(page);
    QList<TqvObject*> hits;
    int requests = 0;
    // The lambda counts the requests apart from storing the hits, so a request with a null hit
    // would still be counted.
    QObject::connect(View.data(), &TImageForm::PopupMenuRequested, [&](const QPoint&, TqvObject* AHit) {
        ++requests;
        hits << AHit;
    });
    // A shape over the whole page: the pointer hovers it anywhere.
    TqvToolTestShape* shape = nullptr;
    WithoutUndo([&] {
        shape = TqvDrawObject::NewOnPage<TqvToolTestShape>(Root, page, QStringLiteral("Shape"));
        for (const TFloatPoint& p : TArrayOfFloatPoint{{0, 0}, {400, 0}, {400, 300}, {0, 300}})
            shape->GetPoints()->New()->SetPoint(p);
    });
    // The pointer enters and moves with no button held before the press, so that the shape is
    // already hovered when the click comes.
    Enter();
    Move({58, 40}, Qt::NoButton);
    Move({60, 40}, Qt::NoButton);
    Press(Qt::RightButton, {60, 40});
    Release(Qt::RightButton, {60, 40});
    ASSERT_EQ(requests, 1);
    // value(0) gives null for an empty list instead of failing on the index.
    EXPECT_EQ(hits.value(0), shape);

    Press(Qt::RightButton, {60, 40});
    Release(Qt::RightButton, {61, 40});
    EXPECT_EQ(requests, 1) << "one pixel off opens nothing";
}

TEST_F(PlanViewFixture, TheStaticLayerShowsThePageWhereTheMappingPutsIt)
{
    // Four quadrants of known colours.
    QImage picture = Filled(800, 600, qRgb(255, 0, 0));
    // Top left stays red, top right and bottom left become green, and bottom right becomes blue,
    // with the corners meeting at (400, 300).
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (x >= 400 || y >= 300)
                picture.setPixel(x, y, x >= 400 && y >= 300 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
    View->SetPage(RasterPage(picture));
    for (int i = 0; i < 5; ++i)
        Wheel(QPoint(450, 350), true);
    SettleTiles();
    const QImage& layer = View->OriginalBuffer();
    ASSERT_FALSE(layer.isNull());
    const struct {
        TFloatPoint at;
        QRgb colour;
    } probes[] = {{{390, 290}, qRgb(255, 0, 0)}, {{410, 290}, qRgb(0, 255, 0)}, {{410, 310}, qRgb(0, 0, 255)},
                  {{390, 310}, qRgb(0, 255, 0)}};
    int probed = 0;
    for (const auto& p : probes) {
        const QPoint v = View->PageToView(p.at).toPoint();
        // pixel() needs a position inside the image, so probes that fall outside the layer are
        // skipped. The count after the loop keeps such skips from passing unnoticed.
        if (!layer.rect().contains(v))
            continue;
        ++probed;
        // The mask drops the alpha byte, leaving just the colour to compare.
        EXPECT_EQ(layer.pixel(v) & 0xFFFFFF, p.colour & 0xFFFFFF) << p.at.X << "," << p.at.Y;
    }
    EXPECT_EQ(probed, 4);
    EXPECT_EQ(layer.size(), View->Image()->viewport()->size()) << "no buffer beyond the viewport";
}

TEST_F(PlanViewFixture, ALineAcrossTileSeamsIsUnbrokenAndStandInsShowUntilFineTilesCome)
{
    // A one-pixel black line across the page, crossing many tile seams.
    QImage picture = Filled(3000, 2000);
    for (int x = 0; x < 3000; ++x)
        picture.setPixel(x, 1000, qRgb(0, 0, 0));
    View->SetPage(RasterPage(picture));
    // Places page point (0, 1000) at view point (0, 300) at scale 1, so the line should fill a
    // single view row, one page pixel to each view pixel.
    View->Image()->SetScaleAt(1, QPointF(0, 300), TFloatPoint{0, 1000});
    SettleTiles();
    const QImage& layer = View->OriginalBuffer();
    const int y = View->PageToView({0, 1000}).toPoint().y();
    ASSERT_GE(y, 1);
    int black = 0;
    for (int x = 0; x < layer.width(); ++x)
        black += qGray(layer.pixel(x, y)) < 60;
    // The page is wider than the view, so the row must be dark in each column. A gap at a tile
    // seam would lower the count.
    EXPECT_EQ(black, layer.width()) << "row " << y;
    EXPECT_GT(View->Tiles().Count(), 4);

    // Zoomed in twice over: until the fine tiles arrive, the coarser level
    // is scaled in, so the line still shows at once.
    View->Image()->SetScaleAt(4, QPointF(0, 300), TFloatPoint{0, 1000});
    // One repaint with no settling, so the frame is drawn before the finer tiles can be delivered.
    Viewport()->repaint();
    // Half a pixel down is the middle of the line's row. At scale 4 the line is four view pixels
    // thick, so the probe avoids its edges.
    const int y4 = View->PageToView({0, 1000.5}).toPoint().y();
    EXPECT_LT(qGray(View->OriginalBuffer().pixel(100, y4)), 60);
}

TEST_F(PlanViewFixture, StatusPanelsShowThePointerAndZoomAndTheirClicksToggleSettings)
{
    View->SetPage(RasterPage(Filled(400, 300)));
    View->Image()->SetScaleAt(2, QPointF(0, 0), TFloatPoint{0, 0});
    Enter();
    Move({21, 31}, Qt::NoButton);
    TqvStatusBar* bar = View->StatusBar();
    // With the page origin at the view origin and scale 2, view point (21, 31) is page point
    // (10.5, 15.5).
    EXPECT_EQ(bar->Panel(TImageForm::spPosition)->text(), QStringLiteral("10.5, 15.5"));
    EXPECT_EQ(bar->Panel(TImageForm::spZoom)->text(), QStringLiteral("200.0%"));
    const struct {
        int panel;
        const char* setting;
    } cases[] = {{TImageForm::spSnap, "DigitizerSnap"},
                 {TImageForm::spOrtho, "Ortho"},
                 {TImageForm::spFreehand, "Freehand"},
                 {TImageForm::spVerify, "Verify"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The first click must switch the setting on and the second off, so the loop relies on the
        // settings starting off.
        for (bool expected : {true, false}) {
            QTest::mouseClick(bar->Panel(c.panel), Qt::LeftButton);
            // The default passed is the opposite of what is expected, so a setting that was never
            // stored fails the check.
            EXPECT_EQ(Config->GetSettingAsBoolean(QLatin1String(c.setting), !expected), expected);
            EXPECT_EQ(bar->Panel(c.panel)->frameShadow(), expected ? QFrame::Sunken : QFrame::Raised);
        }
    }
}

// Starts tiles rendering for a large page, then ends the view by deleting the
// page or by closing it; the workers' results must find nothing dead (run
// under ASan).
void EndWhileTilesRender(PlanViewFixture* F, QPointer<TImageForm>& AView, TqvPage* APage, bool ADeletePage)
{
    AView->SetPage(APage);
    AView->Image()->SetScale(0.5);
    // repaint() paints at once, and that is what asks for the tiles.
    AView->Image()->viewport()->repaint();
    // Without work still pending, the rest would pass without testing anything.
    EXPECT_GT(AView->TileRenderer()->Queued() + AView->TileRenderer()->Running(), 0);
    if (ADeletePage)
        APage->Delete();
    else
        AView->Free();
    // AView refers to the fixture's own guarded pointer, so a closed view also keeps TearDown from
    // freeing it again.
    EXPECT_TRUE(AView.isNull());
    // Delivers whatever the workers queued, now that the view it was meant for is gone.
    QApplication::processEvents();
}

TEST_F(PlanViewFixture, DeletingThePageWhileTilesRenderIsClean)
{
    EndWhileTilesRender(this, View, RasterPage(Filled(4000, 3000, qRgb(10, 20, 30))), true);
}

TEST_F(PlanViewFixture, ClosingTheViewWhileTilesRenderIsClean)
{
    EndWhileTilesRender(this, View, RasterPage(Filled(4000, 3000, qRgb(10, 20, 30))), false);
}

} // namespace
