/*
 * Turns uncaught exceptions and fatal signals into crash reports. An exception reaches
 * ExceptionNotify from TqvApplication::notify or the terminate handler; the frames recorded by
 * qvThrowTrace become a text report, shown through the dialog in gDialog. A fatal signal instead
 * writes a small text file under a name prepared beforehand, and ReportEarlierSignalCrash shows
 * that file in a later run. bUserCanceled and bUserTerminated carry the user's choice from one
 * step to the next. InstallCrashHooks must run first, as it starts the recording and sets the
 * handlers.
 */
#include "shell/qvCrashHooks.h"

// Makes backward-cpp read debug data through libdw. It has to stand before the include, because
// the header chooses its resolver from it.
#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvSystem.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "platform/scripter/qsErrors.h"
#include "shell/qvThrowTrace.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Set by ForceTerminate; from then on ExceptionNotify ends the program instead of opening a
// report.
bool bUserTerminated = false;
// Reset at the start of each report and set when the dialog returns mrCancel or the error came
// from a script; SendPackage is then skipped.
bool bUserCanceled = false;
// The full path of the current report's package. The next report deletes that file and puts a new
// name here.
QString sVorneBugFS;
QImage oMouseBitmap;

// Replaceable, so callers must cope with one that returns. The default uses _Exit, which runs no
// static destructors or exit handlers that could fail in a broken process.
std::function<void()> TerminateProgramNow = [] { std::_Exit(1); };

namespace {
// Null until a dialog is set; without one, exceptions other than script errors are not shown.
IqvCrashDialogService* gDialog = nullptr;
// Empty means the default folder.
QString gPackageFolder;
bool gInstalled = false;
// The signal report's name, ready before any signal can come.
char gSignalReport[4096] = {};

// The default dialog: an error box with the message and the report.
class TqvErrorBoxCrashDialog : public IqvCrashDialogService
{
public:
    // The result is mrOk however the box is closed, so with this dialog the caller goes on to
    // SendPackage.
    int ShowModal() override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), ExceptionMessage, QMessageBox::Ok);
        box.setDetailedText(oExceptionBlock.join(QLatin1Char('\n')));
        box.exec();
        return mrOk;
    }
    void ShowScriptException(const QString& AMessage) override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Script Exception"), AMessage, QMessageBox::Ok);
        box.exec();
    }
};

// Built at first use and kept until the program ends; its fixed address is what
// CrashDialogIsErrorBox compares with.
TqvErrorBoxCrashDialog& errorBoxDialog()
{
    static TqvErrorBoxCrashDialog dialog;
    return dialog;
}

// Gives the readable form of a type name, such as "std::runtime_error" for "St13runtime_error". A
// name that can't be demangled comes back unchanged.
QString demangle(const char* AName)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(AName, nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && plain ? plain : AName);
    // __cxa_demangle allocates with malloc, so free is the matching release; it accepts the null
    // of a failed call.
    std::free(plain);
    return result;
}

// One resolved stack frame. Empty strings and a Line of 0 mean that the debug data gave no answer.
struct TFrame
{
    QString Function, File, Module;
    unsigned Line = 0;
    void* Address = nullptr;
};

QList<TFrame> resolveFrames(void* const* AFrames, int ACount)
{
    QList<TFrame> frames;
    if (ACount <= 0)
        return frames;
    // A copy, since the addresses are shifted for the lookup while AFrames must keep the original
    // ones for the report.
    std::vector<void*> addresses(AFrames, AFrames + ACount);
    // A return address points past the call: one byte back names its line.
    for (size_t i = 1; i < addresses.size(); ++i)
        addresses[i] = static_cast<char*>(addresses[i]) - 1;
    backward::TraceResolver resolver;
    resolver.load_addresses(addresses.data(), int(addresses.size()));
    for (size_t i = 0; i < addresses.size(); ++i) {
        const backward::ResolvedTrace t = resolver.resolve(backward::ResolvedTrace(backward::Trace(addresses[i], i)));
        frames.append({QString::fromStdString(t.object_function), QString::fromStdString(t.source.filename),
                       QFileInfo(QString::fromStdString(t.object_filename)).fileName(), t.source.line,
                       AFrames[i]});
    }
    return frames;
}

