/*
 * Turns a plan room's XML document into pages of a job, either a new one or the open one. Execute
 * fetches the document (or takes the text kept with the open job), and LoadDocument shows its
 * folders and files as a tree with check boxes. Leaving the ready page runs PrepareDownload, which
 * downloads the ticked files into a temporary folder laid out like the tree. Entering the progress
 * page then queues WizardFinishButtonClick, which makes the job and creates pages from the files
 * it finds there. FTempDir is the only link between these two steps, so a file that did not arrive
 * simply gives no page.
 */
#include "online/NewFromPlanroomUnit.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvStrings.h"
#include "base/qvTransferWatch.h"
#include "base/qvTypedCharacter.h"
#include "base/qvWindows.h"
#include "jobs/NewJobUnit.h"
#include "jobs/qvJobLocations.h"
#include "jobs/qvOpenJobFromDialog.h"
#include "jobs/qvPageCreationWizard.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvServices.h"
#include "model/qvTextProperty.h"
#include "model/qvValue.h"
#include "online/DownloadFromWebForm.h"
#include "online/qvHTTP.h"
#include "online/qvPlanRoom.h"
#include "pages/gui/qvBalloonTip.h"
#include "pages/qvPageCreation.h"
#include "shell/MainUnit.h"
#include "shell/forms/WaitForm.h"
#include "shell/qvHelpVideos.h"

#include <cstring>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Caption of an extra top-level node. TreePath and DownloadTarget include it, so it also becomes
// the folder in which the pages ticked below it are made.
const QString cCurrentSet = QStringLiteral("Current Set");

QString newJobGroup() { return rs(713, QStringLiteral("New Job")); }
QLabel* planRoomLabel(const QString& AText, QWidget* AParent, const char* AName)
{
    auto* l = new QLabel(AText, AParent);
    l->setObjectName(QLatin1String(AName));
    l->setWordWrap(true);
    return l;
}

QLabel* note(const QString& AText, QWidget* AParent, const char* AName)
{
    QLabel* l = planRoomLabel(AText, AParent, AName);
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    return l;
}

QCheckBox* check(const QString& AText, QWidget* AParent, const char* AName)
{
    auto* c = new QCheckBox(AText, AParent);
    c->setObjectName(QLatin1String(AName));
    c->setChecked(true);
    return c;
}

// A segment of a download path: a valid file name that names no step.
QString safeSegment(const QString& ACaption)
{
    const QString s = MakeValidFilename(ACaption, QLatin1Char('-'));
    const QString t = s.trimmed();
    // DownloadTarget joins these segments with slashes, so ".." would lead out of a folder and an
    // empty one would vanish from the path. The trimmed text serves the test only: " .. " becomes
    // "-", while " A-1 " keeps its spaces.
    if (t.isEmpty() || t == QLatin1String(".") || t == QLatin1String(".."))
        return QStringLiteral("-");
    return s;
}

bool isWebLink(const QString& AAddress)
{
    // Decided by the scheme alone, in any case of letters. A bare path, an empty text and a
    // "file:" address are refused.
    const QString scheme = QUrl(AAddress).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
} // namespace

