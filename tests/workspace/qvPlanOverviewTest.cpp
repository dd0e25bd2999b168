// The plan view's overview over a real plan view and a page in a temporary
// folder storage: the panel's place, its toggle and setting, clicks and
// drags that centre the view, the wheel that zooms about the view's middle,
// resizing by the strips, the visible-area mark and the cached page picture.
#include "app/qvStartup.h"
#include "qvSelectToolsTestSupport.h"
#include "workspace/qvPlanOverview.h"

namespace {
class PlanOverviewTest : public SelectToolsFixture
{
protected:
    TqvPlanOverview* Panel() const { return View->OverviewPanel(); }
    TqvOverviewView* Overview() const { return View->OverviewPanel()->Overview(); }
    void MouseOn(QWidget* AWidget, QEvent::Type AType, const QPoint& AAt, Qt::MouseButton AButton,
                 Qt::MouseButtons AHeld)
    {
        QMouseEvent e(AType, QPointF(AAt), QPointF(AWidget->mapToGlobal(AAt)), AButton, AHeld, Qt::NoModifier);
        QApplication::sendEvent(AWidget, &e);
    }
    // The page point in the middle of the view.
    TFloatPoint ViewCentre() const
    {
        const TqvViewMapping& m = View->Image()->Mapping();
        return View->ViewToPage(QPointF(m.ViewWidth() / 2.0, m.ViewHeight() / 2.0));
    }
    QImage Picture() { return Overview()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Drags the panel's strip from AAt (panel coordinates) by ADelta.
    void DragStrip(const QPoint& AAt, const QPoint& ADelta)
    {
        MouseOn(Panel(), QEvent::MouseMove, AAt, Qt::NoButton, Qt::NoButton);
        MouseOn(Panel(), QEvent::MouseButtonPress, AAt, Qt::LeftButton, Qt::LeftButton);
        MouseOn(Panel(), QEvent::MouseMove, AAt + ADelta, Qt::NoButton, Qt::LeftButton);
        MouseOn(Panel(), QEvent::MouseButtonRelease, AAt + ADelta, Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(PlanOverviewTest, SitsAtTheBottomLeftAndTheToggleWritesTheSetting)
{
    const int bottom = View->Image()->Mapping().ViewHeight();
    EXPECT_TRUE(View->OverviewVisible());
    EXPECT_EQ(Panel()->geometry().bottomLeft(), QPoint(0, bottom - 1));
    EXPECT_EQ(View->OverviewToggle()->geometry(), QRect(0, bottom - 18, 18, 18));
    QWidget* toggle = View->OverviewToggle();
    MouseOn(toggle, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    MouseOn(toggle, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(View->OverviewVisible());
    EXPECT_FALSE(Config->GetSettingAsBoolean(QStringLiteral("Show Overview"), true));
    // A release outside the button leaves it as it is, and writes it again.
    Config->SetSetting(QStringLiteral("Show Overview"), Value(true), false);
    MouseOn(toggle, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    MouseOn(toggle, QEvent::MouseButtonRelease, QPoint(40, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(View->OverviewVisible());
    EXPECT_FALSE(Config->GetSettingAsBoolean(QStringLiteral("Show Overview"), true));
    MouseOn(toggle, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    MouseOn(toggle, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(View->OverviewVisible());
    EXPECT_TRUE(Config->GetSettingAsBoolean(QStringLiteral("Show Overview"), false));
    // A new view reads it.
    Set(QStringLiteral("Show Overview"), Value(false));
    auto* other = new TImageForm(Pages.get());
    EXPECT_FALSE(other->OverviewVisible());
    other->Free();
}

TEST_F(PlanOverviewTest, PressAndDragCentreTheViewOnThePagePoint)
{
    View->Image()->SetScale(4);
    for (const TFloatPoint& target : {TFloatPoint{100, 150}, TFloatPoint{350, 40}}) {
        const QPoint at = Overview()->PageToControl(target).toPoint();
        MouseOn(Overview(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(Overview()->Panning());
        const double tolerance = 1 / Overview()->Scale();
        EXPECT_NEAR(ViewCentre().X, target.X, tolerance);
        EXPECT_NEAR(ViewCentre().Y, target.Y, tolerance);
        const QPoint next = Overview()->PageToControl({200, 200}).toPoint();
        MouseOn(Overview(), QEvent::MouseMove, next, Qt::NoButton, Qt::LeftButton);
        EXPECT_NEAR(ViewCentre().X, 200, tolerance);
        MouseOn(Overview(), QEvent::MouseButtonRelease, next, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(Overview()->Panning());
        // A move after the release leaves the view.
        const TFloatPoint before = ViewCentre();
        MouseOn(Overview(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        EXPECT_NEAR(ViewCentre().X, before.X, 1e-9);
    }
}

TEST_F(PlanOverviewTest, WheelZoomsTheViewAboutItsMiddle)
{
    View->Image()->SetScale(2);
    const TFloatPoint centre = ViewCentre();
    const double scale = View->ZoomScale();
    QWheelEvent e(QPointF(5, 5), QPointF(Overview()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Overview(), &e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_GT(View->ZoomScale(), scale);
    EXPECT_NEAR(ViewCentre().X, centre.X, 1);
    EXPECT_NEAR(ViewCentre().Y, centre.Y, 1);
}

TEST_F(PlanOverviewTest, StripsResizeThePanelKeepingItsBottomAndAtLeastTenPixels)
{
    const int bottom = Panel()->geometry().bottom();
    const struct {
        QPoint At;
        QPoint Delta;
        int Width, Height;
        Qt::CursorShape Cursor;
    } cases[] = {
        {{50, 2}, {0, -40}, 140, 140, Qt::SizeVerCursor},
        {{137, 60}, {30, 0}, 170, 140, Qt::SizeHorCursor},
        {{165, 3}, {-20, -10}, 150, 150, Qt::SizeBDiagCursor},
        {{147, 60}, {-500, 0}, 10, 150, Qt::SizeHorCursor},
        // Ten wide, the whole top is the corner zone.
        {{5, 2}, {0, 500}, 10, 10, Qt::SizeBDiagCursor},
    };
    for (const auto& c : cases) {
        DragStrip(c.At, c.Delta);
        EXPECT_EQ(Panel()->cursor().shape(), c.Cursor);
        EXPECT_EQ(Panel()->width(), c.Width);
        EXPECT_EQ(Panel()->height(), c.Height);
        EXPECT_EQ(Panel()->geometry().bottom(), bottom);
        EXPECT_EQ(Panel()->x(), 0);
    }
}

TEST_F(PlanOverviewTest, MarksTheVisibleAreaAndKeepsThePagePictureWhileScrolling)
{
    View->Image()->SetScaleAt(4, QPointF(0, 0), TFloatPoint{0, 0});
    QImage picture = Picture();
    const TRect mark = Overview()->AreaMark();
    const QPoint inside((mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2);
    const QPoint outside = Overview()->PageToControl({350, 250}).toPoint();
    // White page under the blue mark at alpha 100; plain white beside it.
    const QColor marked(picture.pixel(inside));
    EXPECT_NEAR(marked.red(), (98 * 100 + 255 * 155) / 255, 2);
    EXPECT_NEAR(marked.blue(), (200 * 100 + 255 * 155) / 255, 2);
    EXPECT_EQ(QColor(picture.pixel(outside)), QColor(Qt::white));
    // Beside the page: the overview's grey.
    EXPECT_EQ(QColor(picture.pixel(0, 0)), QColor(163, 163, 163));

    const qint64 cached = Overview()->PageBuffer().cacheKey();
    ASSERT_FALSE(Overview()->PageBuffer().isNull());
    View->Image()->ScrollBy(200, 150);
    picture = Picture();
    EXPECT_EQ(Overview()->PageBuffer().cacheKey(), cached) << "scrolling only moves the mark";
    EXPECT_NE(Overview()->AreaMark().Left, mark.Left);
    // Page (10, 10) was in the visible area and is no longer.
    EXPECT_EQ(QColor(picture.pixel(Overview()->PageToControl({10, 10}).toPoint())), QColor(Qt::white));

    // An object added shows without a new page picture.
    const QImage without = picture;
    NewSection(Floors, Square(300, 200, 80));
    View->InvalidateImage();
    picture = Picture();
    EXPECT_EQ(Overview()->PageBuffer().cacheKey(), cached);
    const QRect area = QRectF(Overview()->PageToControl({300, 200}), Overview()->PageToControl({380, 280}))
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1);
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            drawn += picture.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(drawn, 10);

    // A resize and a page change make it anew.
    Panel()->resize(200, 160);
    Picture();
    EXPECT_NE(Overview()->PageBuffer().cacheKey(), cached);
    const qint64 resized = Overview()->PageBuffer().cacheKey();
    TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(300, 600, qRgb(0, 0, 0)));
    TqvPage* tall = AddPage(Store, maIntoBottom, QStringLiteral("Tall"), &graphic);
    View->SetPage(tall);
    picture = Picture();
    EXPECT_NE(Overview()->PageBuffer().cacheKey(), resized);
    EXPECT_EQ(Overview()->PageLoaded(), tall);
    EXPECT_EQ(QColor(picture.pixel(Overview()->PageToControl({150, 300}).toPoint())).red(), (98 * 100) / 255)
        << "a black page under the mark";
}

TEST_F(PlanOverviewTest, WithoutAPageNoEmptyBoxShows)
{
    ASSERT_TRUE(Panel()->isVisible());
    View->SetPage(nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_FALSE(View->OverviewToggle()->isVisible());
    EXPECT_TRUE(View->OverviewVisible()) << "the setting stays as it was";
    View->SetPage(Sheet);
    QApplication::processEvents();
    EXPECT_TRUE(Panel()->isVisible());
    EXPECT_TRUE(View->OverviewToggle()->isVisible());
    // The page's picture fills the overview's middle, not the empty grey.
    const QImage picture = Picture();
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    EXPECT_NE(QColor(picture.pixel(middle)), QColor(163, 163, 163));
    // Hidden by the user, it stays hidden when a page comes.
    View->SetOverviewVisible(false);
    View->SetPage(nullptr);
    View->SetPage(Sheet);
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_TRUE(View->OverviewToggle()->isVisible());
}

TEST_F(PlanOverviewTest, StaysOffThePageLegendInTheOtherCorner)
{
    Sheet->SetLegendVisible(true);
    View->Image()->ZoomToFit();
    QApplication::processEvents();
    View->UpdateOverview();
    // The legend's default place: the page's bottom-left corner, a quarter of
    // its width wide.
    const QRect legend =
        QRectF(View->PageToView({0, 300 - 300 / 20.0}), View->PageToView({100, 300})).toAlignedRect();
    const int right = View->Image()->Mapping().ViewWidth();
    EXPECT_TRUE(Panel()->AtRight());
    EXPECT_FALSE(Panel()->geometry().intersects(legend));
    EXPECT_EQ(Panel()->geometry().right(), right - 1);
    EXPECT_EQ(View->OverviewToggle()->geometry().right(), right - 1);
    EXPECT_EQ(Overview()->x(), TqvPlanOverview::cStrip) << "the picture beside the left strip";
    // There its strips are the top and left ones; it keeps its bottom-right
    // corner.
    const QRect before = Panel()->geometry();
    DragStrip(QPoint(2, 60), QPoint(-30, 0));
    EXPECT_EQ(Panel()->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(Panel()->width(), before.width() + 30);
    EXPECT_EQ(Panel()->geometry().bottomRight(), before.bottomRight());
    DragStrip(QPoint(3, 3), QPoint(-10, -10));
    EXPECT_EQ(Panel()->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(Panel()->geometry().bottomRight(), before.bottomRight());
    EXPECT_EQ(Panel()->height(), before.height() + 10);
    // Without the legend it goes back to the bottom-left corner.
    Sheet->SetLegendVisible(false);
    View->UpdateOverview();
    EXPECT_FALSE(Panel()->AtRight());
    EXPECT_EQ(Panel()->x(), 0);
}

// Showing or hiding the page's legend moves the box at once, without a
// new view or a change of the mapping.
TEST_F(PlanOverviewTest, FollowsTheLegendAsItIsShownAndHidden)
{
    // The windows hear the model's notifications once start-up is over.
    EndProgramStartup();
    View->Image()->ZoomToFit();
    QApplication::processEvents();
    View->UpdateOverview();
    ASSERT_FALSE(Panel()->AtRight());
    Sheet->SetLegendVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(Panel()->AtRight());
    EXPECT_EQ(Panel()->geometry().right(), View->Image()->Mapping().ViewWidth() - 1);
    Sheet->SetLegendVisible(false);
    QApplication::processEvents();
    EXPECT_FALSE(Panel()->AtRight());
    EXPECT_EQ(Panel()->x(), 0);
}
}
