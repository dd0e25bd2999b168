// The sample tool on a real plan view and the sample editor the wizard
// embeds: picking hides the window until the sample is taken or the tool is
// cancelled; pencil strokes on the sample view edit the sample.
#include "../workspace/qvPlanViewTestSupport.h"
#include "autocount/qvSampleEditor.h"
#include "autocount/qvSampleTool.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvSampleEditorTestFile {

// Drives the sample editor and its pick tool with real mouse events, on a plan view whose page
// holds one black block. SetUp puts the editor in a window apart from the plan view's own, so
// picking can hide the one while the other takes the clicks. The tests start with PickSample or
// set the sample directly, send events to the plan view or the sample view, then read the editor's
// sample, its buttons and the tool stack. Window owns Editor, so that plain pointer is valid only
// until TearDown resets Window.
class SampleEditorTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        QImage picture = Filled(400, 300);
        // The block covers x 100 to 119 and y 80 to 89. Its 20 x 10 pixels are the size the pick
        // test expects after cropping.
        for (int y = 80; y < 90; ++y)
            for (int x = 100; x < 120; ++x)
                picture.setPixel(x, y, qRgb(0, 0, 0));
        Sheet = RasterPage(picture);
        View->SetPage(Sheet);
        Enter();
        Window = std::make_unique<QWidget>();
        Editor = new TSampleEditor(Window.get());
        Window->resize(300, 400);
        Window->show();
    }
    void TearDown() override
    {
        // The editor goes with its window here, before the base fixture takes down the plan view
        // it works on.
        Window.reset();
        PlanViewFixture::TearDown();
    }
    void Drag(const TFloatPoint& AFrom, const TFloatPoint& ATo)
    {
        const QPoint from = ViewAt(AFrom), to = ViewAt(ATo);
        Move(from, Qt::NoButton);
        Press(Qt::LeftButton, from);
        Move((from + to) / 2, Qt::LeftButton);
        Move(to, Qt::LeftButton);
        Release(Qt::LeftButton, to);
    }
    // Sends the event straight to the sample view, handled before the call returns. AHeld is the
    // state after the event, so a release passes NoButton.
    void ViewMouse(QEvent::Type AType, const QPoint& AAt, Qt::MouseButtons AHeld)
    {
        QMouseEvent e(AType, QPointF(AAt), QPointF(Editor->imgvSample->mapToGlobal(AAt)), Qt::LeftButton, AHeld,
                      Qt::NoModifier);
        QApplication::sendEvent(Editor->imgvSample, &e);
    }

    TqvPage* Sheet = nullptr;
    std::unique_ptr<QWidget> Window;
    TSampleEditor* Editor = nullptr;
};

TEST_F(SampleEditorTest, PickingTakesTheDraggedRectangleCroppedToItsInk)
{
    const QRect placed = Window->geometry();
    Editor->PickSample();
    EXPECT_FALSE(Window->isVisible()) << "the window takes no click meant for the page";
    EXPECT_FALSE(Editor->PickButton->isVisible());
    ASSERT_TRUE(MouseAction()->IsInStack<TmaSampleObjectRegion>());
    EXPECT_EQ(MouseAction()->ToolHint(), "Select Sample Object...");

    // While the second corner is awaited the box is shaded grey on the overlay.
    const QPoint from = ViewAt({90, 70});
    Move(from, Qt::NoButton);
    Press(Qt::LeftButton, from);
    // The release is held back until the overlay is checked, since the shaded box exists only
    // while the drag is under way.
    Move(ViewAt({130, 100}), Qt::LeftButton);
    QImage overlay(Viewport()->size(), QImage::Format_ARGB32);
    overlay.fill(Qt::white);
    TImageForm* v = View.data();
    MouseAction()->DrawOnBuffer(&overlay, [v](const QPointF& P) { return v->PageToView({P.x(), P.y()}); }, v);
    // The overlay starts white, so a darker pixel is the tool's shading. (110, 95) lies within the
    // dragged box, x 90 to 130 and y 70 to 100; (200, 200) lies outside it.
    const QRgb inside = overlay.pixel(ViewAt({110, 95}));
    EXPECT_LT(qRed(inside), 255);
    EXPECT_EQ(qRed(inside), qBlue(inside));
    EXPECT_EQ(overlay.pixel(ViewAt({200, 200})), qRgb(255, 255, 255));
    Release(Qt::LeftButton, ViewAt({130, 100}));

    EXPECT_FALSE(MouseAction()->IsInStack<TmaSampleObjectRegion>());
    // The drag spans about 40 x 30 page pixels, and cropping leaves just the 20 x 10 block.
    EXPECT_EQ(Editor->Sample.Bitmap().size(), QSize(20, 10));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Window->geometry(), placed);
    EXPECT_FALSE(Editor->PickButton->isVisible());
    EXPECT_EQ(Editor->Caption->text(), "Sample Image SET");
    EXPECT_TRUE(Editor->PencilButton->isEnabled());
    EXPECT_TRUE(Editor->ToolButton_Clear->isEnabled());

    // Clearing shows the button again; a second cut can be undone.
    Editor->ClearSample();
    EXPECT_TRUE(Editor->PickButton->isVisible());
    EXPECT_EQ(Editor->Caption->text(), "Aquire Sample Image");
    EXPECT_FALSE(Editor->PencilButton->isEnabled());
}