std::function<QString(QWidget*)> TNewFromPlanroomForm::ChooseLinkFile = [](QWidget* AParent) {
    // Made once and kept, so that it opens where it was left.
    static QFileDialog* dialog = nullptr;
    if (!dialog) {
        dialog = new QFileDialog(nullptr, QStringLiteral("Open"));
        dialog->setObjectName(QStringLiteral("PlanRoomLinkDialog"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(QStringLiteral("PlanRoom Files (*.qvx *.VorneLink *.VornePass *.osx *.QVX *.vornelink "
                                             "*.vornepass *.OSX)"));
        dialog->setDefaultSuffix(QStringLiteral("VorneLink"));
    }
    // The caller's window is the parent only while the dialog runs. It is taken off again
    // afterwards because a parent deletes its children, which would leave the static pointer
    // dangling. The window flags are passed along because setParent would otherwise turn the
    // dialog into a plain child widget.
    dialog->setParent(AParent, dialog->windowFlags());
    const bool ok = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    dialog->setParent(nullptr, dialog->windowFlags());
    return ok ? dialog->selectedFiles().constFirst() : QString();
};

// Empty unless set. Execute calls it with the filled wizard just before the wizard runs.
std::function<void(TNewFromPlanroomForm*)> TNewFromPlanroomForm::OnShow;

// Builds all pages in both modes and ties them to the run through their Validate, Enter and
// Complete hooks. Add-pages mode differs in its title and its start page.
TNewFromPlanroomForm::TNewFromPlanroomForm(QWidget* AOwner, bool AAddPages) : QWizard(AOwner), AddingPages(AAddPages)
{
    setObjectName(QStringLiteral("NewFromPlanroomForm"));
    setWindowTitle(AAddPages ? rs(42017, QStringLiteral("Add Pages from Planroom"))
                             : rs(42000, QStringLiteral("New Job from Planroom")));
    SetUpPlanWizard(this, QStringLiteral("New From Planroom"));

    // Job page.
    auto* job = new TqvHookedWizardPage;
    job->setObjectName(QStringLiteral("wpJobInfo"));
    job->setTitle(rs(42003, QStringLiteral("New Job")));
    job->setSubTitle(rs(42004, QStringLiteral("Enter the job # and description, then select the \"New Job Location\" "
                                              "for the job.  This is where the job information and digital plan "
                                              "files will be stored.")));
    NewJobInfoFields(job, this, true, JobNumber, txtDescription, Memo1, cmbJobLocations, cmbMeasurementType);
    auto* form = new QFormLayout;
    form->addRow(planRoomLabel(rs(42010, QStringLiteral("Job/Quote #:")), job, "lblJobNumber"), JobNumber);
    form->addRow(planRoomLabel(rs(38, QStringLiteral("Description:")), job, "lblDescription"), txtDescription);
    form->addRow(planRoomLabel(rs(39, QStringLiteral("Notes:")), job, "lblNotes"), Memo1);
    form->addRow(planRoomLabel(rs(42012, QStringLiteral("Measurement Type:")), job, "lblMeasurementType"), cmbMeasurementType);
    form->addRow(planRoomLabel(rs(42011, QStringLiteral("New Job Location:")), job, "lblNewJobLocation"), cmbJobLocations);
    auto* jobLayout = new QVBoxLayout(job);
    jobLayout->addLayout(form);
    jobLayout->addStretch(1);
    // Checks the number before the location and points at the first field that fails. False keeps
    // the wizard on this page.
    job->Validate = [this] {
        HideBalloonTip();
        const QString error = JobNumberError(JobNumber->text());
        if (!error.isEmpty()) {
            ShowRefusalBalloon(JobNumber, 3, QString(), error, cWizardBalloonTime);
            return false;
        }
        if (!SelectedStorage()) {
            ShowRefusalBalloon(cmbJobLocations, 3, QString(),
                               rs(234, QStringLiteral("Please select a location for the new job!")), cWizardBalloonTime);
            return false;
        }
        return true;
    };
    connect(JobNumber, &QLineEdit::textChanged, this, [] { HideBalloonTip(); });
    setPage(wpJobInfo, job);

    // File page.
    auto* files = new TqvHookedWizardPage;
    files->setObjectName(QStringLiteral("wpSelectFiles"));
    files->setTitle(rs(42005, QStringLiteral("Image Files")));
    files->setSubTitle(
        rs(42006, QStringLiteral("Select the image files for the digital plans that you want on this job.")));
    RzCheckTree1 = new QTreeWidget(files);
    RzCheckTree1->setObjectName(QStringLiteral("RzCheckTree1"));
    RzCheckTree1->setHeaderHidden(true);
    (new QVBoxLayout(files))->addWidget(RzCheckTree1);
    connect(RzCheckTree1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* AItem) { ItemChanged(AItem); });
    // Mouse presses in an item view arrive at its viewport, so a filter on the tree itself would
    // miss them.
    RzCheckTree1->viewport()->installEventFilter(this);
    setPage(wpSelectFiles, files);

    // Conversion page.
    auto* convert = new TqvHookedWizardPage;
    convert->setObjectName(QStringLiteral("wpConvert"));
    convert->setTitle(rs(9040, QStringLiteral("Convert Settings")));
    convert->setSubTitle(rs(9041, QStringLiteral("Select the settings for converting image files to be used by <>.")));
    auto* grpPDF = new QGroupBox(QStringLiteral(" PDF "), convert);
    grpPDF->setObjectName(QStringLiteral("grpPDF"));
    cbConvertPDF = check(rs(9046, QStringLiteral("Convert PDF files to TIF")), grpPDF, "cbConvertPDF");
    cmbFormat = new QComboBox(grpPDF);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    // Options passes on the index of the chosen entry, so the order of these texts carries
    // meaning.
    cmbFormat->addItems({QStringLiteral("Black & White"), QStringLiteral("Grayscale (16 shades)"),
                         QStringLiteral("Grayscale (256 shades)"), QStringLiteral("16 Color"),
                         QStringLiteral("256 Color"), QStringLiteral("True Color (32 bit)")});
    DPI = new QSpinBox(grpPDF);
    DPI->setObjectName(QStringLiteral("DPI"));
    DPI->setRange(10, 2000);
    DPI->setValue(200);
    auto* pdfLayout = new QVBoxLayout(grpPDF);
    auto* pdfForm = new QFormLayout;
    pdfLayout->addLayout(pdfForm);
    pdfForm->addRow(cbConvertPDF);
    pdfForm->addRow(planRoomLabel(rs(9048, QStringLiteral("Format:")), grpPDF, "lblFormat"), cmbFormat);
    pdfForm->addRow(planRoomLabel(rs(9047, QStringLiteral("DPI for TIF Files:")), grpPDF, "lblDPI"), DPI);
    pdfLayout->addWidget(note(rs(9049, QStringLiteral("*note:  Although <> will load PDF files, you may want to convert "
                                                 "them to TIF for better performance.")),
                         grpPDF, "lblPDFNote"));
    // Without the conversion both settings are greyed, though Options still reads their values.
    connect(cbConvertPDF, &QCheckBox::toggled, this, [this](bool AOn) {
        cmbFormat->setEnabled(AOn);
        DPI->setEnabled(AOn);
    });
    auto* grpMulti = new QGroupBox(rs(9043, QStringLiteral(" Multi-Page TIF")), convert);
    grpMulti->setObjectName(QStringLiteral("grpMultiPageTIF"));
    cbMultiPageTiff =
        check(rs(9074, QStringLiteral("Split multi-page TIF files into separate files.")), grpMulti, "cbMultiPageTiff");
    auto* multi = new QVBoxLayout(grpMulti);
    multi->addWidget(cbMultiPageTiff);
    multi->addWidget(note(rs(42007, QStringLiteral("*note: <> will only show the first image in multi-page TIF files "
                                                   "if not split to seperate files.")),
                          grpMulti, "lblMultiNote"));
    auto* grpLarge = new QGroupBox(rs(9044, QStringLiteral(" Large TIF files ")), convert);
    grpLarge->setObjectName(QStringLiteral("grpLargeTIF"));
    cbDownsize = check(rs(9075, QStringLiteral("Downsize large TIF files.")), grpLarge, "cbDownsize");
    (new QVBoxLayout(grpLarge))->addWidget(cbDownsize);
    auto* grpOther = new QGroupBox(rs(9042, QStringLiteral(" Other Formats ")), convert);
    grpOther->setObjectName(QStringLiteral("grpOtherFormat"));
    cbCPC = check(rs(9070, QStringLiteral("Convert CPC files to TIF")), grpOther, "cbCPC");
    cbCAL = check(rs(9071, QStringLiteral("Convert CAL files to TIF")), grpOther, "cbCAL");
    cbDJVU = check(rs(9072, QStringLiteral("Convert DJVU files to TIF")), grpOther, "cbDJVU");
    auto* other = new QVBoxLayout(grpOther);
    other->addWidget(cbCPC);
    other->addWidget(cbCAL);
    other->addWidget(cbDJVU);
    other->addWidget(note(rs(9073, QStringLiteral("*note: <> will not be able to load these formats if they are not "
                                                  "converted.")),
                          grpOther, "lblOtherNote"));
    auto* convertLayout = new QVBoxLayout(convert);
    convertLayout->addWidget(grpPDF);
    convertLayout->addWidget(grpMulti);
    convertLayout->addWidget(grpLarge);
    convertLayout->addWidget(grpOther);
    convertLayout->addStretch(1);
    setPage(wpConvert, convert);

    // Ready page.
    auto* ready = new TqvHookedWizardPage;
    ready->setObjectName(QStringLiteral("wpReady"));
    ready->setTitle(rs(42008, QStringLiteral("Ready to Download Files")));
    ready->setSubTitle(
        rs(42009, QStringLiteral("<> is now ready to download your planroom files.  Click \"Finish\" to continue.")));
    lblReady = planRoomLabel(QStringLiteral("<> is now ready to download your planroom files.\n\n")
                         + rs(42013, QStringLiteral("Once you click \"Finish\", <> will create download and convert "
                                                    "the image files, and then the job will be reloaded.")),
                     ready, "lblReady");
    (new QVBoxLayout(ready))->addWidget(lblReady);
    // A commit page shows the commit button, here labelled "Finish", in place of Next, and QWizard
    // offers no way back once it is left. The ticks therefore cannot change after the download was
    // made from them.
    ready->setCommitPage(true);
    ready->setButtonText(QWizard::CommitButton, QStringLiteral("Finish"));
    ready->Validate = [this] { return PrepareDownload(); };
    setPage(wpReady, ready);

    // Progress page.
    auto* creating = Creating = new TqvPageCreationProgressPage(rs(9078, QStringLiteral("Downsizing...")), true);
    creating->setTitle(rs(42001, QStringLiteral("Copying PlanRoom Files")));
    creating->setSubTitle(rs(42002, QStringLiteral("<> is now copying your image files into the job.")));
    // Keeps the page incomplete until the run has succeeded.
    creating->Complete = [this] { return FRunDone; };
    creating->Enter = [this] {
        // Queued, so that the page change can finish before the long run starts. Called directly,
        // the run would work inside the entering of the page and could close the wizard from
        // there.
        QMetaObject::invokeMethod(this, [this] { WizardFinishButtonClick(); }, Qt::QueuedConnection);
    };
    setPage(wpCreating, creating);

    // In add-pages mode the job page is passed over.
    if (AddingPages) {
        // The page still exists, as its fields are read and filled in this mode too; the wizard
        // just starts behind it.
        job->setEnabled(false);
        setStartId(wpSelectFiles);
    }
    // The job page's list, filled as the form is built (in both modes).
    FillLocations();

    // "<>" is the product's name.
    const auto fix = [](const QString& AText) { return QString(AText).replace(QStringLiteral("<>"), cProductName); };
    // Has to come after all pages are built, since findChildren returns only labels that already
    // exist. Titles and subtitles are properties of the pages and are changed separately.
    for (int id : pageIds()) {
        QWizardPage* p = page(id);
        p->setTitle(fix(p->title()));
        p->setSubTitle(fix(p->subTitle()));
    }
    for (QLabel* l : findChildren<QLabel*>())
        l->setText(fix(l->text()));
    resize(660, 640);
}

TNewFromPlanroomForm::~TNewFromPlanroomForm()
{
    HideBalloonTip();
    ClearTree();
}

// ---- Locations ----------------------------------------------------------------------------

void TNewFromPlanroomForm::FillLocations()
{
    // FLocations runs parallel to the entries of the box: entry 2 of the box is FLocations[2]. The
    // first is preselected; with no location the index is -1.
    FLocations = FillJobLocations(cmbJobLocations);
    cmbJobLocations->setCurrentIndex(FLocations.isEmpty() ? -1 : 0);
}

TqvTreeObject* TNewFromPlanroomForm::SelectedStorage() const
{
    const int i = cmbJobLocations->currentIndex();
    // Null means that no location is chosen. The job page, PrepareDownload and MakeJob each test
    // for it.
    return i >= 0 && i < FLocations.size() ? FLocations[i].Get() : nullptr;
}

// ---- Job number -----------------------------------------------------------------------------

bool TNewFromPlanroomForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == JobNumber && AEvent->type() == QEvent::KeyPress) {
        // Only typed characters are judged: Enter goes on to the page.
        const QChar typed = TypedCharacter(static_cast<QKeyEvent*>(AEvent));
        // True swallows the key. JobNumberKeyPress has shown the reason by then.
        if (!typed.isNull() && !JobNumberKeyPress(typed))
            return true;
    } else if (AWatched == RzCheckTree1->viewport() && AEvent->type() == QEvent::MouseButtonPress) {
        HideBalloonTip();
    }
    return QWizard::eventFilter(AWatched, AEvent);
}

