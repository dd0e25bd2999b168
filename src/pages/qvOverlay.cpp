/*
 * Lays the sheet of another page over this one, either tinted in one colour or, in compare mode,
 * as coloured differences from the page below. The finished picture is kept in FBitmap: DoDraw has
 * BuildBuffer make it when it is null and otherwise just stretches it into the box. Changes to the
 * colour, transparency, overlay page or compare setting drop it, and so do moves in compare mode.
 * Points 0 and 4 hold the box, whose corners may be in any order; the other six points are derived
 * from them.
 */
#include "pages/qvOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QPainter>

#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvValue.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageBuffer.h"
#include "pages/qvRaster.h"

// Replaces ACache with the differences in brightness; ALeft and ATop place it on the base in base
// pixels. A white base (255) under a black overlay pixel (0) gives d = 255, the opaque tint; the
// reverse gives opaque blue. Differences within the tolerance stay transparent. Off the base,
// overlay ink is tinted by its darkness.
void CompareOverlayPixels(QImage& ACache, const QImage& ABase, double ALeft, double ATop, TColor AColor)
{
    if (ACache.isNull())
        return;
    const QImage base = ABase.convertToFormat(QImage::Format_ARGB32);
    QImage cache = ACache.convertToFormat(QImage::Format_ARGB32);
    // The alpha bits are cleared because the strength of the difference is put there pixel by
    // pixel.
    const QRgb tint = Color32(AColor) & 0x00FFFFFFu;
    const QRgb blue = qRgb(0, 0, 255) & 0x00FFFFFFu;
    const int bw = base.width(), bh = base.height();
    for (int y = 0; y < cache.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cache.scanLine(y));
        const int by = int(std::nearbyint(y + ATop));
        // A row above or below the base has no line to read, so its pixels count as lying outside.
        const QRgb* baseLine =
            by >= 0 && by < bh ? reinterpret_cast<const QRgb*>(base.constScanLine(by)) : nullptr;
        for (int x = 0; x < cache.width(); ++x) {
            const int bx = int(std::nearbyint(x + ALeft));
            const QRgb b = baseLine && bx >= 0 && bx < bw ? baseLine[bx] : qvOverlayOutsideBase;
            const QRgb o = line[x];
            const int lo = Luminance(o);
            QRgb out = 0;
            if (b == qvOverlayOutsideBase) {
                out = tint | (QRgb(255 - lo) << 24);
            } else {
                const int d = Luminance(b) - lo;
                if (d > qvOverlayCompareTolerance)
                    out = tint | (QRgb(std::min(d, 255)) << 24);
                else if (d < -qvOverlayCompareTolerance)
                    out = blue | (QRgb(std::min(-d, 255)) << 24);
            }
            line[x] = qPremultiply(out);
        }
    }
    // The pixels were premultiplied as they were written, so only the format label changes; a
    // conversion would apply the alpha a second time.
    cache.reinterpretAsFormat(qvRasterFormat);
    ACache = std::move(cache);
}

// ---- TqvOverlay -------------------------------------------------------------------------

namespace {
const QString cDrawError = QStringLiteral("Error drawing overlay. Overlay image may be too large.");
const QString cLoadError = QStringLiteral("Error loading image.\nImage may be too large.");

// One allocation of AWidth x AHeight within the raster allocation limit, no
// smaller retry: the comparison needs exactly the base bitmap's reduction.
bool AllocateExactly(QImage& ABitmap, int AWidth, int AHeight)
{
    // Counts four bytes a pixel in 64 bits, since 30000 x 30000 x 4 overflows 32. A limit of 0 or
    // less means none, and ABitmap stays untouched on failure.
    const int64_t limit = RasterAllocationLimit();
    if (AWidth <= 0 || AHeight <= 0 || (limit > 0 && int64_t(AWidth) * AHeight * 4 > limit))
        return false;
    QImage img(AWidth, AHeight, qvRasterFormat);
    if (img.isNull())
        return false;
    ABitmap = std::move(img);
    return true;
}

bool EnhancedImage()
{
    TqvSettings* s = Settings();
    return s && s->GetSettingAsBoolean(QStringLiteral("EnhancedImage"), false);
}

// Restores the hourglass's predecessor however the building ends.
struct THourglass
{
    THourglass() { PushCursor(crHourGlass); }
    ~THourglass() { PopCursor(); }
};
} // namespace

QV_IMPLEMENT_CLASS(TqvOverlay, TqvDrawObject)
void TqvOverlay::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Overlay") << QStringLiteral("TqvOverlay");
}

TqvOverlay::TqvOverlay()
{
    RecordOptions = ClassRecordOptions();
    GetPoints()->SetBoxMode(bm8Point);
}

