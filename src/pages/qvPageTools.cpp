/*
 * Sets a page's scale, levels and crops its picture, words its pitch and stores its origin. A
 * scale comes either from a text giving paper and real length or from a line clicked over a known
 * length; both set the page's scale along with its units and measurement type. Levelling turns the
 * picture first and the drawn objects after it, so that they still match. Cropping is left to the
 * caller as separate steps: clip the rectangle, cut the picture, then make a page from it.
 */
#include "pages/qvPageTools.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "pages/qvDimension.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPoints.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvScaleText.h"

#include <cmath>
#include <limits>

namespace {
const QString cAutoScaled = QStringLiteral("AutoScaled");

// Makes the property when the page has none, and stores the number as formula text rather than as
// a value.
void SetNumberFormula(TqvPage* APage, const QString& AName, double AValue)
{
    TqvProperty* p = APage->Properties()->FindOrNew(AName, TqvNumberProperty::StaticClass(), QString());
    p->SetFormula(FloatToStrDot(AValue));
}
}

// Falls back to Job() when no job is open, and the result can still be null; AutoScalePage then
// assumes English measurement.
TqvTreeObject* PageToolsJob()
{
    if (TqvTreeObject* job = OpenJob())
        return job;
    return Job();
}

// Looks only at the open job, without the fallback of PageToolsJob, so with no open job the list
// is empty and the functions that scale all pages do nothing. The list object fetched here is
// freed on return; the result holds plain pointers to pages that belong to the tree.
QList<TqvPage*> JobPages()
{
    QList<TqvPage*> pages;
    TqvTreeObject* job = OpenJob();
    if (!job)
        return pages;
    std::unique_ptr<TqvSimpleTreeObjectList> all(job->GetAllChildrenOfClass(TqvPage::StaticClass()));
    for (TqvObject* o : all->List())
        if (TqvPage* p = AsPage(o))
            pages << p;
    return pages;
}

// ---- Scale ----------------------------------------------------------------------------

bool AutoScalePage(TqvPage* APage, const QString& AnAutoScale)
{
    // 1.
    if (!APage)
        return false;
    APage->Properties()->SetValue(cAutoScaled, Value(AnAutoScale), TqvTextProperty::StaticClass());
    // 2. The resolution is read with the buffers.
    if (!APage->DPI().Loaded) {
        APage->LoadImageBuffers();
        // The buffers were needed only for the resolution, so they are let go at once.
        APage->ClearImageBuffers();
    }
    if (!APage->HasDPI())
        return false;
    // 3. "paper = real" or "paper : real", both sides in feet.
    TqvTreeObject* job = PageToolsJob();
    const QString jobType = job ? VarToStringDef(job->GetMeasurementType(), QString()) : QStringLiteral("English");
    QString units, type;
    AutoScaleUnits(AnAutoScale, jobType, units, type);
    // An equals sign wins over a colon, so a text holding both is split at the first equals sign.
    qsizetype at = AnAutoScale.indexOf(QLatin1Char('='));
    if (at < 0)
        at = AnAutoScale.indexOf(QLatin1Char(':'));
    // Without a separator the scale stays as it was, but the units and measurement type are still
    // set below.
    if (at >= 0) {
        const double a = ScaleSideLength(AnAutoScale.left(at));
        const double b = ScaleSideLength(AnAutoScale.mid(at + 1));
        // Dividing by 12 here turns the paper side's feet into inches in the quotient, which gives
        // pixels per real foot. For 1/4 inch = 1 foot at 300 dots an inch, a is 1/48 and c is
        // 1/12, so the scale is 1/48 * 300 / (1/12) = 75 pixels a foot.
        const double c = b / 12;
        // A side that does not read, or is no length above 0, would give a
        // scale of 0, infinite or no number: the scale stays as it was.
        if (a > 0 && c > 0 && std::isfinite(a) && std::isfinite(c)) {
            // A metric job's text without foot or inch marks gives pixels per metre.
            const double metric = type == QLatin1String("Metric") ? cFeetPerMetre : 1;
            // The picture's own resolution where the page's whole dots were
            // taken from it, so that a page of 1.97 dots a millimetre scales
            // exactly; a resolution set on the page itself stands.
            double dpiX = APage->DPI().X, dpiY = APage->DPI().Y;
            // Both axes must round to the page's own dots before the picture's are used. A picture
            // of 1.97 dots a millimetre has 50.038 dots an inch: a page at 50 takes 50.038, while
            // a page set to 72 keeps 72.
            if (std::shared_ptr<TqvGraphic> g = APage->GetImage();
                g && g->GraphicClass()->InheritsFrom(TqvRasterGraphicClass()) &&
                std::nearbyint(g->DpiX()) == dpiX && std::nearbyint(g->DpiY()) == dpiY) {
                dpiX = g->DpiX();
                dpiY = g->DpiY();
            }
            APage->SetScaleX(a * dpiX / c * metric);
            APage->SetScaleY(a * dpiY / c * metric);
        }
    }
    // 4.
    APage->SetScaleUnits(units);
    APage->SetMeasurementType(type);
    return true;
}

