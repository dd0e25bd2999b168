#include "workspace/tools/qvPointerToolsService.h"

#include "pages/qvPage.h"
#include "pages/qvTakeoffItems.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/sidebars/PagesSidebarForm.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvRecordTool.h"
#include "workspace/tools/qvScaleTool.h"
#include "workspace/tools/qvToolView.h"

#include <QLabel>

// Calls about objects go to the tool on top as it is: they never start the
// select tool on an empty stack.
void TqvPointerTools::ObjectDeleting(TqvObject* AObject)
{
    TqvToolDispatch dispatch;
    if (TMouseAction* a = CurrentMouseAction())
        a->ObjectDeleting(AObject);
}

void TqvPointerTools::ObjectDestroying(TqvObject* AObject)
{
    // The object is dying: forget it without touching it.
    if (AObject && HitObjectRef() == AObject)
        SetHitObjectRef(nullptr);
}

bool TqvPointerTools::IsModifyingObject(TqvObject* AObject)
{
    TMouseAction* a = CurrentMouseAction();
    return a && a->IsModifyingObject(AObject);
}

TqvObject* TqvPointerTools::ActivePage() { return ::ActivePage(); }

void TqvPointerTools::CancelCurrentTool()
{
    TqvToolDispatch dispatch;
    MouseAction()->Cancel();
}

bool TqvPointerTools::CanSnapPoint(TqvObject* APoint)
{
    TMouseAction* a = CurrentMouseAction();
    return !a || a->CanSnapPoint(APoint);
}

void TqvPointerTools::SettingChanged(TqvObject* AProperty)
{
    TqvToolDispatch dispatch;
    if (TMouseAction* a = CurrentMouseAction())
        a->SettingChanged(AProperty);
}

void TqvPointerTools::FocusActivePlanView()
{
    if (IqvToolView* v = ActiveImageForm())
        v->SetFocus();
}

void TqvPointerTools::ShowPageInActivePlanView(TqvObject* APage)
{
    auto* page = dynamic_cast<TqvPage*>(APage);
    if (!page)
        return;
    if (IqvToolView* v = ActiveImageForm()) {
        v->SetPage(page);
        v->SetFocus();
    }
}

void TqvPointerTools::ZoomToObject(TqvObject* AObject, int AMargin)
{
    auto* object = dynamic_cast<TqvTreeObject*>(AObject);
    if (auto* form = dynamic_cast<TImageForm*>(ActiveImageForm()); form && object)
        form->ZoomTo(object, AMargin);
}

void TqvPointerTools::CloseActivePlanView() { CloseActiveImageForm(); }

void TqvPointerTools::KeyDown(int& AKey, TShiftState AShift, bool& Handled)
{
    TqvToolDispatch dispatch;
    MouseAction()->KeyDown(AKey, AShift, Handled);
}

bool TqvPointerTools::QueryPageScale(TqvObject* APage) { return TmaScale::QueryPageScale(AsPage(APage)); }

bool TqvPointerTools::AssureActivePageScaled() { return TmaScale::AssureActivePageScaled(); }

namespace {
TmaRecord* currentRecording()
{
    auto* tool = dynamic_cast<TmaRecord*>(CurrentMouseAction());
    return tool && !tool->GetState().Contains(masEnding) ? tool : nullptr;
}
}

// Undo while recording steps the recording back instead of undoing a
// change group (which would take the object being recorded with it).
bool TqvPointerTools::StepBackwards()
{
    TqvToolDispatch dispatch;
    TmaRecord* tool = currentRecording();
    if (!tool)
        return false;
    tool->StepBackwards();
    return true;
}

void TqvPointerTools::BeginRecord(TqvObject* ADrawObject)
{
    if (auto* object = AsDrawObject(ADrawObject))
        TmaRecord::Start(object);
}

bool TqvPointerTools::IsRecordingWithPointerInView(TqvObject* AObject)
{
    TmaRecord* tool = currentRecording();
    // Only point-to-point entry keeps a rubber point at the pointer.
    return tool && AObject && tool->Item() == AObject && tool->MouseIn()
        && tool->RecordMode() == qvrmPointToPoint;
}

void TqvPointerTools::NewSectionRecord(TqvObject* ATakeoffItem)
{
    TqvToolDispatch dispatch;
    TqvTakeoffItem::NewSectionRecord(TqvTakeoffItem::From(ATakeoffItem));
}

void TqvPointerTools::TakeoffStatusMessage(const QString& AText)
{
    if (TakeoffForm && TakeoffForm->ToolStatus)
        TakeoffForm->ToolStatus->setText(AText);
}

// The job just opened: its first page is shown.
void TqvPointerTools::ShowFirstPageInPagesPanel()
{
    if (PagesSidebarForm)
        PagesSidebarForm->TopPage();
}

void InstallPointerTools()
{
    static TqvPointerTools tools;
    SetPointerTools(&tools);
    // The current tool's hint (what it waits for) in the Takeoff tab's
    // status bar.
    SetToolStatusHandler([](const QString& AText) { tools.TakeoffStatusMessage(AText); });
    InstallScaleTool();
    InstallRecordTool();
}
