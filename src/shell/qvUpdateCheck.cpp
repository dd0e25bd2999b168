/*
 * Asks the update service for a newer version, sends an enciphered usage report and offers both to
 * the program through one services object. An update check has two halves: the request goes out,
 * and its reply, when it arrives, is weighed against the settings and may post a message to the
 * main window. The report's fields are joined into one line, enciphered and sent in a request's
 * address. The window's disconnected state is set by the handler for failed requests and cleared
 * by an update reply. InstallOnlineProgramServices has to run before callers of the program
 * services reach any of this.
 */
#include "shell/qvUpdateCheck.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "shell/qvOpenAddress.h"
#include "base/qvStrings.h"
#include "base/qvSystem.h"
#include "model/qvSettings.h"
#include "scripting/qvPC1.h"
#include "shell/MainUnit.h"
#include "shell/forms/AboutForm.h"
#include "shell/qvCrashHooks.h"
#include "shell/qvProgramServices.h"
#include "online/AutoUpdateForm.h"
#include "online/UploadAppForm.h"
#include "online/qvPlanRoom.h"
#include "online/qvThreadedHTTP.h"
#include "online/qvUpdateReply.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUuid>

namespace {
// Strips every trailing slash, so a path that starts with its own slash can be appended without
// doubling it; an empty address stays empty.
QString siteBaseAddress(QString AAddress)
{
    while (AAddress.endsWith(QLatin1Char('/')))
        AAddress.chop(1);
    return AAddress;
}

// The built-in report key, stored enciphered under an inner key; the key
// itself appears only at run time.
const char* const cStoredReportKey = "fnlhdekenblnncmefpkdhhhbhj";
const char* const cInnerKey = "qvRptInner";
}

QString UpdateServiceAddress()
{
    return SettingText(QStringLiteral("UPDATEADDRESS"), QStringLiteral("https://update.quarvelle.example"));
}

QString StatusServiceAddress()
{
    return SettingText(QStringLiteral("STATUSADDRESS"), QStringLiteral("https://status.quarvelle.example"));
}

QString DownloadPageAddress() { return siteBaseAddress(MakerWebAddress()) + QStringLiteral("/download"); }

void CheckForUpdate(TMainForm* AMainForm, const QString& ARunningVersion)
{
    const QString url = siteBaseAddress(UpdateServiceAddress()) + QStringLiteral("/autoupdate/") +
                        CommonUrlParams(true);
    // A failure reaches the window through the request's disconnected
    // report; the reply's handler runs only while the window lives.
    TThreadedHTTP::Get(
        url,
        [AMainForm, ARunningVersion](const QString& AText, void*, void*) {
            // Any reply, even an empty one, shows that the connection works, so the state is
            // cleared before the text is looked at.
            AMainForm->SetInternetDisconnected(false);
            CheckForUpdateDataReceived(AMainForm, AText, ARunningVersion);
        },
        nullptr, nullptr, nullptr, AMainForm);
}

// True only when an announcement was posted. An empty reply leaves sCurrentVersionAvailable as it
// was.
bool CheckForUpdateDataReceived(TMainForm* AMainForm, const QString& AReceivedText, const QString& ARunningVersion)
{
    const TqvUpdateReply reply(AReceivedText);
    if (reply.IsEmpty())
        return false;
    AMainForm->sCurrentVersionAvailable = reply.FirstLineVersion();
    auto announce = [AMainForm] {
        // Posted, not sent: the window handles it later from the event loop, after this function
        // has returned. Qt deletes the event, so it must come from new.
        QCoreApplication::postEvent(AMainForm, new TqvFormMessageEvent(WM_SHOWAUTOUPDATE, 0, 0));
        return true;
    };
    const QString autoVersion = reply.Value(QStringLiteral("AutoVersion")).trimmed();
    // Once this branch is entered it returns either way, so AUTOUPDATEALL counts only when
    // AUTOUPDATE is off or the reply names no AutoVersion.
    if (SettingBool(QStringLiteral("AUTOUPDATE"), true) && !autoVersion.isEmpty()) {
        // The automatic version alone decides, higher or not.
        return TqvUpdateReply::IsNewer(autoVersion, ARunningVersion) && announce();
    }
    // A version that cannot be compared is passed over.
    if (SettingBool(QStringLiteral("AUTOUPDATEALL"), false) && !reply.NewerChanges(ARunningVersion).isEmpty())
        return announce();
    return false;
}