void XScaleAllPages(double AScale)
{
    for (TqvPage* p : JobPages())
        p->SetScaleX(AScale);
}

void YScaleAllPages(double AScale)
{
    for (TqvPage* p : JobPages())
        p->SetScaleY(AScale);
}

// An empty text means the length is accepted; infinite and not-a-number values are refused along
// with 0 and negative ones.
QString KnownLengthRefusal(double AMeasurement)
{
    if (std::isfinite(AMeasurement) && AMeasurement > 0)
        return QString();
    return QStringLiteral("The known length of the scale line must be greater than 0.  The scale is not changed.");
}

QString ScaleLineRefusal(double ALength, double AMeasurement)
{
    // The line is checked before the known length, so when both are bad the user is told about the
    // points. The negated test also catches a length that is not a number.
    if (!(std::isfinite(ALength) && ALength > 0))
        return QStringLiteral("The scale line has no length: click two different points.  The scale is not changed.");
    return KnownLengthRefusal(AMeasurement);
}

// Null does not mean that the scale was refused: it is also returned when no dimension was asked
// for or none could be made, after the scale has been set. Callers that must tell these apart can
// ask ScaleLineRefusal first.
TqvDimension* ScalePageFromLine(TqvPage* APage, const TFloatPoint& P1, const TFloatPoint& P2,
                                const TqvClickedScale& AScale)
{
    const double d = Distance(P1, P2);
    if (!APage || !ScaleLineRefusal(d, AScale.Measurement).isEmpty())
        return nullptr;
    // 1.
    APage->Properties()->Delete(cAutoScaled);
    // 2., 3. One axis; the getters fall back to the other.
    const double scale = d / AScale.Measurement;
    // The scale is pixels per unit of the known length: a line of 300 pixels for 20 units gives
    // 15. Only the axis the line runs along is set, here and on the other pages.
    if (PointsHorizontal(P1, P2)) {
        APage->SetScaleX(scale);
        if (AScale.ApplyToAll)
            XScaleAllPages(APage->GetScaleX());
    } else {
        APage->SetScaleY(scale);
        if (AScale.ApplyToAll)
            YScaleAllPages(APage->GetScaleY());
    }
    // 4.
    APage->SetScaleUnits(AScale.ScaleUnits);
    APage->SetMeasurementType(AScale.MeasurementType);
    // 5.
    if (!AScale.CreateDimen)
        return nullptr;
    auto* dimen = TqvDrawObject::NewOnPage<TqvDimension>(APage, APage, QStringLiteral("Scale Dimension"),
                                                         QStringLiteral("Dimension"));
    if (!dimen)
        return nullptr;
    TqvPointList* points = dimen->GetPoints();
    dimen->BeginUpdate();
    points->BeginUpdate();
    // Each BeginUpdate needs its EndUpdate even when adding a point throws, and the points, begun
    // last, are ended first. The scale set above stays in that case.
    try {
        dimen->SetColor(32768);
        dimen->SetTextColor(255);
        points->New()->SetPoint(P1);
        points->New()->SetPoint(P2);
    } catch (...) {
        points->EndUpdate();
        dimen->EndUpdate();
        throw;
    }
    points->EndUpdate();
    dimen->EndUpdate();
    return dimen;
}

// ---- Pitch ----------------------------------------------------------------------------

QString FormatOneDecimal(double AValue)
{
    return FloatToFixed(AValue, 1);
}

QString PitchHint(const TFloatPoint& P1, const TFloatPoint& P2, double AScaleX, double AScaleY)
{
    const double pitch = CalcPitch(P1, P2, AScaleX, AScaleY);
    // An infinite pitch of either sign is shown as a word, since it has no decimal form.
    return std::isinf(pitch) ? QStringLiteral("Infinity") : FormatOneDecimal(pitch);
}

QString PitchMessage(const TFloatPoint& P1, const TFloatPoint& P2, double AScaleX, double AScaleY)
{
    return QStringLiteral("Pitch: ") + PitchHint(P1, P2, AScaleX, AScaleY) + QStringLiteral("\n\r\n\r") +
           QStringLiteral("Angle: ") + FormatOneDecimal(CalcAngle(P1, P2, AScaleX, AScaleY));
}

// ---- Level ----------------------------------------------------------------------------

double LevelAngle(const TFloatPoint& P1, const TFloatPoint& P2)
{
    double a = CalcAngle(P1, P2);
    // Taking off quarter turns brings a nearly upright line to its small lean from the vertical:
    // 93 becomes 3, and 178 becomes 88 and then -2. An angle of exactly 45 stays.
    while (a > 45)
        a -= 90;
    return a;
}

