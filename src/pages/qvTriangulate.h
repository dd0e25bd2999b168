#pragma once
// The triangle: a measuring aid of three clicked points whose side lengths
// (in the page's scale units) and inner angles are written beside it, each
// in a small turned label box.
#include "pages/qvDrawObjects.h"

#include <QImage>
#include <QPolygonF>

// One label of a triangle in buffer pixels: its text, where and how turned
// the text is written, and the box behind it.
struct TqvTriangleLabel
{
    QString Text;
    TFloatPoint Origin;
    double Angle = 0; // degrees, counter-clockwise on screen
    Qt::Alignment Align = Qt::AlignHCenter | Qt::AlignBottom;
    QPolygonF Box;
};

class TqvTriangulate : public TqvDrawObject
{
    QV_CLASS(TqvTriangulate)
public:
    TqvTriangulate();

    // Overrides, in their fixed order.
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    bool HitTest(const TFloatPoint& APoint, double AScale) override;

    static TRecordOptions ClassRecordOptions();

    // The label font height in buffer pixels for that view.
    int LabelFontHeight(const QSize& ABufferSize, const TFloatRect& AViewRect);
    // The side labels (points 0-1, 0-2, 1-2, those of non-zero length), then
    // the angle labels (at points 1, 0, 2, those of non-zero angle), for a
    // buffer of that size showing AViewRect.
    QList<TqvTriangleLabel> Labels(const QSize& ABufferSize, const TFloatRect& AViewRect);
};
