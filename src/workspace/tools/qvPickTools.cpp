/*
 * Lets a caller ask for points on the page, either by starting a tool and going on, or by waiting
 * until the tool has ended. In the waiting form the caller keeps a reference to the tool's result
 * block, hands the tool to StartTool and runs a nested event loop in waitFor. The tool fills the
 * block on a pick and wakes the loop from Done, DoCancel or its destructor. Only then does the
 * caller copy the points out, and Picked decides whether there are any.
 */
#include "workspace/tools/qvPickTools.h"

#include "pages/qvBitmapHelpers.h"
#include "shell/MainUnit.h"
#include "storage/qvRoot.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvToolView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace {
QString clickPoint() { return QCoreApplication::translate("TmaGetPoint", "Click Point"); }
QString clickFirstPoint() { return QCoreApplication::translate("TmaGetLine", "Click First Point"); }
QString clickSecondPoint() { return QCoreApplication::translate("TmaGetLine", "Click Second Point"); }

bool applicationTerminating()
{
    return QCoreApplication::closingDown() || (RootTerminationRequested && RootTerminationRequested());
}

// Ends a waiting Execute's loop (it returns once inner loops have).
void wake(const TqvPickResultRef& AResult)
{
    // Loop is set only while waitFor runs, so a tool started without a waiting caller, or
    // destroyed after its caller has returned, finds null here and does nothing.
    if (AResult && AResult->Loop)
        AResult->Loop->quit();
}

// Processes events while the tool is in the stack and the application
// goes on. The tool wakes the loop when it ends; the watch covers the ends
// that bypass the tool's own (the stack reset, the application ending).
void waitFor(const TMouseActionOutcomeRef& AOutcome, const TqvPickResultRef& AResult)
{
    // A tool that ended during its start would never wake a loop entered afterwards, so the
    // outcome is tested before waiting.
    if (!AOutcome || AOutcome->Ended || applicationTerminating())
        return;
    QEventLoop loop;
    AResult->Loop = &loop;
    QTimer watch;
    watch.setInterval(50);
    // An end that did not go through wake is noticed at the next tick, about 50 ms later. The
    // references captured here stay valid because the timer and the loop both live in this frame.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (AOutcome->Ended || applicationTerminating())
            loop.quit();
    });
    watch.start();
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    if (MainForm)
        QObject::connect(MainForm, &TMainForm::Closed, &loop, &QEventLoop::quit);
    loop.exec();
    // The block may outlive this frame in the tool's hands, so the address of the local loop must
    // not stay in it.
    AResult->Loop = nullptr;
}

void drawPicture(IqvToolView* AView, const QImage& AIcon, int X, int Y)
{
    if (!AView || !AView->Buffer() || AView->Buffer()->isNull())
        return;
    QPainter painter(AView->Buffer());
    painter.drawImage(X, Y, AIcon);
}

QPointF toBuffer(const TConvertPointsFunc& AConvert, const TFloatPoint& P) { return AConvert(QPointF(P.X, P.Y)); }
}

// ---- TmaGetPoint ------------------------------------------------------------------------------

TmaGetPoint::~TmaGetPoint() { wake(FResult); }

TmaGetPoint* TmaGetPoint::Start(TFloatPoint* AResultPoint, const QString& AHint, const QImage* AIcon)
{
    auto tool = std::make_unique<TmaGetPoint>();
    tool->FResultPoint = AResultPoint;
    tool->FHint = AHint;
    if (AIcon)
        tool->FIcon = *AIcon;
    return static_cast<TmaGetPoint*>(StartTool(std::move(tool), TFloatPoint{-1, -1}));
}

bool TmaGetPoint::Execute(TFloatPoint& AResultPoint, const QString& AHint, const QImage* AIcon)
{
    auto tool = std::make_unique<TmaGetPoint>();
    tool->FHint = AHint;
    if (AIcon)
        tool->FIcon = *AIcon;
    // The reference is taken before the move, since the tool then belongs to the stack and may be
    // gone when the wait ends. FResultPoint stays null here, so the tool writes to the block
    // alone.
    const TqvPickResultRef result = tool->FResult;
    TMouseActionOutcomeRef outcome;
    StartTool(std::move(tool), TFloatPoint{-1, -1}, &outcome);
    waitFor(outcome, result);
    // Picked is tested before the state, so a completed pick counts however the tool ended. If the
    // wait stops with neither a pick nor a cancel, as when the application closes, AResultPoint
    // keeps the caller's value.
    if (result->Picked) {
        AResultPoint = result->Point1;
        return true;
    }
    if (outcome && outcome->State.Contains(masCanceled))
        AResultPoint = TFloatPoint{-1, -1};
    return false;
}

