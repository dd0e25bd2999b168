#pragma once
// The application's automation object (IQuarvelle): other programs drive the
// open job through it on the session bus, one object per client connection,
// and scripts get the program's own one, AQuarvelle, as "Application" and
// "Quarvelle". Members resolve paths from Root and call the model; what
// reaches windows, the plan view or dialogs goes through
// IqvQuarvelleWindows, which the program's start-up installs
// (scripting/com/gui).
#include "scripting/com/qvAutomationObjects.h"

#include "base/qvExceptions.h"

#include <QString>

#include <memory>

class TqvTreeObject;
class TqvProperty;

// The windows side of the automation object. The default is headless:
// nothing shows and every question answers "none".
class IqvQuarvelleWindows
{
public:
    virtual ~IqvQuarvelleWindows() = default;
    // The modal About window.
    virtual void About() {}
    // The native id of the main window (0 without one, and offscreen).
    virtual quint64 MainWindowHandle() { return 0; }
    // Brings the main window to the foreground.
    virtual void RaiseMainWindow() {}
    // The active plan view's image scale; false without a plan view.
    virtual bool GetZoom(double& AScale) { return false; }
    virtual void SetZoom(double AScale) {}
    // Steps 3 and 5 to 7 of the screenshot: the dialog when AAsk (with
    // AFileName preset), the capture of the active plan view and the file.
    // True when a file was written.
    virtual bool SaveScreenShot(const QString& AFileName, bool AAsk) { return false; }
    // The active plan view's SetScreenGrab.
    virtual bool SaveScreenShotEx(const QString& AFileName, bool APrompt, int AMaxPixelDim) { return false; }
    // True while a modal window or popup is open, an event loop runs inside
    // the main one, or a script runs: outside callers then only read.
    virtual bool ModalStateActive() { return false; }
};
// Never nil: the headless default when nothing is installed.
IqvQuarvelleWindows* QuarvelleWindows();
// Nil installs the default.
void SetQuarvelleWindows(IqvQuarvelleWindows* AWindows);

// A write aimed at the job alias "\\Job" while no job is open: objects made
// there would be stored outside every job.
class EqvNoJob : public EqvException
{
public:
    EqvNoJob() : EqvException(QStringLiteral("No job is open.")) {}
};
// An argument the member cannot take (a blank page of no size, or one too
// large): the client's call fails with the bus error for invalid arguments.
class EqvBadArgument : public EqvException
{
public:
    using EqvException::EqvException;
};

// Raises EqvNoJob when AObject is the unlinked job alias or lies below it.
void RequireJobFor(const TqvTreeObject* AObject);

class TQuarvelle : public TAutoIntfObject
{
public:
    TQuarvelle();
    ~TQuarvelle() override;
    bool Assigned() const override { return true; }

    // Named members the layouts and the bus call directly.
    bool OpenJob(const QString& APath);
    void BeginUpdate();
    void EndUpdate();
    bool BeginUpdateCalled() const { return FBeginUpdateCalled; }
    double GetJobTotal(const QString& APropertyName, const QString& AItemType);
    TqvTreeObject* NewBlankPage(const QString& AName, int AWidth, int AHeight, int ADPI, const QString& AScale);
    bool SaveScreenShot(const QString& AFileName, bool APrompt);
    bool SaveScreenShotEx(const QString& AFileName, bool APrompt, int AMaxPixelDim);
    bool RefreshStorages(const QString& AStorage);

    // How many members that wait for the user are running (any object).
    static int WaitingCalls();
    // Members that only read: answered while the program is busy.
    static bool ReadsOnly(const QString& AMember);
    // Members that wait for the user (a dialog or a pick) with their
    // arguments: they run from the event loop, the reply comes when done.
    static bool WaitsForUser(const QString& AMember, const QVariantList& AArgs);

protected:
    QVariant DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs) override;

private:
    // One of the layouts: ADraw with lines, else prompted; ATwoWay the
    // segment's two-way layout.
    bool Layout(bool ADraw, bool ATwoWay, const QVariantList& A);
    QVariant PickPoint(const QString& AHint);
    QVariant PickTwo(bool ARect, const QString& AHint);

    bool FBeginUpdateCalled = false;
};

// The program's own automation object ("Application" and "Quarvelle" of
// every script); made by InstallQuarvelleObject, nil before.
TQuarvelle* AQuarvelle();
// Makes AQuarvelle (once) and gives scripts its interface. Done by the
// program's start-up through InstallAutomationObjects.
void InstallQuarvelleObject();
// AQuarvelle as scripts hold it (nil before it is made).
std::shared_ptr<TAutoIntfObject> QuarvelleCom();