// Judges a single typed character and returns whether it may enter the field. An accepted one also
// takes away the balloon of an earlier refusal. The finished text is judged again by
// JobNumberError when the page is left.
bool TNewFromPlanroomForm::JobNumberKeyPress(QChar AKey)
{
    if (cJobNumberRefusedChars.contains(AKey)) {
        ShowBalloonTip(JobNumber, 3, QString(),
                       rs(42016, QStringLiteral("Job number cannot include the following characters:"))
                           + QStringLiteral("\n/\\:*?\"<>|"),
                       cWizardBalloonTime);
        return false;
    }
    HideBalloonTip();
    return true;
}

// ---- The tree -----------------------------------------------------------------------------

TTreeData* TNewFromPlanroomForm::NodeData(const QTreeWidgetItem* ANode) const
{
    if (!ANode)
        return nullptr;
    // File nodes carry an index into FTreeData; folders carry none and give null. Two nodes can
    // share one index, and ClearTree ends the validity of all of them.
    const QVariant v = ANode->data(0, DataRole);
    if (!v.isValid())
        return nullptr;
    const int i = v.toInt();
    return i >= 0 && size_t(i) < FTreeData.size() ? FTreeData[size_t(i)].get() : nullptr;
}

QString TNewFromPlanroomForm::TreePath(const QTreeWidgetItem* ANode)
{
    // Collected from the node up to the root, each caption put in front: "A-1.pdf" in "Arch" in
    // "Plans" gives "Plans\Arch\A-1.pdf".
    QStringList parts;
    for (const QTreeWidgetItem* n = ANode; n; n = n->parent())
        parts.prepend(n->text(0));
    return parts.join(QLatin1Char('\\'));
}

