/*
 * Aligns an overlay with its page in four clicks, taking an overlay point and then its matching
 * page point, twice. Presses record points, releases advance the step, and moves preview the
 * result by changing the overlay's box directly. Overlay points are kept in overlay coordinates,
 * so they stay valid while the box shifts and stretches beneath them. Completion and cancelling
 * both end in Finish, which orders the box and tells the overlay.
 */
#include "pages/qvAlignOverlay.h"

#include <utility>


std::optional<TFloatPoint> OverlayBoxBaseToOverlay(const TFloatRect& ABox, int AWidth, int AHeight,
                                                   const TFloatPoint& APoint)
{
    const double w = ABox.Right - ABox.Left, h = ABox.Bottom - ABox.Top;
    if (AWidth == 0 || AHeight == 0 || w == 0 || h == 0)
        return std::nullopt;
    // With a box from 100 to 300 and an image 1000 wide, X = 150 gives 50 * 1000 / 200 = 250.
    return TFloatPoint{(APoint.X - ABox.Left) * AWidth / w, (APoint.Y - ABox.Top) * AHeight / h};
}

std::optional<TFloatPoint> OverlayBoxOverlayToBase(const TFloatRect& ABox, int AWidth, int AHeight,
                                                   const TFloatPoint& APoint)
{
    const double w = ABox.Right - ABox.Left, h = ABox.Bottom - ABox.Top;
    const double dx = w != 0 ? AWidth / w : 1.0;
    const double dy = h != 0 ? AHeight / h : 1.0;
    // A factor is 0 when the image has no size on that axis; the division below would then have no
    // finite result.
    if (dx == 0 || dy == 0)
        return std::nullopt;
    return TFloatPoint{ABox.Left + APoint.X / dx, ABox.Top + APoint.Y / dy};
}

TmaAlignOverlay::TmaAlignOverlay(IqvAlignTarget* AOverlay) : FOverlay(AOverlay)
{
    if (FOverlay)
        FOverlay->ClearBuffer();
}

QString TmaAlignOverlay::ToolHint() const
{
    switch (FAwaited) {
    case 1:
        return QStringLiteral("Step 1 of 4: Click First Alignment Point on Overlay");
    case 2:
        return QStringLiteral("Step 2 of 4: Click the Matching Alignment Point on Image");
    case 3:
        return QStringLiteral("Step 3 of 4: Click Second Alignment Point on Overlay");
    case 4:
        return QStringLiteral("Step 4 of 4: Click the Matching Alignment Point on Image");
    default:
        return QString();
    }
}

TFloatPoint TmaAlignOverlay::ToOverlay(const TFloatPoint& APoint) const
{
    // Where the overlay has no size the pressed point is used as it is.
    const std::optional<TFloatPoint> p = FOverlay ? FOverlay->BaseToOverlay(APoint) : std::nullopt;
    return p ? *p : APoint;
}

void TmaAlignOverlay::OnMouseDown(const TFloatPoint& APoint, bool ALeftButton)
{
    if (!ALeftButton || Ended())
        return;
    // Without this flag, a release whose press went elsewhere would skip a step.
    FPressed = true;
    switch (FAwaited) {
    case 1:
        AlignOverlayPoint1 = ToOverlay(APoint);
        break;
    case 2:
        AlignBasePoint1 = APoint;
        break;
    case 3:
        AlignOverlayPoint2 = ToOverlay(APoint);
        break;
    case 4:
        AlignBasePoint2 = APoint;
        Done();
        break;
    }
}

void TmaAlignOverlay::OnMouseUp(bool ALeftButton)
{
    if (!ALeftButton || !FPressed || Ended())
        return;
    FPressed = false;
    ++FAwaited;
}

void TmaAlignOverlay::OnMouseMove(const TFloatPoint& APoint, bool ALeftDown)
{
    // Before the press the box follows the pointer as a preview; with the button held, the
    // recorded base point follows too, so a drag corrects the click.
    if (FAwaited == 2) {
        AlignPosition(AlignOverlayPoint1, APoint);
        if (ALeftDown)
            AlignBasePoint1 = APoint;
    } else if (FAwaited == 4) {
        AlignBasePoint2 = APoint;
        Reposition();
    }
}

void TmaAlignOverlay::AlignPosition(const TFloatPoint& AOverlayPoint, const TFloatPoint& ABasePoint)
{
    if (!FOverlay)
        return;
    const std::optional<TFloatPoint> q = FOverlay->OverlayToBase(AOverlayPoint);
    if (!q)
        return;
    const double dx = ABasePoint.X - q->X, dy = ABasePoint.Y - q->Y;
    TFloatRect box = FOverlay->AlignBox();
    box.Left += dx;
    box.Right += dx;
    box.Top += dy;
    box.Bottom += dy;
    FOverlay->SetAlignBox(box);
}

void TmaAlignOverlay::Reposition()
{
    if (!FOverlay)
        return;
    const std::optional<TFloatPoint> q1 = FOverlay->OverlayToBase(AlignOverlayPoint1);
    const std::optional<TFloatPoint> q2 = FOverlay->OverlayToBase(AlignOverlayPoint2);
    if (!q1 || !q2)
        return;
    const double ox = q2->X - q1->X, oy = q2->Y - q1->Y;
    // Wanted distance over present distance: points now 100 apart that should be 150 apart give
    // 1.5, and a box 200 wide becomes 300. Overlay points level on an axis give no ratio, so that
    // axis keeps its size. A negative ratio mirrors the box until Finish orders it.
    const double fx = ox != 0 ? (AlignBasePoint2.X - AlignBasePoint1.X) / ox : 1.0;
    const double fy = oy != 0 ? (AlignBasePoint2.Y - AlignBasePoint1.Y) / oy : 1.0;
    TFloatRect box = FOverlay->AlignBox();
    double w = box.Right - box.Left, h = box.Bottom - box.Top;
    // A side of 0 would stay 0 under any factor, so it starts again from 1.
    if (w == 0)
        w = 1;
    if (h == 0)
        h = 1;
    box.Right = box.Left + w * fx;
    box.Bottom = box.Top + h * fy;
    FOverlay->SetAlignBox(box);
    // Stretching from the top-left has moved the first point: 50 from the left edge becomes 75 at
    // factor 1.5, so the box shifts back.
    AlignPosition(AlignOverlayPoint1, AlignBasePoint1);
}

void TmaAlignOverlay::Done()
{
    Reposition();
    Finish();
}

void TmaAlignOverlay::DoCancel()
{
    // No earlier box is stored, so a cancel keeps the place the moves have given it.
    if (!Ended())
        Finish();
}

void TmaAlignOverlay::Finish()
{
    // The state is cleared before the overlay is called, so Ended() already holds inside
    // AlignEnded.
    FAwaited = 0;
    FPressed = false;
    if (!FOverlay)
        return;
    FOverlay->ClearBuffer();
    TFloatRect box = FOverlay->AlignBox();
    if (box.Left > box.Right)
        std::swap(box.Left, box.Right);
    if (box.Top > box.Bottom)
        std::swap(box.Top, box.Bottom);
    FOverlay->SetAlignBox(box);
    FOverlay->AlignEnded();
}
