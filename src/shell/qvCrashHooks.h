#pragma once
// What happens to an exception no command caught. Exceptions reaching the
// event loop (TqvApplication::notify) and std::terminate go through
// ExceptionNotify: a script's error gets a plain message box, any other a
// crash report with the backtrace of the throw (file and line) in the crash
// dialog. Fatal signals only write their backtrace to a report file and end
// the process. Nothing is active until InstallCrashHooks (the program's
// start-up) runs.
#include <QApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

// The user chose "Force Terminate": the next exception ends the program.
extern bool bUserTerminated;
// Nothing is to be sent for the current exception.
extern bool bUserCanceled;
// Full name of the current crash package.
extern QString sVorneBugFS;
// The screen around the mouse when the exception happened.
extern QImage oMouseBitmap;

// The crash record the upload's web fields come from.
struct TqvExceptionRec
{
    QString sProduct, sUnit, sClass, sMethod, sLine, sCustAcct, sUserName, sSeverity, sUserDescr;
};

// The crash dialog. Until the sending subsystem exists the default one
// shows the message and the report in an error box and sends nothing.
class IqvCrashDialogService
{
public:
    virtual ~IqvCrashDialogService() = default;
    // Shows the dialog modally; mrCancel: nothing is to be sent.
    virtual int ShowModal() = 0;
    virtual void Close() {}
    // The box a script's error gets (titled "Script Exception").
    virtual void ShowScriptException(const QString& AMessage) = 0;
    bool bBugViewer = false;
    QString sProjectName;
    QString ExceptionMessage;
    QStringList oExceptionBlock;
    QImage Image_MouseShot;
    TqvExceptionRec oExceptionRec;
};
// Nil: no crash dialog (its steps are skipped).
IqvCrashDialogService* CrashDialogService();
void SetCrashDialogService(IqvCrashDialogService* AService);
// Installs the error-box dialog.
void InstallCrashDialogService();

// The folder the crash packages go to: by default "Crash Reports" in the
// user's data folder (made when asked for).
QString CrashPackageFolder();
QString DefaultCrashPackageFolder();
void SetCrashPackageFolder(const QString& AFolder);
// The folder, "VorneBug_", 32 hexadecimal digits, ".zip".
QString NewCrashPackageName();
// Deletes "VorneBug_*.zip" in the folder (not below) whose full name is
// longer than 20 characters.
void CleanUpCrashPackages();

// The upload's web fields ("name=value" lines); none without a dialog.
QStringList CrashWebFields();

// The hook: AException is the exception being handled.
void ExceptionNotify(const std::exception_ptr& AException);
// The backtrace recorded when the last exception of this thread was
// thrown: one line per frame, "function at file:line" where known.
QStringList LastThrowBacktrace();

// The crash dialog's "Force Terminate": sets bUserTerminated and ends the
// program 100 ms later.
void ForceTerminate();
// Ends the program at once (tests of a child process watch its exit code).
extern std::function<void()> TerminateProgramNow;

// The report file a fatal signal writes (in the crash package folder).
QString SignalReportFileName();
// Switches the hooks on: the guarded event loop, std::terminate and the
// fatal signals. Call once the application object exists.
void InstallCrashHooks();
bool CrashHooksInstalled();

// The application object of the program: passes exceptions that escape an
// event handler to ExceptionNotify once the hooks are installed.
class TqvApplication : public QApplication
{
public:
    TqvApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* AReceiver, QEvent* AEvent) override;
};
