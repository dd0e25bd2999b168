/*
 * Paints a small picture of the page in layers and turns mouse input on it into scrolling and
 * zooming of the plan view. A resize or FreePageBuffer empties the cached page picture, an object
 * change only sets a dirty flag, and the overview's paintEvent has OverviewPaintStage rebuild what
 * is missing before it lays the area mark over a copy. The panel around it handles resizing by its
 * strips, and the toggle switches the panel on and off. All of them depend on
 * TImageForm::UpdateOverview, which chooses the corner and visibility and runs again after a
 * resize, so that the panel stays in its corner.
 */
#include "workspace/qvPlanOverview.h"

#include "model/qvPlanViewService.h"
#include "model/qvSettings.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvPageLegend.h"
#include "shell/forms/qvRibbon.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace {
// Where the last press or drag step on the panel's strips happened (screen).
QPoint OverviewSizeScreenMouseDownPos;
}

// ---- Overview --------------------------------------------------------------------------------

TqvOverviewView::TqvOverviewView(TImageForm* AForm, QWidget* AParent) : QWidget(AParent), FForm(AForm)
{
    setObjectName(QStringLiteral("Overview"));
    // Qt does not clear the background before a paint, so paintEvent has to cover the whole
    // widget; it does, because FOverviewBuffer has the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

// A 2000 x 1000 page in a 134 x 94 overview has the scale 0.067 and so takes 134 x 67 pixels,
// starting 13.5 below the top. Without a page or a scale the rectangle is empty, which callers use
// as the sign that there is nothing to draw or convert.
QRectF TqvOverviewView::BitmapRect() const
{
    const QSize page = FForm->Image()->BitmapSize();
    if (FScale <= 0 || page.isEmpty())
        return QRectF();
    const double w = page.width() * FScale, h = page.height() * FScale;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

// The inverse of PageToControl. A point on the grey beside the page gives coordinates outside the
// page, as nothing is clamped; the empty rectangle is caught first because FScale may then be 0
// and is the divisor.
TFloatPoint TqvOverviewView::ControlToPage(const QPointF& APoint) const
{
    const QRectF r = BitmapRect();
    if (r.isEmpty())
        return {0, 0};
    return {(APoint.x() - r.left()) / FScale, (APoint.y() - r.top()) / FScale};
}

QPointF TqvOverviewView::PageToControl(const TFloatPoint& APoint) const
{
    const QRectF r = BitmapRect();
    return {r.left() + APoint.X * FScale, r.top() + APoint.Y * FScale};
}

// Floor rounds negative coordinates the same way as positive ones, where a plain int conversion
// would pull them towards zero. The mark can reach past the overview's edges, for it is not cut to
// them.
TRect TqvOverviewView::AreaMark() const
{
    const TFloatRect v = FForm->Image()->Mapping().BitmapViewingRect();
    const QPointF a = PageToControl({v.Left, v.Top}), b = PageToControl({v.Right, v.Bottom});
    return Rect(int(std::floor(a.x())), int(std::floor(a.y())), int(std::floor(b.x())), int(std::floor(b.y())));
}

// Fits the whole page by taking the smaller of the two ratios: for 2000 x 1000 in 134 x 94 the
// width decides, with 134 / 2000 = 0.067 against 94 / 1000 = 0.094. The scale is set to 0 first,
// so that it stays 0 when the page or the widget has no size.
void TqvOverviewView::OverviewResize()
{
    FreePageBuffer();
    const QSize page = FForm->Image()->BitmapSize();
    FScale = 0;
    if (!page.isEmpty() && width() > 0 && height() > 0) {
        const double pw = page.width(), ph = page.height();
        FScale = pw / width() > ph / height() ? width() / pw : height() / ph;
    }
    FForm->UpdateOverview();
    update();
}

// The objects are marked dirty too, because FOverviewBuffer was composed over the picture dropped
// here. That buffer itself stays until the next paint replaces it.
void TqvOverviewView::FreePageBuffer()
{
    FOverviewPageBuffer = QImage();
    FPageBufferPage.Clear();
    FPageBufferFrom = 0;
    FObjectsDirty = true;
    update();
}

// The page picture stays, so the next paint draws only the objects anew over a copy of it.
void TqvOverviewView::InvalidateObjects()
{
    FObjectsDirty = true;
    update();
}

void TqvOverviewView::OverviewPaintStage()
{
    TqvPage* page = FForm->Page();
    // A PDF or raster page is shown from the tile renderer's preview, which
    // the view has or is making anyway: rendering the whole page here, on
    // the main thread, would cost as much as the view's first paint. Until
    // the preview comes the page shows white, and is shrunk again when it
    // does. Other pictures are drawn at the overview's size.
    const bool tiled = TImageForm::PageDrawnFromTiles(page);
    const QImage& preview = FForm->PagePreview();
    // The cache key of a QImage changes when its content does, so a differing key means a newer
    // preview has come. The old picture is dropped only once a preview is there to replace it.
    if (FPageBufferPage.Get() != page || (tiled && !preview.isNull() && preview.cacheKey() != FPageBufferFrom)) {
        FOverviewPageBuffer = QImage();
        FPageBufferFrom = 0;
    }
    const QRect target = BitmapRect().toRect();
    if (FOverviewPageBuffer.isNull() && page && !target.isEmpty() && (!tiled || !preview.isNull())) {
        FOverviewPageBuffer = QImage(target.size(), QImage::Format_ARGB32_Premultiplied);
        FOverviewPageBuffer.fill(Qt::white);
        if (tiled) {
            QPainter p(&FOverviewPageBuffer);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(FOverviewPageBuffer.rect(), preview);
        } else {
            page->Draw(FOverviewPageBuffer, FOverviewPageBuffer.rect());
        }
        FPageBufferPage = page;
        // Remembering the key stops paintEvent from rebuilding at each paint: it compares this
        // value with the current preview's key.
        FPageBufferFrom = tiled ? preview.cacheKey() : 0;
    }
    FOverviewBuffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    FOverviewBuffer.fill(QColor::fromRgba(cOverviewColor));
    if (page && !target.isEmpty()) {
        // The objects go onto a copy, so that FOverviewPageBuffer stays a bare page and an object
        // change needs no new rendering of it. While the page picture is missing, a white sheet of
        // the same size stands in and the objects show on it.
        QImage layer = FOverviewPageBuffer.isNull() ? QImage(target.size(), QImage::Format_ARGB32_Premultiplied)
                                                    : FOverviewPageBuffer.copy();
        if (FOverviewPageBuffer.isNull())
            layer.fill(Qt::white);
        const QSize p = FForm->Image()->BitmapSize();
        // The source rectangle is the whole page in page pixels, so the objects are scaled to the
        // layer just as the page picture is. The flags leave out the selection, the dimensions and
        // the page legend.
        page->DrawObjects(layer, {0, 0, double(p.width()), double(p.height())},
                          dpHideSelection | dpSkipDimensions | dpSkipPageLegend);
        // The temporary painter ends with this statement, so it no longer holds FOverviewBuffer
        // when paintEvent reads it.
        QPainter(&FOverviewBuffer).drawImage(target.topLeft(), layer);
    }
    // Recorded for a null page as well; otherwise paintEvent would find a different page and
    // compose the buffer again at each paint.
    FOverviewPageLoaded = page;
    FObjectsDirty = false;
}

// Runs the costly stage only when the objects, the page, the size or the preview changed. Any
// other repaint, such as after a scroll, costs a copy of the buffer and the mark.
void TqvOverviewView::paintEvent(QPaintEvent*)
{
    TqvPage* page = FForm->Page();
    const bool tiled = TImageForm::PageDrawnFromTiles(page);
    const QImage& preview = FForm->PagePreview();
    // A missing page picture is made once it can be: a tiled page's when its
    // preview comes (or changes).
    if (FObjectsDirty || FOverviewPageLoaded.Get() != page || FOverviewBuffer.size() != size()
        || (page && FOverviewPageBuffer.isNull() && (!tiled || !preview.isNull()))
        || (tiled && !preview.isNull() && preview.cacheKey() != FPageBufferFrom))
        OverviewPaintStage();
    QPainter painter(this);
    if (!page) {
        painter.drawImage(0, 0, FOverviewBuffer);
        return;
    }
    // The mark over a copy: the buffer stays without it for the next scroll.
    QImage frame = FOverviewBuffer.copy();
    DrawCuteRect(frame, AreaMark(), cAreaMarkColor);
    painter.drawImage(0, 0, frame);
}

void TqvOverviewView::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    OverviewResize();
}

// Gives LineUpPoints the middle of the view and the page point under the pointer, so that the two
// come to lie on each other.
void TqvOverviewView::ScrollToCenter(const QPointF& AControlPoint)
{
    const TqvViewMapping& m = FForm->Image()->Mapping();
    FForm->LineUpPoints(QPointF(m.ViewWidth() / 2.0, m.ViewHeight() / 2.0), ControlToPage(AControlPoint));
    FForm->InvalidateImage();
}

// Without a page the panning flag stays off, so a drag that began on an empty overview does not
// scroll.
void TqvOverviewView::mousePressEvent(QMouseEvent* AEvent)
{
    if (FForm->Image()->BitmapSize().isEmpty() || !FForm->Page())
        return;
    ScrollToCenter(AEvent->position());
    FOverviewPanning = true;
}

void TqvOverviewView::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (FOverviewPanning)
        ScrollToCenter(AEvent->position());
}

