#pragma once
// The new job wizard: the job's number, description, notes, location and
// measurement type; the input properties its type gives it; the plan files
// and how they become pages; files to attach and workbooks to import. Next
// on the first page creates the job at once; Finish creates its pages,
// opens it, attaches and imports the chosen files. Any close but a finished
// run takes back every change the wizard made.
#include "model/qvObjectGuard.h"

#include <QString>
#include <QStringList>
#include <QWizard>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TqvInputPanel;
class TqvPageCreationProgressPage;
class TqvPlanFileConvertPage;
class TqvPlanFileSelectPage;
class TqvTreeObject;

// The automatic job number: one more than the largest number made of the
// digits of each name (a name without digits, or whose digits do not fit,
// counts 0), and at least 1001.
QString NextJobNumber(const QStringList& AJobNames);

// Why a typed job number cannot name a job: empty when it can. A number is
// refused when it is empty, holds one of the characters a file name cannot
// hold, or consists of dots and blanks only (a path would read it as a step).
QString JobNumberError(const QString& AJobNumber);

class TNewJobForm : public QWizard
{
    Q_OBJECT
public:
    enum { wpJobInfo, wpInputProperties, wpImageFiles, wpConvert, wpExcelFiles, wpReady, wpCreating };

    TNewJobForm(QWidget* AOwner, const QString& ADefaultBrowseFolder);
    ~TNewJobForm() override;

    // Shows the wizard modally; ADefaultName (trimmed) is put in as the job
    // number, ADefaultBrowseFolder is listed on the file page with every
    // entry checked. On a finished run the automation clients get event 9
    // with the new job's GUID. True when the wizard made and opened a job.
    static bool Execute(const QString& ADefaultName = QString(), const QString& ADefaultBrowseFolder = QString());
    // Called with every wizard Execute shows, before it runs (tests drive it).
    static std::function<void(TNewJobForm*)> OnShow;
    // The folder dialog of "Browse..." (caption, start folder); empty when
    // cancelled. Tests put a chooser of their own here.
    static std::function<QString(QWidget* AParent, const QString& ACaption, const QString& AStart)> ChooseFolder;
    // The file dialog of the Excel page's Add; empty when cancelled.
    static std::function<QString(QWidget* AParent)> ChooseAttachment;

    int nextId() const override;
    void reject() override;
    void done(int AResult) override;

    // ---- Job page -------------------------------------------------------------------------
    QLineEdit* JobNumber;
    QLineEdit* txtDescription;
    QPlainTextEdit* Memo1;
    QComboBox* cmbJobLocations;
    QComboBox* cmbMeasurementType;
    QLabel* lblLocal;
    QLabel* lblCreateFolder;
    QLabel* Label12;
    // ---- Properties page ------------------------------------------------------------------
    QWizardPage* wpInputPropertiesPage;
    TqvInputPanel* InputPanel = nullptr;
    // ---- File, conversion and Excel pages ---------------------------------------------------
    TqvPlanFileSelectPage* SelectFiles;
    TqvPlanFileConvertPage* Convert;
    QTreeWidget* ctAttach;
    QTreeWidget* ctImport;
    QPushButton* btnAddAttachment;
    QPushButton* btnRemoveAttachment;
    // ---- Ready and progress pages ------------------------------------------------------------
    QLabel* lblReady;
    TqvPageCreationProgressPage* Creating;

    // ---- State ------------------------------------------------------------------------------
    TqvGuardedRef<TqvTreeObject> ABrowsedLocation;
    QString FDefaultBrowseFolder;
    bool FCancelImport = false;
    TqvGuardedRef<TqvTreeObject> FJob;
    TqvGuardedRef<TqvTreeObject> FPagesFolder;
    uint32_t FUndoToChangeGroup = 0;
    bool JobNumberManualEdited = false;
    // The files that could not become pages in the last run, with reasons.
    QStringList SkippedFiles;

    // ---- Operations ---------------------------------------------------------------------------
    // The entry of the location list that browses for a folder.
    bool BrowseEntrySelected() const;
    // The storage of the selected entry; nil for the browse entry or none.
    TqvTreeObject* SelectedStorage() const;
    void DoAutoJobNumber();
    void UpdateLabels();
    void cmbJobLocationsChange();
    // A typed character: false (the key swallowed, the balloon shown) for a
    // refused one.
    bool JobNumberKeyPress(QChar AKey);
    // Next on the job page: checks, then creates the job; false keeps the
    // wizard on the page.
    bool wpJobInfoNextButtonClick();
    // Next and Back on the properties page: true when the panel moved to
    // another tab (the wizard stays on the page).
    bool wpInputPropertiesNextButtonClick();
    bool wpInputPropertiesBackButtonClick();
    void AddAttachment(const QString& AFileName);
    void btnAddAttachmentClick();
    void btnRemoveAttachmentClick();
    // The creation run of the progress page.
    void WizardFinishButtonClick();
    // Attaches the files of the attachment list and imports the workbooks
    // of the import list into the open job.
    void AddFiles();

private:
    void FormShow();
    void wpJobInfoEnterPage(bool ABack);
    void wpInputPropertiesPage_Show();
    void CurrentPageChanged(int AId);
    void BackClick();
    void FillLocations();
    void StoreBrowseLocation();
    void OpenNewJob();
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    int FLastId = -1;
    bool FJobInfoEntered = false;
    bool FInputsEmpty = false;
    bool FRunning = false;
    bool FRunDone = false;
    bool FImagesChecked = false;
    QList<TqvGuardedRef<TqvTreeObject>> FLocations;
};
