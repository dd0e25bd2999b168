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

// The crash report record: Header.xml and the upload's web fields come from
// it. sUserEmail is never filled.
struct TqvExceptionRec
{
    QString sUserName, sUserEmail, sCustAcct, sCustPIN, sTimestamp, sSeverity, sUserDescr, sProduct;
    QString sUnit, sClass, sMethod, sLine, sType, sMessage;
    QString sComputerName, sTotalMemory, sFreeMemory, sTotalDisk, sFreeDisk, sSystemUpTime, sProcessor,
        sDisplayMode, sDisplayDPI, sVideoCard;
    QString sWindowsType, sBuild, sUpdate, sLanguage, sCharset;
};

// The crash dialog. The program installs the crash report dialog; without
// it an error box shows the message and the report and nothing is sent.
class IqvCrashDialogService
{
public:
    virtual ~IqvCrashDialogService() = default;
    // Shows the dialog modally; mrCancel: nothing is to be sent.
    virtual int ShowModal() = 0;
    virtual void Close() {}
    // The sending step after a dialog that closed with mrOk (and neither
    // bUserCanceled nor bUserTerminated set): uploads sVorneBugFS.
    virtual void SendPackage() {}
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
// Installs the error-box dialog, which stands in until the crash report
// dialog exists; true while it is the installed one.
void InstallErrorBoxCrashDialog();
bool CrashDialogIsErrorBox();
// Makes the crash report dialog (online/crash) hidden and installs it (the
// start-up, right after the main window); Release frees it and puts the
// error box back.
void InstallCrashDialogService();
void ReleaseCrashDialogService();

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

// The 400 x 400 screen area around the mouse pointer with a red square and
// cross at its centre; white behind the cross when the screen cannot be
// copied (no display, Wayland, offscreen).
QImage CaptureScreenBelowMouse();
// The exception text of an exception: "2.x" exception lines, "5.x" computer
// and "6.x" system lines, then "Call Stack Information:", five header lines
// and one "|address|module|unit|class|method|line|" line per frame; the
// frames of the handler and of the throw machinery start with "|      ".
QStringList ExceptionText(const QString& AType, const QString& AMessage, void* const* AFrames, int ACount);
// A demangled function name split into its qualifier (class or namespace,
// empty for a global function) and its name, without the parameter list.
void SplitFunctionName(const QString& AFunction, QString& AQualifier, QString& AMethod);
// The "5.x" and "6.x" lines alone.
QStringList SystemInformationLines();

// The upload's web fields ("name=value" lines); none without a dialog.
QStringList CrashWebFields();

// The hook: AException is the exception being handled.
void ExceptionNotify(const std::exception_ptr& AException);
// The reports that runs ended by a signal left in the crash folder (not this
// run's): the newest is shown in the crash dialog as an exception of its own
// (sent only when the user chooses), and every one is removed. False when
// there was none.
bool ReportEarlierSignalCrash();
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