TRecordOptions TqvOverlay::ClassRecordOptions()
{
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    r.MinPoints = 8;
    r.MaxPoints = 8;
    return r;
}

void TqvOverlay::OnNew()
{
    TqvDrawObject::OnNew();
    TqvPointList* pts = GetPoints();
    while (pts->Count() < 8)
        pts->New();
}

void TqvOverlay::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    // The new colour is compared with the one FBitmap was tinted in, so writing the same colour
    // again keeps the picture.
    const QString& flat = AProperty->NameFlat();
    if (flat == QLatin1String("COLOR") && !FBitmap.isNull() &&
        VarToIntDef(AProperty->GetResultValue(), clNone) != FBitmapColor)
        ClearBuffer();
    TqvDrawObject::DoUpdateRapidFireVariables(AProperty);
    if (flat == QLatin1String("OVERLAYPAGE"))
        ResolveOverlayPage(AProperty->ResultAsString());
    else if (flat == QLatin1String("COMPARE"))
        ClearBuffer();
}

// An empty path means no page. Resolving to the page already held returns early and spares the
// finished picture.
void TqvOverlay::ResolveOverlayPage(const QString& APath)
{
    TqvTreeObject* o = APath.isEmpty() ? nullptr : FindObject(APath);
    if (o == FOverlayPage.Get())
        return;
    ClearBuffer();
    FOverlayPage = AsPage(o);
}

TqvPage* TqvOverlay::OverlayPage()
{
    // As long as no page is held, each call looks the path up again, so a page that appears later
    // is still found.
    if (!FOverlayPage.Get())
        ResolveOverlayPage(Properties()->GetValueStringFlat(QStringLiteral("OVERLAYPAGE"), QString()));
    return FOverlayPage.Get();
}

// Stores the page's GUID, or an empty text for none; FOverlayPage itself changes when the property
// update resolves that text.
void TqvOverlay::SetOverlayPage(TqvPage* APage)
{
    Properties()->SetValue(QStringLiteral("OverlayPage"), Value(APage ? APage->GetGUID() : QString()),
                           TqvPathProperty::StaticClass());
}

bool TqvOverlay::GetCompare() { return Properties()->GetValueBoolFlat(QStringLiteral("COMPARE"), false); }

void TqvOverlay::SetCompare(bool AValue)
{
    Properties()->SetValue(QStringLiteral("Compare"), Value(AValue), TqvCheckBoxProperty::StaticClass());
}

// Returns the corners as they are, so Right may be less than Left; callers take absolute sizes,
// the smaller edge or a normalised copy. A missing corner reads as (-1, -1).
TFloatRect TqvOverlay::Box() const
{
    TqvPointList* pts = const_cast<TqvOverlay*>(this)->GetPoints();
    const TFloatPoint a = pts->Count() > 0 ? pts->Items(0)->Point() : TFloatPoint{-1, -1};
    const TFloatPoint b = pts->Count() > 4 ? pts->Items(4)->Point() : TFloatPoint{-1, -1};
    return {a.X, a.Y, b.X, b.Y};
}

// Unlike Box, this may add points to the list.
TFloatRect TqvOverlay::GetPosition()
{
    TqvPointList* pts = GetPoints();
    while (pts->Count() < 8)
        pts->New();
    return Box();
}

void TqvOverlay::SetPosition(const TFloatRect& ARect)
{
    // Called for its side effect: points 0 and 4 must exist before they are set.
    GetPosition();
    TqvPointList* pts = GetPoints();
    pts->BeginUpdate();
    try {
        pts->Items(0)->SetPoint({ARect.Left, ARect.Top});
        pts->Items(4)->SetPoint({ARect.Right, ARect.Bottom});
    } catch (...) {
        pts->EndUpdate();
        throw;
    }
    pts->EndUpdate();
    // The other six follow (unless the align tool holds them).
    pts->UpdateAs8PointBox(ARect);
}

TFloatRect TqvOverlay::AlignBox() const { return Box(); }

void TqvOverlay::SetAlignBox(const TFloatRect& ABox)
{
    // The other six points follow once the tool ends.
    TqvPointList* pts = GetPoints();
    // The earlier lock state is restored afterwards, so nested use does not release a lock held by
    // the caller. AlignEnded later rebuilds the other six points from the two corners.
    const bool locked = pts->UpdateBoxLocked();
    pts->LockUpdateBox(true);
    try {
        SetPosition(ABox);
    } catch (...) {
        pts->LockUpdateBox(locked);
        throw;
    }
    pts->LockUpdateBox(locked);
}

