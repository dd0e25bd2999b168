/*
 * Runs the wizard that adds pages to the open job from image files, as a blank page or from the
 * clipboard. The constructor builds all wizard pages and links them through their Next, Validate
 * and Enter hooks. The clipboard and blank choices create their page while their own wizard page
 * is validated; image files pass through selection, conversion and a ready page to a progress
 * page, which starts the run. FRunning, FRunDone and Cancel steer that run, and each way of adding
 * pages puts its changes in one change group.
 */
#include "jobs/AddPagesUnit.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "base/qvMeasurement.h"
#include "base/qvNumberFormat.h"
#include "jobs/qvPageCreationWizard.h"
#include "jobs/qvPlanFilePages.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectGuard.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvValue.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPageTools.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvScaleText.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Settings key of the folder browsed last; the file page receives it, and the constructor reads it
// to fill the folder box.
const QString cAddPagesLastBrowse = QStringLiteral("Add Page Dialog\\Last Browse Location");

bool clipboardHasPicture()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

// The open job's "Pages", made when missing.
TqvTreeObject* pagesFolder()
{
    // Without an open job there is no folder to return, and the result is null.
    TqvTreeObject* job = OpenJobObject();
    if (!job)
        return nullptr;
    // The children are loaded first so that FindOrNew searches the real list and finds an existing
    // folder instead of making another.
    if (!job->GetChildListLoaded())
        job->LoadChildren();
    return job->Items()->FindOrNew(cJobPagesFolder, TqvFolder::StaticClass());
}

QToolButton* spinButton(QWidget* AParent, Qt::ArrowType AArrow, const char* AName)
{
    auto* b = new QToolButton(AParent);
    b->setArrowType(AArrow);
    b->setObjectName(QLatin1String(AName));
    // Holding the button down repeats its click, so the value keeps stepping.
    b->setAutoRepeat(true);
    return b;
}
} // namespace

// Optional hook that Execute calls with the finished form just before the wizard runs.
std::function<void(TAddPagesForm*)> TAddPagesForm::OnShow;