bool TNewFromPlanroomForm::PageExists(TqvTreeObject* AJob, const QString& ATreePath) const
{
    if (!AJob)
        return false;
    QString path = ATreePath;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Only a dot in the last segment starts an extension. "Rev.2\A-1.pdf" becomes "Rev.2\A-1",
    // while "Rev.2\A-1" stays whole because its dot comes before the backslash.
    if (dot > path.lastIndexOf(QLatin1Char('\\')))
        path.truncate(dot);
    // Walked by name: a name from the plan room is never read as path syntax.
    TqvTreeObject* o = AJob->Items()->ByName(cJobPagesFolder);
    const QStringList segments = path.split(QLatin1Char('\\'));
    // Goes through the folders, that is all segments but the last, and stops with null at the
    // first one the job does not have.
    for (qsizetype i = 0; o && i + 1 < segments.size(); ++i)
        o = o->Items()->ByName(segments[i]);
    if (!o)
        return false;
    // A drawing of several sheets that was split or converted left its
    // first sheet's page in place of a page of its own name.
    const QString name = segments.constLast();
    // Matches the page name formula in Options: the sheets of "A-1.pdf" are named "A-1 - 1", "A-1
    // - 2" and so on, so finding the first is enough.
    return o->Items()->ByName(name) || o->Items()->ByName(name + QStringLiteral(" - 1"));
}

QList<QTreeWidgetItem*> TNewFromPlanroomForm::AllNodes() const
{
    // Each node comes before its children. PrepareDownload queues in this order, and LoadDocument
    // walks the list backwards to get the children first.
    QList<QTreeWidgetItem*> r;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* ANode) {
        r << ANode;
        for (int i = 0; i < ANode->childCount(); ++i)
            walk(ANode->child(i));
    };
    for (int i = 0; i < RzCheckTree1->topLevelItemCount(); ++i)
        walk(RzCheckTree1->topLevelItem(i));
    return r;
}

bool TNewFromPlanroomForm::LoadDocument(const QString& AText, bool AutoCheckNew, QString& AError)
{
    ClearTree();
    // Made before the document's nodes, so that it stands at the top. LoadXMLFolder adds the
    // current files to it; if none came, it is deleted below and its pointer cleared.
    FCurrentSetNode = new QTreeWidgetItem(RzCheckTree1, {cCurrentSet});
    FCurrentSetNode->setFlags(FCurrentSetNode->flags() | Qt::ItemIsUserCheckable);
    FCurrentSetNode->setCheckState(0, Qt::Unchecked);
    pugi::xml_document doc;
    if (!ParsePlanRoomDocument(AText, doc, AError))
        return false;
    // Set only once the text has been parsed. MakeJob stores it with the job.
    LinkData = PlanRoomDocumentText(doc);
    // Setting states and data below emits itemChanged. The flag keeps ItemChanged from spreading
    // ticks through a half-built tree, so each way out from here has to clear it.
    FCascading = true;
    for (pugi::xml_node project : doc.children("Project")) {
        for (pugi::xml_node child : project.children()) {
            if (std::strcmp(child.name(), "Name") == 0) {
                // Proposes the project's name as the job number; the user can still change it on
                // the job page.
                JobNumber->setText(QString::fromUtf8(child.text().get()).trimmed());
            } else if (std::strcmp(child.name(), "Documents") == 0) {
                for (pugi::xml_node folder : child.children()) {
                    // The outer folders get no node of their own: what they hold goes to the top
                    // level of the tree.
                    LoadXMLFolder(folder, nullptr, AddingPages, false, AutoCheckNew);
                    // Gives a Cancel on the wait form the chance to arrive while a large document
                    // loads. This way out also returns false, and Execute tells it from an
                    // unreadable document by the flag.
                    QCoreApplication::processEvents();
                    if (CancelPlanroomDownload) {
                        FCascading = false;
                        return false;
                    }
                }
            }
        }
    }
    // Folders show the state of what they hold.
    const QList<QTreeWidgetItem*> nodes = AllNodes();
    // Backwards, so that a folder is judged after the folders inside it have their final state.
    for (auto n = nodes.crbegin(); n != nodes.crend(); ++n)
        if ((*n)->childCount() > 0)
            UpdateParentState(*n);
    FCascading = false;
    if (FCurrentSetNode->childCount() == 0) {
        delete FCurrentSetNode;
        FCurrentSetNode = nullptr;
    }
    RzCheckTree1->expandAll();
    return true;
}