// Gives no value without an overlay page, as the mapping needs its image size as well as the box.
// The const_cast is there because OverlayPage may look up and store the page.
std::optional<TFloatPoint> TqvOverlay::BaseToOverlay(const TFloatPoint& APoint) const
{
    TqvPage* page = const_cast<TqvOverlay*>(this)->OverlayPage();
    if (!page)
        return std::nullopt;
    return OverlayBoxBaseToOverlay(Box(), page->ImageWidth(), page->ImageHeight(), APoint);
}

std::optional<TFloatPoint> TqvOverlay::OverlayToBase(const TFloatPoint& APoint) const
{
    TqvPage* page = const_cast<TqvOverlay*>(this)->OverlayPage();
    if (!page)
        return std::nullopt;
    return OverlayBoxOverlayToBase(Box(), page->ImageWidth(), page->ImageHeight(), APoint);
}

void TqvOverlay::AlignEnded() { GetPoints()->UpdateAs8PointBox(Box()); }

void TqvOverlay::ClearBuffer() { FBitmap = QImage(); }

void TqvOverlay::MouseActionStarted()
{
    TqvDrawObject::MouseActionStarted();
    // The comparison depends on where the box lies; a plain overlay is only
    // stretched.
    if (GetCompare())
        ClearBuffer();
}

void TqvOverlay::DoOnPointsMoved()
{
    TqvDrawObject* self = this;
    // The inherited handler may destroy the overlay; the guard then clears self, and the test
    // below keeps GetCompare from running on a dead object.
    TqvMonitorGuard<TqvDrawObject> g(self);
    TqvDrawObject::DoOnPointsMoved();
    if (self && GetCompare())
        ClearBuffer();
}

// A failed build can leave FBitmap null, so each repaint tries again. FErrorShown limits this to
// one message until a build succeeds, and is set before the dialog opens so that a repaint behind
// it cannot open another.
void TqvOverlay::ReportDrawError(const QString& AMessage)
{
    FBuildFailed = true;
    if (FErrorShown)
        return;
    FErrorShown = true;
    DialogService()->MessageDlg(AMessage, mtError, mbOK);
}

void TqvOverlay::DrawSheet(QImage& ABitmap, TqvGraphic& AGraphic)
{
    // Blank paper: what the sheet leaves transparent counts as no ink.
    ABitmap.fill(Qt::white);
    QPainter canvas(&ABitmap);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    AGraphic.Draw(canvas, QRectF(0, 0, ABitmap.width(), ABitmap.height()));
}

void TqvOverlay::BuildBuffer(TqvPage* APage)
{
    const std::shared_ptr<TqvGraphic> graphic = APage->GetImage();
    if (!graphic)
        return;
    THourglass hourglass;
    FBuildFailed = false;
    // A document may hold several sheets, so the page's own is selected before drawing.
    SelectPageSheet(*graphic, APage->GetPageNumber());
    const TColor color = GetColor();
    QImage bitmap;
    if (!GetCompare()) {
        if (UsesPageBuffer(*graphic)) {
            try {
                DownsizeTifImage(*graphic, bitmap, false);
            } catch (const std::exception&) {
                bitmap = QImage();
                ReportDrawError(cLoadError);
            }
        } else if (DownsizeBitmap32(bitmap, APage->ImageWidth(), APage->ImageHeight()) && !bitmap.isNull()) {
            DrawSheet(bitmap, *graphic);
        }
        // FBitmap stays null here, so the next DoDraw builds again.
        if (bitmap.isNull())
            return;
        ColorizeBitmapWTransparency(bitmap, color, GetTransparency());
        FBitmap = std::move(bitmap);
    } else {
        const TFloatRect box = Box();
        // In compare mode the bitmap takes the size of the box rather than that of the sheet, so
        // that its pixels line up with those of the base page.
        const int w = int(std::nearbyint(std::abs(box.Right - box.Left)));
        const int h = int(std::nearbyint(std::abs(box.Bottom - box.Top)));
        if (!DownsizeBitmap32(bitmap, w, h) || bitmap.isNull())
            return;
        DrawSheet(bitmap, *graphic);
        // DoCompare works on FBitmap in place, so the sheet must be there before it is called.
        FBitmap = std::move(bitmap);
        if (PointerTools()->IsModifyingObject(this)) {
            // Dragged or aligned: the comparison waits until the box rests.
            ColorizeBitmap(FBitmap, color, false);
        } else if (!DoCompare()) {
            // DoCompare may have changed FBitmap before failing, so the sheet is drawn afresh.
            FBitmap = QImage();
            try {
                if (DownsizeBitmap32(FBitmap, w, h) && !FBitmap.isNull()) {
                    // Selected again because DoCompare may have switched a shared document to the
                    // base page's sheet.
                    SelectPageSheet(*graphic, APage->GetPageNumber());
                    DrawSheet(FBitmap, *graphic);
                }
            } catch (const std::exception&) {
                // The plain tint shows what could be drawn.
            }
            ColorizeBitmap(FBitmap, color, false);
        }
    }
    FBitmapColor = color;
    // A build without failure lets the next error be shown again.
    if (!FBuildFailed)
        FErrorShown = false;
}