// Gives "Run at /src/job.cpp:42", or just the function when the source file is unknown.
QString frameText(const TFrame& AFrame)
{
    QString text = AFrame.Function.isEmpty() ? QStringLiteral("??") : AFrame.Function;
    if (!AFrame.File.isEmpty())
        text += QStringLiteral(" at %1:%2").arg(AFrame.File).arg(AFrame.Line);
    return text;
}

void grabMouseShot() { oMouseBitmap = CaptureScreenBelowMouse(); }

void writeAll(int AFd, const char* AText) { [[maybe_unused]] auto n = ::write(AFd, AText, std::strlen(AText)); }

// Async-signal-safe: no allocation, no locks; the names come from the
// dynamic symbol table, addresses resolve later with the debug data.
void fatalSignal(int ASignal)
{
    // The report's folder is made only now, so a run that never crashes
    // leaves none behind (mkdir is async-signal-safe).
    for (char* p = gSignalReport + 1; *p; ++p)
        if (*p == '/') {
            *p = 0;
            ::mkdir(gSignalReport, 0755);
            *p = '/';
        }
    // If the file can't be opened, the report is skipped and the signal is still raised again
    // below. O_TRUNC clears an old report left by a run with the same process id.
    const int fd = ::open(gSignalReport, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        char number[16];
        int n = ASignal, len = 0;
        char digits[16];
        // The number is converted by hand because printf functions are not async-signal-safe.
        // Digits come out lowest first, so 15 is collected as 5, 1 and reversed below; the limit
        // of 15 digits leaves room for the closing zero.
        do {
            digits[len++] = char('0' + n % 10);
            n /= 10;
        } while (n > 0 && len < 15);
        for (int i = 0; i < len; ++i)
            number[i] = digits[len - 1 - i];
        number[len] = 0;
        writeAll(fd, "Fatal signal ");
        writeAll(fd, number);
        writeAll(fd, "\nCall Stack Information:\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result
        // with malloc.
        backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // The default action ends the process with the signal's own status.
    ::signal(ASignal, SIG_DFL);
    ::raise(ASignal);
}

// The folder without making it: the hooks name their report file before
// the program home is applied.
QString crashPackageFolderName()
{
    // The program's own folder is not writable once installed.
    return gPackageFolder.isEmpty() ? DefaultCrashPackageFolder() : gPackageFolder;
}

// Must run again whenever the folder changes, since the signal handler can't work out a path
// itself. The copy stops one byte short of the buffer, so the zero at its end stays.
void updateSignalReportName()
{
    const QByteArray name = QFile::encodeName(SignalReportFileName());
    std::strncpy(gSignalReport, name.constData(), sizeof(gSignalReport) - 1);
}

void terminateHandler()
{
    // If reporting itself throws, terminate is entered a second time; the flag then skips the
    // report and goes directly to the exit.
    static bool once = false;
    if (!once) {
        once = true;
        if (std::exception_ptr e = std::current_exception())
            ExceptionNotify(e);
    }
    TerminateProgramNow();
    // A terminate handler must not return, and a replaced TerminateProgramNow might.
    std::_Exit(1);
}
}

IqvCrashDialogService* CrashDialogService() { return gDialog; }
void InstallErrorBoxCrashDialog() { SetCrashDialogService(&errorBoxDialog()); }
bool CrashDialogIsErrorBox() { return gDialog == &errorBoxDialog(); }
void SetCrashDialogService(IqvCrashDialogService* AService) { gDialog = AService; }

// Makes the folder if needed, so use it when about to write there; crashPackageFolderName serves
// for just reading or naming.
QString CrashPackageFolder()
{
    const QString folder = crashPackageFolderName();
    QDir().mkpath(folder);
    return folder;
}

// Qt builds this location from the organisation and application names, so those must be set before
// InstallCrashHooks fixes the signal report's path.
QString DefaultCrashPackageFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("Crash Reports"));
}