// Adds one folder element and all below it to the tree, in the document's order. A null ATreeNode
// stands for the top level. With GrayIfExists, files whose page the job already has are fixed;
// with AutoCheckNew, files with a SyncCount of 0 start ticked. Elements other than folders and
// files are passed over.
void TNewFromPlanroomForm::LoadXMLFolder(const pugi::xml_node& ANode, QTreeWidgetItem* ATreeNode, bool GrayIfExists,
                                         bool AddRootToTree, bool AutoCheckNew)
{
    if (std::strcmp(ANode.name(), "Folder") != 0)
        return;
    const auto newNode = [this](QTreeWidgetItem* AParent, const QString& ACaption) {
        auto* n = AParent ? new QTreeWidgetItem(AParent, {ACaption}) : new QTreeWidgetItem(RzCheckTree1, {ACaption});
        n->setFlags(n->flags() | Qt::ItemIsUserCheckable);
        n->setCheckState(0, Qt::Unchecked);
        return n;
    };
    const auto caption = [](const pugi::xml_node& AElement) {
        return MakeValidFilename(QString::fromUtf8(AElement.attribute("Name").value()), QLatin1Char('-'));
    };
    QTreeWidgetItem* parent = ATreeNode;
    if (AddRootToTree)
        parent = newNode(ATreeNode, caption(ANode));
    // Looked up only when existing pages are to be marked. With null, PageExists answers false for
    // each file.
    TqvTreeObject* job = GrayIfExists ? TqvAlias::GetLinkedObject(Job()) : nullptr;
    for (pugi::xml_node child : ANode.children()) {
        if (std::strcmp(child.name(), "Folder") == 0) {
            LoadXMLFolder(child, parent, GrayIfExists, true, AutoCheckNew);
            continue;
        }
        if (std::strcmp(child.name(), "File") != 0)
            continue;
        auto data = std::make_unique<TTreeData>();
        data->Link = QString::fromUtf8(child.text().get()).trimmed();
        data->SyncCount = PlanRoomSyncCount(child);
        data->HasNextID = bool(child.attribute("NextID"));
        // The position the entry gets with the push_back below, taken before the list grows.
        const int index = int(FTreeData.size());
        // A file with a NextID is not current, even when it has a CurrentID.
        const bool current = !data->HasNextID && bool(child.attribute("CurrentID"));
        // Read before the move, which leaves data null.
        const int syncCount = data->SyncCount;
        FTreeData.push_back(std::move(data));
        QList<QTreeWidgetItem*> nodes{newNode(parent, caption(child))};
        // A current file gets a second node with the same index. The two are ticked independently,
        // and with both ticked the file is downloaded once for each place.
        if (current && FCurrentSetNode)
            nodes << newNode(FCurrentSetNode, caption(child));
        for (QTreeWidgetItem* n : nodes) {
            n->setData(0, DataRole, index);
            // Comes before the test for an existing page, which may overrule the tick. A page the
            // job has ends up partly ticked, and PrepareDownload takes only fully ticked nodes.
            if (AutoCheckNew && syncCount == 0)
                n->setCheckState(0, Qt::Checked);
            // Each node is looked up by its own path, so a drawing can be there in its folder and
            // still be lacking in the current set.
            if (GrayIfExists && PageExists(job, TreePath(n))) {
                // The job has it: partly ticked, grey and fixed.
                n->setCheckState(0, Qt::PartiallyChecked);
                n->setFlags(n->flags() & ~Qt::ItemIsUserCheckable);
                n->setData(0, FixedRole, true);
                n->setForeground(0, QColor(Qt::gray));
            }
            // Set last, so red wins over grey for a file that is both.
            if (syncCount == 0)
                n->setForeground(0, QColor(Qt::red));
        }
    }
}

// Carries a change of one node through the tree: first down to everything below it, then up to the
// folders above. In a folder with A, B and a fixed C, ticking the folder ticks A and B and leaves
// C alone.
void TNewFromPlanroomForm::ItemChanged(QTreeWidgetItem* AItem)
{
    if (FCascading || !AItem)
        return;
    // The calls below emit itemChanged themselves; without the flag each of them would start a
    // cascade of its own.
    FCascading = true;
    const Qt::CheckState state = AItem->checkState(0);
    // A partial state says nothing definite about the children, so it is not passed down.
    if (state != Qt::PartiallyChecked) {
        std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* ANode) {
            for (int i = 0; i < ANode->childCount(); ++i) {
                QTreeWidgetItem* c = ANode->child(i);
                if (!c->data(0, FixedRole).toBool())
                    c->setCheckState(0, state);
                down(c);
            }
        };
        down(AItem);
    }
    // From the nearest folder to the root, because each one is judged by the new state of the one
    // below.
    for (QTreeWidgetItem* p = AItem->parent(); p; p = p->parent())
        UpdateParentState(p);
    FCascading = false;
}

