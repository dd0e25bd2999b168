/*
 * Shows the search sample enlarged, lets the user paint and erase on it with the mouse, and picks
 * a new sample from a page. The editor holds the sample and its view keeps a reference to it, so
 * both work on the same bitmap; the view maps pointer positions to bitmap pixels and hands them on
 * as a stroke. Picking spans several calls: the window steps aside, a mouse tool is started, and
 * its callbacks bring the window back with or without a rectangle. UpdateActions then brings the
 * buttons, caption and view in line with the sample's state.
 */
#include "autocount/qvSampleEditor.h"

#include "autocount/qvSampleTool.h"
#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "pages/qvPage.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvToolView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// A 16 x 16 cursor drawn in black with a white rim; the hot spot is the tip
// at the bottom left, where the pixel is painted.
QCursor DrawnCursor(bool AEraser)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape is drawn twice: the 3 pixel white outline goes first, and the 1 pixel black one
    // over it leaves the white showing as a rim.
    p.setPen(QPen(Qt::white, 3));
    const QPolygonF body = AEraser ? QPolygonF({{1, 10}, {9, 2}, {14, 7}, {6, 15}})
                                   : QPolygonF({{1, 15}, {2, 11}, {12, 1}, {15, 4}, {5, 14}});
    p.drawPolygon(body);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(AEraser ? QColor(Qt::white) : QColor(Qt::black));
    p.drawPolygon(body);
    // Painting has to be finished before the pixmap is handed to the cursor.
    p.end();
    return QCursor(pixmap, 1, 15);
}
} // namespace

// The pencil and eraser handlers look these cursors up by number, so this has to run before either
// button is pressed.
void RegisterSampleCursors()
{
    SetProgramCursor(crEraser, DrawnCursor(true));
    SetProgramCursor(crPencil, DrawnCursor(false));
}

// ---- TSampleView ---------------------------------------------------------------

TSampleView::TSampleView(TSearchSample& ASample, QWidget* AParent) : QWidget(AParent), FSample(ASample)
{
    setMinimumSize(160, 160);
    // Without tracking, move events arrive only while a mouse button is held, which is all a
    // stroke needs.
    setMouseTracking(false);
}

QPoint TSampleView::ToBitmap(const QPointF& APoint) const
{
    const QSize size = FSample.Bitmap().size();
    // The same placement that paintEvent draws with, so the pixel hit is the one seen under the
    // pointer.
    const QRectF place = TSearchSample::GetSamplePosition(size, QSizeF(this->size()));
    if (size.isEmpty() || place.width() <= 0 || place.height() <= 0)
        return QPoint(-1, -1);
    // Rounds down rather than towards zero, so a point just outside the left or top edge gives -1
    // and not pixel 0. With a 20 pixel wide bitmap shown 200 wide from x = 10, a pointer at 35
    // gives 2.5 and so column 2, while one at 5 gives -0.5 and so -1.
    return QPoint(int(std::floor((APoint.x() - place.left()) * size.width() / place.width())),
                  int(std::floor((APoint.y() - place.top()) * size.height() / place.height())));
}

void TSampleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The board fills the whole view and is drawn before the picture, so it shows around the
    // sample and through any transparent pixels in it.
    for (int y = 0; y < height(); y += 13)
        for (int x = 0; x < width(); x += 13)
            painter.fillRect(x, y, 13, 13, QColor::fromRgba(TSearchSample::CheckerboardColor(x, y)));
    const QImage& bitmap = FSample.Bitmap();
    if (!bitmap.isNull() && !bitmap.size().isEmpty())
        painter.drawImage(TSearchSample::GetSamplePosition(bitmap.size(), QSizeF(size())), bitmap);
}

void TSampleView::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !FSample.CanEdit())
        return;
    const QPoint p = ToBitmap(AEvent->position());
    // Neither a pen of None nor a position outside the bitmap is filtered out here; the sample
    // receives both as they are.
    FSample.PenDown(Pen, p.x(), p.y());
    update();
}

