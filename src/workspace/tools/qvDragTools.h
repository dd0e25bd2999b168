#pragma once
// The select tool's three drags: moving the selected objects, moving the
// selected points and the rubber band that selects. Each replaces the select
// tool for the length of one left-button drag; Esc cancels it and puts back
// what it moved.
#include "workspace/tools/qvMouseAction.h"

// The rubber band's fill (colour value 15780518) and its alpha.
constexpr QRgb cDragSelectFill = qRgb(0xA6, 0xCA, 0xF0);
constexpr int cDragSelectAlpha = 100;

class TmaDragObject : public TMouseAction
{
public:
    void OnMouseMove(bool& Handled) override;
    void OnMouseUp() override;
    void DoCancel() override;
    void Done() override;
    int ImageIndex() override { return -1; }
    bool IsModifyingObject(TqvObject* AObject) override;
    void OnStart() override;
};

class TmaDragNode : public TMouseAction
{
public:
    void OnMouseMove(bool& Handled) override;
    void OnMouseUp() override;
    void DoCancel() override;
    void Done() override;
    int ImageIndex() override { return 51; }
    bool IsModifyingObject(TqvObject* AObject) override;
    bool CanSnapPoint(TqvObject* APoint) override;
    void OnStart() override;
};

class TmaDragSelect : public TMouseAction
{
public:
    void OnMouseUp() override;
    void DoCancel() override;
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    void Done() override;
};
