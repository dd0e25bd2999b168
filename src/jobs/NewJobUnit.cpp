/*
 * Runs the wizard that creates a job, fills it with converted plan pages and opens it. Next on the
 * job page already makes the job and its pages folder in the model; coming back to that page, or
 * any result other than Accepted, undoes the change groups from FUndoToChangeGroup on. The
 * progress page starts the real run, which walks the checked plan files, opens the job and then
 * attaches and imports the Excel files. FJob and FPagesFolder carry the new objects between the
 * pages and are tested again before use, since the objects can go while the wizard is open. Cancel
 * during the run merely sets FCancelImport; the run itself closes the dialog.
 */
#include "jobs/NewJobUnit.h"

#include "base/gui/qvFormWindows.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvMeasurement.h"
#include "base/qvTypedCharacter.h"
#include "editing/qvInputPanel.h"
#include "estimating/EstimatingForm.h"
#include "estimating/qvExcelImport.h"
#include "jobs/import8/qvImport8Locations.h"
#include "jobs/qvJobLocations.h"
#include "jobs/qvOpenJobFromDialog.h"
#include "jobs/qvPageCreationWizard.h"
#include "jobs/qvPlanFilePages.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvValue.h"
#include "pages/gui/qvBalloonTip.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "shell/MainUnit.h"
#include "shell/qvHelpVideos.h"
#include "storage/qvFolderStorage.h"
#include "workspace/sidebars/AttachmentsForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString cNewJobLastBrowse = QStringLiteral("New Job Dialog\\Last Browse Location");
const QString cLastJobLocation = QStringLiteral("New Job Dialog\\Last Job Location");
const QString cAttachList = QStringLiteral("FileAttachmentList");
const QString cImportList = QStringLiteral("ExcelImportTemplateList");
const QString cNewJob = QStringLiteral("New Job");
// The characters a job number cannot hold, as the balloon lists them.
const QString cRefusedShown = QStringLiteral("/\\:*?\"<>|");
const QString cValidJobNumber = QStringLiteral("Please enter a valid job number!");
const QString cSelectLocation = QStringLiteral("Please select a location for the new job!");
const QString cDuplicate = QStringLiteral("There is already a job with that job number!");

// The text lists cRefusedShown, while the tests in JobNumberError and JobNumberKeyPress use
// cJobNumberRefusedChars. A change to one set needs the same change in the other, or the balloon
// names the wrong characters.
QString refusedCharsText()
{
    return QStringLiteral("Job number cannot include the following characters:\n") + cRefusedShown;
}

// "<>" in every caption, title and subtitle becomes the product name.
void replaceProductPlaceholder(QWizard* AWizard)
{
    // Works on a copy because QString::replace changes the string in place and the argument is
    // const.
    const auto fix = [](const QString& AText) { return QString(AText).replace(QStringLiteral("<>"), cProductName); };
    AWizard->setWindowTitle(fix(AWizard->windowTitle()));
    for (int id : AWizard->pageIds()) {
        QWizardPage* p = AWizard->page(id);
        p->setTitle(fix(p->title()));
        p->setSubTitle(fix(p->subTitle()));
    }
    // Finds just the labels and buttons that exist at the time of the call, so the constructor
    // calls this after the last page is built.
    for (QLabel* l : AWizard->findChildren<QLabel*>())
        l->setText(fix(l->text()));
    for (QAbstractButton* b : AWizard->findChildren<QAbstractButton*>())
        b->setText(fix(b->text()));
}

// The child named like ANAME, comparing the trimmed names ignoring case.
TqvTreeObject* childNamedLike(TqvTreeObject* AFolder, const QString& AName)
{
    if (!AFolder)
        return nullptr;
    // Children are loaded on demand. Without this a folder not yet opened would look empty and an
    // existing job number would pass as new.
    if (!AFolder->GetChildListLoaded())
        AFolder->LoadChildrenList();
    const QString wanted = AName.trimmed();
    for (int i = 0; i < AFolder->Items()->Count(); ++i) {
        TqvTreeObject* o = AFolder->Items()->GetItem(i);
        if (o->GetName().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return o;
    }
    return nullptr;
}

// A list of the Excel page: "path=state" lines, 2 checked and 1 not.
QString listText(QTreeWidget* AList)
{
    QStringList lines;
    for (int i = 0; i < AList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* n = AList->topLevelItem(i);
        // fillList reads these lines back, so the two must agree on the format. A checked
        // C:\a.xlsx becomes "C:\a.xlsx=2".
        lines << n->text(0) + QLatin1Char('=') + (n->checkState(0) == Qt::Checked ? QLatin1Char('2') : QLatin1Char('1'));
    }
    return lines.join(QLatin1Char('\n'));
}

QTreeWidgetItem* addListEntry(QTreeWidget* AList, const QString& APath, bool AChecked)
{
    auto* n = new QTreeWidgetItem(AList, {APath});
    n->setFlags(n->flags() | Qt::ItemIsUserCheckable);
    n->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
    return n;
}

void fillList(QTreeWidget* AList, const QString& ASetting)
{
    const QStringList lines = SettingText(ASetting, QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : lines) {
        line = line.trimmed();
        // Cuts at the last equals sign, so a path may hold one itself: "C:\a=b.xls=2" gives the
        // path "C:\a=b.xls" and the state "2".
        const qsizetype eq = line.lastIndexOf(QLatin1Char('='));
        const QString path = eq >= 0 ? line.left(eq) : line;
        // Files that have since been moved or deleted drop out of the list here, and the next
        // AddFiles then stores the list without them.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        // Only an explicit "1" unchecks the entry; a line without a state, or with another one,
        // comes up checked.
        addListEntry(AList, path, eq < 0 || line.mid(eq + 1).trimmed() != QLatin1String("1"));
    }
}

QLabel* newJobLabel(const QString& AText, QWidget* AParent, const char* AName = nullptr)
{
    auto* l = new QLabel(AText, AParent);
    if (AName)
        l->setObjectName(QLatin1String(AName));
    return l;
}
} // namespace