void TqvOverviewView::mouseReleaseEvent(QMouseEvent*) { FOverviewPanning = false; }

// Sends the viewport a new wheel event placed at its middle, with the deltas, buttons, modifiers
// and phase of the real one. sendEvent returns only after the event is handled, so the local event
// lives long enough. Accepting the original keeps it from going on to the parent widgets as well.
void TqvOverviewView::wheelEvent(QWheelEvent* AEvent)
{
    // The view's own wheel, about its middle.
    QWidget* viewport = FForm->Image()->viewport();
    const QPointF middle(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent e(middle, viewport->mapToGlobal(middle), AEvent->pixelDelta(), AEvent->angleDelta(),
                  AEvent->buttons(), AEvent->modifiers(), AEvent->phase(), AEvent->inverted());
    QApplication::sendEvent(viewport, &e);
    AEvent->accept();
}

void TqvOverviewView::enterEvent(QEnterEvent* AEvent)
{
    QWidget::enterEvent(AEvent);
    // Hovering takes the focus without a click, but not while another application is the active
    // one.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        setFocus();
}

// ---- Overview panel -----------------------------------------------------------------------

TqvPlanOverview::TqvPlanOverview(TImageForm* AForm, QWidget* AParent) : QWidget(AParent), FForm(AForm)
{
    setObjectName(QStringLiteral("Panel1"));
    // Needed because mouseMoveEvent picks the strip and the cursor before a button is pressed;
    // without tracking, moves arrive only during a press.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FOverview = new TqvOverviewView(AForm, this);
    resize(cWidth, cHeight);
}

// Static, so that the toggle can use the same colour for its face. Grey is also the answer while
// the main form or its ribbon does not exist.
QColor TqvPlanOverview::RibbonColor()
{
    const bool blue = TakeoffForm && TakeoffForm->dxRibbon1
                      && TakeoffForm->dxRibbon1->ColorSchemeName() == QLatin1String("Blue");
    // 16766903 and 13617604 as BGR.
    return blue ? QColor(183, 215, 255) : QColor(196, 201, 207);
}

// Keeps the wish apart from what is shown: without a page the panel hides but FWanted stays true,
// so calling this again with Wanted() once a page is there brings it back.
void TqvPlanOverview::setVisible(bool AVisible)
{
    FWanted = AVisible;
    QWidget::setVisible(AVisible && FForm->Page());
}

void TqvPlanOverview::SetAtRight(bool AValue)
{
    if (FAtRight == AValue)
        return;
    FAtRight = AValue;
    // The overview fills what the strips leave: in a 140 x 100 panel it is 134 x 94, at (0, 6)
    // with the strip on the right and at (6, 6) with the strip on the left.
    FOverview->setGeometry(FAtRight ? cStrip : 0, cStrip, std::max(0, width() - cStrip), std::max(0, height() - cStrip));
    update();
}

void TqvPlanOverview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor ribbon = RibbonColor();
    const int w = width(), h = height();
    // At the view's right edge the strips are drawn mirrored, on the left.
    if (FAtRight) {
        // Maps x to w - x, so the strip painted at w - 6 to w lands at 0 to 6 and the code below
        // needs no second case.
        p.translate(w, 0);
        p.scale(-1, 1);
    }
    // Top strip: horizontal, ribbon colour to white.
    QLinearGradient top(0, 0, w - cStrip, 0);
    top.setColorAt(0, ribbon);
    top.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, w - cStrip, cStrip), top);
    // Right strip: vertical, white to ribbon colour.
    QLinearGradient right(0, cStrip, 0, h);
    right.setColorAt(0, Qt::white);
    right.setColorAt(1, ribbon);
    p.fillRect(QRect(w - cStrip, cStrip, cStrip, h - cStrip), right);
    // Their shared corner: diagonal upwards.
    QLinearGradient corner(w - cStrip, cStrip, w, 0);
    corner.setColorAt(0, Qt::white);
    corner.setColorAt(1, ribbon);
    p.fillRect(QRect(w - cStrip, 0, cStrip, cStrip), corner);
}

