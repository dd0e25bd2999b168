/*
 * Gives a page its scale, either at once from an automatic scale chosen in the dialog or from a
 * line clicked on the page whose real length was typed. Start shows the dialog and StartWith acts
 * on its values: an automatic scale is applied directly, otherwise a tool is started that collects
 * Points[1] and Points[2]. OnMouseUp calls Done once both are set, and Done scales the page and
 * queues the completion. QueryPageScale turns this sequence into a call that returns only when the
 * tool has ended, for callers that need a scaled page before they go on.
 */
#include "workspace/tools/qvScaleTool.h"

#include "base/qvBaseServices.h"
#include "model/qvChangeGroups.h"
#include "pages/gui/ScaleForm.h"
#include "pages/qvPage.h"
#include "pages/qvPageTools.h"
#include "shell/qvIdleEvents.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvToolView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

namespace {
QString scaleText(const char* AText) { return QCoreApplication::translate("TmaScale", AText); }
}

void DrawToolLine(TMouseAction* ATool, QImage* ABuffer, const TConvertPointsFunc& AConvert)
{
    // The line's ends are Points[1] and Points[2], so the list must hold three entries; slot 0 is
    // not used here.
    if (ATool->WaitingForPoint != 2 || !ABuffer || !AConvert || ATool->Points.size() < 3)
        return;
    const QPointF a = AConvert(QPointF(ATool->Points[1].X, ATool->Points[1].Y));
    const QPointF b = AConvert(QPointF(ATool->Points[2].X, ATool->Points[2].Y));
    QPainter painter(ABuffer);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setPen(QPen(QColor(0, 0, 255), 3));
    painter.drawLine(a, b);
}

void PlanUnitScales(TqvPage* APage, double& AScaleX, double& AScaleY)
{
    // Set before the test, so that both outputs are valid for an unscaled page too.
    AScaleX = AScaleY = 1;
    if (TqvPage::IsScaled(APage)) {
        AScaleX = APage->GetScaleX();
        AScaleY = APage->GetScaleY();
    }
}

// ---- Starting ------------------------------------------------------------------------------

TmaScale* TmaScale::Start(QObject* AOnCompleteSender, TqvScaleCompletion AOnComplete, TMouseActionOutcomeRef* AOutcome)
{
    // Opened before the dialog, because an automatic scale changes pages inside StartWith, before
    // any tool exists.
    NewChangeGroup(QStringLiteral("Scale"));
    TqvScaleDialogResult values;
    if (!TScaleForm::Execute(values.Measurement, values.AutoScale, values.ApplyToAll, values.CreateDimen,
                             values.ScaleUnits, values.MeasurementType))
        return nullptr;
    return StartWith(values, AOnCompleteSender, std::move(AOnComplete), AOutcome);
}

TmaScale* TmaScale::StartWith(const TqvScaleDialogResult& AValues, QObject* AOnCompleteSender,
                              TqvScaleCompletion AOnComplete, TMouseActionOutcomeRef* AOutcome)
{
    // An automatic scale needs no clicks, so no tool is created. The completion runs here
    // directly, unlike in Done, and only when the page really got a scale.
    if (!AValues.AutoScale.isEmpty()) {
        TqvPage* page = MouseAction()->GetPage();
        if (AValues.ApplyToAll)
            AutoScaleAllPages(AValues.AutoScale);
        else
            AutoScalePage(page, AValues.AutoScale);
        if (TqvPage::IsScaled(page) && AOnComplete)
            AOnComplete(AOnCompleteSender);
        return nullptr;
    }
    auto tool = std::make_unique<TmaScale>();
    tool->FMeasurement = AValues.Measurement;
    tool->FApplyToAll = AValues.ApplyToAll;
    tool->FCreateDimen = AValues.CreateDimen;
    tool->FScaleUnits = AValues.ScaleUnits;
    tool->FOnComplete = std::move(AOnComplete);
    tool->FOnCompleteSender = AOnCompleteSender;
    // FOnCompleteSender turns null when its object is destroyed. This flag keeps "no sender was
    // given" apart from "the sender is gone", which Done must treat differently.
    tool->FHasCompleteSender = AOnCompleteSender != nullptr;
    auto* started = static_cast<TmaScale*>(StartTool(std::move(tool), TFloatPoint{-1, -1}, AOutcome));
    // OnStart presets FMeasurementType from the page, so the dialog's choice is assigned after the
    // start; set earlier with the other values, it could be overwritten.
    if (started)
        started->FMeasurementType = AValues.MeasurementType;
    return started;
}