// ---- Job numbers ----------------------------------------------------------------------------

QString NextJobNumber(const QStringList& AJobNames)
{
    // Starting at 1000 makes 1001 the first number given, also for an empty folder. Names whose
    // digits are 12 and 1007 give 1008, as 12 lies below the start.
    qint64 highest = 1000;
    for (const QString& name : AJobNames) {
        bool ok = false;
        // Names without usable digits, or with more than an int holds, leave ok false and do not
        // count.
        const qint64 n = ExtractDigits(name).toInt(&ok);
        if (ok && n > highest)
            highest = n;
    }
    return QString::number(highest + 1);
}

// Returns the message to show, or an empty string when the number is accepted. Outer spaces are
// ignored, so callers must also use the trimmed number. "1.5" passes, while " .. " trims to ".."
// and is refused.
QString JobNumberError(const QString& AJobNumber)
{
    const QString trimmed = AJobNumber.trimmed();
    if (trimmed.isEmpty())
        return cValidJobNumber;
    for (QChar c : trimmed)
        if (cJobNumberRefusedChars.contains(c))
            return refusedCharsText();
    // ".", ".." and the like would name the folder itself or its parent.
    bool onlyDots = true;
    for (QChar c : trimmed)
        if (c != QLatin1Char('.') && !c.isSpace())
            onlyDots = false;
    return onlyDots ? cValidJobNumber : QString();
}

// ---- The form -------------------------------------------------------------------------------

std::function<void(TNewJobForm*)> TNewJobForm::OnShow;

