#pragma once
// The pick tools: scripts, the automation server and commands ask the user
// for a point, a line or a rectangle on the page as if they called a modal
// dialog. Execute starts the tool and waits in a nested event loop until
// it has left the stack (picked or cancelled) or the application ends.
//
// A waiting Execute and its tool share a small result block; the tool
// never keeps the address of the caller's points, so nothing is written to
// them once Execute has returned (the application ended, or a second pick
// replaced the first).
#include "model/qvServices.h"
#include "workspace/tools/qvMouseAction.h"

#include <QImage>
#include <memory>

class QEventLoop;

// What a pick tool leaves for the Execute that waits on it.
struct TqvPickResult
{
    bool Picked = false;
    TFloatPoint Point1{-1, -1};
    TFloatPoint Point2{-1, -1};
    // The loop of the waiting Execute; nil when none waits.
    QEventLoop* Loop = nullptr;
};
using TqvPickResultRef = std::shared_ptr<TqvPickResult>;

class TmaGetPoint : public TMouseAction
{
public:
    ~TmaGetPoint() override;
    // Starts the tool; on a pick it writes the press position to
    // *AResultPoint when given (the caller keeps it alive until the tool ends).
    static TmaGetPoint* Start(TFloatPoint* AResultPoint, const QString& AHint, const QImage* AIcon);
    // Waits for the pick. True on a pick (AResultPoint holds the snapped
    // press position); a cancelled pick gives (-1, -1) and false.
    static bool Execute(TFloatPoint& AResultPoint, const QString& AHint, const QImage* AIcon);

    void OnMouseDown(bool& Handled) override;
    void DoCancel() override;
    void Done() override;
    QString ToolHint() override;
    void DrawIcon(int X, int Y) override;
    void OnStart() override;

    TFloatPoint* FResultPoint = nullptr;
    QString FHint;
    // A shared copy of the caller's picture (null for none).
    QImage FIcon;
    TqvPickResultRef FResult = std::make_shared<TqvPickResult>();
};

// The line and rectangle pickers share everything but their overlay.
class TmaGetTwoPoints : public TMouseAction
{
public:
    ~TmaGetTwoPoints() override;
    void OnMouseUp() override;
    void DoCancel() override;
    void Done() override;
    QString ToolHint() override;
    void DrawIcon(int X, int Y) override;
    void OnStart() override;

    TFloatPoint* FResultPoint = nullptr;
    TFloatPoint* FResultPoint2 = nullptr;
    QString FHint;
    QImage FIcon;
    TqvPickResultRef FResult = std::make_shared<TqvPickResult>();

protected:
    // Starts a tool of the class with the values; Execute waits on it.
    static TmaGetTwoPoints* StartTwo(std::unique_ptr<TmaGetTwoPoints> ATool, TFloatPoint* AResultPoint,
                                     TFloatPoint* AResultPoint2, const QImage* AIcon, const QString& AHint);
    static bool ExecuteTwo(std::unique_ptr<TmaGetTwoPoints> ATool, TFloatPoint& AResultPoint,
                           TFloatPoint& AResultPoint2, const QImage* AIcon, const QString& AHint);
};

class TmaGetLine : public TmaGetTwoPoints
{
public:
    static TmaGetLine* Start(TFloatPoint* AResultPoint, TFloatPoint* AResultPoint2, const QImage* AIcon,
                             const QString& AHint);
    // Waits for the pick. True on a pick; a cancelled pick leaves both
    // points as the caller set them and gives false.
    static bool Execute(TFloatPoint& AResultPoint, TFloatPoint& AResultPoint2, const QImage* AIcon,
                        const QString& AHint);
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    QString ToolHintDimen() override { return QString(); }
};

class TmaGetRect : public TmaGetTwoPoints
{
public:
    static TmaGetRect* Start(TFloatPoint* AResultPoint, TFloatPoint* AResultPoint2, const QImage* AIcon,
                             const QString& AHint);
    static bool Execute(TFloatPoint& AResultPoint, TFloatPoint& AResultPoint2, const QImage* AIcon,
                        const QString& AHint);
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
};

// Picks two points with AExecute (TmaGetLine::Execute, TmaGetRect::Execute)
// in page pixels: false without a plan view or when cancelled (the values
// are left as they were).
using TTwoPointExecute = bool (*)(TFloatPoint&, TFloatPoint&, const QImage*, const QString&);
bool PickTwoPoints(TTwoPointExecute AExecute, const QString& AHint, double& X1, double& Y1, double& X2, double& Y2);

// The model's line pick (segment layouts): TmaGetLine on the plan view.
class TqvLinePickTool : public IqvLinePick
{
public:
    bool GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) override;
};
// Installs TqvLinePickTool as the model's line pick.
void InstallPickTools();