void TqvPlanOverview::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // A changed size of the overview leads through its resizeEvent to OverviewResize and on to
    // UpdateOverview, which moves the panel back to its corner. UpdateOverview does not resize the
    // panel, so this does not go round in a loop.
    FOverview->setGeometry(FAtRight ? cStrip : 0, cStrip, std::max(0, width() - cStrip), std::max(0, height() - cStrip));
    FForm->MyRefresh();
    update();
}

void TqvPlanOverview::mousePressEvent(QMouseEvent* AEvent)
{
    FCaptured = true;
    // Screen coordinates are used because the panel moves and grows under the pointer during a
    // drag, which would shift positions measured inside it.
    OverviewSizeScreenMouseDownPos = AEvent->globalPosition().toPoint();
}

// Before a press this only chooses the zone; during one it resizes by the zone chosen last, even
// when the pointer leaves the strip.
void TqvPlanOverview::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (!FCaptured) {
        // Measured from the side strip's edge, mirrored at the right.
        const int x = FAtRight ? width() - 1 - pos.x() : pos.x(), y = pos.y();
        // The corner is tested first and reaches two strip widths, 12 pixels, along both edges,
        // which makes it easier to hit than the 6 pixel strips that overlap it.
        if (y < 2 * cStrip && x > width() - 2 * cStrip) {
            FZone = szCorner;
            setCursor(FAtRight ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else if (y < cStrip) {
            FZone = szTop;
            setCursor(Qt::SizeVerCursor);
        } else if (x > width() - cStrip) {
            FZone = szRight;
            setCursor(Qt::SizeHorCursor);
        }
        return;
    }
    const QPoint screen = AEvent->globalPosition().toPoint();
    const int dx = screen.x() - OverviewSizeScreenMouseDownPos.x();
    const int dy = screen.y() - OverviewSizeScreenMouseDownPos.y();
    QRect g = geometry();
    // The right edge stays and the left one follows the pointer. QRect's right() is left + width -
    // 1, so the limit right() + 1 - cMinSize leaves a width of exactly 10.
    if ((FZone == szCorner || FZone == szRight) && FAtRight)
        g.setLeft(std::min(g.right() + 1 - cMinSize, g.left() + dx));
    else if (FZone == szCorner || FZone == szRight)
        g.setWidth(std::max(cMinSize - g.left(), g.width() + dx));
    // The bottom edge stays: a panel with its top at 500 and a height of 100 has bottom() 599, so
    // the top can go down to 590 at most.
    if (FZone == szCorner || FZone == szTop)
        g.setTop(std::min(g.bottom() + 1 - cMinSize, g.top() + dy));
    setGeometry(g);
    // The next step measures from here, since it starts from the geometry just set and not from
    // the one at the press.
    OverviewSizeScreenMouseDownPos = screen;
}

void TqvPlanOverview::mouseReleaseEvent(QMouseEvent*) { FCaptured = false; }

// ---- Overview toggle ----------------------------------------------------------------------

TqvOverviewToggle::TqvOverviewToggle(TImageForm* AForm, QWidget* AParent) : QWidget(AParent), FForm(AForm)
{
    setObjectName(QStringLiteral("Panel2"));
    setMouseTracking(true);
    resize(cSize, cSize);
}

void TqvOverviewToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The pressed look goes when the pointer is dragged off the button and returns with it,
    // matching mouseReleaseEvent, which toggles only on a release inside. mouseMoveEvent repaints
    // for this reason.
    const bool pressed = FCaptured && rect().contains(mapFromGlobal(QCursor::pos()));
    QColor face = TqvPlanOverview::RibbonColor();
    if (pressed)
        face = face.darker(115);
    else if (FHot)
        face = face.lighter(110);
    p.fillRect(rect(), face);
    p.setPen(Qt::gray);
    // A one pixel pen draws a rectangle one pixel wider and higher than its size, so 17 x 17 fills
    // the 18 x 18 button to its last row and column.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The glyph at (1, 1): the tool-bar image 148 while the overview shows,
    // 149 while it is hidden; without the images, a small page with its
    // visible area or an empty frame.
    const QImage image = ToolBarImage(FForm->OverviewVisible() ? 148 : 149);
    if (!image.isNull()) {
        p.drawImage(QPoint(1, 1), image);
        return;
    }
    const QRect glyph(3, 3, cSize - 7, cSize - 7);
    p.setPen(Qt::darkGray);
    p.setBrush(Qt::white);
    p.drawRect(glyph);
    if (FForm->OverviewVisible())
        p.fillRect(glyph.adjusted(3, 3, -3, -3), QColor(98, 158, 200));
}

