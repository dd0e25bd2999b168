#pragma once
// The model's seam to the pointer tools and the active view
// (IqvPointerTools): deletions, settings and keys reach the current tool,
// and the model reads the active page through it.
#include "model/qvServices.h"

class TqvPointerTools : public IqvPointerTools
{
public:
    void ObjectDeleting(TqvObject* AObject) override;
    void ObjectDestroying(TqvObject* AObject) override;
    bool IsModifyingObject(TqvObject* AObject) override;
    TqvObject* ActivePage() override;
    void CancelCurrentTool() override;
    bool CanSnapPoint(TqvObject* APoint) override;
    void SettingChanged(TqvObject* AProperty) override;
    void FocusActivePlanView() override;
    void ShowPageInActivePlanView(TqvObject* APage) override;
    void ZoomToObject(TqvObject* AObject, int AMargin) override;
    void CloseActivePlanView() override;
    void KeyDown(int& AKey, TShiftState AShift, bool& Handled) override;
    // The scale tool's query on the page, with events handled while it runs.
    bool QueryPageScale(TqvObject* APage) override;
    bool AssureActivePageScaled() override;
    // The recording tool.
    bool StepBackwards() override;
    void BeginRecord(TqvObject* ADrawObject) override;
    bool IsRecordingWithPointerInView(TqvObject* AObject) override;
    void NewSectionRecord(TqvObject* ATakeoffItem) override;
    // The tool status label of the Takeoff tab.
    void TakeoffStatusMessage(const QString& AText) override;
    void ShowFirstPageInPagesPanel() override;
};

// Installs the program's pointer tools as the model's, with the scale tool
// behind the tools' scale question and the recording tool's freehand timer.
void InstallPointerTools();