void TSampleView::mouseMoveEvent(QMouseEvent* AEvent)
{
    // Ignores moves that belong to no stroke, such as those after a press that was refused because
    // the sample cannot be edited.
    if (!FSample.IsPenDown())
        return;
    const QPoint p = ToBitmap(AEvent->position());
    FSample.PenMove(Pen, p.x(), p.y());
    update();
}

void TSampleView::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !FSample.IsPenDown())
        return;
    // The stroke is closed before the callback runs, because the editor's callback reads the undo
    // and redo state.
    FSample.PenUp();
    update();
    if (OnStrokeEnd)
        OnStrokeEnd();
}

// ---- TSampleEditor -------------------------------------------------------------

TSampleEditor::TSampleEditor(QWidget* AParent) : QWidget(AParent)
{
    Sample.OnMessage = [](const QString& AText) { DialogService()->ShowMessage(AText); };

    Caption = new QLabel(Sample.Caption(), this);
    Caption->setAlignment(Qt::AlignCenter);
    imgvSample = new TSampleView(Sample, this);
    imgvSample->OnStrokeEnd = [this]
    {
        UpdateActions();
        if (OnSampleChanged)
            OnSampleChanged();
    };
    PickButton = new QPushButton(QStringLiteral("PICK SAMPLE"), this);

    const auto makeButton = [this](const QString& AText, bool ACheckable)
    {
        auto* button = new QToolButton(this);
        button->setText(AText);
        button->setCheckable(ACheckable);
        return button;
    };
    PencilButton = makeButton(QStringLiteral("Pencil"), true);
    EraserButton = makeButton(QStringLiteral("Eraser"), true);
    ToolButton_Clear = makeButton(QStringLiteral("Clear"), false);
    ToolButton_Clear->setToolTip(QStringLiteral("Clears the Sample \"object\" from the Sample Editor..."));
    actUndoBitmap = new QAction(QStringLiteral("Undo"), this);
    actRedoBitmap = new QAction(QStringLiteral("Redo"), this);
    auto* undoButton = makeButton(QString(), false);
    // The button takes its text and enabled state from the action, so UpdateActions only has to
    // set the action.
    undoButton->setDefaultAction(actUndoBitmap);
    auto* redoButton = makeButton(QString(), false);
    redoButton->setDefaultAction(actRedoBitmap);

    // At most one of pencil and eraser is down; both may be up.
    const auto pens = [this](QToolButton* AThis, QToolButton* AOther)
    {
        // Connected to toggled and not to clicked, so that unchecking from code, as ClearSample
        // does, also resets the pen and cursor.
        connect(AThis, &QToolButton::toggled, this,
                [this, AThis, AOther](bool AOn)
                {
                    // Unchecking the other button runs its own handler before this one goes on.
                    // Both derive the pen from the two checked states, so they agree: with the
                    // pencil down, pressing the eraser sets the Eraser pen in the nested call and
                    // again here.
                    if (AOn)
                        AOther->setChecked(false);
                    const bool pencil = PencilButton->isChecked();
                    const bool eraser = EraserButton->isChecked();
                    imgvSample->Pen = pencil ? TSamplePen::Pencil : eraser ? TSamplePen::Eraser : TSamplePen::None;
                    imgvSample->setCursor(CursorForNumber(pencil ? int(crPencil) : eraser ? int(crEraser) : int(crDefault)));
                    Q_UNUSED(AThis);
                });
    };
    pens(PencilButton, EraserButton);
    pens(EraserButton, PencilButton);
    connect(PickButton, &QPushButton::clicked, this, [this] { PickSample(); });
    connect(ToolButton_Clear, &QToolButton::clicked, this, [this] { ClearSample(); });
    connect(actUndoBitmap, &QAction::triggered, this,
            [this]
            {
                Sample.Undo();
                UpdateActions();
            });
    connect(actRedoBitmap, &QAction::triggered, this,
            [this]
            {
                Sample.Redo();
                UpdateActions();
            });

    auto* tools = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{PencilButton, EraserButton, ToolButton_Clear, undoButton, redoButton})
        tools->addWidget(w);
    tools->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Caption);
    layout->addWidget(imgvSample, 1);
    layout->addLayout(tools);
    layout->addWidget(PickButton);
    // Comes last because it uses the buttons, actions, caption and view created above.
    UpdateActions();
}

