#pragma once
// The automatic update: the question asked when the start-up check found a
// newer version, and the wizard that checks the update service again, shows
// what the new version brings and downloads its package into the user's
// download folder. The package is never run: the wizard opens its folder
// with the desktop, and the user installs it the desktop's way.
#include "online/qvUpdateReply.h"
#include "shell/forms/qvForm.h"

#include <QPointer>
#include <QStyle>
#include <QWizard>

class QSaveFile;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWizardPage;
class TThreadedHTTP;

// One message row: a 16 by 16 icon at the left and an HTML text filling the
// rest, sized to its text.
class TMessageLabel : public QWidget
{
    Q_OBJECT
public:
    static TMessageLabel* New(QWidget* AOwner, QStyle::StandardPixmap AIcon, const QString& ACaption);
    QStyle::StandardPixmap Icon() const { return FIcon; }
    QLabel* Image = nullptr;
    QLabel* Label = nullptr;

private:
    explicit TMessageLabel(QWidget* AOwner);
    QStyle::StandardPixmap FIcon = QStyle::SP_MessageBoxInformation;
};

// "Automatic Update Available": Yes or "No - Later".
class TAutoUpdateAvailableForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TAutoUpdateAvailableForm(QWidget* AOwner = nullptr);
    // Shows the question modally; true for Yes.
    static bool Execute(QWidget* AOwner = nullptr);

    QLabel* imgPicture = nullptr;
    QLabel* lblText = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;

    void Localize() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    bool FShown = false;
};

class TAutoUpdateForm : public QWizard
{
    Q_OBJECT
public:
    enum { wpWelcome, wpUpdateAvailable, wpAlreadyHaveLatest, wpReadyToInstall };

    explicit TAutoUpdateForm(QWidget* AOwner = nullptr);
    ~TAutoUpdateForm() override;
    // Shows the wizard modally and frees it.
    static void Execute(QWidget* AOwner = nullptr);

    // The running program's four-part version (the program's own unless a
    // caller sets another one before the check).
    QString RunningVersion;
    // The reply of the last check.
    TqvUpdateReply DownloadInfo;
    // The package's address from the reply, made absolute.
    QString DownloadURL;
    // Where the last download was saved.
    QString SavedFileName;
    // The running requests (not owned: each frees itself when done).
    TThreadedHTTP* CheckThread() const { return FCheckThread; }
    TThreadedHTTP* HTTPThread() const { return FHTTPThread; }

    // The update service's address the check asks ("/autoupdate/" and the
    // common parameters).
    static QString CheckAddress();
    // The file a package from AURL is saved as in AFolder: the address's last
    // segment made a valid file name, numbered when the name is taken.
    static QString DownloadFileName(const QString& AFolder, const QString& AURL);
    // The user's download folder.
    static QString DownloadFolder();

    QWizardPage* PageWelcome = nullptr;
    QWizardPage* PageUpdateAvailable = nullptr;
    QWizardPage* PageAlreadyHaveLatest = nullptr;
    QWizardPage* PageReadyToInstall = nullptr;
    // Welcome page.
    QLabel* lblPluginNote = nullptr;
    QLabel* lblWelcome = nullptr;
    QWidget* pnlStatus = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbMarquee = nullptr;
    // Update page.
    QWidget* pnlUpdateMessages = nullptr;
    QLabel* lblUpdatesAvailable = nullptr;
    QLabel* lblCurrentVersion = nullptr;
    QLabel* lblLatestVersion = nullptr;
    QListWidget* lstChanges = nullptr;
    QLabel* lblTrouble = nullptr;
    QLabel* lblLink = nullptr;
    QWidget* pnlDownload = nullptr;
    QLabel* lblDownloading = nullptr;
    QProgressBar* pbDownload = nullptr;
    // Latest-version page.
    QWidget* pnlLatestMessages = nullptr;
    QLabel* lblLatest = nullptr;
    // Ready page.
    QLabel* lblReady = nullptr;
    QLabel* lblSavedTo = nullptr;

    // The message rows of a page's panel, in order.
    static QList<TMessageLabel*> MessageRows(QWidget* APanel);

    // The wizard's steps, also driven by its buttons.
    void StartCheck();
    void StartDownload();
    void CancelDownload();
    void LinkClick();
    void ShowChangeList();
    void Install();

    int nextId() const override;
    bool validateCurrentPage() override;

public slots:
    void reject() override;
    void accept() override;
    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Localize();
    QWizardPage* MakePage(int AId);
    void CheckForUpdateDataReceived(const QString& AText);
    void CheckForUpdateError();
    void AddMessageRows(QWidget* APanel);
    void GoTo(int APage, int AHeight);
    void DownloadSucceeded();
    void DownloadCancelled();
    // The box names the address and why the download failed.
    void DownloadFailed(const QString& AReason);
    void ShowDownloadIdle();
    void SetBusyCursor(bool ABusy);
    // Stops both requests and clears their events, so that nothing reaches
    // this wizard any more.
    void DetachRequests();
    bool SaveDownload();

    QPointer<TThreadedHTTP> FCheckThread;
    QPointer<TThreadedHTTP> FHTTPThread;
    // The package being downloaded: written straight to a temporary file
    // beside its final name and put in place when it is complete.
    QSaveFile* DownloadFile = nullptr;
    // Drops a download in progress (its temporary file goes).
    void DiscardDownloadFile();
    int FTargetPage = -1;
    bool FAdvancing = false;
    bool FClosing = false;
    bool FBusyCursor = false;
    bool FLogged = false;
};
