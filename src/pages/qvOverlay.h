#pragma once
// Overlays: another page of the job shown on top of the page holding it,
// tinted, or compared with it pixel by pixel.
//
// The page holding the overlay is the base page, the page shown the overlay
// page. Base coordinates are image pixels of the base page, overlay
// coordinates image pixels of the overlay page.
#include <QImage>
#include <optional>

#include "model/qvObjectGuard.h"
#include "pages/qvAlignOverlay.h"
#include "pages/qvColors.h"
#include "pages/qvDrawObjects.h"

class TqvGraphic;
class TqvPage;

// Read for base pixels outside the base page's bitmap: the box reaches
// beyond the base page.
constexpr QRgb qvOverlayOutsideBase = 0x00928375;
// Luminance differences up to this (either way) count as the same ink.
constexpr int qvOverlayCompareTolerance = 20;

// Turns ACache (the overlay page drawn over the box, at the base bitmap's
// reduction) into the comparison image: for each pixel the base pixel at
// (Round(x + ALeft), Round(y + ATop)) is compared by luminance with the
// overlay pixel, d = base - overlay. Outside the base: AColor with alpha 255
// - overlay luminance; d > 20 (ink only on the overlay page): AColor with
// alpha min(d, 255); d < -20 (ink only on the base page): blue with alpha
// |d|; else transparent. ACache ends premultiplied.
void CompareOverlayPixels(QImage& ACache, const QImage& ABase, double ALeft, double ATop, TColor AColor);

// A draw object showing the overlay page ("OverlayPage", the page's GUID)
// inside an 8-point box: point 0 is the top-left, point 4 the bottom-right.
// The page is rendered once into a cache and only stretched at each repaint;
// the cache is built again after a change of colour, transparency, overlay
// page or comparison, and, while comparing, after the box moves or a pointer
// tool starts on the overlay.
class TqvOverlay : public TqvDrawObject, public IqvAlignTarget
{
    QV_CLASS(TqvOverlay)
public:
    TqvOverlay();

    // Overrides, in their fixed order.
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    TBoxMode GetBoxMode() override { return bm8Point; }
    void MouseActionStarted() override;
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    // Clicking inside never picks an overlay: it is selected through its box
    // points or the side panels.
    bool HitTest(const TFloatPoint&, double) override { return false; }
    void DoOnPointsMoved() override;

    static TRecordOptions ClassRecordOptions();

    // The overlay page, resolved from "OverlayPage"; nil when that names no page.
    TqvPage* OverlayPage();
    // Writes the page's GUID into "OverlayPage" (undoable).
    void SetOverlayPage(TqvPage* APage);
    // "Compare": show only the differences of the two pages.
    bool GetCompare();
    void SetCompare(bool AValue);
    // Point 0 to point 4, not reordered; completes the 8 points first.
    TFloatRect GetPosition();
    void SetPosition(const TFloatRect& ARect);

    // Frees the cache: the next drawing builds it again.
    void ClearBuffer() override;
    // Turns the cache (the overlay page drawn over the box) into the
    // comparison with the base page; false when it failed.
    bool DoCompare();
    // The cached rendering; null until drawn or after it was dropped.
    const QImage& Buffer() const { return FBitmap; }

    // The align tool's target.
    TFloatRect AlignBox() const override;
    void SetAlignBox(const TFloatRect& ABox) override;
    std::optional<TFloatPoint> BaseToOverlay(const TFloatPoint& APoint) const override;
    std::optional<TFloatPoint> OverlayToBase(const TFloatPoint& APoint) const override;
    void AlignEnded() override;

private:
    // Points 0 and 4 as they are, (-1, -1) for a missing one.
    TFloatRect Box() const;
    void ResolveOverlayPage(const QString& APath);
    // Renders the overlay page into the cache (the hourglass showing).
    void BuildBuffer(TqvPage* APage);
    // Draws the overlay page's graphic stretched over a white bitmap.
    static void DrawSheet(QImage& ABitmap, TqvGraphic& AGraphic);
    // Shows a drawing error unless one was shown since the cache last
    // built without error: drawing runs at every repaint.
    void ReportDrawError(const QString& AMessage);

    QImage FBitmap;
    TqvGuardedRef<TqvPage> FOverlayPage;
    // "Transparency" and "Color" as the cache was built with them.
    int FTransparency = -1;
    TColor FBitmapColor = clNone;
    bool FDoingCompare = false;
    bool FErrorShown = false;
    // A drawing error was reported while building the current cache.
    bool FBuildFailed = false;
};