// A replaceable function shared by all instances of the form. The result is an empty string when
// the user cancels, which cmbJobLocationsChange treats as no folder chosen.
std::function<QString(QWidget*, const QString&, const QString&)> TNewJobForm::ChooseFolder =
    [](QWidget* AParent, const QString& ACaption, const QString& AStart) {
        return QFileDialog::getExistingDirectory(AParent, ACaption, AStart,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };

// Replaceable like ChooseFolder. An empty result means cancelled, and AddAttachment ignores it.
std::function<QString(QWidget*)> TNewJobForm::ChooseAttachment = [](QWidget* AParent) {
    return QFileDialog::getOpenFileName(AParent, QStringLiteral("Add"), QString(), QString(), nullptr,
                                        QFileDialog::DontUseNativeDialog);
};

TNewJobForm::TNewJobForm(QWidget* AOwner, const QString& ADefaultBrowseFolder)
    : QWizard(AOwner), FDefaultBrowseFolder(ADefaultBrowseFolder)
{
    setObjectName(QStringLiteral("NewJobForm"));
    setWindowTitle(QStringLiteral("New Job"));
    SetUpPlanWizard(this, cNewJob);
    // Every change the wizard makes lies in this group or a later one.
    FUndoToChangeGroup = NewChangeGroup(cNewJob);

    // Job page.
    auto* job = new TqvHookedWizardPage;
    job->setObjectName(QStringLiteral("wpJobInfo"));
    job->setTitle(QStringLiteral("New Job"));
    job->setSubTitle(QStringLiteral("Enter the information for the new job."));
    NewJobInfoFields(job, this, false, JobNumber, txtDescription, Memo1, cmbJobLocations, cmbMeasurementType);
    lblLocal = newJobLabel(QString(), job, "lblLocal");
    lblLocal->setAlignment(Qt::AlignCenter);
    lblLocal->setWordWrap(true);
    lblCreateFolder = newJobLabel(
        QStringLiteral("A new folder will be created which will store the job information and plan image files:"), job,
        "lblCreateFolder");
    lblCreateFolder->setWordWrap(true);
    Label12 = newJobLabel(QString(), job, "Label12");
    Label12->setWordWrap(true);
    Label12->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* form = new QFormLayout;
    form->addRow(newJobLabel(QStringLiteral("Job/Quote #:"), job, "lblJobQuote"), JobNumber);
    form->addRow(newJobLabel(QStringLiteral("Description:"), job, "lblDesc"), txtDescription);
    form->addRow(newJobLabel(QStringLiteral("Notes:"), job, "lblNotes"), Memo1);
    form->addRow(newJobLabel(QStringLiteral("New Job Location:"), job, "lblNewJobLoc"), cmbJobLocations);
    form->addRow(newJobLabel(QStringLiteral("Measurement Type:"), job, "lblMeasure"), cmbMeasurementType);
    auto* jobLayout = new QVBoxLayout(job);
    jobLayout->addLayout(form);
    jobLayout->addWidget(lblLocal);
    jobLayout->addWidget(lblCreateFolder);
    jobLayout->addWidget(Label12);
    jobLayout->addStretch(1);
    // Validate runs on Next, and true lets the wizard go on. This is the step that creates the
    // job, so the later pages can count on FJob having been set.
    job->Validate = [this] { return wpJobInfoNextButtonClick(); };
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the list in code cannot open the folder dialog.
    connect(cmbJobLocations, &QComboBox::activated, this, [this] { cmbJobLocationsChange(); });
    // Also fires for setText, which is why code that sets the number itself blocks the signals
    // first.
    connect(JobNumber, &QLineEdit::textChanged, this, [this] {
        HideBalloonTip();
        UpdateLabels();
    });
    setPage(wpJobInfo, job);

    // Properties page: the input panel comes with the job.
    auto* inputs = new TqvHookedWizardPage;
    wpInputPropertiesPage = inputs;
    inputs->setObjectName(QStringLiteral("wpInputProperties"));
    inputs->setTitle(QStringLiteral("Properties"));
    inputs->setSubTitle(QStringLiteral("Enter additional properties."));
    auto* inputsLayout = new QVBoxLayout(inputs);
    inputsLayout->setContentsMargins(0, 0, 0, 0);
    InputPanel = new TqvInputPanel(inputs);
    InputPanel->setObjectName(QStringLiteral("InputPanel"));
    InputPanel->SetHideTabs(true);
    inputsLayout->addWidget(InputPanel);
    // Inverted on purpose: the method returns true when the panel moved to another tab, and then
    // the wizard has to stay on this page.
    inputs->Validate = [this] { return !wpInputPropertiesNextButtonClick(); };
    setPage(wpInputProperties, inputs);

    // File and conversion pages.
    SelectFiles = new TqvPlanFileSelectPage(cNewJobLastBrowse);
    SelectFiles->setObjectName(QStringLiteral("wpImageFiles"));
    SelectFiles->setSubTitle(QStringLiteral("Select the image files for the digital plans that you want on this job."));
    SelectFiles->StartFolder = FDefaultBrowseFolder;
    setPage(wpImageFiles, SelectFiles);
    // The conversion page is given the file page because both work on the same checked files;
    // WizardFinishButtonClick takes the options from it.
    Convert = new TqvCheckedFilesConvertPage(SelectFiles);
    setPage(wpConvert, Convert);

    // Excel page.
    auto* excel = new TqvHookedWizardPage;
    excel->setObjectName(QStringLiteral("wpExcelFiles"));
    excel->setTitle(QStringLiteral("Attach / Import Excel Files"));
    excel->setSubTitle(QStringLiteral("Select Excel files to attach to the new job. If these files contain template "
                                      "definitions, they can automatically be imported into the estimate."));
    ctAttach = new QTreeWidget(excel);
    ctAttach->setObjectName(QStringLiteral("ctAttach"));
    ctAttach->setHeaderHidden(true);
    ctAttach->setRootIsDecorated(false);
    ctImport = new QTreeWidget(excel);
    ctImport->setObjectName(QStringLiteral("ctImport"));
    ctImport->setHeaderHidden(true);
    ctImport->setRootIsDecorated(false);
    btnAddAttachment = new QPushButton(QStringLiteral("Add"), excel);
    btnAddAttachment->setObjectName(QStringLiteral("btnAddAttachment"));
    btnRemoveAttachment = new QPushButton(QStringLiteral("Remove"), excel);
    btnRemoveAttachment->setObjectName(QStringLiteral("btnRemoveAttachment"));
    btnRemoveAttachment->setEnabled(false);
    auto* excelLayout = new QGridLayout(excel);
    excelLayout->addWidget(newJobLabel(QStringLiteral("Attach Files to this Job:"), excel), 0, 0);
    excelLayout->addWidget(ctAttach, 1, 0);
    auto* excelButtons = new QVBoxLayout;
    excelButtons->addWidget(btnAddAttachment);
    excelButtons->addWidget(btnRemoveAttachment);
    excelButtons->addStretch(1);
    excelLayout->addLayout(excelButtons, 1, 1);
    excelLayout->addWidget(newJobLabel(QStringLiteral("Import Excel Templates (Link Excel Cells to Takeoff Items):"), excel), 2, 0);
    excelLayout->addWidget(ctImport, 3, 0);
    connect(btnAddAttachment, &QPushButton::clicked, this, &TNewJobForm::btnAddAttachmentClick);
    connect(btnRemoveAttachment, &QPushButton::clicked, this, &TNewJobForm::btnRemoveAttachmentClick);
    connect(ctAttach, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* ANode) {
        // Remove acts on the current attachment, so it is available only while there is one.
        btnRemoveAttachment->setEnabled(ANode != nullptr);
        if (!ANode)
            return;
        // Cleared before the search so that an attachment without an import entry leaves nothing
        // current there. Otherwise Remove would also delete the import entry of the attachment
        // selected earlier.
        ctImport->setCurrentItem(nullptr);
        for (int i = 0; i < ctImport->topLevelItemCount(); ++i)
            if (ctImport->topLevelItem(i)->text(0) == ANode->text(0))
                ctImport->setCurrentItem(ctImport->topLevelItem(i));
    });
    setPage(wpExcelFiles, excel);

    // Ready page.
    auto* ready = new TqvHookedWizardPage;
    ready->setObjectName(QStringLiteral("wpReady"));
    ready->setTitle(QStringLiteral("Ready to Create Job"));
    ready->setSubTitle(QStringLiteral("<> is ready to create the new job."));
    lblReady = newJobLabel(QStringLiteral("<> is now ready to create your new job.\n\nOnce you click Finish, the selected "
                                    "image files are converted if needed and copied into the job, the job is opened "
                                    "and the chosen files are attached and imported."),
                     ready, "lblReady");
    lblReady->setWordWrap(true);
    (new QVBoxLayout(ready))->addWidget(lblReady);
    // A commit page cannot be returned to with Back, so the user cannot step from the running
    // import to the earlier pages. Its button is the Commit button, which is why that one gets the
    // caption Finish below.
    ready->setCommitPage(true);
    ready->setButtonText(QWizard::CommitButton, QStringLiteral("Finish"));
    setPage(wpReady, ready);

    // Progress page.
    auto* creating = Creating = new TqvPageCreationProgressPage(QStringLiteral("Downsizing..."), false);
    creating->setTitle(QStringLiteral("Copying Plan Files"));
    creating->setSubTitle(QStringLiteral("<> is now copying your image files into the new job."));
    // Stays false until the run has ended well, so the page does not count as complete while files
    // are still being copied.
    creating->Complete = [this] { return FRunDone; };
    // The run starts once the page shows.
    creating->Enter = [this] {
        // Queued, so the page change finishes and control returns to the event loop before the
        // long run begins. With this form as the context object, a call still waiting is dropped
        // when the form is destroyed.
        QMetaObject::invokeMethod(this, [this] { WizardFinishButtonClick(); }, Qt::QueuedConnection);
    };
    setPage(wpCreating, creating);

    // Has to follow the creation of all pages and labels; a "<>" added after this line would stay
    // visible.
    replaceProductPlaceholder(this);
    fillList(ctAttach, cAttachList);
    fillList(ctImport, cImportList);

    // Back on the properties page walks its tabs first.
    if (QAbstractButton* back = button(QWizard::BackButton)) {
        // Removes the wizard's own handling of the button. With both connections one click would
        // change the tab and leave the page as well.
        QObject::disconnect(back, &QAbstractButton::clicked, this, nullptr);
        connect(back, &QAbstractButton::clicked, this, &TNewJobForm::BackClick);
    }
    connect(this, &QWizard::currentIdChanged, this, &TNewJobForm::CurrentPageChanged);
    resize(640, 520);
    FormShow();
}

