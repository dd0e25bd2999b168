#pragma once
// The scale tool: asks for the length of a known dimension (or a drawing
// scale) in the scale dialog, then takes the dimension's two ends on the
// page and sets the page's scale from them. It sits on top of the tool that
// needed the scale, which resumes afterwards; a completion given by the
// caller runs at the next idle time once the page is scaled.
#include "workspace/tools/qvMouseAction.h"

#include <QPointer>
#include <functional>

class QObject;
class TqvPage;

// What the caller runs once the page is scaled; it gets its sender back.
using TqvScaleCompletion = std::function<void(QObject* ASender)>;

// What the scale dialog returned.
struct TqvScaleDialogResult
{
    double Measurement = 0;
    QString AutoScale;
    bool ApplyToAll = false;
    bool CreateDimen = false;
    QString ScaleUnits;
    QString MeasurementType;
};

class TmaScale : public TMouseAction
{
public:
    // Opens the change group "Scale" and the scale dialog. Nil when the dialog
    // is cancelled or an automatic scale was applied at once (its completion
    // then ran directly when the page is scaled); else the two-click tool.
    static TmaScale* Start(QObject* AOnCompleteSender, TqvScaleCompletion AOnComplete,
                           TMouseActionOutcomeRef* AOutcome = nullptr);
    // Start after the dialog has given its values.
    static TmaScale* StartWith(const TqvScaleDialogResult& AValues, QObject* AOnCompleteSender,
                               TqvScaleCompletion AOnComplete, TMouseActionOutcomeRef* AOutcome = nullptr);
    // Asks whether the page should be scaled now; Yes starts the tool.
    static TmaScale* StartQuery(QObject* AOnCompleteSender, TqvScaleCompletion AOnComplete,
                                TMouseActionOutcomeRef* AOutcome = nullptr);
    static bool AutoScalePage(TqvPage* APage, const QString& AnAutoScale);
    // Frees the plan views' buffers, scales every page of the open job and
    // loads the buffers again, also when scaling fails.
    static void AutoScaleAllPages(const QString& AnAutoScale);
    static void XScaleAllPages(double AScale);
    static void YScaleAllPages(double AScale);
    // Runs the query and the tool on the page in the active plan view,
    // handling events until the tool ends; true when the page is scaled then.
    static bool QueryPageScale(TqvPage* APage);
    static bool AssureActivePageScaled();

    void OnStart() override;
    void OnMouseUp() override;
    bool SavePreviousAction() override { return true; }
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    void Done() override;
    QString ToolHint() override;
    int ImageIndex() override { return 14; }

    double FMeasurement = 0;
    QString FAutoScale;
    bool FApplyToAll = false;
    bool FCreateDimen = false;
    QString FScaleUnits;
    TqvScaleCompletion FOnComplete;
    QString FMeasurementType;
    // Guarded: a sender freed meanwhile is not called back.
    QPointer<QObject> FOnCompleteSender;
    bool FHasCompleteSender = false;
};

// The blue 3-pixel line of the two-click page tools, from Points[1] to
// Points[2] while the second point is awaited.
void DrawToolLine(TMouseAction* ATool, QImage* ABuffer, const TConvertPointsFunc& AConvert);
// The scales the page tools measure with: the page's when it is scaled,
// else 1 (pixels).
void PlanUnitScales(TqvPage* APage, double& AScaleX, double& AScaleY);

// The base tool's scale question starts this tool; the model's pointer
// tools ask it for a page's scale.
void InstallScaleTool();