void TSampleEditor::UpdateActions()
{
    const bool editable = Sample.CanEdit();
    PencilButton->setEnabled(editable);
    EraserButton->setEnabled(editable);
    ToolButton_Clear->setEnabled(Sample.Tag() == 1);
    actUndoBitmap->setEnabled(Sample.CanUndo());
    actRedoBitmap->setEnabled(Sample.CanRedo());
    Caption->setText(Sample.Caption());
    imgvSample->update();
}

namespace
{
// True when AWindow holds a plan view: hiding it would hide the page too.
bool SampleEditorWindowShowsPlanView(const QWidget* AWindow)
{
    // A tool view that is not a widget fails the cast and is passed over.
    for (int i = 0; i < ToolViewCount(); ++i)
        if (const auto* view = dynamic_cast<const QWidget*>(ToolViewAt(i)); view && view->window() == AWindow)
            return true;
    return false;
}
} // namespace

void TSampleEditor::PickSample()
{
    // The pens are off while picking; EndPicking turns them on again through UpdateActions if the
    // sample can be edited.
    PencilButton->setEnabled(false);
    EraserButton->setEnabled(false);
    MouseAction()->Cancel();
    // Out of the way, so that the page can be seen and clicked: a window
    // made see-through still covers the page without a compositing window
    // manager, and still takes the clicks under X11.
    QWidget* window = this->window();
    // An editor that is itself the top-level window is not hidden, nor is a window that holds a
    // plan view, since the page must stay visible to be picked from.
    if (window != this && window->isVisible() && !SampleEditorWindowShowsPlanView(window))
    {
        // Set only for a window hidden here, so EndPicking never shows one that was already out of
        // sight. The guarded pointer becomes null if the window is destroyed meanwhile.
        FHiddenWindow = window;
        window->hide();
    }
    PickButton->hide();
    // The editor may be closed while the tool runs.
    const QPointer<TSampleEditor> self(this);
    // The first callback delivers the rectangle, the second ends picking without one. Both capture
    // the guarded pointer instead of this, and do nothing once the editor is gone.
    TMouseAction* tool = TmaSampleObjectRegion::Start(
        1, {},
        [self](TqvPage* APage, const TRect& ARect)
        {
            if (self)
                self->SetSampleFromRect(APage, ARect);
        },
        [self]
        {
            if (self)
                self->EndPicking(true);
        });
    // Without a tool there is nothing to wait for, so the window and the pick button are restored
    // at once.
    if (!tool)
        EndPicking(true);
}

void TSampleEditor::EndPicking(bool AShowPick)
{
    if (QWidget* window = FHiddenWindow.data())
    {
        // Forgotten before the window is shown, so a further call finds nothing to restore and
        // does not raise it or take the focus again.
        FHiddenWindow = nullptr;
        window->show();
        window->raise();
        window->activateWindow();
    }
    PickButton->setVisible(AShowPick);
    UpdateActions();
}

void TSampleEditor::SetSampleFromRect(TqvPage* APage, const TRect& ARect)
{
    // The pick button stays hidden after a pick; ClearSample brings it back.
    EndPicking(false);
    if (!APage)
        return;
    Sample.SetSampleFromRect(APage->ImageBuffer32(), ARect);
    UpdateActions();
    if (OnSampleChanged)
        OnSampleChanged();
}

void TSampleEditor::ClearSample()
{
    // Holds back repainting until all the controls have changed, so the steps in between are not
    // seen.
    setUpdatesEnabled(false);
    Sample.DeleteSample();
    // Unchecking fires the toggled handlers, which set the pen to None and restore the default
    // cursor.
    PencilButton->setChecked(false);
    EraserButton->setChecked(false);
    UpdateActions();
    // Has to follow UpdateActions, which sets both actions from the sample's own undo state; the
    // next call to it evaluates them afresh.
    actUndoBitmap->setEnabled(false);
    actRedoBitmap->setEnabled(false);
    PickButton->show();
    setUpdatesEnabled(true);
}
