#pragma once
// The upload run: a run of the program of its own (switch "-Upload") that
// posts one file to the file-share service, which mails each recipient a
// download link. A small window in the bottom-right corner of the screen
// follows the transfer; the service's reply is shown in the "Send Status"
// dialog, which offers Retry for a failure. The file is deleted at the end
// when it lies in the send folder (made by the send wizard for the purpose);
// a file anywhere else is never deleted.
//
// Arguments, in order after the switch: the file, its kind ("Plan",
// "ScreenShot" or "Files"), the job number, the job description, the
// sender's name and address, the recipients (each followed by ";") and the
// message. They arrive as they were given: the wizard starts the run with an
// argument list, so no text is quoted or escaped on the way.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTextBrowser;

// The file-share service: the setting "FILESHAREADDRESS", an https address
// by default.
QString FileShareServiceAddress();
// The folder the send wizard makes the files to send in: "QuarvelleSend" in
// the setting "TEMPPATH" (by default the system's temporary folder).
QString SendFolder();
// True when AFileName is a file directly inside SendFolder (links resolved).
bool IsInSendFolder(const QString& AFileName);

// The texts of the status reply ("Name=Value" lines), looked up by name
// without regard to case; empty when missing.
QString StatusReplyValue(const QString& AReply, const QString& AName);

class TUploadMessageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUploadMessageForm(QWidget* AParent = nullptr);
    // Shows the HTML text; mrOk, or mrRetry when Retry was chosen.
    static int Execute(const QString& AText);

    void SetWebText(const QString& AText);
    QString WebText;
    QTextBrowser* Browser;
    QPushButton* btnOk;
    QPushButton* btnRetry;
};

class TUploadAppForm : public QWidget
{
    Q_OBJECT
public:
    // AArguments: the switch and what follows it.
    explicit TUploadAppForm(const QStringList& AArguments);
    ~TUploadAppForm() override;

    // The whole upload; the result is not used.
    static bool Execute(const QStringList& AArguments);
    // One upload attempt: the reply body, or "" on failure.
    QString Doit();

    // Argument APosition (1 the switch, 2 the file ... 9 the message).
    QString Param(int APosition) const { return FArguments.value(APosition - 1); }

    QLabel* lblSending;
    QLabel* lblFileName;
    QProgressBar* ProgressBar;
    QPushButton* btnHide;
    QPushButton* btnCancel;
    // Only where the desktop has a tray.
    QSystemTrayIcon* TrayIcon = nullptr;
    bool Cancel = false;

private:
    void Run();
    // Asks the service whether it takes uploads; false when the run ends.
    bool CheckStatus(qint64 AFileSize);
    void ShowOnTop();
    void setFrameLike();

    QStringList FArguments;
    QNetworkAccessManager* FManager;
    QNetworkReply* FReply = nullptr;
};

// The switch's work for the program's start-up: the upload of the running
// process's command line.
void RunUploadProcess();
