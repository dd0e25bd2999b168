/*
 * Places, paints, hit-tests and records a line annotation whose label is the scaled distance
 * between its first two points. Layout turns the points, held in image pixels, into buffer pixels
 * together with ticks, text, font height and angle, and paints nothing; DoDraw paints that result
 * and then hands over to the base class. The recording options limit the object to two clicks.
 * When recording ends, MaxPointsRecorded may ask for confirmation and RecordingDone drops a
 * one-point leftover. Either can delete the object, so a caller must not assume it still exists
 * afterwards.
 */
#include "pages/qvDimension.h"

#include "model/qvPageObjectDialogs.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvSettings.h"
#include "pages/qvPage.h"
#include "pages/qvRaster.h"

#include <QPainter>
#include <cmath>

namespace {
// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundToInt(double AValue) { return int(std::nearbyint(AValue)); }

// Image pixels to buffer pixels, rounded to whole pixels.
struct TViewMapping
{
    TFloatRect View;
    double SX = 1;
    double SY = 1;
    // SX and SY are image pixels per buffer pixel. A view 800 wide in a buffer 400 wide has SX =
    // 2, so with View.Left = 10 an image X of 110 lands at (110 - 10) / 2 = 50.
    TPoint Map(const TFloatPoint& P) const
    {
        return {RoundToInt((P.X - View.Left) / SX), RoundToInt((P.Y - View.Top) / SY)};
    }
};

TFloatPoint ToFloatPoint(const TPoint& P) { return {double(P.X), double(P.Y)}; }
}

QV_IMPLEMENT_CLASS(TqvDimension, TqvDrawObject)
void TqvDimension::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Dimension") << QStringLiteral("TqvDimension");
}

TqvDimension::TqvDimension() { RecordOptions = ClassRecordOptions(); }

TRecordOptions TqvDimension::ClassRecordOptions()
{
    // Two clicks on a scaled page; the tool then starts the next dimension.
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    r.MaxPoints = 2;
    r.AllowRecordMorePoints = false;
    r.DefaultRecordMode = qvrmPointToPoint;
    r.RecordModesAllowed = TqvRecordModes{qvrmPointToPoint};
    r.MaxPointsAction = mpStartNew;
    r.RequirePageScaled = true;
    r.DrawPotentialLastPointLine = false;
    r.AllowArcs = false;
    return r;
}

void TqvDimension::OnNew()
{
    TqvDrawObject::OnNew();
    // A type that is already filled in is kept.
    if (Properties()->GetValueStringFlat(QStringLiteral("TYPE"), QString()).isEmpty())
        Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Dimension")),
                               TqvTypeProperty::StaticClass(), QStringLiteral("Item"));
}

bool TqvDimension::Layout(const QSize& ABufferSize, const TFloatRect& AViewRect, TqvDimensionLayout& ALayout)
{
    TqvPointList* pts = GetPoints();
    const int n = pts->Count();
    if (n < 2 || ABufferSize.isEmpty())
        return false;
    const TFloatPoint first = pts->Items(0)->Point();
    const TFloatPoint second = pts->Items(1)->Point();
    // Used for the origin test alone; it differs from the second point when the list holds more
    // than two.
    const TFloatPoint last = pts->Items(n - 1)->Point();
    if (first == TFloatPoint{0, 0} && last == TFloatPoint{0, 0})
        return false;

    TViewMapping m;
    m.View = AViewRect;
    m.SX = RectWidth(AViewRect) / ABufferSize.width();
    m.SY = RectHeight(AViewRect) / ABufferSize.height();
    ALayout.P1 = m.Map(first);
    ALayout.P2 = m.Map(second);
    double a = CalcAngle(ALayout.P1, ALayout.P2);

    TqvPage* page = GetPage();
    const double scaleX = page ? page->GetScaleX() : 0;
    const double scaleY = page ? page->GetScaleY() : 0;
    // A tick one scale unit long, centred on each end, across the line.
    const double g = scaleX * 0.5;
    // Image Y grows downwards, hence the minus before the sine below. With a = 0 and scaleX = 40,
    // g is 20 and the tick runs from 20 image pixels above the end to 20 below it. Without a page
    // g is 0 and the tick shrinks to a point.
    const double up = (a + 90) * M_PI / 180, down = (a - 90) * M_PI / 180;
    int i = 0;
    for (const TFloatPoint& p : {first, second}) {
        const TPoint from = m.Map({p.X + g * std::cos(up), p.Y - g * std::sin(up)});
        const TPoint to = m.Map({p.X + g * std::cos(down), p.Y - g * std::sin(down)});
        ALayout.Ticks[i++] = FloatLine(ToFloatPoint(from), ToFloatPoint(to));
    }

    // Drawn right to left, the text turns half a turn more and hangs from the
    // reference point, so that it reads upright on the same side of the line.
    if (second.X >= first.X) {
        ALayout.TextAlign = Qt::AlignHCenter | Qt::AlignBottom;
    } else {
        a += 180;
        ALayout.TextAlign = Qt::AlignHCenter | Qt::AlignTop;
    }
    // Text height times scale gives image pixels, and dividing by SY gives buffer pixels: scaleY
    // 40, height 0.5 and SY 2 make 10. Rounding up keeps a tiny positive height at 1 or more,
    // because 0 means the default font size.
    ALayout.FontHeight = int(std::ceil(scaleY * GetTextHeight() / m.SY));
    ALayout.Text = MeasurementToString(Distance(first, second, scaleX, scaleY));
    ALayout.TextPoint = {(ALayout.P1.X + ALayout.P2.X) / 2, (ALayout.P1.Y + ALayout.P2.Y) / 2};
    // Tenths of a degree, taken after the half turn above and not folded back into one turn: a =
    // 180 drawn right to left becomes 3600.
    ALayout.TextAngle = RoundToInt(a * 10);
    return true;
}

