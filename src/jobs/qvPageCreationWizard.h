#pragma once
// What the wizards that make pages from plan files share (new job, new job
// from the plan room, add pages): their look, a new job's fields, hooked
// pages, the conversion and progress pages, and the run over the files.
#include "jobs/qvPlanFilePages.h"
#include "model/qvObjectGuard.h"

#include <QStringList>
#include <QWizardPage>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QWidget;
class QWizard;
class TqvTreeObject;

// The job folder new pages go into.
inline const QString cJobPagesFolder = QStringLiteral("Pages");
// The characters a job number may not hold (it names the job's folder).
inline const QString cJobNumberRefusedChars = QStringLiteral("\n\r\"*/:<>?\\|");
// How long the wizards' balloon hints stay, in milliseconds.
constexpr int cWizardBalloonTime = 5000;

// The wizards' classic look without Help and without Back on the first
// page; with a "Show Me How" button for the video of AShowMeHowTopic when
// it is given.
void SetUpPlanWizard(QWizard* AWizard, const QString& AShowMeHowTopic);

// The fields of a new job's page: number (its keys go through AKeyFilter),
// description, notes (Tab leaves them), location and measurement type
// (English, Metric). Tab walks them in the order they are made: the
// measurement type before the location when AMeasurementTypeFirst.
void NewJobInfoFields(QWidget* APage, QObject* AKeyFilter, bool AMeasurementTypeFirst, QLineEdit*& AJobNumber,
                      QLineEdit*& ADescription, QPlainTextEdit*& ANotes, QComboBox*& ALocations,
                      QComboBox*& AMeasurementType);
// Lists the storages a job can be made in by name (nothing selected
// yet); the result holds the storage of each entry.
QList<TqvGuardedRef<TqvTreeObject>> FillJobLocations(QComboBox* ABox);

// A wizard page whose next page, check on leaving, entry and completeness
// are the wizard's (each empty: the page's own).
class TqvHookedWizardPage : public QWizardPage
{
    Q_OBJECT
public:
    using QWizardPage::QWizardPage;
    std::function<int()> Next;
    std::function<bool()> Validate;
    std::function<void()> Enter;
    std::function<bool()> Complete;
    int nextId() const override { return Next ? Next() : QWizardPage::nextId(); }
    bool validatePage() override { return Validate ? Validate() : true; }
    void initializePage() override
    {
        if (Enter)
            Enter();
    }
    bool isComplete() const override { return Complete ? Complete() : true; }
    void cleanupPage() override {}
    // The wizard's buttons ask isComplete again.
    void Changed() { emit completeChanged(); }
};

// The conversion page that learns which files are checked on the file page
// as it is entered.
class TqvCheckedFilesConvertPage : public TqvPlanFileConvertPage
{
    Q_OBJECT
public:
    explicit TqvCheckedFilesConvertPage(TqvPlanFileSelectPage* AFiles) : FFiles(AFiles) {}
    void initializePage() override;

private:
    TqvPlanFileSelectPage* FFiles;
};

// The progress page of a run that makes pages: the file being read over
// the files done, below them the PDF conversion's pages and the
// downsizing, each shown only while it runs.
class TqvPageCreationProgressPage : public TqvHookedWizardPage
{
    Q_OBJECT
public:
    // ADownsizingCaption: the caption over the downsizing bar.
    // ALongTextWraps: a long file name or caption wraps (else it is cut).
    TqvPageCreationProgressPage(const QString& ADownsizingCaption, bool ALongTextWraps);

    // The sink reports here. AConvertText: the caption of the PDF
    // conversion at page APage of ACount. AProcessEventsAfterReport: the
    // window paints (and takes Cancel) after every report too; it always
    // does while a sheet is converted.
    void FollowProgress(TqvPageCreationSink& ASink, const std::function<QString(int APage, int ACount)>& AConvertText,
                        bool AProcessEventsAfterReport);
    // "Converting to Tif - Page 1 of 3 ...".
    static QString ConvertingText(int APage, int ACount);

    QLabel* DownloadFileName;
    QProgressBar* ProgressBar1;
    QWidget* Panel2;
    QLabel* Label15;
    QProgressBar* ProgressBar2;
    QWidget* Panel3;
    QLabel* Label16;
    QProgressBar* ProgressBar3;
};

// Makes pages from the checked files of AList in list order, each into the
// folder APagesFolder gives (nil: the file is passed over), in the
// sub-folders it lies in below the browsed folder; AProgress shows the
// file and the count done. Events are processed before each file; AStop
// ends the run there. A file that gave no page, or not in full, is added to
// ASkipped with the reason. Returns the first object made that still exists.
TqvTreeObject* CreatePagesFromCheckedFiles(TqvPlanFileList* AList, const TqvPageCreationOptions& AOptions,
                                           TqvPageCreationSink& ASink, TqvPageCreationProgressPage* AProgress,
                                           const std::function<bool()>& AStop,
                                           const std::function<TqvTreeObject*()>& APagesFolder, QStringList& ASkipped);
