/*
 * Turns changes of scale, offset, page size and window size into one mapping between page and
 * view, and keeps the scroll bars, the owner's callbacks and the repaint in step with it. A change
 * of FMapping made from code goes through MappingChanged, which sets the bars first, calls the
 * owner next and asks for a repaint last. A bar moved by the user takes the opposite way:
 * scrollContentsBy writes the movement into the mapping. FUpdatingBars tells the two directions
 * apart.
 */
#include "workspace/qvPlanView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

TqvPlanView::TqvPlanView(QWidget* AParent) : QAbstractScrollArea(AParent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    // Every pixel is painted by the owner: no background erase.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    FMapping.ClientSize = viewport()->size();
}

void TqvPlanView::SetBitmapSize(const QSize& ASize)
{
    FMapping.BitmapSize = ASize;
    MappingChanged(false);
}

void TqvPlanView::SetOverSize(int AValue)
{
    FOverSize = AValue;
    UpdateScrollBars();
}

void TqvPlanView::SetScale(double AValue)
{
    if (AValue == FMapping.Scale)
        return;
    // The page point under the middle is worked out with the old scale and then held there. With
    // offset 100, scale 2 and a view 800 wide, the middle 400 is page x 150; at scale 4 the offset
    // becomes 400 - 150 * 4 = -200.
    const QPointF middle(FMapping.ViewWidth() / 2.0, FMapping.ViewHeight() / 2.0);
    const TFloatPoint p{(middle.x() - FMapping.OffsetX) / FMapping.Scale,
                        (middle.y() - FMapping.OffsetY) / FMapping.Scale};
    SetScaleAt(AValue, middle, p);
}

void TqvPlanView::SetScaleAt(double AValue, const QPointF& AViewPoint, const TFloatPoint& APagePoint)
{
    // Compared before the scale is overwritten. The offset is set in either case, since the same
    // scale may come with another point.
    const bool changed = AValue != FMapping.Scale;
    FMapping.Scale = AValue;
    FMapping.OffsetX = AViewPoint.x() - APagePoint.X * AValue;
    FMapping.OffsetY = AViewPoint.y() - APagePoint.Y * AValue;
    MappingChanged(changed);
}

void TqvPlanView::ZoomTo(const TFloatRect& ARect, int AMargin)
{
    const double before = FMapping.Scale;
    FMapping.ZoomTo(ARect, AMargin);
    MappingChanged(before != FMapping.Scale);
}

void TqvPlanView::LineUpPoints(const TPoint& AViewPoint, const TFloatPoint& APagePoint)
{
    FMapping.LineUpPoints(AViewPoint, APagePoint);
    MappingChanged(false);
}

void TqvPlanView::ScrollBy(double ADx, double ADy)
{
    if (ADx == 0 && ADy == 0)
        return;
    FMapping.OffsetX -= ADx;
    FMapping.OffsetY -= ADy;
    MappingChanged(false);
}

void TqvPlanView::SetScrollBarSize(int APixels)
{
    if (APixels > 0) {
        horizontalScrollBar()->setFixedHeight(APixels);
        verticalScrollBar()->setFixedWidth(APixels);
    } else {
        // The fixed size pins both minimum and maximum, so both must be released.
        horizontalScrollBar()->setMinimumHeight(0);
        horizontalScrollBar()->setMaximumHeight(QWIDGETSIZE_MAX);
        verticalScrollBar()->setMinimumWidth(0);
        verticalScrollBar()->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void TqvPlanView::MappingChanged(bool AScaleChanged)
{
    UpdateScrollBars();
    if (AScaleChanged && OnScaleChanged)
        OnScaleChanged();
    if (OnMappingChanged)
        OnMappingChanged();
    viewport()->update();
}

void TqvPlanView::UpdateScrollBars()
{
    // Setting a bar can call scrollContentsBy at once, which would add the same movement to the
    // offset a second time.
    FUpdatingBars = true;
    // Position = minus the offset; the range covers the page and the
    // over-size on each side, stretched to hold the position.
    auto set = [](QScrollBar* ABar, double AOffset, double AContent, double AOver, int AView) {
        // With offset -50, content 1000, over-size 100 and a view of 400, the range is -100 to 700
        // and the value 50. With offset 300 the value is -300 and the low end stretches to -300,
        // because a bar clamps its value to its range.
        const int value = int(std::lround(-AOffset));
        const int lo = std::min(int(std::lround(-AOver)), value);
        const int hi = std::max(int(std::lround(AContent + AOver - AView)), value);
        ABar->setRange(lo, std::max(lo, hi));
        ABar->setPageStep(std::max(1, AView));
        ABar->setValue(value);
    };
    const double s = FMapping.Scale;
    set(horizontalScrollBar(), FMapping.OffsetX, FMapping.BitmapSize.width() * s, FOverSize * s, FMapping.ViewWidth());
    set(verticalScrollBar(), FMapping.OffsetY, FMapping.BitmapSize.height() * s, FOverSize * s, FMapping.ViewHeight());
    FUpdatingBars = false;
}

void TqvPlanView::scrollContentsBy(int ADx, int ADy)
{
    // Qt passes the old bar value minus the new one: a bar moved from 0 to 30 gives -30, and the
    // offset falls by 30.
    if (FUpdatingBars)
        return;
    // The user moved a bar.
    FMapping.OffsetX += ADx;
    FMapping.OffsetY += ADy;
    if (OnMappingChanged)
        OnMappingChanged();
    viewport()->update();
}

void TqvPlanView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (OnPaint)
        OnPaint(painter);
    else
        painter.fillRect(viewport()->rect(), QColor(158, 149, 139));
}

void TqvPlanView::resizeEvent(QResizeEvent* AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    // The viewport's size already leaves out the bars, hence a ScrollBarSize of 0.
    FMapping.ClientSize = viewport()->size();
    FMapping.ScrollBarSize = 0;
    MappingChanged(false);
}

bool TqvPlanView::viewportEvent(QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (OnViewportEvent && OnViewportEvent(AEvent))
            return true;
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(AEvent);
}