TAddPagesForm::TAddPagesForm(QWidget* AParent) : QWizard(AParent)
{
    setObjectName(QStringLiteral("AddPagesForm"));
    setWindowTitle(QStringLiteral("Add Pages"));
    SetUpPlanWizard(this, QString());

    // Start page.
    auto* start = new TqvHookedWizardPage;
    start->setObjectName(QStringLiteral("wpStart"));
    start->setTitle(QStringLiteral("Add Pages"));
    start->setSubTitle(QStringLiteral("Select what type of page you would like to add"));
    rbImageFiles = new QRadioButton(QStringLiteral("From Image Files"), start);
    rbImageFiles->setObjectName(QStringLiteral("rbImageFiles"));
    rbImageFiles->setChecked(true);
    rbBlankPage = new QRadioButton(QStringLiteral("Blank Page"), start);
    rbBlankPage->setObjectName(QStringLiteral("rbBlankPage"));
    rbFromClipboard = new QRadioButton(QStringLiteral("From Clipboard"), start);
    rbFromClipboard->setObjectName(QStringLiteral("rbFromClipboard"));
    pnlName = new QWidget(start);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto* nameLayout = new QHBoxLayout(pnlName);
    nameLayout->setContentsMargins(20, 0, 0, 0);
    nameLayout->addWidget(new QLabel(QStringLiteral("Name:"), pnlName));
    txtNameFromClipboard = new QLineEdit(QStringLiteral("New Page"), pnlName);
    txtNameFromClipboard->setObjectName(QStringLiteral("txtNameFromClipboard"));
    nameLayout->addWidget(txtNameFromClipboard, 1);
    pnlName->hide();
    auto* startLayout = new QVBoxLayout(start);
    startLayout->addWidget(rbImageFiles);
    startLayout->addWidget(rbBlankPage);
    startLayout->addWidget(rbFromClipboard);
    startLayout->addWidget(pnlName);
    startLayout->addStretch(1);
    // The clipboard choice ends the wizard here (-1); the others lead to the blank page or to file
    // selection.
    start->Next = [this]() -> int {
        if (rbFromClipboard->isChecked())
            return -1;
        return rbBlankPage->isChecked() ? wpBlankPage : wpSelectFiles;
    };
    // For the clipboard choice the page is created inside this validation, and the result tells
    // whether that worked. The other choices pass at once.
    start->Validate = [this] { return !rbFromClipboard->isChecked() || wpStartFinishButtonClick(); };
    for (QRadioButton* b : {rbImageFiles, rbBlankPage, rbFromClipboard})
        connect(b, &QRadioButton::toggled, this, [this, start](bool AOn) {
            // Changing the choice toggles two buttons, one off and one on; reacting to the one
            // switched on handles the change once.
            if (!AOn)
                return;
            rbImageFilesClick();
            // The choice changes what Next returns, and with it whether this is the last page.
            start->Changed();
        });
    setPage(wpStart, start);

    // Blank page.
    auto* blank = new TqvHookedWizardPage;
    blank->setObjectName(QStringLiteral("wpBlankPage"));
    blank->setTitle(QStringLiteral("New Blank Page"));
    blank->setSubTitle(QStringLiteral("Enter information for new blank page."));
    edtName = new QLineEdit(QStringLiteral("New Page"), blank);
    edtName->setObjectName(QStringLiteral("edtName"));
    cboScale = new QComboBox(blank);
    cboScale->setObjectName(QStringLiteral("cboScale"));
    cboScale->addItems(AutoScaleEntries());
    cboScale->setMaxVisibleItems(20);
    edtWidth = new QLineEdit(blank);
    edtWidth->setObjectName(QStringLiteral("edtWidth"));
    lblWidthUnit = new QLabel(blank);
    edtHeight = new QLineEdit(blank);
    edtHeight->setObjectName(QStringLiteral("edtHeight"));
    lblHeightUnit = new QLabel(blank);
    edtDPI = new QLineEdit(blank);
    edtDPI->setObjectName(QStringLiteral("edtDPI"));
    lblDPI = new QLabel(blank);
    auto* blankLayout = new QGridLayout(blank);
    // Builds one row of caption, box, spin buttons and unit. It captures the constructor's locals
    // by reference and so is usable just inside it, whereas AStep is copied into the connections
    // and lives on with the buttons.
    auto addRow = [&](int ARow, const QString& ACaption, QLineEdit* ABox, QLabel* AUnit, const char* AUp,
                      const char* ADown, std::function<void(int)> AStep) {
        blankLayout->addWidget(new QLabel(ACaption, blank), ARow, 0);
        blankLayout->addWidget(ABox, ARow, 1);
        QToolButton* up = spinButton(blank, Qt::UpArrow, AUp);
        QToolButton* down = spinButton(blank, Qt::DownArrow, ADown);
        connect(up, &QToolButton::clicked, this, [AStep] { AStep(1); });
        connect(down, &QToolButton::clicked, this, [AStep] { AStep(-1); });
        blankLayout->addWidget(up, ARow, 2);
        blankLayout->addWidget(down, ARow, 3);
        blankLayout->addWidget(AUnit, ARow, 4);
    };
    blankLayout->addWidget(new QLabel(QStringLiteral("Name:"), blank), 0, 0);
    blankLayout->addWidget(edtName, 0, 1, 1, 4);
    addRow(1, QStringLiteral("Width:"), edtWidth, lblWidthUnit, "spinWidthUp", "spinWidthDown",
           [this](int d) { StepWidth(d); });
    addRow(2, QStringLiteral("Height:"), edtHeight, lblHeightUnit, "spinHeightUp", "spinHeightDown",
           [this](int d) { StepHeight(d); });
    addRow(3, QStringLiteral("Resolution:"), edtDPI, lblDPI, "spinDPIUp", "spinDPIDown",
           [this](int d) { StepDPI(d); });
    blankLayout->addWidget(new QLabel(QStringLiteral("Scale:"), blank), 4, 0);
    blankLayout->addWidget(cboScale, 4, 1, 1, 4);
    blankLayout->setRowStretch(5, 1);
    blank->Next = [] { return -1; };
    blank->Validate = [this] { return wpBlankPageFinishButtonClick(); };
    setPage(wpBlankPage, blank);

    // The blank page's defaults follow the open job's measurement type.
    TqvTreeObject* job = OpenJobObject();
    // Without a job the type comes from an empty string.
    const TDisplayMeasurementType type =
        StringToDisplayMeasurementType(job ? VarToStringDef(job->GetMeasurementType(), QString()) : QString());
    const bool metric = type == mtDec;
    // Kept for Finish, so that the sizes are read in the units the labels show.
    FMetric = metric;
    DefWidth = metric ? 841 : 36;
    DefHeight = metric ? 594 : 24;
    // In a metric job the resolution is in dots per mm, where a step of 0.01 equals 0.254 DPI; a
    // whole step would be 25.4 DPI.
    DPISpinStep = metric ? 0.01 : 1.0;
    edtWidth->setText(QString::number(DefWidth));
    edtHeight->setText(QString::number(DefHeight));
    edtDPI->setText(FloatToStr(DefaultMeasurementTypeDPI[type]));
    lblWidthUnit->setText(metric ? QStringLiteral("mm") : QStringLiteral("Inches"));
    lblHeightUnit->setText(lblWidthUnit->text());
    lblDPI->setText(metric ? QStringLiteral("DPmm") : QStringLiteral("DPI"));
    // These are positions in AutoScaleEntries, not scales: inserting or reordering entries there
    // changes the default chosen here.
    cboScale->setCurrentIndex(metric ? 29 : 5);

    // File and conversion pages.
    SelectFiles = new TqvPlanFileSelectPage(cAddPagesLastBrowse);
    setPage(wpSelectFiles, SelectFiles);
    {
        TqvSettings* s = Settings();
        const QString last = s ? s->GetSettingAsString(cAddPagesLastBrowse, QString()) : QString();
        // The folder is filled in with signals blocked, so that handlers of the box do not take it
        // for a user's choice.
        QSignalBlocker block(SelectFiles->BrowseFolder);
        SelectFiles->BrowseFolder->setCurrentText(last);
    }
    // Takes the selection page as its source, so SelectFiles has to be created first.
    Convert = new TqvCheckedFilesConvertPage(SelectFiles);
    setPage(wpConvert, Convert);

    // Ready page.
    auto* ready = new TqvHookedWizardPage;
    ready->setObjectName(QStringLiteral("wpReady"));
    ready->setTitle(QStringLiteral("Ready to Add Files"));
    ready->setSubTitle(QStringLiteral("Quarvelle is ready to add the selected pages."));
    auto* lblInfo = new QLabel(QStringLiteral("Quarvelle is now ready to add the selected pages to your job.\n\n"
                                              "Once you click Finish, the new image files are converted if "
                                              "needed and copied into the job."),
                               ready);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    (new QVBoxLayout(ready))->addWidget(lblInfo);
    ready->setButtonText(QWizard::NextButton, QStringLiteral("Finish"));
    // QWizard shows Commit instead of Next on a commit page and does not let the user go back past
    // it, so a started run cannot be returned from. Both buttons carry the caption Finish.
    ready->setCommitPage(true);
    ready->setButtonText(QWizard::CommitButton, QStringLiteral("Finish"));
    setPage(wpReady, ready);

    // Progress page.
    auto* creating = Creating = new TqvPageCreationProgressPage(QStringLiteral("Downsizing..."), false);
    creating->setTitle(QStringLiteral("Copying Plan Files"));
    ProgressBar2 = creating->ProgressBar2;
    creating->Next = [] { return -1; };
    // The progress page counts as complete once a run has ended without Cancel, as FRunDone is set
    // just there.
    creating->Complete = [this] { return FRunDone; };
    // The run starts once the page shows.
    creating->Enter = [this] { QMetaObject::invokeMethod(this, [this] { wpReadyFinishButtonClick(); }, Qt::QueuedConnection); };
    setPage(wpCreating, creating);

    // The clipboard can change while the wizard is open, so the choice follows it live as well as
    // on each return to the start page.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TAddPagesForm::UpdateClipboardChoice);
    connect(this, &QWizard::currentIdChanged, this, [this](int AId) {
        if (AId == wpStart)
            UpdateClipboardChoice();
    });
    UpdateClipboardChoice();
}