void TmaGetPoint::OnStart()
{
    TMouseAction::OnStart();
    FAllowSnapping = true;
}

void TmaGetPoint::OnMouseDown(bool& Handled)
{
    Q_UNUSED(Handled);
    // The pick is read from Points[1], hence the need for two entries. IsEnding keeps a further
    // press from storing a second pick.
    if (MouseDownButton() != mbLeft || IsEnding() || Points.size() < 2)
        return;
    // The block is filled before Done, because Done wakes the caller that reads it.
    FResult->Picked = true;
    FResult->Point1 = Points[1];
    if (FResultPoint)
        *FResultPoint = Points[1];
    Done();
}

void TmaGetPoint::DoCancel()
{
    TMouseAction::DoCancel();
    wake(FResult);
}

void TmaGetPoint::Done()
{
    TMouseAction::Done();
    wake(FResult);
}

QString TmaGetPoint::ToolHint() { return FHint + QStringLiteral(": ") + clickPoint(); }

void TmaGetPoint::DrawIcon(int X, int Y)
{
    if (FIcon.isNull())
        TMouseAction::DrawIcon(X, Y);
    else
        drawPicture(GetImage(), FIcon, X, Y);
}

// ---- Line and rectangle -------------------------------------------------------------------------

TmaGetTwoPoints::~TmaGetTwoPoints() { wake(FResult); }

TmaGetTwoPoints* TmaGetTwoPoints::StartTwo(std::unique_ptr<TmaGetTwoPoints> ATool, TFloatPoint* AResultPoint,
                                           TFloatPoint* AResultPoint2, const QImage* AIcon, const QString& AHint)
{
    ATool->FResultPoint = AResultPoint;
    ATool->FResultPoint2 = AResultPoint2;
    ATool->FHint = AHint;
    if (AIcon)
        ATool->FIcon = *AIcon;
    return static_cast<TmaGetTwoPoints*>(StartTool(std::move(ATool), TFloatPoint{-1, -1}));
}

bool TmaGetTwoPoints::ExecuteTwo(std::unique_ptr<TmaGetTwoPoints> ATool, TFloatPoint& AResultPoint,
                                 TFloatPoint& AResultPoint2, const QImage* AIcon, const QString& AHint)
{
    ATool->FHint = AHint;
    if (AIcon)
        ATool->FIcon = *AIcon;
    const TqvPickResultRef result = ATool->FResult;
    TMouseActionOutcomeRef outcome;
    StartTool(std::move(ATool), TFloatPoint{-1, -1}, &outcome);
    waitFor(outcome, result);
    // Unlike TmaGetPoint::Execute, a cancel is not marked with (-1, -1): without a pick both
    // points stay untouched.
    if (!result->Picked)
        return false;
    AResultPoint = result->Point1;
    AResultPoint2 = result->Point2;
    return true;
}

void TmaGetTwoPoints::OnStart()
{
    TMouseAction::OnStart();
    FAllowSnapping = true;
}

void TmaGetTwoPoints::OnMouseUp()
{
    // The pick is completed on release, not on press; 3 means that both points have been placed.
    if (WaitingForPoint == 3 && !IsEnding())
        Done();
}

void TmaGetTwoPoints::Done()
{
    // Done can also be called before the second point exists. The tool then ends with Picked still
    // false, and ExecuteTwo returns false. The IsEnding test keeps a repeated call from
    // overwriting the result.
    if (Points.size() > 2 && !IsEnding()) {
        FResult->Picked = true;
        FResult->Point1 = Points[1];
        FResult->Point2 = Points[2];
        if (FResultPoint)
            *FResultPoint = Points[1];
        if (FResultPoint2)
            *FResultPoint2 = Points[2];
    }
    TMouseAction::Done();
    wake(FResult);
}

void TmaGetTwoPoints::DoCancel()
{
    TMouseAction::DoCancel();
    wake(FResult);
}