// An empty AFolder goes back to the default folder. The signal report's name is refreshed at once,
// so a crash after this call lands in the new folder.
void SetCrashPackageFolder(const QString& AFolder)
{
    gPackageFolder = AFolder;
    updateSignalReportName();
}

// Id128 gives 32 hex digits without dashes. The fixed beginning and ending must keep matching the
// pattern in CleanUpCrashPackages.
QString NewCrashPackageName()
{
    return QDir(CrashPackageFolder()).filePath(QStringLiteral("VorneBug_") +
                                               QUuid::createUuid().toString(QUuid::Id128).toUpper() +
                                               QStringLiteral(".zip"));
}

void CleanUpCrashPackages()
{
    // Read only: a missing folder lists nothing and is not made for it.
    const QFileInfoList found =
        QDir(crashPackageFolderName()).entryInfoList({QStringLiteral("VorneBug_*.zip")}, QDir::Files | QDir::Hidden);
    // Paths of 20 characters or fewer are left alone: "/VorneBug_1.zip" has 15 and stays.
    for (const QFileInfo& file : found)
        if (file.absoluteFilePath().size() > 20)
            QFile::remove(file.absoluteFilePath());
}

QStringList CrashWebFields()
{
    if (!gDialog)
        return {};
    const TqvExceptionRec& r = gDialog->oExceptionRec;
    // The match is exact; any other severity, an empty one included, takes the second value and
    // leaves handler_id empty.
    const bool major = r.sSeverity == QStringLiteral("Major");
    return {QStringLiteral("version=") + r.sProduct,
            QStringLiteral("custom_field_2=") + r.sUnit,
            QStringLiteral("custom_field_3=") + r.sClass,
            QStringLiteral("custom_field_4=") + r.sMethod,
            QStringLiteral("custom_field_5=") + r.sLine,
            QStringLiteral("custom_field_6=") + r.sCustAcct,
            QStringLiteral("custom_field_7=not available"),
            QStringLiteral("custom_field_8=") + r.sUserName,
            QStringLiteral("view_state=50"),
            QStringLiteral("severity=") + (major ? QStringLiteral("60") : QStringLiteral("50")),
            QStringLiteral("handler_id=") + (major ? QStringLiteral("40") : QString()),
            QStringLiteral("steps_to_reproduce=") + r.sUserDescr};
}

// One line for each frame of the last recorded throw; the list is empty when nothing was recorded.
QStringList LastThrowBacktrace()
{
    int count = 0;
    void* const* frames = qvThrowTrace::LastFrames(count);
    QStringList lines;
    for (const TFrame& f : resolveFrames(frames, count))
        lines << frameText(f);
    return lines;
}

