/*
 * Lets pointer tools run without a window. ToolFixture builds a small tree with settings and a
 * page, then registers a fake view showing that page, and resets the mouse-action stack before and
 * after each test. Tools started through the fixture write to its Log, while the view keeps a
 * separate Log and two counters, so a test can check tool events and view calls independently.
 */
#pragma once
// Shared pieces of the pointer-tool tests: a fake plan view with a real
// view mapping, a shape hit inside its bounds, a tool that records what
// happens to it, and a fixture with a page, settings and the tool stack.
#include "RecordingServices.h"
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvViewMapping.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMaNone.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvPointerToolsService.h"
#include "workspace/tools/qvSnapping.h"
#include "workspace/tools/qvToolView.h"

#include <QImage>
#include <QTest>
#include <QStringList>
#include <gtest/gtest.h>

class FakeToolView : public IqvToolView
{
public:
    FakeToolView(TqvPage* APage = nullptr, double AZoom = 2) : FPage(APage) { Mapping.Scale = AZoom; }
    TqvPage* Page() override { return FPage; }
    double ZoomScale() override { return Mapping.Scale; }
    QPointF PageToView(const TFloatPoint& P) override
    {
        // ViewToPage is the exact inverse: with scale 2 and offset 10, page X 5 maps to 20, and
        // (20 - 10) / 2 gives 5 again. The scale must therefore not be zero.
        return {P.X * Mapping.Scale + Mapping.OffsetX, P.Y * Mapping.Scale + Mapping.OffsetY};
    }
    TFloatPoint ViewToPage(const QPointF& P) override
    {
        return {(P.x() - Mapping.OffsetX) / Mapping.Scale, (P.y() - Mapping.OffsetY) / Mapping.Scale};
    }
    void Repaint() override { ++Repaints; }
    void UpdateCursor() override { ++CursorUpdates; }
    void SetPage(TqvPage* APage) override
    {
        Log << "SetPage";
        // Stored before the active page changes, so code reached from SetFActivePage already sees
        // the new page through Page().
        FPage = APage;
        // A view that shows a page while active makes it the active page.
        if (ActiveImageFormIfAny() == this)
            SetFActivePage(APage);
    }
    void ForgetPage() override
    {
        Log << "ForgetPage";
        // Clears only the view's own pointer; unlike SetPage, it leaves the active page alone.
        FPage = nullptr;
    }
    void FreeOverview() override { Log << "FreeOverview"; }
    void Close() override
    {
        Log << "Close";
        // Unregisters without deleting: the fixture's View still owns the object, and TearDown
        // unregisters it once more.
        UnregisterToolView(this);
    }
    void SetFocus() override { Log << "SetFocus"; }

    TqvViewMapping Mapping;
    TqvPage* FPage = nullptr;
    int Repaints = 0;
    int CursorUpdates = 0;
    QStringList Log;
};

// A draw object hit anywhere inside the bounds of its points.
class TqvToolTestShape : public TqvDrawObject
{
    QV_CLASS(TqvToolTestShape)
public:
    bool HitTest(const TFloatPoint& APoint, double) override
    {
        // The count is tested first, so a shape without points is never hit and its bounds are not
        // asked for. The second argument is ignored, so a near miss gets no tolerance.
        return GetPoints()->Count() > 0 && PointInFloatRect(APoint, Bounds());
    }
};

// Records its own calls into a shared log.
class RecordingTool : public TMouseAction
{
public:
    bool Save = false;
    bool NeedsScale = false;
    bool EndOnMouseUp = false;
    // Not owned, so it must outlive the tool; null turns recording off.
    QStringList* Log = nullptr;
    QString Name = QStringLiteral("tool");

    bool SavePreviousAction() override { return Save; }
    bool RequirePageScalled() override { return NeedsScale; }
    bool GetAllowSnapping() override { return true; }
    void DoCancel() override
    {
        // Noted before the base class cancels, so this entry precedes whatever the cancelling
        // itself logs.
        note(QStringLiteral("cancel"));
        TMouseAction::DoCancel();
    }
    void OnMouseUp() override
    {
        note(QStringLiteral("up"));
        // Comes last, so nothing here touches the tool after it has ended.
        if (EndOnMouseUp)
            Done();
    }
    void OnMouseDown(bool&) override { note(QStringLiteral("down")); }

private:
    void note(const QString& AWhat)
    {
        // A tool named "pan" logs "pan:down", which keeps several tools apart in one log.
        if (Log)
            *Log << Name + ":" + AWhat;
    }
};

class ToolFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hooks are reset before the first tree object is made, and the one hook set below
        // must follow this reset or be lost.
        TreeHooks() = TqvTreeHooks();
        SetActionLogFolder(LogFolder.path());
        TreeHooks().IsPartialLoadPropertyName = [](const QString&) { return false; };
        SetAutomationEvents(&Events);
        ResetMouseActions();
        Root = TqvTreeObject::New<TqvTreeObject>(nullptr);
        Config = TqvTreeObject::New<TqvSettings>(Root, false, QString(), QStringLiteral("Settings"));
        SetSettings(Config);
        Page = TqvTreeObject::New<TqvPage>(Root, false, QString(), QStringLiteral("Page 1"));
        View = std::make_unique<FakeToolView>(Page, 2);
        RegisterToolView(View.get());
    }
    void TearDown() override
    {
        // Tools are reset while the view, page and settings still exist. The global pointers are
        // cleared before Root is deleted, so none is left pointing into the deleted tree.
        ResetMouseActions();
        if (View)
            UnregisterToolView(View.get());
        SetFActiveImageForm(nullptr);
        SetFActivePage(nullptr);
        ResetMouseActions();
        SetSettings(nullptr);
        delete Root;
        SetAutomationEvents(nullptr);
        InitializeProgramCore();
        SetActionLogFolder(QString());
    }
    void Set(const QString& AName, const Value& AValue) { Config->SetSetting(AName, AValue, false); }
    TqvToolTestShape* NewShape(const TArrayOfFloatPoint& APoints, TqvPage* APage = nullptr)
    {
        // Without a page argument the shape goes on the fixture's Page; an empty point list gives
        // a shape that cannot be hit.
        auto* s = TqvDrawObject::NewOnPage<TqvToolTestShape>(Root, APage ? APage : Page, QStringLiteral("Shape"));
        for (const auto& p : APoints)
            s->GetPoints()->New()->SetPoint(p);
        return s;
    }
    // Starts a recording tool with the pointer inside the fake view.
    RecordingTool* StartRecording(bool ASave, TMouseActionOutcomeRef* AOutcome, const QString& AName = "tool")
    {
        auto tool = std::make_unique<RecordingTool>();
        // Set before the start, so the tool already has its answers and log when StartTool runs.
        // NeedsScale and EndOnMouseUp keep their false defaults until the test changes them on the
        // returned tool.
        tool->Save = ASave;
        tool->Log = &Log;
        tool->Name = AName;
        // Ownership passes to StartTool, so the caller must not delete the result. The unchecked
        // cast relies on getting back the same tool that was passed in.
        return static_cast<RecordingTool*>(TMouseAction::StartTool(std::move(tool), {-1, -1}, AOutcome));
    }

    TempDataDir LogFolder;
    AutomationEventRecorder Events;
    TqvTreeObject* Root = nullptr;
    TqvSettings* Config = nullptr;
    TqvPage* Page = nullptr;
    std::unique_ptr<FakeToolView> View;
    QStringList Log;
};