TNewJobForm::~TNewJobForm() = default;

void TNewJobForm::FormShow()
{
    AddToActionLog(QStringLiteral("New Job Wizard Shown"));
    const QString type = SettingText(QStringLiteral("Default Measurement Type"), QStringLiteral("English"));
    // A stored type that is not in the list makes findText return -1, which leaves nothing
    // selected.
    cmbMeasurementType->setCurrentIndex(cmbMeasurementType->findText(type));
}

// QWizard asks for the next page after Validate has succeeded, so FInputsEmpty already describes
// the job just made. The -1 makes the progress page the last one.
int TNewJobForm::nextId() const
{
    switch (currentId()) {
    case wpJobInfo:
        return FInputsEmpty ? wpImageFiles : wpInputProperties;
    case wpCreating:
        return -1;
    default:
        return QWizard::nextId();
    }
}

void TNewJobForm::CurrentPageChanged(int AId)
{
    // The former page is kept before FLastId is overwritten, because the job page has to know
    // whether it was reached from a later page.
    const int last = FLastId;
    FLastId = AId;
    // The comparison relies on the job page having a lower id than the pages after it; a page
    // inserted before it in the numbering would break the detection of Back.
    if (AId == wpJobInfo)
        wpJobInfoEnterPage(last > wpJobInfo);
    else if (AId == wpInputProperties)
        wpInputPropertiesPage_Show();
    else if (AId == wpImageFiles && !FImagesChecked) {
        // The caller's folder comes with everything in it checked.
        FImagesChecked = true;
        // Done once per wizard, guarded by FImagesChecked, so files the user unchecks stay
        // unchecked when the page is entered again.
        if (!FDefaultBrowseFolder.isEmpty())
            SelectFiles->RzCheckTree1->SetAllChecked(true);
    }
}

void TNewJobForm::BackClick()
{
    // The panel gets the first chance to step back one tab. Only when it is on its first tab does
    // the wizard itself go back.
    if (currentId() == wpInputProperties && wpInputPropertiesBackButtonClick())
        return;
    back();
}

// ---- Job page ------------------------------------------------------------------------------

void TNewJobForm::wpJobInfoEnterPage(bool ABack)
{
    // Next creates a job each time it succeeds. Without undoing it here, going back and then
    // forward would find the user's own number as a duplicate, or leave an abandoned job behind.
    if (ABack) {
        // The job the last Next made goes again.
        CancelChangesTo(FUndoToChangeGroup);
        // The undone objects must no longer be reached through these two; the next successful Next
        // sets both again.
        FJob.Clear();
        FPagesFolder.Clear();
        StoreBrowseLocation();
    } else if (!FJobInfoEntered) {
        FJobInfoEntered = true;
        // Keeps the box from reporting this preset as a change made by the user.
        QSignalBlocker block(SelectFiles->BrowseFolder);
        // The caller's folder comes first, then the one remembered from an earlier wizard, and
        // last whatever the box already shows.
        SelectFiles->BrowseFolder->setCurrentText(
            !FDefaultBrowseFolder.isEmpty() ? FDefaultBrowseFolder
                                            : SettingText(cNewJobLastBrowse, SelectFiles->BrowseFolder->currentText()));
    }
    // Filled once, so a location the user picked survives coming back to this page.
    if (cmbJobLocations->count() == 0)
        FillLocations();
    DoAutoJobNumber();
    UpdateLabels();
}

void TNewJobForm::FillLocations()
{
    // FLocations runs parallel to the entries of the box: entry i stands for FLocations[i].
    // SelectedStorage relies on this, so entries must not be sorted or inserted on one side alone.
    FLocations = FillJobLocations(cmbJobLocations);
    cmbJobLocations->setCurrentIndex(0);
    // Looked up before "Browse..." is added. If the last job went to a browsed folder the stored
    // text is "Browse...", which finds nothing here, and the first location stays selected.
    const int last = cmbJobLocations->findText(SettingText(cLastJobLocation, QString()));
    if (last >= 0)
        cmbJobLocations->setCurrentIndex(last);
    cmbJobLocations->addItem(QStringLiteral("Browse..."));
}

