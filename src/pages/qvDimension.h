#pragma once
// A dimension: an annotation on a page that shows the scaled distance between
// its two points as a line with a tick across each end and the length written
// along it in the job's measurement format. It measures nothing for the
// takeoff.
#include "pages/qvDrawObjects.h"

#include <QSize>
#include <QString>

// Where a dimension lands in a buffer: what DoDraw paints, computed apart so
// that the placement can be checked without reading text pixels.
struct TqvDimensionLayout
{
    // The buffer points of the first two points.
    TPoint P1;
    TPoint P2;
    // The ticks across the ends, in buffer pixels.
    TFloatLine Ticks[2];
    // The text, its reference point, its angle in tenths of a degree
    // (counter-clockwise) and how it sits on the reference point.
    QString Text;
    TPoint TextPoint;
    int TextAngle = 0;
    Qt::Alignment TextAlign = Qt::AlignHCenter | Qt::AlignBottom;
    // The font's pixel height; 0 leaves the default height.
    int FontHeight = 0;
};

class TqvDimension : public TqvDrawObject
{
    QV_CLASS(TqvDimension)
public:
    TqvDimension();

    // Overrides, in their fixed order.
    void OnNew() override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    TBoxMode GetBoxMode() override { return bmNone; }
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    void RecordingDone(bool& GotFreed) override;
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
    // With the setting "ConfirmDimensions" on, asks for confirmation and
    // deletes the dimension when it is refused: the object may be gone after.
    void MaxPointsRecorded() override;

    static TRecordOptions ClassRecordOptions();

    // The placement in a buffer of ABufferSize showing AViewRect (image
    // pixels); false when nothing is drawn (fewer than two points, or the
    // first and the last point both at (0, 0)).
    bool Layout(const QSize& ABufferSize, const TFloatRect& AViewRect, TqvDimensionLayout& ALayout);
};