TmaScale* TmaScale::StartQuery(QObject* AOnCompleteSender, TqvScaleCompletion AOnComplete,
                               TMouseActionOutcomeRef* AOutcome)
{
    const QString question = QStringLiteral("This tool requires you to scale the page first.") + QLatin1Char('\n') +
                             QStringLiteral("Would you like to set the scale now?");
    if (DialogService()->MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return nullptr;
    return Start(AOnCompleteSender, std::move(AOnComplete), AOutcome);
}

// ---- Scaling pages -------------------------------------------------------------------------

bool TmaScale::AutoScalePage(TqvPage* APage, const QString& AnAutoScale) { return ::AutoScalePage(APage, AnAutoScale); }

void TmaScale::AutoScaleAllPages(const QString& AnAutoScale)
{
    if (!OpenJob())
        return;
    ClearAllImageBuffers();
    // The destructor loads the buffers on every way out of the function, an exception from the
    // loop included.
    struct Reload
    {
        ~Reload() { LoadAllImageBuffers(); }
    } reload;
    for (TqvPage* p : JobPages())
        ::AutoScalePage(p, AnAutoScale);
}

void TmaScale::XScaleAllPages(double AScale) { ::XScaleAllPages(AScale); }
void TmaScale::YScaleAllPages(double AScale) { ::YScaleAllPages(AScale); }

bool TmaScale::QueryPageScale(TqvPage* APage)
{
    if (!APage)
        return false;
    if (APage->IsScaled())
        return true;
    IqvToolView* view = ActiveImageForm();
    if (!view)
        return false;
    // The clicks land on the page in the active plan view.
    if (view->Page() != APage)
        view->SetPage(APage);
    // The tool can end while events are handled below, so its pointer is only tested for null;
    // progress is read from the outcome.
    TMouseActionOutcomeRef outcome;
    TmaScale* tool = nullptr;
    {
        // The inner block ends the dispatch object before the event loop starts.
        TqvToolDispatch dispatch;
        tool = StartQuery(nullptr, TqvScaleCompletion(), &outcome);
    }
    if (tool && outcome && !outcome->Ended) {
        // The nested loop keeps delivering events, so the user can click while this call waits.
        // Every 20 ms the timer looks whether the tool has ended; the lambda holds its own copy of
        // the outcome reference.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, outcome] {
            if (outcome->Ended)
                loop.quit();
        });
        poll.start();
        loop.exec();
    }
    // The answer comes from the page, not from the tool. An automatic scale, which leaves no tool
    // to wait for, gives true, and a cancelled query on an unscaled page gives false.
    return APage->IsScaled();
}

bool TmaScale::AssureActivePageScaled()
{
    TqvPage* page = ActivePage();
    if (!page)
        return false;
    return page->IsScaled() || QueryPageScale(page);
}

// ---- The two clicks ------------------------------------------------------------------------

void TmaScale::OnStart()
{
    TMouseAction::OnStart();
    FAllowSnapping = true;
    // Starts from the page's own measurement type, or an empty string when it has none.
    if (TqvPage* page = GetPage())
        FMeasurementType = VarToStringDef(page->GetMeasurementType(), QString());
}

void TmaScale::OnMouseUp()
{
    // WaitingForPoint above 2 means that the second point is set, so the scale is taken when the
    // button is released.
    if (WaitingForPoint > 2 && Points.size() > 2)
        Done();
}

void TmaScale::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    // Drawn before the base class's overlay, so that snap markers and the hint lie on top of the
    // line.
    DrawToolLine(this, ABuffer, AConvert);
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaScale::Done()
{
    TqvPage* page = GetPage();
    // Done can also run with fewer than two points. The refusal is then empty and the next branch
    // is skipped too, so the tool just ends without touching the scale.
    const QString refusal =
        page && Points.size() > 2 ? ScaleLineRefusal(Distance(Points[1], Points[2]), FMeasurement) : QString();
    if (!refusal.isEmpty()) {
        // Two clicks on one point: the page keeps its scale.
        DialogService()->MessageDlg(refusal, mtError, mbOK);
    } else if (page && Points.size() > 2) {
        TqvClickedScale scale;
        scale.Measurement = FMeasurement;
        scale.ApplyToAll = FApplyToAll;
        scale.CreateDimen = FCreateDimen;
        scale.ScaleUnits = FScaleUnits;
        scale.MeasurementType = FMeasurementType;
        ScalePageFromLine(page, Points[1], Points[2], scale);
        if (page->IsScaled() && FOnComplete) {
            // The idle event runs after this method has returned, so it captures copies and not
            // the tool, which need not exist by then.
            TqvScaleCompletion complete = FOnComplete;
            QPointer<QObject> sender = FOnCompleteSender;
            const bool hadSender = FHasCompleteSender;
            RegisterIdleEvent([complete, sender, hadSender] {
                // A completion without a sender is called with null; one whose sender was
                // destroyed in the meantime is dropped.
                if (!hadSender || sender)
                    complete(sender.data());
            });
        }
    }
    // Fetched before the base class ends the tool, so that the repaint needs only this local
    // pointer.
    IqvToolView* view = GetImage();
    TMouseAction::Done();
    PostChanges();
    if (view)
        view->Repaint();
}

QString TmaScale::ToolHint()
{
    return WaitingForPoint == 1 ? scaleText("Click First Point of Dimension for Scaling")
                                : scaleText("Click End Point of Dimension for Scaling");
}

void InstallScaleTool()
{
    SetScaleToolStarter([]() -> TMouseAction* {
        // The page is noted before the dialog opens. The caller gets the two-click tool if clicks
        // are needed, the running tool if the page is scaled without them, and null if it is still
        // unscaled.
        TqvPage* page = MouseAction()->GetPage();
        if (TMouseAction* tool = TmaScale::Start(nullptr, TqvScaleCompletion()))
            return tool;
        // An automatic scale applied at once: the tool that asked goes on.
        return TqvPage::IsScaled(page) ? CurrentMouseAction() : nullptr;
    });
}
