#pragma once
// The page legend: a box on a page listing the takeoff items measured on it,
// one row per item with its icon, name, total on the page and a swatch (the
// symbol of a count item). Only the box is stored; the rows are worked out
// again on every drawing, and the box grows or shrinks by whole rows as
// items come and go.
#include "pages/qvDrawObjects.h"

#include <QList>
#include <QString>

class TqvTakeoffItem;

// One row as drawn, in buffer pixels.
struct TqvLegendRow
{
    TqvTakeoffItem* Item = nullptr;
    TRect Row;         // the full row, inner width
    TRect Icon;        // empty without an icon
    TRect Swatch;      // the colour square or count symbol
    bool CountSymbol = false;
    TRect ValueRect;   // empty when values are hidden
    QString ValueText;
    TRect NameRect;
    QString NameText;  // cut with an ellipsis to fit
    bool NameHighlighted = false;
};

// The whole legend as drawn, in buffer pixels.
struct TqvLegendLayout
{
    TRect Box;
    TRect Inner;
    double Border = 0;
    double RowHeight = 0;
    int FontHeight = 0;
    int ValueFontHeight = 0;
    QList<TqvLegendRow> Rows;
};

class TqvPageLegend : public TqvDrawObject
{
    QV_CLASS(TqvPageLegend)
public:
    TqvPageLegend();

    // Overrides, in their fixed order.
    void OnNew() override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    TBoxMode GetBoxMode() override { return bm8Point; }
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    int DefaultTransparencyOf() const override { return DefaultTransparency(); }
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
    void Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot) override;

    static TRecordOptions ClassRecordOptions();
    // The setting "DefaultLegendTransparency".
    static int DefaultTransparency();

    // The items listed, in row order; false when the job has no "Takeoff"
    // folder (nothing is drawn then).
    bool LegendItems(QList<TqvTakeoffItem*>& AItems);
    // Places or resizes the box for ARows rows (default place, quarter turn,
    // growth by whole rows) and answers it in image coordinates.
    TFloatRect PrepareBox(int ARows);
    // The rows' rectangles and texts for the box as it stands, without
    // drawing anything.
    TqvLegendLayout ComputeLayout(const QImage& ABuffer, const TFloatRect& AViewRect,
                                  const QList<TqvTakeoffItem*>& AItems);
    // "Anchor": "Top" (default and for any other text), "Bottom" or "Center".
    QString GetAnchor();

    int CountLastTime = 0;
    double BorderWidthLastTime = 0;
    bool Sideways = false;
    double BoxWidth = 0;
    double BoxHeight = 0;
};