// Derives a folder's state from its direct children, so the folders inside it must be up to date
// first. Fixed children do not count: ticked, ticked and fixed gives ticked; ticked and unticked
// gives partly ticked.
void TNewFromPlanroomForm::UpdateParentState(QTreeWidgetItem* AFolder)
{
    bool anyChecked = false, anyUnchecked = false, anyPartial = false;
    for (int i = 0; i < AFolder->childCount(); ++i) {
        QTreeWidgetItem* c = AFolder->child(i);
        if (c->data(0, FixedRole).toBool())
            continue;
        switch (c->checkState(0)) {
        case Qt::Checked: anyChecked = true; break;
        case Qt::Unchecked: anyUnchecked = true; break;
        default: anyPartial = true; break;
        }
    }
    // Nothing but fixed children, so there is nothing to derive and the folder keeps its state.
    if (!anyChecked && !anyUnchecked && !anyPartial)
        return;
    AFolder->setCheckState(0, anyPartial || (anyChecked && anyUnchecked) ? Qt::PartiallyChecked
                                                                         : anyChecked ? Qt::Checked : Qt::Unchecked);
}

// Empties the nodes and their data together, since the nodes hold indexes into FTreeData. The
// clear also deletes the current set's node, so the pointer to it has to be reset.
void TNewFromPlanroomForm::ClearTree()
{
    FCascading = true;
    RzCheckTree1->clear();
    FCascading = false;
    FCurrentSetNode = nullptr;
    FTreeData.clear();
}

// ---- Finish --------------------------------------------------------------------------------

TqvPageCreationOptions TNewFromPlanroomForm::Options() const
{
    TqvPageCreationOptions o;
    o.ConvertPDF = cbConvertPDF->isChecked();
    o.ImageFormat = cmbFormat->currentIndex();
    o.DPI = DPI->value();
    o.SplitMultiPageTiff = cbMultiPageTiff->isChecked();
    o.Downsize = cbDownsize->isChecked();
    // A drawing of several sheets gives "<name> - <n>" pages; every CAD
    // layout becomes a page.
    o.UsePageNameDefault = false;
    o.PageNameFormula = QStringLiteral("[Title][-][Pg#]");
    o.SkipEmptyLayouts = false;
    return o;
}

// Gives the file a node is downloaded to, with the tree's folders repeated below AFolder:
// "A-1.pdf" in "Arch" becomes "Arch/A-1.pdf" there. The run reads the job's folders back from this
// layout.
QString TNewFromPlanroomForm::DownloadTarget(const QString& AFolder, const QTreeWidgetItem* ANode)
{
    QStringList parts;
    for (const QTreeWidgetItem* n = ANode; n; n = n->parent())
        parts.prepend(safeSegment(n->text(0)));
    const QString base = QDir::cleanPath(AFolder);
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    // Empty when the cleaned path does not lie below the folder. PrepareDownload then logs the
    // file and leaves it out.
    return target.startsWith(base + QLatin1Char('/')) ? target : QString();
}