QString TmaGetTwoPoints::ToolHint()
{
    // With FHint "Wall" the texts are "Wall: Click First Point" and then "Wall: Click Second
    // Point"; once both points are in, the hint is empty.
    switch (WaitingForPoint) {
    case 1: return FHint + QStringLiteral(": ") + clickFirstPoint();
    case 2: return FHint + QStringLiteral(": ") + clickSecondPoint();
    default: return QString();
    }
}

void TmaGetTwoPoints::DrawIcon(int X, int Y)
{
    if (FIcon.isNull())
        TMouseAction::DrawIcon(X, Y);
    else
        drawPicture(GetImage(), FIcon, X, Y);
}

TmaGetLine* TmaGetLine::Start(TFloatPoint* AResultPoint, TFloatPoint* AResultPoint2, const QImage* AIcon,
                              const QString& AHint)
{
    // The downcast holds because the tool handed over is made here as a TmaGetLine.
    return static_cast<TmaGetLine*>(StartTwo(std::make_unique<TmaGetLine>(), AResultPoint, AResultPoint2, AIcon, AHint));
}

bool TmaGetLine::Execute(TFloatPoint& AResultPoint, TFloatPoint& AResultPoint2, const QImage* AIcon,
                         const QString& AHint)
{
    return ExecuteTwo(std::make_unique<TmaGetLine>(), AResultPoint, AResultPoint2, AIcon, AHint);
}

void TmaGetLine::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    // While the second point is awaited, Points[2] is its provisional position, so the line runs
    // from the first point to there. The base draws afterwards and so lands on top.
    if (WaitingForPoint == 2 && ABuffer && !ABuffer->isNull() && AConvert && Points.size() > 2) {
        QPainter painter(ABuffer);
        // Source mode replaces the pixels under the line instead of blending with them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setPen(QPen(QColor(0, 0, 255), 3));
        painter.drawLine(toBuffer(AConvert, Points[1]), toBuffer(AConvert, Points[2]));
    }
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

TmaGetRect* TmaGetRect::Start(TFloatPoint* AResultPoint, TFloatPoint* AResultPoint2, const QImage* AIcon,
                              const QString& AHint)
{
    return static_cast<TmaGetRect*>(StartTwo(std::make_unique<TmaGetRect>(), AResultPoint, AResultPoint2, AIcon, AHint));
}

bool TmaGetRect::Execute(TFloatPoint& AResultPoint, TFloatPoint& AResultPoint2, const QImage* AIcon,
                         const QString& AHint)
{
    return ExecuteTwo(std::make_unique<TmaGetRect>(), AResultPoint, AResultPoint2, AIcon, AHint);
}

void TmaGetRect::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    if (WaitingForPoint == 2 && ABuffer && !ABuffer->isNull() && AConvert && Points.size() > 2) {
        // The corners are passed in the order they were clicked, so b may lie to the left of a or
        // above it.
        const QPointF a = toBuffer(AConvert, Points[1]), b = toBuffer(AConvert, Points[2]);
        // Light blue (stored colour 15780518, RGB 166, 202, 240) at alpha 100.
        DrawCuteRect(*ABuffer,
                     Rect(int(std::lround(a.x())), int(std::lround(a.y())), int(std::lround(b.x())),
                          int(std::lround(b.y()))),
                     qRgba(166, 202, 240, 100));
    }
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

// ---- The model's line pick -----------------------------------------------------------------------

bool PickTwoPoints(TTwoPointExecute AExecute, const QString& AHint, double& X1, double& Y1, double& X2, double& Y2)
{
    // Without a plan view there is nothing to pick on.
    if (!ToolMappingView())
        return false;
    // The pick works on copies, so the caller's four values change only after AExecute has
    // reported success.
    TFloatPoint a{X1, Y1}, b{X2, Y2};
    if (!AExecute(a, b, nullptr, AHint))
        return false;
    X1 = a.X;
    Y1 = a.Y;
    X2 = b.X;
    Y2 = b.Y;
    return true;
}

bool TqvLinePickTool::GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2)
{
    return PickTwoPoints(&TmaGetLine::Execute, AHint, X1, Y1, X2, Y2);
}

void InstallPickTools()
{
    // The object is static because its address is handed to the model, which may call it long
    // after this function returns.
    static TqvLinePickTool pick;
    SetLinePick(&pick);
}
