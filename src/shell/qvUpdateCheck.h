#pragma once
// The two calls to the maker's online services at start-up: the update
// check (its reply may announce a newer version to the main window) and the
// usage report (nothing comes back). Both are background requests
// (TThreadedHTTP) that stay silent when the service cannot be reached; the
// failure marks the main window disconnected. The service addresses are
// settings.
#include <QString>
#include <QStringList>

class TMainForm;

// "UPDATEADDRESS" and "STATUSADDRESS", https addresses by default.
QString UpdateServiceAddress();
QString StatusServiceAddress();

// Sends the update request; its reply goes to CheckForUpdateDataReceived.
// The window's InternetDisconnected follows the outcome: set when the
// request failed (through InstallInternetDisconnectedReport), cleared when a
// reply came.
void CheckForUpdate(TMainForm* AMainForm, const QString& ARunningVersion);
// Takes an update reply: the first line gives sCurrentVersionAvailable; with
// AUTOUPDATE a non-empty AutoVersion alone decides, else with AUTOUPDATEALL
// the first "CHANGE<version>" line above the running version does. Posts
// WM_SHOWAUTOUPDATE to the window when a newer version is announced and
// returns whether it did.
bool CheckForUpdateDataReceived(TMainForm* AMainForm, const QString& AReceivedText, const QString& ARunningVersion);

// The installation identifier: "InstallGUID", made and stored on first use.
QString InstallGUID();
// The usage report's fields in their order.
QStringList UsageReportFields();
// Joins with commas; a field holding a blank, a control character, a comma
// or a double quote is quoted, its double quotes doubled.
QString JoinReportFields(const QStringList& AFields);
// The key the report is enciphered under: the setting "STATSREPORTKEY",
// by default the built-in key.
QString UsageReportKey();
// The report's enciphered data (PC1 letter form).
QString UsageReportData();
// Sends the usage report; no reply is read.
void SendStatsLog();

// The "Automatic Update Available" question; Yes runs the update wizard
// (which downloads the package and opens its folder; nothing downloaded is
// run).
void ShowAutoUpdateQuestion();
// The maker's download page.
QString DownloadPageAddress();

// Makes a background request that failed without its own error handler mark
// the main window (MainForm) disconnected.
void InstallInternetDisconnectedReport();

// The program's services with the online calls: the usage report, the
// update check, the update question and the upload run of the switch
// "upload" (the rest as TqvProgramServices).
// Installed by the program's start-up, not by the test fixtures; installs
// the disconnected report too.
void InstallOnlineProgramServices();