QStringList TNewFromPlanroomForm::ListFiles(const QString& AFolder)
{
    QStringList r;
    const QDir dir(AFolder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        r << f.absoluteFilePath();
    for (const QFileInfo& d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (!d.isSymLink())
            r << ListFiles(d.absoluteFilePath());
    return r;
}

// Runs as the ready page's check: false keeps the wizard there, true leads on to the progress
// page. It also returns true with nothing ticked, and the run then makes the job without any new
// pages.
bool TNewFromPlanroomForm::PrepareDownload()
{
    HideBalloonTip();
    // 1. A location (the open job in add-pages mode).
    if (!AddingPages && !SelectedStorage()) {
        // Queued, because the wizard is still busy leaving the page; this check has to return
        // false before restart() may change pages.
        QMetaObject::invokeMethod(
            this,
            [this] {
                restart();
                // The hint once the job page shows.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        // Focus first: a focus change withdraws the tip.
                        cmbJobLocations->setFocus();
                        ShowBalloonTip(cmbJobLocations, 3, QString(),
                                       rs(234, QStringLiteral("Please select a location for the new job!")),
                                       cWizardBalloonTime);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return false;
    }
    // 2. The temporary folder, removed again whatever happens.
    const QString temp = QDir(ProgramDataFolder()).filePath(QStringLiteral("Temp"));
    // QTemporaryDir makes only its own folder, so the one above it has to exist first.
    QDir().mkpath(temp);
    // Named with the process id: two running instances share the folder.
    FTempDir = std::make_unique<QTemporaryDir>(QDir(temp).filePath(
        QStringLiteral("PlanRoomDownload-%1-XXXXXX").arg(QCoreApplication::applicationPid())));
    if (!FTempDir->isValid()) {
        FTempDir.reset();
        DialogService()->MessageDlg(rs(42020, QStringLiteral("Unable to create temporary folder.")), mtError, mbOK);
        return false;
    }
    // 3. The ticked drawings, in tree order.
    std::unique_ptr<TDownloadFromWebForm> download(TqvForm::Create<TDownloadFromWebForm>());
    int queued = 0;
    for (QTreeWidgetItem* n : AllNodes()) {
        const TTreeData* data = NodeData(n);
        // Leaves out folders, which have no data, and the partly ticked files the job already has.
        if (!data || n->checkState(0) != Qt::Checked)
            continue;
        const QString target = DownloadTarget(FTempDir->path(), n);
        // One file without a usable path or web address is logged and skipped; the others still
        // download.
        if (target.isEmpty() || !isWebLink(data->Link)) {
            AddToActionLog(QStringLiteral("***Plan room file not downloaded: ") + TreePath(n) + QStringLiteral(" - ")
                           + data->Link);
            continue;
        }
        download->Add(data->Link, target);
        ++queued;
    }
    // The result is not looked at, since it does not tell a full run from a cancelled one. What
    // counts is which files are in the folder afterwards. The call returns only when the dialog
    // has closed.
    if (queued > 0)
        download->Execute();
    return true;
}

TqvTreeObject* TNewFromPlanroomForm::MakeJob()
{
    TqvTreeObject* job = nullptr;
    if (AddingPages) {
        // The pages join the open job; it stays open.
        job = TqvAlias::GetLinkedObject(Job());
        // Thrown rather than shown: WizardFinishButtonClick closes the wizard first and then
        // passes the error on.
        if (!job)
            throw EqvException(QStringLiteral("No job is open to add the plan room's pages to."));
    } else {
        TqvTreeObject* storage = SelectedStorage();
        if (!storage)
            throw EqvException(rs(234, QStringLiteral("Please select a location for the new job!")));
        // A location without a jobs folder gets one named "Jobs".
        TqvTreeObject* jobs = JobsFolderOf(storage);
        if (!jobs)
            jobs = storage->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        const QString number = JobNumber->text().trimmed();
        // A job that already has this number is used again, and its description, notes,
        // measurement type and link are overwritten from the wizard.
        job = jobs->Items()->ByName(number);
        if (!job)
            job = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), number);
        job->SetType(QStringLiteral("Job"));
        job->Properties()->SetValue(QStringLiteral("Description"), Value(txtDescription->text()));
        job->Properties()->SetValue(QStringLiteral("Notes"), Value(Memo1->toPlainText()),
                                    TqvMemoProperty::StaticClass());
        job->SetMeasurementType(cmbMeasurementType->currentText());
        job->Properties()->SetValue(QString::fromLatin1(cPlanRoomLink), Value(Link));
    }
    // Stored in both modes, so the job keeps the document last loaded. The address above is stored
    // for a new job only: in add-pages mode Link holds the document's text instead.
    job->Properties()->SetValue(QString::fromLatin1(cPlanRoomLinkData), Value(PlanRoomDataToStore(LinkData)),
                                TqvMemoProperty::StaticClass());
    return job;
}

// The run behind the progress page: makes or finds the job, then creates pages from each
// downloaded file. An error is held in failure until the temporary folder is gone, the changes are
// posted and the wizard is closed; only then is it thrown on.
void TNewFromPlanroomForm::WizardFinishButtonClick()
{
    // Events run during the work, so a second call could arrive in the middle of it or after its
    // end.
    if (FRunning || FRunDone)
        return;
    FRunning = true;
    SkippedFiles.clear();
    std::exception_ptr failure;
    TqvTreeObject* job = nullptr;
    NewChangeGroup(newJobGroup());
    try {
        job = MakeJob();
        FJob = job;
        TqvTreeObject* pages = job->Items()->FindOrNew(cJobPagesFolder, TqvFolder::StaticClass());
        // From here on the files on disk are the only source; the tree is not read again.
        ClearTree();
        const QString temp = FTempDir ? FTempDir->path() : QString();
        const QStringList files = temp.isEmpty() ? QStringList() : ListFiles(temp);
        const TqvPageCreationOptions options = Options();
        TqvPageCreationSink sink;
        // The page making watches the same flag that reject() sets, so Cancel can also take effect
        // within a file.
        sink.Cancel = &Cancel;
        const auto convertText = [](int APage, int ACount) {
            QString format = rs(203, QStringLiteral("Converting to Tif - Page %d of %d"));
            // Turns the two "%d" into "%1" and "%2", in order, for arg(). Page 3 of 12 then reads
            // "Converting to Tif - Page 3 of 12 ...".
            for (const char* place : {"%1", "%2"}) {
                const qsizetype at = format.indexOf(QStringLiteral("%d"));
                if (at >= 0)
                    format.replace(at, 2, QLatin1String(place));
            }
            return format.arg(APage).arg(ACount) + QStringLiteral(" ...");
        };
        Creating->FollowProgress(sink, convertText, true);
        QProgressBar* filesBar = Creating->ProgressBar1;
        filesBar->setRange(0, int(files.size()));
        filesBar->setValue(0);
        TqvObject::BeginUpdate(job);
        // The inner block exists so that EndUpdate matches BeginUpdate on an error too.
        try {
            // Cancel ends the loop before the next file. The pages made so far stay, and the run
            // goes on to its normal end.
            for (qsizetype i = 0; i < files.size() && !Cancel; ++i) {
                const QString& file = files[i];
                Creating->DownloadFileName->setText(QDir::toNativeSeparators(file));
                filesBar->setValue(int(i));
                // Draws the new file name and lets a click on Cancel reach reject().
                QCoreApplication::processEvents();
                // The path below the temporary folder names the job's folder: "Arch/East/A-1.tif"
                // goes to "Arch\East" under the pages folder. A file at the top gives "." and goes
                // into the pages folder itself.
                const QString folderPath = QFileInfo(QDir(temp).relativeFilePath(file)).path();
                TqvTreeObject* folder = pages;
                if (folderPath != QLatin1String("."))
                    folder = pages->ForceFolders(QString(folderPath).replace(QLatin1Char('/'), QLatin1Char('\\')));
                if (!folder)
                    continue;
                QString error;
                CreatePagesFromFile(folder, maIntoBottom, file, options, sink, error);
                // A drawing that does not load is passed over.
                if (!error.isEmpty()) {
                    SkippedFiles << error;
                    AddToActionLog(QStringLiteral("***Plan room file skipped: ") + error);
                }
            }
            filesBar->setValue(filesBar->maximum());
        } catch (...) {
            TqvObject::EndUpdate(job);
            throw;
        }
        TqvObject::EndUpdate(job);
    } catch (...) {
        failure = std::current_exception();
    }
    // The downloaded files are deleted here, after success and failure alike.
    FTempDir.reset();
    // PostChanges runs after a failure too, but a job is opened or the forms refreshed only after
    // success. An error raised here never replaces an earlier one.
    try {
        PostChanges();
        if (!failure && !AddingPages) {
            OpenJobFromDialog(job, this, Creating->DownloadFileName);
            ShowOpenJobsFirstPage();
        }
        else if (!failure && qvFormList())
            qvFormList()->RefreshForms();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    FRunning = false;
    if (failure) {
        // Before the rethrow, since nothing after it would run to close the wizard.
        done(QDialog::Rejected);
        std::rethrow_exception(failure);
    }
    AddToActionLog(AddingPages ? QStringLiteral("Pages added from Planroom") : QStringLiteral("New Job From Planroom created: ") + job->GetName());
    // Completes the progress page and keeps the run from starting again.
    FRunDone = true;
    done(QDialog::Accepted);
}

int TNewFromPlanroomForm::nextId() const
{
    // Ends the wizard at the progress page whatever ids the pages have; the others follow in the
    // order of their ids.
    if (currentId() == wpCreating)
        return -1;
    return QWizard::nextId();
}

void TNewFromPlanroomForm::reject()
{
    // Cancel during the run stops the page making; the run closes the wizard.
    if (FRunning) {
        // Read by the file loop and, through the sink, by the page making.
        Cancel = true;
        return;
    }
    QWizard::reject();
}

// Each way of closing passes here, so a wizard left after the download still removes its temporary
// folder. After a run the folder is already gone and the reset does nothing.
void TNewFromPlanroomForm::done(int AResult)
{
    HideBalloonTip();
    FTempDir.reset();
    QWizard::done(AResult);
}

// ---- Execute ---------------------------------------------------------------------------------

bool TNewFromPlanroomForm::Execute(const QString& aLink, bool AddPages, bool AutoCheckNew)
{
    QWidget* owner = QApplication::activeWindow();
    TNewFromPlanroomForm form(owner, AddPages);
    form.CancelPlanroomDownload = false;
    QString text;
    // When adding pages nothing is fetched: the text comes from the open job and aLink is not
    // used.
    if (AddPages) {
        TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
        form.Link = PlanRoomDataOf(job);
        if (!job || form.Link.isEmpty()) {
            DialogService()->MessageDlg(PlanRoomConnectError() + QStringLiteral("\n\nThe open job has no plan room link."),
                                        mtError, mbOK);
            return false;
        }
        text = form.Link;
    } else {
        form.Link = aLink;
    }
    std::unique_ptr<TWaitForm> wait;
    if (!AddPages) {
        wait = std::make_unique<TWaitForm>(QStringLiteral("Downloading Planroom File"), owner,
                                           form.CancelPlanroomDownload);
        TqvHTTP http;
        // With http as the context the connection ends when http goes, which is earlier than the
        // button.
        QObject::connect(wait->btnCancel, &QPushButton::clicked, &http, [&http] {
            if (http.Busy())
                http.Disconnect();
        });
        // Catches a cancel that was set without a click on the button, or before the transfer had
        // begun.
        http.OnWork = [&](qint64) {
            if (form.CancelPlanroomDownload && http.Busy())
                http.Disconnect();
        };
        QString error;
        bool ok = false;
        {
            // Its block ends the hourglass before a message can appear.
            TqvCursorScope cursor(crHourGlass);
            try {
                if (!isWebLink(form.Link))
                    throw EqvException(QStringLiteral("Not a web address: \"%1\"").arg(form.Link));
                text = http.Get(form.Link);
                ok = true;
            } catch (const EqvException& e) {
                error = e.Message();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        }
        if (!ok) {
            // The wait window goes first, so that it does not stand beside the message.
            wait.reset();
            AddToActionLog(QStringLiteral("***Plan room download failed: ") + error);
            if (!TqvTransferWatch::ProgramClosing())
                DialogService()->MessageDlg(PlanRoomConnectError() + QStringLiteral("\n\n") + error, mtError, mbOK);
            return false;
        }
        // The cancel may have come too late to stop the transfer; the text is then dropped without
        // a message.
        if (form.CancelPlanroomDownload)
            return false;
    }
    if (MainForm) {
        MainForm->raise();
        MainForm->activateWindow();
    }
    QString error;
    if (!form.LoadDocument(text, AutoCheckNew, error)) {
        wait.reset();
        if (form.CancelPlanroomDownload)
            return false;
        // A text that is not a project document changes nothing.
        AddToActionLog(QStringLiteral("***Plan room document not readable: ") + error);
        DialogService()->MessageDlg(PlanRoomConnectError() + QStringLiteral("\n\n") + error, mtError, mbOK);
        return false;
    }
    wait.reset();
    AddToActionLog(QStringLiteral("New Plan From Planroom Shown"));
    // Cancel stops the page making, while CancelPlanroomDownload covers the fetching and the
    // filling of the tree.
    form.Cancel = false;
    form.txtDescription->clear();
    if (OnShow)
        OnShow(&form);
    // Also true when Cancel cut the page making short, because that run still ends as accepted.
    return form.exec() == QDialog::Accepted;
}

// Starts from a link file chosen by the user, for a new job and with nothing ticked in advance. A
// file that gives no web address is reported by the other Execute.
bool TNewFromPlanroomForm::Execute()
{
    const QString file = ChooseLinkFile(QApplication::activeWindow());
    if (file.isEmpty())
        return false;
    return Execute(ExtractLinkFromOSX(file), false, false);
}