bool TNewJobForm::BrowseEntrySelected() const
{
    // The browse entry is the last one and has no counterpart in FLocations. With three locations
    // it is index 3; the second test keeps the last real location from passing for it while the
    // entry is not yet added.
    const int i = cmbJobLocations->currentIndex();
    return i >= 0 && i == cmbJobLocations->count() - 1 && i >= FLocations.size();
}

TqvTreeObject* TNewJobForm::SelectedStorage() const
{
    // Returns nil for no selection, for the browse entry, and for a storage that has gone since
    // the list was filled.
    const int i = cmbJobLocations->currentIndex();
    return i >= 0 && i < FLocations.size() ? FLocations[i].Get() : nullptr;
}

void TNewJobForm::DoAutoJobNumber()
{
    TqvSettings* s = Settings();
    // A number the user typed or the caller passed in is not replaced, and the automatic numbering
    // has to be switched on in the settings.
    if (JobNumberManualEdited || !s || !s->GetSettingAsBoolean(QStringLiteral("AUTOJOBNUMBER"), false))
        return;
    // With the browse entry there is no storage to count jobs in, so the number already shown
    // stays.
    TqvTreeObject* storage = SelectedStorage();
    if (!storage)
        return;
    QStringList names;
    if (TqvTreeObject* jobs = JobsFolderOf(storage)) {
        if (!jobs->GetChildListLoaded())
            jobs->LoadChildrenList();
        for (int i = 0; i < jobs->Items()->Count(); ++i)
            names << jobs->Items()->GetItem(i)->GetName();
    }
    // The blocked textChanged would have called UpdateLabels, so it is called directly below.
    QSignalBlocker block(JobNumber);
    JobNumber->setText(NextJobNumber(names));
    UpdateLabels();
}

// Brings the location box, the note and the folder path in line with the chosen location and the
// typed number. It runs on each change of the number, so it reports problems as label text and not
// as dialogs.
void TNewJobForm::UpdateLabels()
{
    if (cmbJobLocations->currentIndex() < 0) {
        if (cmbJobLocations->count() > 0)
            cmbJobLocations->setCurrentIndex(0);
        cmbJobLocations->setEnabled(false);
        for (QLabel* l : {lblLocal, lblCreateFolder, Label12}) {
            l->clear();
            l->hide();
        }
        return;
    }
    // Only the browse entry: nothing to choose.
    cmbJobLocations->setEnabled(cmbJobLocations->count() > 1);
    // Label12 holds the browsed folder itself here and Next reads it back from there, so this
    // branch shows the label without touching its text.
    if (BrowseEntrySelected()) {
        lblLocal->hide();
        lblCreateFolder->show();
        Label12->show();
        return;
    }
    TqvTreeObject* storage = SelectedStorage();
    if (!storage)
        return;
    lblLocal->show();
    lblCreateFolder->show();
    Label12->show();
    const QString number = JobNumber->text().trimmed();
    TqvTreeObject* jobs = JobsFolderOf(storage);
    // The duplicate warning takes precedence over the note about local storage, since it is the
    // one that stops Next.
    if (jobs && !number.isEmpty() && childNamedLike(jobs, number))
        lblLocal->setText(cDuplicate);
    else if (jobs && jobs->FullPath().compare(QStringLiteral("\\Storages\\Local\\Jobs"), Qt::CaseInsensitive) == 0)
        lblLocal->setText(QStringLiteral("Note: You have selected LOCAL for the location of this job.\n"
                                         "This set of plans will only be available from this computer\n"
                                         "and not from the network."));
    else
        lblLocal->clear();
    // Only a storage kept in folders has a path to show; for other kinds the path labels are
    // hidden.
    auto* folderStorage = dynamic_cast<TqvFolderStorage*>(::Storage(jobs ? jobs : storage));
    if (!folderStorage) {
        lblCreateFolder->hide();
        Label12->hide();
        return;
    }
    QString path;
    bool found = false;
    // A failing path lookup becomes a text in the label, so it cannot interrupt the user's typing.
    try {
        found = jobs && folderStorage->GetFolderPathToObject(jobs, path, false);
    } catch (const std::exception&) {
        found = false;
    }
    // The preview joins the folder of the Jobs object and the number: C:\Data\Jobs and 1001 show
    // as C:\Data\Jobs\1001.
    Label12->setText(found ? QDir::toNativeSeparators(QDir(path).filePath(number))
                           : QStringLiteral("Unknown error getting path"));
}

// For a listed location this renews the number and the labels. For the browse entry it asks for a
// folder and accepts it only when it is not itself a job, neither by a pages subfolder nor by a
// version 8 data file.
void TNewJobForm::cmbJobLocationsChange()
{
    HideBalloonTip();
    if (!BrowseEntrySelected()) {
        DoAutoJobNumber();
        UpdateLabels();
        return;
    }
    const QString folder = ChooseFolder(this, QStringLiteral("Select Job Folder..."), Label12->text());
    QString refusal;
    if (!folder.isEmpty()) {
        const QDir dir(folder);
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (sub.compare(cJobPagesFolder, Qt::CaseInsensitive) == 0)
                refusal = QStringLiteral("Selected folder contains a Quarvelle 9.x Job.");
        // Skipped when the first test already refused the folder, so one reason is shown.
        if (refusal.isEmpty() && !Find8JobDataFile(folder).isEmpty())
            refusal = QStringLiteral("Selected folder contains a Quarvelle 8.x Job.");
        if (!refusal.isEmpty())
            DialogService()->MessageDlg(QStringLiteral("[%1]\n\n%2\nPlease select another...")
                                            .arg(QDir::toNativeSeparators(folder), refusal),
                                        mtError, mbOK);
    }
    // The emptied Label12 is what marks the browse entry as having no location;
    // wpJobInfoNextButtonClick tests for just that.
    if (folder.isEmpty() || !refusal.isEmpty()) {
        lblCreateFolder->hide();
        Label12->clear();
        return;
    }
    lblCreateFolder->show();
    Label12->setText(QDir::toNativeSeparators(folder));
    UpdateLabels();
}

