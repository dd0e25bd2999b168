/*
 * Draws the round lens into the plan view's frame and slows the pointer position for it. The key
 * handlers leave a pending change in FMagnifierKeyChange, and DrawMagnifier consumes it on the
 * next frame to decide whether the lens is shown. It then paints page, objects, overlays and
 * cursor into a square image, cuts it round with the mask and copies it into FFrame.
 * MagnifierPageRect places the page in lens pixels, and MagnifierBitmapArea gives the matching
 * page area, which BitmapToMagnifier needs for the overlays.
 */
#include "workspace/qvMagnifier.h"

#include "base/qvWindows.h"
#include "model/qvSettings.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvPage.h"
#include "pages/qvRaster.h"
#include "shell/forms/qvForm.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>

namespace {
constexpr int cHalf = cMagnifierSize / 2;
constexpr int cCursorGap = 30;
}

const QImage& MagnifierMask()
{
    // Built on the first call and then shared. The circle stands one pixel inside the image, which
    // leaves room for the smoothed rim.
    static const QImage mask = [] {
        QImage m(cMagnifierSize, cMagnifierSize, QImage::Format_ARGB32);
        m.fill(Qt::transparent);
        QPainter p(&m);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(1, 1, cMagnifierSize - 2, cMagnifierSize - 2));
        return m;
    }();
    return mask;
}

TRect MagnifierPageRect(const TFloatPoint& R, double Z, double APageWidth, double APageHeight)
{
    // R lands on the middle of the lens's centre pixel (175.5), so that
    // pixel shows the page pixel under the pointer at every zoom.
    TRect r;
    // With R.X 100 and Z 3, Left is floor(175.5 - 300) = -125, so page pixel 100 starts at -125 +
    // 300 = 175, the centre pixel. trunc would give -124 here and shift the page by one pixel.
    r.Left = int32_t(std::floor(cHalf + 0.5 - R.X * Z));
    r.Top = int32_t(std::floor(cHalf + 0.5 - R.Y * Z));
    r.Right = int32_t(std::trunc(APageWidth * Z + r.Left));
    r.Bottom = int32_t(std::trunc(APageHeight * Z + r.Top));
    return r;
}

TFloatRect MagnifierBitmapArea(const TFloatPoint& R, double Z)
{
    TFloatRect r;
    // At Z 3 the lens covers 350 / 3, about 116.7 page pixels: for R.X 100 from 41.7 to 158.3.
    r.Left = R.X - cHalf / Z;
    r.Top = R.Y - cHalf / Z;
    r.Right = r.Left + cMagnifierSize / Z;
    r.Bottom = r.Top + cMagnifierSize / Z;
    return r;
}

QPointF PageToMagnifier(const TFloatRect& ABitmapRect, const QPointF& APoint)
{
    const double w = (ABitmapRect.Right - ABitmapRect.Left) / cMagnifierSize;
    const double h = (ABitmapRect.Bottom - ABitmapRect.Top) / cMagnifierSize;
    if (w == 0 || h == 0)
        return {0, 0};
    return {std::nearbyint((APoint.x() - ABitmapRect.Left) / w), std::nearbyint((APoint.y() - ABitmapRect.Top) / h)};
}

// ---- The plan view's side -----------------------------------------------------------------------

QPointF TImageForm::BitmapToMagnifier(const QPointF& APoint) const
{
    // Uses the area DrawMagnifier set last, so that has to be set before the overlays are drawn.
    return PageToMagnifier(FMagnifierBitmapRect, APoint);
}

void TImageForm::MagnifierKeyDown()
{
    if (FImage->viewport()->underMouse())
        FImage->viewport()->setFocus();
    // Set only when the lens opens, so a repeated key press keeps the zoom it has. A view scale of
    // 0.5 gives 150 percent, three times the view.
    if (!FMagnifierVisible)
        SetMagnifierZoomPercent(3 * FImage->Scale() * 100);
    FMagnifierKeyChange = 1;
    SetMagnifierVisible(true);
}