bool LevelPage(TqvPage* APage, double AAngle)
{
    if (!APage)
        return false;
    // Taken before the turn, because the picture's width and height may differ afterwards.
    const TFloatPoint c{APage->ImageWidth() / 2.0, APage->ImageHeight() / 2.0};
    bool turned = false;
    // An exception is logged and leaves turned false, so it ends in the same message and return as
    // a turn that RotateImage refuses.
    try {
        turned = APage->RotateImage(AAngle);
    } catch (const EqvException& e) {
        AddToActionLog(QStringLiteral("Error rotating page. ") + e.Message());
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("Error rotating page. ") + QString::fromLocal8Bit(e.what()));
    }
    // Objects turned without their image would no longer match it.
    if (!turned) {
        DialogService()->MessageDlg(QStringLiteral("Error rotating page.") + QLatin1Char('\n') +
                                        QStringLiteral("Image may be too large."),
                                    mtError, mbOK);
        return false;
    }
    TqvDrawObjectList* list = APage->GetDrawList();
    // The objects turn about the old centre, with the sign opposite to the picture's angle, and
    // then move by the shift between the centres. If a 1000 by 800 picture becomes 800 by 1000,
    // the centre goes from 500, 400 to 400, 500 and the objects move by -100, 100.
    list->Rotate(c, -AAngle);
    const TFloatPoint c2{APage->ImageWidth() / 2.0, APage->ImageHeight() / 2.0};
    list->Move(c2.X - c.X, c2.Y - c.Y);
    return true;
}

// ---- Crop -----------------------------------------------------------------------------

TRect CropRect(const TFloatPoint& P1, const TFloatPoint& P2, const TRect& ABounds)
{
    // The corners may come in any order. With bounds of 0, 0, 100, 200, the points 120.4, 80 and
    // 20, -5.6 round to 120, 80 and 20, -6 and give the box 20, 0, 100, 80. A box with no width or
    // height left becomes the default TRect.
    const int x1 = int(std::nearbyint(P1.X)), y1 = int(std::nearbyint(P1.Y));
    const int x2 = int(std::nearbyint(P2.X)), y2 = int(std::nearbyint(P2.Y));
    TRect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    r.Left = std::max(r.Left, ABounds.Left);
    r.Top = std::max(r.Top, ABounds.Top);
    r.Right = std::min(r.Right, ABounds.Right);
    r.Bottom = std::min(r.Bottom, ABounds.Bottom);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return TRect();
    return r;
}

// Every failure is thrown, so a returned picture is never null, and it belongs to the caller.
std::unique_ptr<TqvRasterGraphic> CropPageImage(TqvPage* APage, const TRect& ARect)
{
    const auto tooLarge = [] { return EqvException(QStringLiteral("Image may be too large.")); };
    std::shared_ptr<TqvGraphic> g = APage ? APage->GetImage() : nullptr;
    if (!g)
        throw EqvException(QStringLiteral("The page has no image."));
    const int w = ARect.Right - ARect.Left, h = ARect.Bottom - ARect.Top;
    if (w <= 0 || h <= 0)
        throw EqvException(QStringLiteral("The crop box is empty."));
    const int64_t limit = RasterAllocationLimit();
    // Four bytes a pixel are assumed, and the product is taken in 64 bits: 30000 by 30000 pixels
    // need 3.6 billion bytes, too many for an int. A limit of 0 or less means no limit.
    if (limit > 0 && int64_t(w) * h * 4 > limit)
        throw tooLarge();
    QImage source = g->GraphicClass()->InheritsFrom(TqvRasterGraphicClass())
                        ? static_cast<TqvRasterGraphic&>(*g).Image()
                        : g->ToImage();
    // QImage fills the parts of a copy that lie outside the source instead of cutting them off, so
    // the rectangle should be clipped beforehand, as CropRect does.
    QImage cropped = source.copy(ARect.Left, ARect.Top, w, h);
    if (cropped.isNull())
        throw tooLarge();
    return std::make_unique<TqvRasterGraphic>(TTiffGraphicClass(), std::move(cropped));
}

TqvPage* NewCroppedPage(TqvPage* APage, TqvRasterGraphic& ACropped)
{
    if (!APage)
        return nullptr;
    auto* page = static_cast<TqvPage*>(
        TqvTreeObject::NewAt(TqvPage::StaticClass(), APage, QString(), QString(), maBelow));
    if (!page)
        return nullptr;
    // The new page is already in the tree while it is edited, so a declined edit has to delete it
    // again. Its type and picture are set only after the edit is accepted.
    if (!page->DoEdit(QStringLiteral("Crop"))) {
        page->Delete();
        return nullptr;
    }
    page->SetType(QStringLiteral(".TIF Page"));
    AddImageProperty(page, &ACropped);
    return page;
}

// ---- Origin ---------------------------------------------------------------------------

void SetPageOrigin(TqvPage* APage, const TFloatPoint& APoint)
{
    if (!APage)
        return;
    // The point is stored as given, without applying the page's scale.
    SetNumberFormula(APage, QStringLiteral("OriginX"), APoint.X);
    SetNumberFormula(APage, QStringLiteral("OriginY"), APoint.Y);
}
