/*
 * Turns a left-button drag into signals and moves nothing itself. Press stores the pointer's
 * height, each move emits the difference to the last report, and release emits what is left and
 * then Released.
 */
#include "workspace/sidebars/qvGroupSplitter.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

TqvGroupSplitter::TqvGroupSplitter(QWidget* AParent) : QWidget(AParent)
{
    setCursor(Qt::SplitVCursor);
    setFixedHeight(cHeight);
    FStartColor = palette().color(QPalette::Window);
    FEndColor = FStartColor;
}

void TqvGroupSplitter::SetColors(const QColor& AStart, const QColor& AEnd)
{
    FStartColor = AStart;
    FEndColor = AEnd;
    update();
}

void TqvGroupSplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().topRight());
    g.setColorAt(0, FStartColor);
    g.setColorAt(1, FEndColor);
    p.fillRect(rect(), g);
}

// Screen coordinates are used because the bar itself moves when the owner resizes the panels.
// Pressed at 100 and moved to 104, then 103, it reports 4 and -1, which add up to the whole way of
// 3.
void TqvGroupSplitter::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(AEvent);
    FDragging = true;
    FLastY = AEvent->globalPosition().toPoint().y();
}

void TqvGroupSplitter::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (!FDragging)
        return QWidget::mouseMoveEvent(AEvent);
    const int y = AEvent->globalPosition().toPoint().y();
    if (y != FLastY) {
        const int delta = y - FLastY;
        FLastY = y;
        emit Dragged(delta);
    }
}

void TqvGroupSplitter::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (!FDragging || AEvent->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(AEvent);
    const int y = AEvent->globalPosition().toPoint().y();
    // The last step goes out before Released, so the owner has the final position when the drag
    // ends.
    if (y != FLastY)
        emit Dragged(y - FLastY);
    FDragging = false;
    emit Released();
}