void TqvDimension::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    TqvDimensionLayout l;
    // When there is nothing to place, the base class drawing is skipped too.
    if (ABuffer.isNull() || !Layout(ABuffer.size(), AViewRect, l))
        return;
    {
        // The inner block ends this painter before ABuffer goes to the base class, since Qt allows
        // one active painter per image.
        QPainter canvas(&ABuffer);
        QPen pen(QColor::fromRgba(Color32(GetColor())), 2);
        canvas.setPen(pen);
        canvas.drawLine(l.P1.X, l.P1.Y, l.P2.X, l.P2.Y);
        for (const TFloatLine& t : l.Ticks)
            canvas.drawLine(QPointF(t.StartPoint.X, t.StartPoint.Y), QPointF(t.EndPoint.X, t.EndPoint.Y));

        QFont font = canvas.font();
        if (!GetFontName().isEmpty())
            font.setFamily(GetFontName());
        // Qt accepts only pixel sizes above zero, and the height is 0 when there is no page to
        // give a scale.
        if (l.FontHeight > 0)
            font.setPixelSize(l.FontHeight);
        canvas.setFont(font);
        canvas.setPen(QColor::fromRgba(Color32(GetTextColor())));
        canvas.setBackgroundMode(Qt::TransparentMode);
        TextOutAngle(canvas, l.TextPoint.X, l.TextPoint.Y, l.Text, l.TextAngle, l.TextAlign);

        // Painted last so that the white dots lie on top of the coloured line.
        if (GetSelected() && !AHideSelection) {
            canvas.setBrush(Qt::NoBrush);
            canvas.setPen(QPen(Qt::white, 1, Qt::DotLine));
            canvas.drawLine(l.P1.X, l.P1.Y, l.P2.X, l.P2.Y);
        }
    }
    TqvDrawObject::DoDraw(ABuffer, AViewRect, AHideSelection);
}

// APoint is in image pixels and so is the tolerance: at AScale 0.5 a point less than 8 image
// pixels from a segment hits. Ticks and text do not count, and fewer than two points never hit.
bool TqvDimension::HitTest(const TFloatPoint& APoint, double AScale)
{
    TqvPointList* pts = GetPoints();
    // Four buffer pixels whatever the zoom.
    const double tolerance = 4 / AScale;
    for (int i = 0; i + 1 < pts->Count(); ++i)
        if (DistanceFromPointToLineSegment(APoint, pts->Items(i)->Point(), pts->Items(i + 1)->Point()) < tolerance)
            return true;
    return false;
}

void TqvDimension::RecordingDone(bool& GotFreed)
{
    TqvDrawObject::RecordingDone(GotFreed);
    // The base class may already have freed the object, and then no member may be touched.
    if (GotFreed)
        return;
    // One click makes no dimension.
    if (GetPoints()->Count() == 1) {
        Delete();
        // GotFreed refers to the caller's variable, so it can still be written after Delete.
        GotFreed = true;
    }
}

void TqvDimension::MaxPointsRecorded()
{
    TqvSettings* s = Settings();
    if (!s || !s->GetSettingAsBoolean(QStringLiteral("CONFIRMDIMENSIONS"), false))
        return;
    // The test after the dialog relies on the guard clearing this local pointer if the object is
    // destroyed meanwhile; the this pointer itself cannot be cleared.
    TqvDimension* self = this;
    TqvMonitorGuard<TqvDimension> guard(self);
    const bool confirmed = PageObjectDialogs()->ConfirmDimension(this);
    // The dialog may have let the dimension go.
    if (self && !confirmed)
        Delete();
}