void TImageForm::MagnifierKeyUp()
{
    FMagnifierKeyChange = -1;
    SetMagnifierVisible(false);
    InvalidateImage();
}

QPoint TImageForm::MagnifierMove(const QPoint& APos)
{
    // Page pixels per pixel of mouse movement: at 300 percent 130 / 300, about 0.43, so 30 pixels
    // move the position by 13.
    const double f = 1.3 * 100 / FMagnifierZoomPercent;
    MousePosition.X += (APos.x() - FLastMouseMovePos.x()) * f;
    MousePosition.Y += (APos.y() - FLastMouseMovePos.y()) * f;
    // The pointer goes back onto the slowed position, where the window
    // system lets a program move it; the move this makes repeats the
    // remembered position and is dropped.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return APos;
    const QPoint back = PageToView(MousePosition).toPoint();
    QCursor::setPos(FImage->viewport()->mapToGlobal(back));
    return back;
}

void TImageForm::DrawMagnifier()
{
    // 1. Shown exactly while the pointer is over the view and a hot key is
    // held; the frame being composed carries the change.
    TqvSettings* s = Settings();
    const bool inView = FLastMouseMovePos != QPoint(-1, -1);
    // A key change waiting from MagnifierKeyDown or MagnifierKeyUp decides this one frame;
    // otherwise the present state of the two hot keys does.
    const bool held =
        FMagnifierKeyChange != 0
            ? FMagnifierKeyChange > 0
            : s && (ShortcutPressed(s->Hotkeys().Magnifier) || ShortcutPressed(s->Hotkeys().Magnifier2));
    FMagnifierKeyChange = 0;
    if ((inView && held) != FMagnifierVisible) {
        FMagnifierVisible = inView && held;
        UpdateImageCursor();
    }
    if (!FMagnifierVisible || FFrame.isNull())
        return;
    // 2.
    QImage lens(cMagnifierSize, cMagnifierSize, qvRasterFormat);
    const double Z = FMagnifierZoomPercent / 100;
    TMouseAction* tool = CurrentMouseAction();
    const TFloatPoint R = tool ? tool->RealMouseMovePos() : MousePosition;
    TqvPage* page = FPage.Get();
    const QSize pageSize = FImage->BitmapSize();
    // 3.
    FMagnifierRect = MagnifierPageRect(R, Z, pageSize.width(), pageSize.height());
    lens.fill(QColor(158, 149, 139));
    // A QRect built from two points includes the second one, hence the - 1. An empty rectangle is
    // not drawn, and the fill shows wherever the page does not reach.
    if (page && FMagnifierRect.Right > FMagnifierRect.Left && FMagnifierRect.Bottom > FMagnifierRect.Top)
        page->Draw(lens, QRect(QPoint(FMagnifierRect.Left, FMagnifierRect.Top),
                               QPoint(FMagnifierRect.Right - 1, FMagnifierRect.Bottom - 1)));
    // 4. Only the objects of the area under the lens.
    FMagnifierBitmapRect = MagnifierBitmapArea(R, Z);
    if (page) {
        page->DrawObjects(lens, FMagnifierBitmapRect, 0);
        const TConvertPointsFunc convert = [this](const QPointF& P) { return BitmapToMagnifier(P); };
        if (TqvFormList* forms = FormList())
            forms->DrawOnBuffer(&lens, convert);
        if (tool) {
            TqvToolDispatch dispatch;
            tool->DrawOnBuffer(&lens, convert, this);
        }
    }
    // 5.
    DrawFullScreenCursor(lens, QPoint(cHalf, cHalf), FViewCursor == crCrossHairs ? cCursorGap : 0);
    // 6.
    SetImageMask(lens, MagnifierMask());
    // The mask has cut everything drawn so far, cursor included. The lens's centre goes onto R in
    // the view, so its corner lies 175 pixels left of and above it.
    const QPoint centre = PageToView(R).toPoint();
    QPainter(&FFrame).drawImage(centre - QPoint(cHalf, cHalf), lens);
}