// Turns FBitmap into the comparison with the page below; false means the caller must fall back to
// the plain tint. FDoingCompare refuses a nested call, and the local struct clears it on every way
// out, exceptions included.
bool TqvOverlay::DoCompare()
{
    if (FDoingCompare || FBitmap.isNull())
        return false;
    FDoingCompare = true;
    struct TDone
    {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FDoingCompare};

    TqvPage* basePage = GetPage();
    const std::shared_ptr<TqvGraphic> graphic = basePage ? basePage->GetImage() : nullptr;
    const int baseWidth = basePage ? basePage->ImageWidth() : 0;
    const int baseHeight = basePage ? basePage->ImageHeight() : 0;
    QImage base;
    if (!DownsizeBitmap32(base, baseWidth, baseHeight)) {
        ReportDrawError(cDrawError);
        return false;
    }
    double sx = 1, sy = 1;
    if (!base.isNull()) {
        // A base page without a picture stays white, so the overlay's ink shows in the tint.
        base.fill(Qt::white);
        if (graphic) {
            // Both pages may show sheets of one shared document.
            SelectPageSheet(*graphic, basePage->GetPageNumber());
            DrawSheet(base, *graphic);
        }
        // Page pixels per pixel of the base bitmap: a page 4000 wide reduced to 2000 gives 2. A
        // box 1000 wide starting at 300 is then reduced to 500 and compared from 150.
        sx = double(baseWidth) / base.width();
        sy = double(baseHeight) / base.height();
    }

    const TFloatRect box = Box();
    if (sx != 1 || sy != 1) {
        // The overlay at the base bitmap's reduction.
        const QImage copy = FBitmap;
        QImage reduced;
        if (!AllocateExactly(reduced, int(std::nearbyint(std::abs(box.Right - box.Left) / sx)),
                             int(std::nearbyint(std::abs(box.Bottom - box.Top) / sy)))) {
            ReportDrawError(cDrawError);
            return false;
        }
        QPainter canvas(&reduced);
        // The new image holds uninitialised pixels, so the copy must replace them instead of
        // blending with them.
        canvas.setCompositionMode(QPainter::CompositionMode_Source);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(QRectF(0, 0, reduced.width(), reduced.height()), copy);
        // The painter has to let go of the image before it is moved into FBitmap.
        canvas.end();
        FBitmap = std::move(reduced);
    }
    CompareOverlayPixels(FBitmap, base, std::min(box.Left, box.Right) / sx, std::min(box.Top, box.Bottom) / sy,
                         GetColor());
    return true;
}

void TqvOverlay::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    if (!ABuffer.isNull() && RectWidth(AViewRect) != 0 && RectHeight(AViewRect) != 0) {
        const double sx = RectWidth(AViewRect) / ABuffer.width();
        const double sy = RectHeight(AViewRect) / ABuffer.height();
        // Transparency is checked at each draw, with -1 for a missing property; a different value
        // drops the picture, since the tint has it built in.
        const int transparency = Properties()->GetValueIntFlat(QStringLiteral("TRANSPARENCY"), -1);
        if (transparency != FTransparency) {
            ClearBuffer();
            FTransparency = transparency;
        }
        if (FBitmap.isNull())
            if (TqvPage* page = OverlayPage())
                BuildBuffer(page);
        if (!FBitmap.isNull()) {
            const TFloatRect box = GetPosition();
            auto bx = [&](double x) { return int32_t(std::nearbyint((x - AViewRect.Left) / sx)); };
            auto by = [&](double y) { return int32_t(std::nearbyint((y - AViewRect.Top) / sy)); };
            // With two page units to a pixel and the view starting at 0, a box from 100 to 300
            // covers pixels 50 to 150. Normalising lets a box with swapped corners draw upright
            // instead of with a negative size.
            TRect r = Rect(bx(box.Left), by(box.Top), bx(box.Right), by(box.Bottom));
            NormalizeRect(r);
            QPainter canvas(&ABuffer);
            if (EnhancedImage())
                canvas.setRenderHint(QPainter::SmoothPixmapTransform);
            canvas.drawImage(QRect(r.Left, r.Top, RectWidth(r), RectHeight(r)), FBitmap);
        }
    }
    TqvDrawObject::DoDraw(ABuffer, AViewRect, AHideSelection);
}