// Builds the report as lines: the exception, the system, then the call stack as a table. A reader
// splits these lines again, so labels, order and column count have to stay as they are.
QStringList ExceptionText(const QString& AType, const QString& AMessage, void* const* AFrames, int ACount)
{
    QStringList text{QStringLiteral("Exception:"),
                     QStringLiteral("----------"),
                     QStringLiteral("  2.1 Date          : ") + QDateTime::currentDateTime().toString(Qt::ISODate),
                     QStringLiteral("  2.2 Address       : ") +
                         (ACount > 1 ? QStringLiteral("%1").arg(quintptr(AFrames[1]), 0, 16) : QStringLiteral("n/a")),
                     QStringLiteral("  2.3 Module Name   : ") + QCoreApplication::applicationName(),
                     QStringLiteral("  2.4 Module Version: ") + ProgramVersion4(),
                     QStringLiteral("  2.5 Type          : ") + (AType.isEmpty() ? QStringLiteral("n/a") : AType),
                     QStringLiteral("  2.6 Message       : ") + AMessage,
                     QString(),
                     QStringLiteral("Computer:"),
                     QStringLiteral("---------")};
    const QStringList system = SystemInformationLines();
    for (const QString& line : system) {
        // The system lines come as one list; the operating system's heading is put in just before
        // the entry numbered 6.1.
        if (line.trimmed().startsWith(QStringLiteral("6.1 ")))
            text << QString() << QStringLiteral("Operating System:") << QStringLiteral("-----------------");
        text << QStringLiteral("  ") + line;
    }
    text << QString() << QStringLiteral("Call Stack Information:")
         << QStringLiteral("-------------------------------------------------------------------------------")
         << QStringLiteral("|Address |Module      |Unit                |Class          |Procedure          |Line |")
         << QStringLiteral("-------------------------------------------------------------------------------")
         << QStringLiteral("|*Exception Thread: ID=%1").arg(quintptr(::gettid()))
         << QStringLiteral("|-----------------------------------------------------------------------------");
    // Empty pieces vanish when the reader splits a line at "|": every
    // column gets a text.
    auto piece = [](const QString& AText) { return AText.isEmpty() ? QStringLiteral("?") : AText; };
    for (const TFrame& f : resolveFrames(AFrames, ACount)) {
        QString qualifier, method;
        SplitFunctionName(f.Function, qualifier, method);
        // The throw entry and the runtime's own frames are indented, so that
        // the reader picks the throwing function.
        // A sanitizer's interceptors (of the throw and of the backtrace
        // itself) count as runtime too.
        const bool machinery = f.Function.contains(QStringLiteral("__cxa_throw")) ||
                               f.Function.startsWith(QStringLiteral("__interceptor_")) ||
                               f.File.contains(QStringLiteral("qvThrowTrace")) ||
                               f.File.contains(QStringLiteral("libsanitizer")) ||
                               f.File.contains(QStringLiteral("sanitizer_common")) || f.File.isEmpty();
        // The address is padded to at least eight hex digits, so 4011d6 becomes 004011d6. The five
        // texts go in with a single arg call, so a "%1" inside a function name is not taken for a
        // place marker.
        text << (machinery ? QStringLiteral("|      ") : QStringLiteral("|")) +
                    QStringLiteral("%1|%2|%3|%4|%5|%6|")
                        .arg(quintptr(f.Address), 8, 16, QLatin1Char('0'))
                        .arg(piece(f.Module), piece(QFileInfo(f.File).fileName()),
                             qualifier.isEmpty() ? QStringLiteral("-") : qualifier, piece(method),
                             f.Line ? QString::number(f.Line) : QStringLiteral("?"));
    }
    return text;
}

// Splits "ns::TFoo::Run(int) const" into "ns::TFoo" and "Run". A name without a top-level "::"
// gives an empty qualifier and is the method as a whole.
void SplitFunctionName(const QString& AFunction, QString& AQualifier, QString& AMethod)
{
    QString name = AFunction.trimmed();
    // The parameter list: the last top-level "(...)" (after it only
    // qualifiers such as "const").
    int end = name.lastIndexOf(QLatin1Char(')'));
    if (end > 0) {
        // Counting from the right pairs nested parentheses: in "Run(std::function<void()>)" the
        // inner pair returns the depth to 1, and the outer "(" brings it to 0, which leaves "Run".
        int depth = 0;
        for (int i = end; i >= 0; --i) {
            if (name[i] == QLatin1Char(')'))
                ++depth;
            else if (name[i] == QLatin1Char('(') && --depth == 0) {
                // A name that begins with the matched parenthesis, such as "(anonymous
                // namespace)::Run", is kept, as cutting there would leave nothing.
                if (i > 0)
                    name = name.left(i);
                break;
            }
        }
    }
    // The last "::" outside template brackets and parentheses.
    int depth = 0, split = -1;
    // Read from the right, a closing bracket raises the depth and an opening one lowers it. In
    // "Get<a::b>" the "::" is met at depth 1 and passed over, so the whole name is the method. The
    // loop stops before index 0 because it looks at name[i - 1].
    for (int i = name.size() - 1; i > 0; --i) {
        const QChar c = name[i];
        if (c == QLatin1Char('>') || c == QLatin1Char(')'))
            ++depth;
        else if (c == QLatin1Char('<') || c == QLatin1Char('('))
            --depth;
        else if (depth == 0 && c == QLatin1Char(':') && name[i - 1] == QLatin1Char(':')) {
            split = i - 1;
            break;
        }
    }
    AQualifier = split >= 0 ? name.left(split) : QString();
    AMethod = split >= 0 ? name.mid(split + 2) : name;
}

