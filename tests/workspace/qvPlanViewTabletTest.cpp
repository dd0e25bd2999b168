// The digitizer pen on a real plan view over a page in a temporary folder
// storage: the tablet control's messages move and click the current tool on
// a calibrated page of the active view, and the blue cross-hair follows the
// pen's proximity.
#include "qvSelectToolsTestSupport.h"
#include "workspace/qvTabletControl.h"

namespace {
class PlanViewTabletTest : public SelectToolsFixture
{
protected:
    void SetUp() override
    {
        SelectToolsFixture::SetUp();
        InstallTablet(nullptr);
        // Tablet units 0..4000 x 0..3000 over the whole page.
        Sheet->SetDigCalibrationRect(Rect(0, 0, 4000, 3000));
        Sheet->SetDigCalibrationImageRect({0, 0, 400, 300});
        Sheet->SetDigitizerTabletCalibrated(true);
    }
    void TearDown() override
    {
        FreeTablet();
        SelectToolsFixture::TearDown();
    }
    // A pen sample as the tablet source reports it; its messages are
    // delivered.
    void Pen(int AX, int AY, int AButtons, int AProx)
    {
        Tablet()->InvokeEvent(tdiTabletPoint, {0, AX, AY, 0, AButtons, 0, AButtons ? 500 : 0, AProx, ++Tick});
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void Send(int AMsg, qintptr AW, qintptr AL = 0)
    {
        TqvFormMessageEvent e(AMsg, AW, AL);
        QApplication::sendEvent(View, &e);
    }
    // Pure blue pixels in the last frame.
    int BluePixels()
    {
        View->MyRefresh();
        const QImage frame = View->Buffer()->convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                n += frame.pixel(x, y) == qRgb(0, 0, 255);
        return n;
    }
    int Tick = 0;
};

TEST_F(PlanViewTabletTest, PenMoveOnACalibratedPageMovesTheCurrentTool)
{
    Send(QVFM_DIGITIZERTABLETMOVED, 1250, 800);
    EXPECT_NEAR(MouseAction()->RealMouseMovePos().X, 125, 1e-9);
    EXPECT_NEAR(MouseAction()->RealMouseMovePos().Y, 80, 1e-9);
    EXPECT_EQ(View->DigitierTabletPoint(), (TPoint{1250, 800}));

    // Not calibrated, or not the active view: ignored.
    Sheet->SetDigitizerTabletCalibrated(false);
    Send(QVFM_DIGITIZERTABLETMOVED, 3000, 2000);
    EXPECT_NEAR(MouseAction()->RealMouseMovePos().X, 125, 1e-9);
    Sheet->SetDigitizerTabletCalibrated(true);
    SetFActiveImageForm(nullptr);
    Send(QVFM_DIGITIZERTABLETMOVED, 3000, 2000);
    EXPECT_NE(MouseAction()->RealMouseMovePos().X, 300);
    EXPECT_EQ(View->DigitierTabletPoint(), (TPoint{1250, 800}));
}

TEST_F(PlanViewTabletTest, PenButtonClicksTheToolAtThePenThroughTheTabletControl)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50), QStringLiteral("A"));
    ASSERT_FALSE(a->GetSelected());
    Pen(400, 400, 0, 1);
    EXPECT_NEAR(MouseAction()->RealMouseMovePos().X, 40, 1e-9);
    Pen(400, 400, 1, 1);
    Pen(400, 400, 0, 1);
    EXPECT_TRUE(a->GetSelected());
}

TEST_F(PlanViewTabletTest, BlueCrossHairOnlyWhileThePenIsNear)
{
    Send(QVFM_DIGITIZERTABLETMOVED, 2000, 1500);
    EXPECT_EQ(BluePixels(), 0);
    Send(QVFM_DIGITIZERTABLETPROXCHANGED, 1);
    EXPECT_TRUE(View->ShowDigitizerTabletPoint());
    const QImage frame = [this] {
        View->MyRefresh();
        return View->Buffer()->convertToFormat(QImage::Format_RGB32);
    }();
    const QPoint at = At({200, 150});
    EXPECT_EQ(frame.pixel(3, at.y()), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(at.x(), 3), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(frame.width() - 30, at.y()), qRgb(0, 0, 255));
    EXPECT_GT(BluePixels(), frame.width());
    Send(QVFM_DIGITIZERTABLETPROXCHANGED, 0);
    EXPECT_FALSE(View->ShowDigitizerTabletPoint());
    EXPECT_EQ(BluePixels(), 0);
    // Connected and pressure messages change nothing.
    Send(QVFM_DIGITIZERTABLETCONNECTED, -1);
    Send(QVFM_DIGITIZERTABLETPRESSURECHANGED, 300);
    EXPECT_EQ(BluePixels(), 0);
}
}
