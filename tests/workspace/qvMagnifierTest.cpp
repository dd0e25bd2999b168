// The plan view's magnifier over a real plan view and a page in a temporary
// folder storage: the hot key shows and hides the lens, its zoom stays in
// range and starts again from the view's scale, and the lens shows the page
// pixel under the pointer at its centre.
#include "qvSelectToolsTestSupport.h"
#include "workspace/qvMagnifier.h"

#include <QTest>

namespace {
// M, without shift keys.
constexpr int cMagnifierKey = 'M';

class MagnifierTest : public SelectToolsFixture
{
protected:
    void SetUp() override
    {
        SelectToolsFixture::SetUp();
        Set(QStringLiteral("MagnifierHotKey"), Value(cMagnifierKey));
    }
    void TearDown() override
    {
        ResetKeyboardState();
        SelectToolsFixture::TearDown();
    }
    void HoldKey() { QTest::keyPress(Viewport(), Qt::Key_M); }
    void ReleaseKey() { QTest::keyRelease(Viewport(), Qt::Key_M); }
    // A page whose every pixel has a colour of its own place.
    static QImage Pattern(int AWidth, int AHeight)
    {
        QImage i(AWidth, AHeight, QImage::Format_RGB32);
        for (int y = 0; y < AHeight; ++y)
            for (int x = 0; x < AWidth; ++x)
                i.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
        return i;
    }
    QImage Frame()
    {
        View->MyRefresh();
        QImage* b = View->Buffer();
        return b ? b->copy() : QImage();
    }
};

TEST_F(MagnifierTest, TheHotKeyShowsTheLensOnlyWhileHeldOverTheView)
{
    MoveTo({100, 100});
    EXPECT_FALSE(View->MagnifierVisible());
    HoldKey();
    EXPECT_TRUE(View->MagnifierVisible());
    EXPECT_EQ(View->ViewCursor(), crNull);
    Frame();
    EXPECT_TRUE(View->MagnifierVisible()) << "the frame keeps the lens while the key is held";
    ReleaseKey();
    EXPECT_FALSE(View->MagnifierVisible());
    Frame();
    EXPECT_FALSE(View->MagnifierVisible());
}

TEST_F(MagnifierTest, ZoomStaysWithinRangeWhateverTheWheelDoes)
{
    MoveTo({100, 100});
    HoldKey();
    ASSERT_TRUE(View->MagnifierVisible());
    const double viewScale = View->ZoomScale();
    for (int i = 0; i < 60; ++i)
        Wheel(At({100, 100}), true);
    EXPECT_DOUBLE_EQ(View->MagnifierZoomPercent(), 10000);
    EXPECT_DOUBLE_EQ(View->ZoomScale(), viewScale) << "the wheel zooms the lens, not the view";
    for (int i = 0; i < 80; ++i)
        Wheel(At({100, 100}), false);
    EXPECT_DOUBLE_EQ(View->MagnifierZoomPercent(), 10);
    View->SetMagnifierZoomPercent(-5);
    EXPECT_DOUBLE_EQ(View->MagnifierZoomPercent(), 10);
    View->SetMagnifierZoomPercent(1e9);
    EXPECT_DOUBLE_EQ(View->MagnifierZoomPercent(), 10000);
}

TEST_F(MagnifierTest, PressingTheKeyAgainStartsFromThreeTimesTheViewScale)
{
    View->Image()->SetScaleAt(0.5, QPointF(0, 0), TFloatPoint{0, 0});
    MoveTo({100, 100});
    HoldKey();
    EXPECT_DOUBLE_EQ(View->MagnifierZoomPercent(), 150);
    Wheel(At({100, 100}), true);
    Wheel(At({100, 100}), true);
    EXPECT_GT(View->MagnifierZoomPercent(), 150);
    // A repeat of the held key keeps the wheel's zoom.
    HoldKey();
    EXPECT_GT(View->MagnifierZoomPercent(), 150);
    ReleaseKey();
    HoldKey();
    EXPECT_DOUBLE_EQ(View->MagnifierZoomPercent(), 150);
}

TEST_F(MagnifierTest, TheLensCentreShowsThePagePixelUnderThePointer)
{
    const QImage picture = Pattern(400, 300);
    TqvRasterGraphic graphic(TdxPNGImageClass(), picture);
    TqvPage* page = AddPage(Store, maIntoBottom, QStringLiteral("Pattern"), &graphic);
    View->SetPage(page);
    // At scale 2 the pointer rests on the middle of a page pixel.
    View->Image()->SetScaleAt(2, QPointF(0, 0), TFloatPoint{0, 0});
    for (const QPoint at : {QPoint(120, 80), QPoint(37, 251), QPoint(399, 0)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        const TFloatPoint middle{at.x() + 0.5, at.y() + 0.5};
        MoveTo(middle);
        ASSERT_NEAR(View->MousePosition.X, middle.X, 1e-9);
        HoldKey();
        for (double zoom : {2000.0, 350.0, 100.0}) {
            View->SetMagnifierZoomPercent(zoom);
            const QImage frame = Frame();
            ASSERT_TRUE(View->MagnifierVisible());
            const QPoint v = At(middle);
            EXPECT_EQ(QColor(frame.pixel(v)).rgb(), picture.pixel(at)) << "zoom " << zoom;
        }
        ReleaseKey();
    }
}

TEST_F(MagnifierTest, TheLensIsRoundAndItsObjectsFollowItsZoom)
{
    NewSection(Floors, Square(100, 100, 40));
    MoveTo({120, 120});
    const QImage plain = Frame();
    HoldKey();
    View->SetMagnifierZoomPercent(500);
    const QImage lens = Frame();
    // The page area under the lens: 350 / 5 page pixels around the pointer.
    const TFloatRect area = View->MagnifierBitmapRect();
    EXPECT_DOUBLE_EQ(area.Left, 120 - 35.0);
    EXPECT_DOUBLE_EQ(area.Right, 120 + 35.0);
    EXPECT_EQ(View->BitmapToMagnifier(QPointF(120, 120)), QPointF(175, 175));
    EXPECT_EQ(View->BitmapToMagnifier(QPointF(100, 100)), QPointF(75, 75));
    // Beyond the circle the view shows through; inside its corner square it
    // does too.
    const QPoint centre = At({120, 120});
    EXPECT_EQ(lens.pixel(centre + QPoint(170, 170)), plain.pixel(centre + QPoint(170, 170)));
    EXPECT_NE(lens.pixel(centre + QPoint(100, 0)), plain.pixel(centre + QPoint(100, 0)))
        << "the section's edge at page x 140 lies at lens x 275";
}

TEST_F(MagnifierTest, MovesAreSlowedWhileTheLensShows)
{
    MoveTo({100, 100});
    HoldKey();
    View->SetMagnifierZoomPercent(1300);
    Move(At({100, 100}) + QPoint(20, -10), Qt::NoButton);
    // 1.3 x 100 / 1300 = 0.1 page pixels per view pixel.
    EXPECT_NEAR(View->MousePosition.X, 102, 1e-9);
    EXPECT_NEAR(View->MousePosition.Y, 99, 1e-9);
    EXPECT_NEAR(MouseAction()->RealMouseMovePos().X, 102, 1e-9);
}

TEST(MagnifierGeometry, PageRectPutsThePointOnTheCentre)
{
    const TRect r = MagnifierPageRect({10.5, 20}, 20, 300, 200);
    EXPECT_EQ(r.Left, int(std::floor(175.5 - 210)));
    EXPECT_EQ(r.Top, int(std::floor(175.5 - 400)));
    EXPECT_EQ(r.Right, 6000 + r.Left);
    EXPECT_EQ(r.Bottom, 4000 + r.Top);
    const QImage& mask = MagnifierMask();
    EXPECT_EQ(mask.size(), QSize(350, 350));
    EXPECT_EQ(qAlpha(mask.pixel(175, 175)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(mask.pixel(349, 349)), 0);
}
}