// Reports one exception: saves the throw's frames, takes the screenshot, finds the message, then
// shows the dialog and perhaps sends the package. Script errors get a short message instead.
void ExceptionNotify(const std::exception_ptr& AException)
{
    // The frames of the throw, before anything below can throw again.
    int count = 0;
    void* const* raw = qvThrowTrace::LastFrames(count);
    const std::vector<void*> frames(raw, raw + count);
    // Taken before events run or a dialog opens, so the picture shows the screen as it was when
    // the exception arrived.
    grabMouseShot();
    QCoreApplication::processEvents();
    // Tested after processEvents, because the events handled there may have called ForceTerminate.
    if (bUserTerminated) {
        if (gDialog)
            gDialog->Close();
        QCoreApplication::processEvents();
        TerminateProgramNow();
        return;
    }
    bUserCanceled = false;
    QCoreApplication::processEvents();
    // Removes the previous report's package. The length test keeps an empty or very short path
    // from being deleted.
    if (sVorneBugFS.trimmed().size() > 10 && QFile::exists(sVorneBugFS))
        QFile::remove(sVorneBugFS);
    sVorneBugFS = NewCrashPackageName();

    QString message, className;
    bool scriptError = false;
    // Rethrowing is how the type behind an exception_ptr is found. Handlers are tried from the
    // top, so the script errors must stay ahead of std::exception. An unknown type leaves
    // className empty, which the report prints as "n/a".
    try {
        std::rethrow_exception(AException);
    } catch (const EqsScriptError& e) {
        scriptError = true;
        message = e.Message();
    } catch (const EqsError& e) {
        scriptError = true;
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
        // typeid on the reference gives the type actually thrown, not std::exception.
        className = demangle(typeid(e).name());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }

    if (gDialog) {
        gDialog->bBugViewer = false;
        if (TqvTreeObject* job = OpenJob())
            gDialog->sProjectName = job->GetName().trimmed();
    }
    if (scriptError) {
        // A script's own error is the script writer's matter: no report.
        bUserCanceled = true;
        const QString text = QStringLiteral("An exception was thrown inside the running script.  ");
        if (gDialog)
            gDialog->ShowScriptException(text);
        else
            DialogService()->MessageDlg(text, mtError, mbOK);
        return;
    }
    if (!gDialog)
        return;
    // The dialog's fields must be filled before ShowModal, which displays them.
    gDialog->ExceptionMessage = message;
    gDialog->oExceptionBlock = ExceptionText(className, message, frames.data(), int(frames.size()));
    gDialog->Image_MouseShot = oMouseBitmap;
    if (gDialog->ShowModal() == mrCancel)
        bUserCanceled = true;
    // Lets a ForceTerminate that is still waiting in the queue set its flag before the sending
    // step tests it.
    QCoreApplication::processEvents();
    // The sending step: only what the user chose to send leaves.
    if (!bUserCanceled && !bUserTerminated)
        gDialog->SendPackage();
}