TEST_F(SampleEditorTest, CancellingTheToolShowsTheWindowAgainWithPickShown)
{
    Editor->PickSample();
    ASSERT_FALSE(Window->isVisible());
    Escape();
    EXPECT_FALSE(MouseAction()->IsInStack<TmaSampleObjectRegion>());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Editor->PickButton->isVisible());
    EXPECT_TRUE(Editor->Sample.Bitmap().isNull());
}

TEST_F(SampleEditorTest, AWindowHoldingThePlanViewStaysShownWhilePicking)
{
    QWidget* planWindow = View->window();
    ASSERT_TRUE(planWindow->isVisible());
    // Here the editor's window is the plan view's own window. Hiding it would take away the page
    // the user has to pick from.
    auto* docked = new TSampleEditor(View.data());
    docked->show();
    docked->PickSample();
    EXPECT_TRUE(planWindow->isVisible());
    ASSERT_TRUE(MouseAction()->IsInStack<TmaSampleObjectRegion>());
    Escape();
    EXPECT_TRUE(planWindow->isVisible());
    // Asks whether the button would show along with the view, whatever the state of the windows
    // above it.
    EXPECT_TRUE(docked->PickButton->isVisibleTo(View.data()));
}

TEST_F(SampleEditorTest, PencilStrokeOnTheViewIsOneUndoStep)
{
    QImage white(20, 20, QImage::Format_ARGB32);
    white.fill(0xFFFFFFFF);
    // Black pixels in two opposite corners keep the ink's bounds at 20 x 20, so the crop at the
    // end of a stroke cannot shift the coordinates checked below.
    white.setPixel(0, 0, qRgb(0, 0, 0));
    white.setPixel(19, 19, qRgb(0, 0, 0));
    Editor->Sample.SetSample(white);
    Editor->UpdateActions();
    Editor->PencilButton->setChecked(true);
    EXPECT_FALSE(Editor->EraserButton->isChecked());
    Editor->EraserButton->setChecked(true);
    EXPECT_FALSE(Editor->PencilButton->isChecked());
    Editor->PencilButton->setChecked(true);

    // The pencil paints the pixel up and left of the one under the pointer.
    const QRectF place = TSearchSample::GetSamplePosition(QSize(20, 20), QSizeF(Editor->imgvSample->size()));
    // Turns a sample pixel into the view point at its centre. With a place 200 wide, X = 6 gives
    // 6.5 * 200 / 20 = 65 from its left edge.
    const auto at = [&](int X, int Y)
    {
        return QPoint(int(place.left() + (X + 0.5) * place.width() / 20),
                      int(place.top() + (Y + 0.5) * place.height() / 20));
    };
    ViewMouse(QEvent::MouseButtonPress, at(6, 6), Qt::LeftButton);
    ViewMouse(QEvent::MouseMove, at(8, 6), Qt::LeftButton);
    ViewMouse(QEvent::MouseButtonRelease, at(8, 6), Qt::NoButton);
    EXPECT_EQ(Editor->Sample.Bitmap().pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(Editor->Sample.Bitmap().pixel(7, 5), qRgb(0, 0, 0));
    // The pointer jumped from pixel 6 to pixel 8. Each event paints its own pixel and the gap
    // between them is not filled.
    EXPECT_EQ(Editor->Sample.Bitmap().pixel(6, 5), qRgb(255, 255, 255));
    ASSERT_TRUE(Editor->actUndoBitmap->isEnabled());
    Editor->actUndoBitmap->trigger();
    // One undo takes back both painted pixels, so the press and the move belong to the same step.
    EXPECT_EQ(Editor->Sample.Bitmap(), white);
    EXPECT_FALSE(Editor->actUndoBitmap->isEnabled());
    EXPECT_TRUE(Editor->actRedoBitmap->isEnabled());
}

TEST(SampleCursorsTest, PencilAndEraserAreRegistered)
{
    RegisterSampleCursors();
    EXPECT_FALSE(CursorForNumber(crPencil).pixmap().isNull());
    EXPECT_FALSE(CursorForNumber(crEraser).pixmap().isNull());
    // Two different pictures show that the numbers do not both fall back to one cursor.
    EXPECT_NE(CursorForNumber(crPencil).pixmap().toImage(), CursorForNumber(crEraser).pixmap().toImage());
}

} // namespace qvSampleEditorTestFile
