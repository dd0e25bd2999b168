#pragma once
// The model half of a plan page: a tree object with its GUID, the draw list
// of the objects lying on it and its scale. Its image, buffers and drawing
// come with the plan-image units.
#include "model/qvTreeObjects.h"

class TqvDrawObjectList;

class TqvPage : public TqvTreeObject
{
    QV_CLASS(TqvPage)
public:
    TqvPage();
    ~TqvPage() override;

    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;

    TqvDrawObjectList* GetDrawList() const { return FDrawList; }
    static TqvDrawObjectList* GetDrawList(const TqvPage* APage) { return APage ? APage->FDrawList : nullptr; }

    // Image pixels per scale unit; each axis falls back to the other when 0.
    double GetScaleX();
    double GetScaleY();
    void SetScaleX(double AValue);
    void SetScaleY(double AValue);
    bool XScaled() { return GetScaleX() > 0; }
    bool YScaled() { return GetScaleY() > 0; }
    bool IsScaled() { return XScaled() || YScaled(); }
    // The unit of the scale (a unit name), from "Scale Units".
    QString ScaleUnits();

private:
    TqvDrawObjectList* FDrawList = nullptr;
};
