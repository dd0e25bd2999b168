#pragma once
// The two-point overlay align tool as a state machine over presses and
// moves in base coordinates (image pixels of the page holding the overlay).
// It moves and stretches the overlay's box so that two points of the overlay
// drawing land on two matching points of the page: independent X and Y
// scale, no rotation.
#include <QString>
#include <optional>

#include "pages/qvGeometry.h"

// What the tool needs of an overlay: its box (point 0 top-left, point 4
// bottom-right, not reordered) and the transforms between base and overlay
// coordinates, undefined (nullopt) where the overlay has no size.
class IqvAlignTarget
{
public:
    virtual ~IqvAlignTarget() = default;
    virtual TFloatRect AlignBox() const = 0;
    // Moves point 0 and point 4 together; the other six follow once the
    // tool ends.
    virtual void SetAlignBox(const TFloatRect& ABox) = 0;
    virtual std::optional<TFloatPoint> BaseToOverlay(const TFloatPoint& APoint) const = 0;
    virtual std::optional<TFloatPoint> OverlayToBase(const TFloatPoint& APoint) const = 0;
    // The cached rendering is stale.
    virtual void ClearBuffer() {}
    // The tool ended: order the box and rebuild the 8 points from it.
    virtual void AlignEnded() {}
};

// The transforms of an overlay whose box is ABox (point 0 and point 4) and
// whose page's image is AWidth x AHeight pixels: base to overlay is defined
// when the image and the box have a size in both axes; overlay to base takes
// a box side of 0 as a scale of 1.
std::optional<TFloatPoint> OverlayBoxBaseToOverlay(const TFloatRect& ABox, int AWidth, int AHeight,
                                                   const TFloatPoint& APoint);
std::optional<TFloatPoint> OverlayBoxOverlayToBase(const TFloatRect& ABox, int AWidth, int AHeight,
                                                   const TFloatPoint& APoint);

class TmaAlignOverlay
{
public:
    explicit TmaAlignOverlay(IqvAlignTarget* AOverlay);

    // The point awaited, 1 to 4; 0 once ended.
    int AwaitedPoint() const { return FAwaited; }
    bool Ended() const { return FAwaited == 0; }
    // "Step n of 4: ..." for the awaited point; empty once ended.
    QString ToolHint() const;

    // A left press at APoint (snapped, base coordinates) records the awaited
    // point; presses of other buttons are ignored. The release advances.
    void OnMouseDown(const TFloatPoint& APoint, bool ALeftButton = true);
    void OnMouseUp(bool ALeftButton = true);
    // The pointer moved to APoint, the left button held or not.
    void OnMouseMove(const TFloatPoint& APoint, bool ALeftDown);
    void DoCancel();

    // Moves the box so that the overlay point AOverlayPoint lies on ABasePoint.
    void AlignPosition(const TFloatPoint& AOverlayPoint, const TFloatPoint& ABasePoint);
    // Stretches the box about its top-left so that the two overlay points are
    // as far apart as the two base points, then brings the first pair together.
    void Reposition();

    TFloatPoint AlignOverlayPoint1, AlignOverlayPoint2;
    TFloatPoint AlignBasePoint1, AlignBasePoint2;

private:
    TFloatPoint ToOverlay(const TFloatPoint& APoint) const;
    void Done();
    void Finish();

    IqvAlignTarget* FOverlay;
    int FAwaited = 1;
    bool FPressed = false;
};
