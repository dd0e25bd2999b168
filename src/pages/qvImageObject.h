#pragma once
// An image object: a picture placed on a page inside a box the user drags.
// The box keeps eight points (corners and middles); its background is drawn
// in the object's colour and transparency, fully transparent when new.
#include "pages/qvDrawObjects.h"

class TqvImage : public TqvDrawObject
{
    QV_CLASS(TqvImage)
public:
    TqvImage();

    // Overrides, in their fixed order.
    void OnNew() override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    bool HitTest(const TFloatPoint& APoint, double AScale) override;

    static TRecordOptions ClassRecordOptions();
};