TAddPagesForm::~TAddPagesForm() = default;

int TAddPagesForm::nextId() const { return QWizard::nextId(); }

void TAddPagesForm::reject()
{
    // Cancel during a run stops it; the run closes the wizard.
    if (FRunning) {
        // The run sees this flag in two ways: through the sink's pointer and through the stop test
        // given to CreatePagesFromCheckedFiles.
        Cancel = true;
        return;
    }
    QWizard::reject();
}

// Runs for whichever of the three start choices was switched on, not just the image files. The
// name box belongs to the clipboard choice and is hidden for the others.
void TAddPagesForm::rbImageFilesClick()
{
    pnlName->setVisible(rbFromClipboard->isChecked());
    if (rbFromClipboard->isChecked())
        AddToActionLog(QStringLiteral("From Cliboard selected in Add Pages Wizard"));
}

void TAddPagesForm::UpdateClipboardChoice()
{
    const bool has = clipboardHasPicture();
    rbFromClipboard->setEnabled(has);
    // A checked choice that has just been disabled would leave the wizard on something it cannot
    // do, so image files take its place.
    if (!has && rbFromClipboard->isChecked())
        rbImageFiles->setChecked(true);
}

// Moves the number in a box by one step; ADirection is 1 or -1. Unreadable text is replaced by the
// fallback before stepping: with a fallback of 36 and a step of 1, "abc" becomes 37 on Up and 35
// on Down. No limits apply here; BlankPagePixels judges the size on Finish.
void TAddPagesForm::StepBox(QLineEdit* ABox, double AStep, double AFallback, int ADirection)
{
    double v = 0;
    if (!TryStrToFloat(ABox->text(), v))
        v = AFallback;
    v += ADirection * AStep;
    // Steps of 0.01 are kept free of binary remainders.
    v = std::round(v * 1e9) / 1e9;
    ABox->setText(FloatToStr(v));
}

