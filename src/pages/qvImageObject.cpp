/*
 * Shows a picture fitted into a box on the page, over a background that starts out invisible. The
 * box is held in the point list, and its two opposite corners are all that drawing and hit testing
 * use. DoDraw maps them to buffer pixels, paints background, picture and selection frame, then
 * calls the base class; it also fills the point list up to eight.
 */
#include "pages/qvImageObject.h"

#include "model/qvProperties.h"
#include "model/qvValue.h"
#include "pages/qvGraphic.h"
#include "pages/qvRaster.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

QV_IMPLEMENT_CLASS(TqvImage, TqvDrawObject)
void TqvImage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Image") << QStringLiteral("TqvImage");
}

TqvImage::TqvImage()
{
    RecordOptions = ClassRecordOptions();
    // The eight points are kept as a box when any of them moves.
    GetPoints()->SetBoxMode(bm8Point);
}

TRecordOptions TqvImage::ClassRecordOptions()
{
    // The user drags a box.
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    r.MaxPoints = 4;
    r.AllowRecordMorePoints = false;
    r.DefaultRecordMode = qvrm8PointBox;
    r.RecordModesAllowed = TqvRecordModes{qvrm8PointBox};
    r.MaxPointsAction = mpDone;
    r.RequirePageScaled = false;
    r.DrawPotentialLastPointLine = false;
    r.AllowArcs = false;
    return r;
}

void TqvImage::OnNew()
{
    // The base class runs first, so the transparency set here has the last word.
    TqvDrawObject::OnNew();
    // The background stays invisible until the user gives it a transparency.
    SetTransparency(255);
}

void TqvImage::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    if (ABuffer.isNull())
        return;
    TqvPointList* pts = GetPoints();
    // A box recorded by its four corners has its far corner at point 2.
    const int corner = pts->Count() == 4 ? 2 : 4;
    // Both corners are read before the loop below adds points, because the choice of corner
    // depends on the recorded count. A missing corner falls back to (-1, -1).
    TFloatPoint a = pts->Count() > 0 ? pts->Items(0)->Point() : TFloatPoint{-1, -1};
    TFloatPoint b = pts->Count() > corner ? pts->Items(corner)->Point() : TFloatPoint{-1, -1};
    while (pts->Count() < 8)
        pts->New();

    const double sx = RectWidth(AViewRect) / ABuffer.width();
    const double sy = RectHeight(AViewRect) / ABuffer.height();
    auto bx = [&](double x) { return int32_t(std::nearbyint((x - AViewRect.Left) / sx)); };
    auto by = [&](double y) { return int32_t(std::nearbyint((y - AViewRect.Top) / sy)); };
    TRect box = Rect(bx(a.X), by(a.Y), bx(b.X), by(b.Y));
    // The box may have been dragged in any direction, so its corners can arrive swapped.
    NormalizeRect(box);
    const QRect qbox(box.Left, box.Top, RectWidth(box), RectHeight(box));
    {
        QPainter canvas(&ABuffer);
        const int alpha = std::clamp(255 - GetTransparency(), 0, 255);
        canvas.fillRect(qbox, QColor::fromRgba(Color32(GetColor(), alpha)));

        TqvProperty* image = Properties()->ByNameFlat(QStringLiteral("IMAGE"));
        // Without the property or a graphic in it, only the background is painted.
        if (TqvGraphic* graphic = image ? GraphicFromVar(image->GetResultValue()) : nullptr) {
            const TRect fit = GetCenteredRectToFit(Rect(0, 0, graphic->Width(), graphic->Height()), box);
            graphic->Draw(canvas, QRectF(fit.Left, fit.Top, RectWidth(fit), RectHeight(fit)));
        }

        if (GetSelected() && !AHideSelection) {
            canvas.setBrush(Qt::NoBrush);
            canvas.setPen(QPen(Qt::black, 1));
            // A one-pixel frame extends one pixel past the rectangle's width and height, hence the
            // -1. White dots over black keep it visible on light and dark pictures.
            canvas.drawRect(qbox.adjusted(0, 0, -1, -1));
            canvas.setPen(QPen(Qt::white, 1, Qt::DotLine));
            canvas.drawRect(qbox.adjusted(0, 0, -1, -1));
        }
    }
    // The painter above has ended with its block, leaving the buffer free for the base class.
    TqvDrawObject::DoDraw(ABuffer, AViewRect, AHideSelection);
}

bool TqvImage::HitTest(const TFloatPoint& APoint, double)
{
    TqvPointList* pts = GetPoints();
    // The far corner is point 4, so a list of fewer than five points is never hit.
    if (pts->Count() < 5)
        return false;
    TFloatRect r = FloatRect(pts->Items(0)->Point(), pts->Items(4)->Point());
    NormalizeRect(r);
    return PointInFloatRect(APoint, r);
}