void TqvOverviewToggle::mousePressEvent(QMouseEvent*)
{
    FCaptured = true;
    update();
}

void TqvOverviewToggle::mouseMoveEvent(QMouseEvent*) { update(); }

void TqvOverviewToggle::mouseReleaseEvent(QMouseEvent* AEvent)
{
    FCaptured = false;
    const bool inside = rect().contains(AEvent->position().toPoint());
    // SetOverviewVisible writes the setting; a release outside writes it unchanged.
    FForm->SetOverviewVisible(inside ? !FForm->OverviewVisible() : FForm->OverviewVisible());
    update();
}

void TqvOverviewToggle::enterEvent(QEnterEvent*)
{
    FHot = true;
    update();
}

void TqvOverviewToggle::leaveEvent(QEvent*)
{
    FHot = false;
    update();
}

// ---- The plan view's side -----------------------------------------------------------------------

namespace {
// The shown page's visible legends in view coordinates; a legend not
// placed yet takes its default place, the page's bottom-left corner a
// quarter of its width wide.
QList<QRectF> legendBoxes(TImageForm* AForm)
{
    // A page without a draw list gives an empty result, and hidden legends are left out, so
    // neither makes the panel change corners.
    QList<QRectF> r;
    TqvPage* page = AForm->Page();
    TqvDrawObjectList* list = TqvPage::GetDrawList(page);
    for (int i = 0; list && i < list->Count(); ++i) {
        auto* legend = dynamic_cast<TqvPageLegend*>(list->Items(i));
        if (!legend || !legend->GetVisible())
            continue;
        TFloatRect box = legend->Bounds();
        // Fewer than 8 points or bounds of all -1 count as not placed. On a 2000 x 1000 page the
        // default box then runs from (0, 950) to (500, 1000).
        if (legend->GetPoints()->Count() < 8 || box == FloatRect(-1, -1, -1, -1)) {
            const double w = page->ImageWidth(), h = page->ImageHeight();
            box = FloatRect(0, h - h / 20, w / 4, h);
        }
        r << QRectF(AForm->PageToView({box.Left, box.Top}), AForm->PageToView({box.Right, box.Bottom})).normalized();
    }
    return r;
}
}