bool TNewJobForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Catches typing before the line edit takes it. Text that arrives in another way, such as by
    // pasting, does not pass here and is checked by JobNumberError on Next.
    if (AWatched == JobNumber && AEvent->type() == QEvent::KeyPress) {
        // Only typed characters are judged: Enter goes on to the page.
        const QChar typed = TypedCharacter(static_cast<QKeyEvent*>(AEvent));
        if (!typed.isNull() && !JobNumberKeyPress(typed))
            return true;
    }
    return QWizard::eventFilter(AWatched, AEvent);
}

bool TNewJobForm::JobNumberKeyPress(QChar AKey)
{
    // Set before the character is judged, so even a refused key ends the automatic numbering.
    JobNumberManualEdited = true;
    if (cJobNumberRefusedChars.contains(AKey)) {
        ShowBalloonTip(JobNumber, 3, QString(), refusedCharsText(), cWizardBalloonTime);
        return false;
    }
    HideBalloonTip();
    return true;
}

// Checks the number and the location, creates the job with its pages folder and loads the input
// panel. It returns false, which keeps the page, for each refusal; the checks come first so that a
// refused number or location creates nothing.
bool TNewJobForm::wpJobInfoNextButtonClick()
{
    HideBalloonTip();
    const QString number = JobNumber->text().trimmed();
    const QString error = JobNumberError(number);
    if (!error.isEmpty()) {
        ShowRefusalBalloon(JobNumber, 3, QString(), error, cWizardBalloonTime);
        return false;
    }
    // A browse entry without an accepted folder is no location either.
    if (cmbJobLocations->currentIndex() < 0 || (BrowseEntrySelected() && Label12->text().trimmed().isEmpty())
        || (!BrowseEntrySelected() && !SelectedStorage())) {
        ShowRefusalBalloon(cmbJobLocations, 3, QString(), cSelectLocation, cWizardBalloonTime);
        return false;
    }
    TqvTreeObject* parent = nullptr;
    if (TqvTreeObject* storage = SelectedStorage()) {
        TqvTreeObject* jobs = JobsFolderOf(storage);
        if (!jobs) {
            // A storage without a Jobs folder gets one now, because the job needs a parent.
            InCommandGroup(cNewJob, [&] { jobs = storage->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass()); });
        }
        // Tested again although the label already warns, because the label does not stop the user
        // from clicking Next.
        if (childNamedLike(jobs, number)) {
            DialogService()->MessageDlg(cDuplicate, mtError, mbOK);
            JobNumber->setFocus();
            return false;
        }
        parent = jobs;
    } else {
        // A folder chosen by browsing: the temporary storage reads it.
        parent = PointTempStorageAt(QDir::fromNativeSeparators(Label12->text().trimmed()), cNewJob, true);
        ABrowsedLocation = parent;
        // Without a usable location nothing has been created yet, and the page simply stays.
        if (!parent)
            return false;
    }
    // Starts a new group after the one the constructor opened, so undoing back to
    // FUndoToChangeGroup takes the job with it.
    NewChangeGroup(cNewJob);
    try {
        TqvTreeObject* job = TqvTreeObject::New<TqvItem>(parent, false, QStringLiteral("Job"), number);
        job->Properties()->SetValue(QStringLiteral("Description"), Value(txtDescription->text()));
        job->Properties()->SetValue(QStringLiteral("Notes"), Value(Memo1->toPlainText()), TqvMemoProperty::StaticClass());
        job->SetMeasurementType(cmbMeasurementType->currentText());
        // Set as soon as the job is filled in, before the pages folder is made.
        FJob = job;
        FPagesFolder = job->Items()->FindOrNew(cJobPagesFolder, TqvFolder::StaticClass());
    } catch (...) {
        // The changes are posted on the failing way out as well, so the group is not left pending
        // when the exception travels on.
        PostChanges();
        throw;
    }
    PostChanges();
    // Loading has to come first: FInputsEmpty is read from the loaded properties, and nextId uses
    // it to skip the properties page for a job without any.
    InputPanel->Load(FJob.Get());
    FInputsEmpty = InputPanel->LoadedProperties().isEmpty();
    wpInputPropertiesPage->setEnabled(!FInputsEmpty);
    return true;
}

// ---- Properties page ---------------------------------------------------------------------

void TNewJobForm::wpInputPropertiesPage_Show()
{
    // The subtitle names the active tab, so this runs again after each tab change and not only
    // when the page is entered.
    wpInputPropertiesPage->setSubTitle(QStringLiteral("Enter additional properties.\n") + InputPanel->ActiveTab());
    InputPanel->FocusFirstControl();
}

// True means the panel moved on and the page must stay. With three tabs, Next is answered twice by
// a tab change and leaves the page on the third click.
bool TNewJobForm::wpInputPropertiesNextButtonClick()
{
    const bool moved = InputPanel->NextTab();
    wpInputPropertiesPage_Show();
    return moved;
}

// True means an earlier tab was shown, and BackClick then does not leave the page.
bool TNewJobForm::wpInputPropertiesBackButtonClick()
{
    const bool moved = InputPanel->PrevTab();
    wpInputPropertiesPage_Show();
    return moved;
}