void TAddPagesForm::StepWidth(int ADirection) { StepBox(edtWidth, 1, DefWidth, ADirection); }
void TAddPagesForm::StepHeight(int ADirection) { StepBox(edtHeight, 1, DefHeight, ADirection); }
void TAddPagesForm::StepDPI(int ADirection) { StepBox(edtDPI, DPISpinStep, DefDPI, ADirection); }

void TAddPagesForm::ShowNewPage(TqvPage* APage)
{
    // Callers pass the result of AddPage on unchecked, so null is accepted and leaves the view as
    // it is.
    if (!APage)
        return;
    PointerTools()->ShowPageInActivePlanView(APage);
    PointerTools()->FocusActivePlanView();
}

// Makes a page from the clipboard's picture and returns false when there is no picture or no open
// job, in which case nothing is added. A tool in use is cancelled before anything else.
bool TAddPagesForm::wpStartFinishButtonClick()
{
    PointerTools()->CancelCurrentTool();
    // Asked again although the choice was enabled, because another program can replace the
    // clipboard's content at any time.
    if (!clipboardHasPicture())
        return false;
    QImage image = QGuiApplication::clipboard()->image();
    // The clipboard may announce an image that cannot be turned into a QImage, so the result is
    // tested as well.
    if (image.isNull() || !OpenJobObject())
        return false;
    TqvRasterGraphic graphic(TTiffGraphicClass(), image);
    // LZW is lossless, so the picture keeps its exact pixels.
    graphic.SetTiffCompression(tcLZW);
    TqvPage* page = nullptr;
    // PostChanges must close this group on both ways out; the catch block does so before passing
    // the exception on.
    NewChangeGroup(cgsAddPage);
    try {
        page = AddPage(pagesFolder(), maIntoBottom, txtNameFromClipboard->text(), &graphic);
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
    ShowNewPage(page);
    return true;
}

// Checks the entries, builds a white one-bit picture of the requested size and adds it as a page
// with the chosen scale. Each refusal returns false before the change group opens, so the job
// stays untouched.
bool TAddPagesForm::wpBlankPageFinishButtonClick()
{
    if (!OpenJobObject())
        return false;
    const bool metric = FMetric;
    double resolution = 0;
    // An unreadable resolution counts as 1 dot per unit, while an unreadable width or height is
    // refused below.
    if (!TryStrToFloat(edtDPI->text(), resolution))
        resolution = 1.0;
    double width = 0, height = 0;
    if (!TryStrToFloat(edtWidth->text(), width) || !TryStrToFloat(edtHeight->text(), height)) {
        // The message quotes the width if that fails to parse, otherwise the height; with both
        // unreadable the user sees the width first.
        DialogService()->MessageDlg(
            QStringLiteral("\"%1\" is not a valid size.")
                .arg(TryStrToFloat(edtWidth->text(), width) ? edtHeight->text() : edtWidth->text()),
            mtError, mbOK);
        return false;
    }
    int w = 0, h = 0;
    // An empty result means the size was accepted and w and h hold the pixels; otherwise it is the
    // text shown to the user.
    const QString refused = BlankPagePixels(width, height, resolution, w, h);
    if (!refused.isEmpty()) {
        AddToActionLog(QStringLiteral("Blank page refused: ") + refused);
        DialogService()->MessageDlg(refused, mtError, mbOK);
        return false;
    }
    // One bit per pixel keeps large sheets small: 3200 x 2400 pixels take 400 bytes a row, 960,000
    // in all, against 30,720,000 at 32 bits. QImage is null when the memory cannot be had.
    QImage image(w, h, QImage::Format_Mono);
    if (image.isNull()) {
        DialogService()->MessageDlg(QStringLiteral("The page is too large."), mtError, mbOK);
        return false;
    }
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Index 1 is white in the colour table above. The fill is needed because a new QImage starts
    // with undefined pixels.
    image.fill(1);
    TqvRasterGraphic graphic(TTiffGraphicClass(), image);
    // The exact resolution, so that the scale is exact: dots per mm in a
    // metric job.
    const double dpi = metric ? resolution * 25.4 : resolution;
    // A metric entry of 4 dots per mm is stored as 4 * 25.4 = 101.6 DPI; an entry in DPI is passed
    // unchanged.
    graphic.SetDpi(dpi, dpi);
    // Page, picture and scale are one undo step.
    TqvPage* page = nullptr;
    NewChangeGroup(cgsAddPage);
    try {
        page = AddPage(pagesFolder(), maIntoBottom, edtName->text(), &graphic);
        // Scaling needs the page that was just made and stays inside the group, so that one undo
        // removes both.
        if (page)
            AutoScalePage(page, cboScale->currentText());
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
    ShowNewPage(page);
    return true;
}

// Does the whole run for the checked files, called from the event queue after the progress page is
// entered. Events are handled during the run, so the first test keeps a second call from starting
// another run inside it or after it.
void TAddPagesForm::wpReadyFinishButtonClick()
{
    if (FRunning || FRunDone)
        return;
    FRunning = true;
    Cancel = false;
    SkippedFiles.clear();
    // Read once at the start, so the whole run works with the same options.
    const TqvPageCreationOptions options = Convert->Options();
    TqvPageCreationSink sink;
    // The sink points at the member itself, so a Cancel raised by reject in mid-run is seen at
    // once.
    sink.Cancel = &Cancel;
    // Events run after each page's report, so that Cancel acts between pages.
    Creating->FollowProgress(sink, TqvPageCreationProgressPage::ConvertingText, true);
    // The job may be closed while events run. The guarded reference then gives null, and the stop
    // test ends the run as a Cancel would.
    TqvGuardedRef<TqvTreeObject> job(OpenJobObject());
    AddToActionLog(QStringLiteral("Add Pages: adding the checked files"));
    NewChangeGroup(cgsAddPages);
    // The message below lets events run: the first object is looked for after it.
    const TqvGuardedRef<TqvTreeObject> first = CreatePagesFromCheckedFiles(
        SelectFiles->RzCheckTree1, options, sink, Creating, [this, &job] { return Cancel || !job.Get(); },
        [] { return pagesFolder(); }, SkippedFiles);
    // Pages made before a Cancel stay, as one undo step.
    PostChanges();
    // Cleared before the message box and the closing steps: from here on reject closes the wizard
    // again instead of raising Cancel.
    FRunning = false;
    if (!SkippedFiles.isEmpty())
        DialogService()->MessageDlg(QStringLiteral("These files were not added, or not in full:\n\n%1")
                                        .arg(SkippedFiles.join(QStringLiteral("\n"))),
                                    mtWarning, mbOK);
    // Also reached after a Cancel, since the pages made until then remain in the job.
    if (TqvPage* page = FirstPageOf(first.Get()))
        PointerTools()->ShowPageInActivePlanView(page);
    if (Cancel) {
        // A cancelled run closes as rejected, so Execute returns false even if some pages were
        // added.
        QWizard::reject();
        return;
    }
    // Set before accept because the progress page's Complete hook reads it.
    FRunDone = true;
    accept();
}

// Shows the wizard modally and returns true when it was accepted. False does not prove the job
// unchanged, as a cancelled run keeps its finished pages.
bool TAddPagesForm::Execute(const QString& ADefaultDir, const QStringList& ADefaultSelectedFiles)
{
    TAddPagesForm form(QApplication::activeWindow());
    // A given folder replaces the remembered one that the constructor put in the box; an empty one
    // leaves it standing.
    if (!ADefaultDir.isEmpty()) {
        QSignalBlocker block(form.SelectFiles->BrowseFolder);
        form.SelectFiles->BrowseFolder->setCurrentText(ADefaultDir);
    }
    // Has to be set before exec, while the selection page has not been shown yet.
    form.SelectFiles->DefSelectedFiles = ADefaultSelectedFiles;
    AddToActionLog(QStringLiteral("Add Pages Wizard Shown"));
    if (OnShow)
        OnShow(&form);
    const int result = form.exec();
    AddToActionLog(QStringLiteral("Add Pages Wizard Closed"));
    return result == QDialog::Accepted;
}
