/*
 * Paints splitter handles as a colour gradient. The splitter overrides createHandle, so Qt fills
 * it with gradient handles, and GradientHandle gives them back for colouring one by one.
 */
#include "workspace/sidebars/qvGradientSplitter.h"

#include <QLinearGradient>
#include <QPainter>

// Both colours start as the window colour, so a handle looks plain until SetColors is called.
TqvGradientSplitterHandle::TqvGradientSplitterHandle(Qt::Orientation AOrientation, QSplitter* AParent)
    : QSplitterHandle(AOrientation, AParent)
{
    FStartColor = palette().color(QPalette::Window);
    FEndColor = FStartColor;
}

void TqvGradientSplitterHandle::SetColors(const QColor& AStart, const QColor& AEnd)
{
    FStartColor = AStart;
    FEndColor = AEnd;
    update();
}

void TqvGradientSplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    // The gradient runs along the splitter's direction: left to right when horizontal, top to
    // bottom when vertical.
    QLinearGradient g(r.topLeft(), orientation() == Qt::Horizontal ? r.topRight() : r.bottomLeft());
    g.setColorAt(0, FStartColor);
    g.setColorAt(1, FEndColor);
    p.fillRect(r, g);
}

TqvGradientSplitter::TqvGradientSplitter(Qt::Orientation AOrientation, QWidget* AParent)
    : QSplitter(AOrientation, AParent)
{
    setHandleWidth(5);
}

TqvGradientSplitterHandle* TqvGradientSplitter::GradientHandle(int AIndex) const
{
    // Gives nil when there is no handle at AIndex.
    return qobject_cast<TqvGradientSplitterHandle*>(handle(AIndex));
}

QSplitterHandle* TqvGradientSplitter::createHandle() { return new TqvGradientSplitterHandle(orientation(), this); }