// ---- Excel page -----------------------------------------------------------------------------

void TNewJobForm::AddAttachment(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return;
    addListEntry(ctAttach, AFileName, true);
    // Files that look like Excel are offered for import too, judged by the start of the lowercased
    // extension: "Plan.XLSX" goes into both lists, "notes.pdf" only into the attachments.
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    if (ext.startsWith(QLatin1String("xls")) || ext.startsWith(QLatin1String("xlm")))
        addListEntry(ctImport, AFileName, true);
}

void TNewJobForm::btnAddAttachmentClick() { AddAttachment(ChooseAttachment(this)); }

void TNewJobForm::btnRemoveAttachmentClick()
{
    // The import entry must go first. Deleting the attachment makes another one current, the
    // handler from the constructor then selects that one's import entry, and the reverse order
    // would delete the wrong line. Deleting nil does nothing.
    delete ctImport->currentItem();
    delete ctAttach->currentItem();
    btnRemoveAttachment->setEnabled(ctAttach->currentItem() != nullptr);
}

// ---- Finish -----------------------------------------------------------------------------------

void TNewJobForm::WizardFinishButtonClick()
{
    // Keeps a second queued start from running beside the first or after a finished one.
    if (FRunning || FRunDone)
        return;
    if (!FJob.Get()) {
        // The job went (the location's storage was freed): start again.
        restart();
        return;
    }
    // From here on reject only asks for a stop, so the form stays alive until this method closes
    // it.
    FRunning = true;
    QWidget* main = MainForm;
    // The main window is locked because events are handled during the run, and the user could
    // otherwise change the model meanwhile. It is unlocked further down for cancelled and failed
    // runs too.
    if (main)
        LockControl(main, true);
    // FillLocations looks this text up when the next wizard opens.
    StoreSettingWithoutUndo(cLastJobLocation, Value(cmbJobLocations->currentText()), TqvTextProperty::StaticClass());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool cursorShown = true;
    FCancelImport = false;
    SkippedFiles.clear();
    QCoreApplication::processEvents();
    bool failed = true;
    std::exception_ptr failure;
    try {
        const TqvPageCreationOptions options = Convert->Options();
        TqvPageCreationSink sink;
        // The page creation gets the address of the flag, so a Cancel that reject records while
        // events are handled is seen in the middle of a file.
        sink.Cancel = &FCancelImport;
        Creating->FollowProgress(sink, TqvPageCreationProgressPage::ConvertingText, false);
        NewChangeGroup(cNewJob);
        // Each BeginUpdate needs its EndUpdate; the inner catch exists to close the update and
        // post the changes before the exception goes on.
        TqvObject::BeginUpdate(FJob.Get());
        try {
            // The first callback stops the walk on Cancel or when the job or its pages folder has
            // gone. The second asks for the folder anew instead of holding a pointer that could
            // outlive it.
            CreatePagesFromCheckedFiles(
                SelectFiles->RzCheckTree1, options, sink, Creating,
                [this] { return FCancelImport || !FJob.Get() || !FPagesFolder.Get(); },
                [this] { return FPagesFolder.Get(); }, SkippedFiles);
        } catch (...) {
            TqvObject::EndUpdate(FJob.Get());
            PostChanges();
            throw;
        }
        TqvObject::EndUpdate(FJob.Get());
        PostChanges();
        failed = false;
    } catch (...) {
        // Kept and thrown again at the very end, because the cursor, the lock and the dialog have
        // to be dealt with first. The pages made so far stay, and the job is still opened with
        // them.
        failure = std::current_exception();
    }
    // What follows closes whatever happened in the walk.
    bool opened = false;
    try {
        // A cancelled run closes whatever job is open at this point and leaves the undoing to
        // done.
        if (FCancelImport) {
            hide();
            if (TqvJobAlias* alias = Job())
                if (alias->LinkedObject())
                    alias->Close();
            AddToActionLog(QStringLiteral("New Job canceled while creating"));
        } else {
            AddToActionLog(QStringLiteral("New Job created: ") + (FJob.Get() ? FJob->GetName() : QString()));
            OpenNewJob();
            // Reached only when opening did not throw; otherwise the wizard ends as rejected
            // below.
            opened = true;
        }
    } catch (...) {
        // The first exception wins, as a later one is often just its consequence.
        if (!failure)
            failure = std::current_exception();
    }
    QApplication::restoreOverrideCursor();
    cursorShown = false;
    if (!FCancelImport) {
        try {
            AddFiles();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (main)
        LockControl(main, false);
    // The last step that handles files is over, so reject closes the wizard in the normal way
    // again.
    FRunning = false;
    if (!failed && !FCancelImport)
        AddToActionLog(QStringLiteral("Finish Button clicked in New Job Wizard"));
    if (!SkippedFiles.isEmpty() && !FCancelImport)
        DialogService()->MessageDlg(QStringLiteral("These files were not added, or not in full:\n\n%1")
                                        .arg(SkippedFiles.join(QStringLiteral("\n"))),
                                    mtWarning, mbOK);
    (void)cursorShown;
    // The flag is read again because AddFiles handles events as well, and a Cancel pressed there
    // must also end in an undo.
    if (FCancelImport || !opened) {
        done(QDialog::Rejected);
    } else {
        // Set before done so that the progress page counts as complete and another start returns
        // at once.
        FRunDone = true;
        done(QDialog::Accepted);
    }
    // Thrown after the dialog has closed, so the caller sees the error with the lock and the wait
    // cursor already removed.
    if (failure)
        std::rethrow_exception(failure);
}

void TNewJobForm::OpenNewJob()
{
    OpenJobFromDialog(FJob.Get(), this, Creating->DownloadFileName);
    // A job without plan files has no first page, and then the plan view is left as it is.
    if (TqvPage* page = FirstPageOf(FPagesFolder.Get()))
        PointerTools()->ShowPageInActivePlanView(page);
    PostChanges();
}

void TNewJobForm::AddFiles()
{
    // Both lists are stored before the work starts, so the choice is remembered even if a file
    // fails.
    StoreSettingWithoutUndo(cAttachList, Value(listText(ctAttach)), TqvMemoProperty::StaticClass());
    StoreSettingWithoutUndo(cImportList, Value(listText(ctImport)), TqvMemoProperty::StaticClass());
    for (int i = 0; i < ctAttach->topLevelItemCount(); ++i) {
        QTreeWidgetItem* attach = ctAttach->topLevelItem(i);
        const QString path = attach->text(0);
        QTreeWidgetItem* import = nullptr;
        // Lists are matched by the exact path, and the first import entry with it counts. The
        // attachments lead, so an import entry without one is not reached.
        for (int j = 0; j < ctImport->topLevelItemCount() && !import; ++j)
            if (ctImport->topLevelItem(j)->text(0) == path)
                import = ctImport->topLevelItem(j);
        TqvTreeObject* source = nullptr;
        if (attach->checkState(0) == Qt::Checked) {
            try {
                // A file that cannot be attached is logged and leaves source nil. The loop goes
                // on, and the import below can still use the path itself.
                source = AttachFileToJob(path, QString(), nullptr, maIntoBottom);
            } catch (const std::exception& e) {
                AddToActionLog(QStringLiteral("***File not attached: ") + path + QStringLiteral(" - ")
                               + QString::fromUtf8(e.what()));
            }
        }
        if (import && import->checkState(0) == Qt::Checked) {
            TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
            // Reached when the file was not to be attached or could not be. The Attachments folder
            // then stands in as the source and carries the path in its File property, because the
            // import reads the file name from there.
            if (!source && job) {
                AddToActionLog(QStringLiteral("Item is Nil, using attachments folder"));
                InCommandGroup(cNewJob, [&] {
                    if (!job->GetChildListLoaded())
                        job->LoadChildrenList();
                    source = job->Items()->FindOrNew(QStringLiteral("Attachments"), TqvFolder::StaticClass());
                    TqvProperty* file = source->Properties()->ByName(QStringLiteral("File"));
                    if (!file)
                        file = source->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("File"), QString());
                    file->SetFormula(path);
                });
            }
            if (source) {
                const QString file = source->Properties()->GetValueString(QStringLiteral("File"), QString());
                AddToActionLog(QStringLiteral("Importing file: ") + file);
                // With the estimating form present the import goes through it and takes the source
                // object. Without it the template is imported straight from the file, provided
                // that it exists.
                if (EstimatingForm)
                    EstimatingForm->btnImportExcelClick(source);
                else if (!file.isEmpty() && QFileInfo(file).isFile())
                    ImportExcelTemplate(file);
            }
        }
        // Keeps the window responsive between files, which also lets a Cancel come in.
        QCoreApplication::processEvents();
    }
}

// ---- Closing ---------------------------------------------------------------------------------

void TNewJobForm::reject()
{
    // Cancel during the run stops it; the run closes the wizard.
    if (FRunning) {
        // Closing here would destroy the form's state under the running loop, so the request is
        // only recorded. The run sees the flag and calls done itself.
        FCancelImport = true;
        return;
    }
    QWizard::reject();
}

void TNewJobForm::StoreBrowseLocation()
{
    const QString folder = SelectFiles->BrowseFolder->currentText();
    // The caller's folder was not the user's choice, so it does not replace the remembered one.
    if (folder != FDefaultBrowseFolder)
        StoreSettingWithoutUndo(cNewJobLastBrowse, Value(folder));
}

void TNewJobForm::done(int AResult)
{
    if (AResult != QDialog::Accepted) {
        // Undoing the groups would also undo a close of the previous job
        // made during a cancelled run: that job stays closed.
        const bool closed = !TqvAlias::GetLinkedObject(Job());
        // Takes back everything since the constructor's group: the job, its pages and a Jobs
        // folder made for it.
        CancelChangesTo(FUndoToChangeGroup);
        if (closed && TqvAlias::GetLinkedObject(Job()))
            Job()->Close();
        // Comes after the undo, as on the way back to the job page, so that the stored folder is
        // not part of what is undone.
        StoreBrowseLocation();
    }
    AddToActionLog(QStringLiteral("New Job Wizard Closed"));
    QWizard::done(AResult);
}

bool TNewJobForm::Execute(const QString& ADefaultName, const QString& ADefaultBrowseFolder)
{
    TNewJobForm form(QApplication::activeWindow(), ADefaultBrowseFolder);
    if (!ADefaultName.trimmed().isEmpty()) {
        // The labels need no update yet, as entering the job page does that once the wizard is
        // shown.
        QSignalBlocker block(form.JobNumber);
        form.JobNumber->setText(ADefaultName.trimmed());
        form.JobNumberManualEdited = true;
    }
    if (OnShow)
        OnShow(&form);
    // The first page is entered when exec shows the wizard, so the number and
    // JobNumberManualEdited are already in place when DoAutoJobNumber looks at them.
    const bool ok = form.exec() == QDialog::Accepted;
    // The event goes out only for a completed wizard whose job still exists, and it names the job
    // by its GUID.
    if (ok && form.FJob.Get())
        AutomationEvents()->PostEvent(9, form.FJob->GetGUID());
    return ok;
}