// The first call makes the GUID and stores it for later calls; without a settings object the new
// one is returned but not kept.
QString InstallGUID()
{
    QString guid = SettingText(QStringLiteral("InstallGUID"), QString());
    if (guid.isEmpty()) {
        guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        if (Settings())
            Settings()->SetSetting(QStringLiteral("InstallGUID"), Value(guid), false);
    }
    return guid;
}

QStringList UsageReportFields()
{
    // The fields travel without names, so their order is the format; an unset one stays in the
    // list as an empty text to hold its place.
    return {InstallGUID(),
            MachineIdentifier(),
            QStringLiteral("Quarvelle"),
            ProgramVersion4(),
            QStringLiteral("Desktop"),
            SettingText(QStringLiteral("CustomerNum"), QString()),
            QSysInfo::prettyProductName() + QStringLiteral(" ") + QSysInfo::kernelVersion(),
            SettingText(QStringLiteral("AID"), QString())};
}

// Makes one comma-separated line. The text Oak 12" becomes "Oak 12""": the space or the quote asks
// for quoting, and the inner quote is doubled. An empty field leaves nothing between its commas.
QString JoinReportFields(const QStringList& AFields)
{
    QStringList out;
    for (const QString& field : AFields) {
        bool quote = false;
        for (const QChar c : field)
            if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() < 32) {
                quote = true;
                break;
            }
        // The replacement works in place, hence the copy of the constant field.
        out << (quote ? QLatin1Char('"') + QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                            QLatin1Char('"')
                      : field);
    }
    return out.join(QLatin1Char(','));
}

QString UsageReportKey()
{
    return SettingText(QStringLiteral("STATSREPORTKEY"),
                       qvPC1::Decrypt(QString::fromLatin1(cStoredReportKey), QString::fromLatin1(cInnerKey)));
}

QString UsageReportData() { return qvPC1::Encrypt(JoinReportFields(UsageReportFields()), UsageReportKey()); }

void SendStatsLog()
{
    // The fields are collected here, on the main thread, before the request.
    const QString data = UsageReportData();
    TThreadedHTTP::Get(siteBaseAddress(StatusServiceAddress()) + QStringLiteral("/status/?data=") + data, nullptr,
                       nullptr);
}

void ShowAutoUpdateQuestion()
{
    if (TAutoUpdateAvailableForm::Execute(MainForm))
        TAutoUpdateForm::Execute(MainForm);
}

namespace {
class TqvOnlineProgramServices : public TqvProgramServices
{
public:
    void StartCrashPackageCleanUp() override { CleanUpCrashPackages(); }
    void SendUsageReport() override { SendStatsLog(); }
    void CheckForUpdates() override
    {
        // Without a main window there is nowhere to deliver the reply, so no request is made.
        if (MainForm)
            CheckForUpdate(MainForm, ProgramVersion4());
    }
    void ShowAutoUpdate() override { ShowAutoUpdateQuestion(); }
    void DoAutoUpdate() override { TAutoUpdateForm::Execute(MainForm); }
    // A link file on the command line or handed over: the plan-room wizard.
    void OpenPlanroomLinkFile(const QString& AFileName) override { ::OpenPlanroomLinkFile(AFileName); }
    // "upload" runs the upload of the command line's file; the run then ends.
    // The other switches (the bus registration) are the base services' own.
    bool RunQuickSwitch(const QString& ASwitch) override
    {
        if (ASwitch.compare(QLatin1String("upload"), Qt::CaseInsensitive) != 0)
            return TqvProgramServices::RunQuickSwitch(ASwitch);
        RunUploadProcess();
        return true;
    }
};
}

void InstallInternetDisconnectedReport()
{
    // MainForm is read when a failure is reported, not here, so the handler can be installed
    // before the window exists.
    TThreadedHTTP::SetInternetDisconnectedHandler([] {
        if (MainForm)
            MainForm->SetInternetDisconnected(true);
    });
}

void InstallOnlineProgramServices()
{
    InstallInternetDisconnectedReport();
    // Static because only its address is handed over; the object must outlive this call.
    static TqvOnlineProgramServices services;
    SetProgramServices(&services);
}
