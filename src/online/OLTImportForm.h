#pragma once
// "Import VorneOLT Job": an online-takeoff archive (".vorneolt") becomes a
// new job. Four pages: Login (the stored customer number and PIN, and
// whether the service answers), Project (location, name, units, scaled
// counts), Conversion (how files become pages) and Download (the tree of
// purchased files, the refused ones and the run's log). LOAD downloads the
// checked files, builds and opens the job and recreates the takeoff.
//
// Everything the archive names is written inside the dialog's own temporary
// folder, removed when the dialog goes. The PIN travels only over https (or
// http to this machine) and never appears in a log or message.
#include <QDialog>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "online/qvOLTArchive.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QTreeWidgetItem;
class TqvHTTP;
class TqvPlanFileList;
class TqvTreeObject;

// The service's address (setting "OLTAKEOFFADDRESS").
QString OnlineTakeoffServiceAddress();
// Empty when the PIN may be sent to the address (https, or http to a
// loopback host); else why not.
QString OnlineTakeoffAddressProblem(const QString& AAddress);

class TForm_OLTImport : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_OLTImport(QWidget* AOwner = nullptr);
    ~TForm_OLTImport() override;

    // The whole import of one archive, dialog included: true when the
    // dialog closed with OK (CONTINUE after a completed run).
    static bool Execute(const QString& AFileName);
    // Tests reach the dialog between its creation and its modal run.
    static std::function<void(TForm_OLTImport*)> OnShown;

    // Reads the archive into Archive; false after the error box.
    bool TestOpenOLTVorneJob(const QString& AFileName);
    // The job locations: the storages under "Storages" with "Jobs", no
    // database storage (the label says so) and no "$ACTemp".
    void LoadQVStorages();
    // The connection test: one request to the service.
    void TestConnection();
    // Fills the rows, looks every page up, lays out the stubs and fills the
    // tree.
    bool LoadFilesCheckList();
    // One lookup: false when the service answers exactly "404". Raises
    // EqvException (the PIN masked) when the request fails.
    bool GetExactURL(const QString& sCryptURL, QString& sActualURL);
    bool RemoveAbortedFiles();
    bool ExecuteDownload();
    bool DownloadFile(const QString& sURL, const QString& sTargetFilespec);
    bool ValidateBeforeNavigating(int nTag);
    void NavigateClick(int nTag);
    // The import run (LOAD's timer).
    void Timer_ExecuteTimer();
    bool ClearTempFolder();
    bool DeleteAndRecreateTMPFolder();

    void Log(const QString& ALine);
    QString LogText() const;

    TqvOLTArchive Archive;
    QString sTmpFolder;
    QString sFullJobPath;
    // The job the run made (nil before).
    TqvTreeObject* NewJob() const;
    bool RunCompleted() const { return FRunCompleted; }

    QLabel* lblTitle;
    QStackedWidget* Pages;
    // Login
    QLineEdit* edtCustID;
    QLineEdit* edtPIN;
    QLabel* lblConnection;
    QLabel* lblTesting;
    QPushButton* btnPrev1;
    QPushButton* btnNext1;
    // Project
    QComboBox* cmbLocation;
    QLineEdit* edtJobName;
    QLineEdit* edtDescription;
    QPlainTextEdit* memNotes;
    QComboBox* cmbUnits;
    QCheckBox* cbScaledCounts;
    QComboBox* cmbXYScale;
    QLabel* lblADO;
    QPushButton* btnPrev2;
    QPushButton* btnNext2;
    // Conversion
    QCheckBox* cbConvertPDF;
    QComboBox* cmbFormat;
    QSpinBox* spnDPI;
    QCheckBox* cbSplitTiff;
    QCheckBox* cbDownsize;
    QCheckBox* cbPageNameDefault;
    QLineEdit* edtFormula;
    QPushButton* btnPrev3;
    QPushButton* btnNext3;
    // Download
    QLabel* lblAvailable;
    TqvPlanFileList* FileTree;
    QListWidget* lstAborted;
    QPlainTextEdit* memLog;
    QLabel* lblStatus;
    QPushButton* btnPrev4;
    QPushButton* btnLoad;
    // Footer
    QLabel* lblDisclaimer;
    QPushButton* btnShowMeHow;
    QPushButton* btnTerminate;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void done(int AResult) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildLayout();
    void ConstructTreeAndSetMarkers();
    bool CreateDummyStub(TOLTPageRow& ARow, const QString& AURL);
    void ShowNoFiles();
    // The locations' "Jobs" folders, in list order.
    QList<TqvTreeObject*> FJobsFolders;
    QString FCustomerNum;
    QString FPIN;
    QString MaskPIN(const QString& AText) const;
    std::unique_ptr<QTemporaryDir> FTemp;
    std::unique_ptr<TqvHTTP> FHTTP;
    QTimer* Timer_Execute;
    bool FRunCompleted = false;
    bool FRunning = false;
    bool FShown = false;
    QString FJobGUID;
};