// Looks for reports that fatalSignal left in earlier runs and shows the newest. True means that
// one was found, even when no dialog is set to show it.
bool ReportEarlierSignalCrash()
{
    const QString own = SignalReportFileName();
    QFileInfoList found = QDir(crashPackageFolderName())
                              .entryInfoList({QStringLiteral("VorneCrash_*.txt")}, QDir::Files, QDir::Time);
    // The name belonging to this run's process id is left out, so the file this run would write is
    // neither shown nor deleted.
    found.removeIf([&](const QFileInfo& AFile) { return AFile.absoluteFilePath() == QFileInfo(own).absoluteFilePath(); });
    if (found.isEmpty())
        return false;
    QByteArray text;
    {
        // QDir::Time sorts the newest first, so this is the latest crash; the older reports are
        // deleted below without being read.
        QFile f(found.first().absoluteFilePath());
        // A report is a few kilobytes; more is not read.
        if (f.open(QIODevice::ReadOnly))
            text = f.read(256 * 1024);
    }
    // Deleted before the dialog opens, so the same crash is not shown again if this run ends while
    // the dialog is up.
    for (const QFileInfo& file : std::as_const(found))
        QFile::remove(file.absoluteFilePath());
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Normally "Fatal signal 11" or the like; the fixed text stands in for an empty or unreadable
    // report.
    const QString first = lines.isEmpty() ? QStringLiteral("Fatal signal") : lines.first();
    AddToActionLog(QStringLiteral("***The last run ended with: ") + first);
    if (!gDialog)
        return true;
    bUserCanceled = false;
    if (sVorneBugFS.trimmed().size() > 10 && QFile::exists(sVorneBugFS))
        QFile::remove(sVorneBugFS);
    sVorneBugFS = NewCrashPackageName();
    gDialog->bBugViewer = false;
    gDialog->ExceptionMessage = QStringLiteral("The last run of the program ended: ") + first;
    gDialog->oExceptionBlock = lines;
    // Clears any earlier picture, as there is no screenshot of the run that crashed.
    gDialog->Image_MouseShot = QImage();
    if (gDialog->ShowModal() == mrCancel)
        bUserCanceled = true;
    if (!bUserCanceled && !bUserTerminated)
        gDialog->SendPackage();
    return true;
}

// Returns at once; the program ends about 100 ms later from the event loop, which must be running
// for the timer to fire. An exception reported in between ends it sooner through bUserTerminated.
void ForceTerminate()
{
    bUserTerminated = true;
    QTimer::singleShot(100, [] {
        QCoreApplication::processEvents();
        if (gDialog)
            gDialog->Close();
        QCoreApplication::processEvents();
        TerminateProgramNow();
    });
}

// The process id keeps programs running side by side from writing to one file.
// ReportEarlierSignalCrash finds these files by the same beginning and ending.
QString SignalReportFileName()
{
    return QDir(crashPackageFolderName())
        .filePath(QStringLiteral("VorneCrash_%1.txt").arg(QCoreApplication::applicationPid()));
}

// Further calls do nothing. The flag set here also makes TqvApplication::notify start catching
// exceptions.
void InstallCrashHooks()
{
    if (gInstalled)
        return;
    gInstalled = true;
    qvThrowTrace::SetRecording(true);
    std::set_terminate(terminateHandler);
    updateSignalReportName();
    // The first backtrace loads the unwinder; a signal handler must not.
    void* warm[4];
    backtrace(warm, 4);
    // A stack of its own, so that a stack overflow can still be reported.
    static std::vector<char> altStack(1 << 16);
    stack_t ss = {};
    // The memory is static because the system goes on using it after this function returns.
    // sigaltstack applies to the calling thread.
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa = {};
    sa.sa_handler = fatalSignal;
    // SA_ONSTACK runs the handler on the stack set above. SA_RESETHAND restores the default action
    // on entry, so a repeated fault inside the handler ends the process instead of looping. The
    // signal stays blocked while its handler runs, so the raise at the handler's end takes effect
    // on return.
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(s, &sa, nullptr);
}

bool CrashHooksInstalled() { return gInstalled; }

// Qt delivers events through here, so an exception from an event handler is caught before it can
// unwind through Qt's event loop. The event then counts as not handled and the program runs on.
bool TqvApplication::notify(QObject* AReceiver, QEvent* AEvent)
{
    if (!gInstalled)
        return QApplication::notify(AReceiver, AEvent);
    try {
        return QApplication::notify(AReceiver, AEvent);
    } catch (...) {
        ExceptionNotify(std::current_exception());
        return false;
    }
}
