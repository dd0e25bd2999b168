/*
 * Paints a window whose colour pulses and whose middle is cut away. ShowAround sets the geometry,
 * the resize this causes renews the mask, and a repeating timer moves the colour index that
 * paintEvent reads from a strip computed once in the constructor.
 */
#include "platform/gui/qvHighlightForm.h"

#include <QPainter>
#include <QResizeEvent>

THighlightForm::THighlightForm(QWidget* AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput)
    , FGradient(GradientSteps, 1, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("HighlightForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < GradientSteps; ++i)
        FGradient.setPixelColor(i, 0, GradientColor(i));
    FTimer.setInterval(1);
    connect(&FTimer, &QTimer::timeout, this, &THighlightForm::Tick);
    FTimer.start();
}

QColor THighlightForm::GradientColor(int AIndex)
{
    // Light red (255, 170, 170) at both ends, red (255, 0, 0) in the middle.
    const int half = GradientSteps / 2;
    // With 30 steps half is 15: index 0 gives 170, index 15 gives 0 and index 29 gives 170 * 14 /
    // 15 = 158, so wrapping from 29 to 0 carries the pulse on without a jump.
    const int fromMiddle = qAbs(AIndex - half);
    const int pale = 170 * fromMiddle / half;
    return QColor(255, pale, pale);
}

QRegion THighlightForm::FrameRegion(const QSize& ASize)
{
    const QRect outer(QPoint(0, 0), ASize);
    return QRegion(outer).subtracted(QRegion(outer.adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth)));
}

void THighlightForm::ShowAround(const QRect& AWindowRect)
{
    setGeometry(AWindowRect.adjusted(-FrameWidth, -FrameWidth, FrameWidth, FrameWidth));
    if (!isVisible())
        show();
}

void THighlightForm::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The mask is in window coordinates and fits one size only, so each resize needs a new one.
    setMask(FrameRegion(AEvent->size()));
}

void THighlightForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FGradient.pixelColor(FColorIndex, 0));
}

void THighlightForm::Tick()
{
    FColorIndex = (FColorIndex + 1) % FGradient.width();
    update();
}