// Tells the user's wish, not what is on the screen: it can be true while the panel is hidden for
// want of a page.
bool TImageForm::OverviewVisible() const { return FOverviewPanel && FOverviewPanel->Wanted(); }

// Requires the panel and the toggle to exist. UpdateOverview comes last, to set the corner and the
// toggle's visibility for the new state.
void TImageForm::SetOverviewVisible(bool AValue)
{
    FOverviewPanel->setVisible(AValue);
    FOverviewToggle->raise();
    FOverviewToggle->update();
    if (TqvSettings* s = Settings())
        s->SetSetting(QStringLiteral("Show Overview"), Value(AValue), false);
    UpdateOverview();
}

// Places the panel and its toggle for the current view size, page and legends. In a 1000 x 700
// view the 140 x 100 panel goes to (0, 600), or to (860, 600) when a legend box meets that first
// place; the toggle then goes to (0, 682) or (982, 682).
void TImageForm::UpdateOverview()
{
    if (!FOverviewPanel)
        return;
    const int bottom = FImage->Mapping().ViewHeight();
    const QSize size = FOverviewPanel->size();
    // The bottom-left corner, unless a page legend shows there (its own
    // place by default): then the bottom-right one.
    const QRectF left(0, bottom - size.height(), size.width(), size.height());
    bool atRight = false;
    for (const QRectF& box : legendBoxes(this))
        atRight = atRight || box.intersects(left);
    const int right = FImage->Mapping().ViewWidth();
    // Without a page there is nothing to show: no empty grey box.
    FOverviewPanel->setVisible(FOverviewPanel->Wanted());
    FOverviewToggle->setVisible(Page() != nullptr);
    FOverviewPanel->SetAtRight(atRight);
    FOverviewPanel->move(atRight ? right - size.width() : 0, bottom - size.height());
    FOverviewToggle->move(atRight ? right - FOverviewToggle->width() : 0, bottom - FOverviewToggle->height());
    // The toggle lies over the panel's bottom corner, so it has to be on top to be seen and
    // clicked.
    FOverviewToggle->raise();
    FOverviewPanel->Overview()->update();
}

// For a page whose pixels changed: the overview drops its picture and makes it again at its next
// paint, and the view repaints too.
void TImageForm::FreeOverview()
{
    if (FOverviewPanel)
        FOverviewPanel->Overview()->FreePageBuffer();
    // The page's preview may be new: the view paints from it where tiles
    // are missing.
    FTilesArrived = true;
    FImage->viewport()->update();
}

namespace {
// Lets code that knows only the service interface reach the overviews; an object for which AsPage
// gives null is ignored.
class TqvOverviewReload : public IqvPlanViewService
{
public:
    void ReloadOverviewAllWithPage(TqvObject* APage) override
    {
        if (TqvPage* page = AsPage(APage))
            ::ReloadOverviewAllWithPage(page);
    }
};
}

void InstallPlanViewOverviews()
{
    // Static, so the registered pointer stays valid after this function returns; a second call
    // registers the same object again.
    static TqvOverviewReload service;
    SetPlanViewService(&service);
}
