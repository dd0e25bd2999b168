/*
 * Presents a modal wizard in which the user picks version 8 jobs and templates and the storages
 * that receive the jobs. The constructor builds the pages once and FormCreate fills the storage
 * lists; after that CurrentPageChanged fills the page being entered, and nextId passes over pages
 * that cbJobLocalClick has disabled. The choice itself lives in the widgets: ticked rows of the
 * job list and ticked items of two check trees, each of which mirrors a separate node tree. Log
 * lines go to one list during the run, and the last page copies its text from there. Each log call
 * also processes events, so Cancel can take effect in the middle of a run.
 */
#include "jobs/import8/Import8Unit.h"

#include "base/gui/qvFormWindows.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "jobs/SelectStorageForm.h"
#include "jobs/import8/qvImport8Files.h"
#include "jobs/import8/qvImport8Locations.h"
#include "jobs/import8/qvImport8Log.h"
#include "jobs/qvJobLocations.h"
#include "model/qvTreeObjects.h"
#include "shell/MainUnit.h"
#include "shell/forms/WaitForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizardPage>

// Optional hook that Execute calls with the finished form just before the modal loop starts; while
// it is empty nothing is called.
std::function<void(TImport8Form*)> TImport8Form::OnShow;
// Replaceable folder picker. An empty result means that the user cancelled, and Button3Click then
// adds nothing.
std::function<QString(QWidget*)> TImport8Form::ChooseFolder = [](QWidget* AParent) {
    return QFileDialog::getExistingDirectory(AParent, QStringLiteral("Browse for Folder"), QString(),
                                             QFileDialog::ShowDirsOnly);
};

namespace {
// Shown in a list that has no storages. Code must recognise this entry by its missing item data,
// as validateCurrentPage does, and not by its text.
const QString cNoStorages = QStringLiteral("(No storages found)");

QLabel* NewWizardLabel(const QString& AName, const QString& AText, QWidget* AParent)
{
    auto* l = new QLabel(AText, AParent);
    l->setObjectName(AName);
    return l;
}

QCheckBox* NewCheck(const QString& AName, QWidget* AParent)
{
    auto* c = new QCheckBox(AParent);
    c->setObjectName(AName);
    // Boxes start ticked, so a location is selected by default as soon as its folder is found;
    // wpLocationsEnterPage changes only whether the box is enabled.
    c->setChecked(true);
    return c;
}

QComboBox* NewList(const QString& AName, QWidget* AParent)
{
    auto* c = new QComboBox(AParent);
    c->setObjectName(AName);
    c->setEditable(false);
    return c;
}

QPushButton* NewButton(const QString& AName, const QString& AText, QWidget* AParent)
{
    auto* b = new QPushButton(AText, AParent);
    b->setObjectName(AName);
    // In a dialog push buttons are auto-default unless told otherwise, and Enter could then press
    // this one instead of the wizard's own default button.
    b->setAutoDefault(false);
    return b;
}

QTreeWidget* NewCheckTree(const QString& AName, QWidget* AParent)
{
    auto* t = new QTreeWidget(AParent);
    t->setObjectName(AName);
    t->setHeaderHidden(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    return t;
}

// A disabled box may still be ticked, so both states count. Qt also reports a widget as disabled
// while its parent window is, so this gives false for every box of the wizard while the wizard
// itself is disabled.
bool Usable(const QCheckBox* ABox) { return ABox->isEnabled() && ABox->isChecked(); }

// An empty path, a missing folder and a path that names a plain file all give false.
bool FolderExists(const QString& APath) { return !APath.isEmpty() && QFileInfo(APath).isDir(); }

const QString cDisclaimer = QStringLiteral(
    "Disclaimer Notice:\r\n\r\n"
    "While we try very hard to ensure a clean conversion of Projects and templates it is impossible to program "
    "for every scenario. The main purpose of this utility is to help you recreate your templates with minimal "
    "effort.\r\n\r\n"
    "8.7 projects:\r\n"
    "It is recommended that you leave 8.7 projects in version 8.7 and import only the projects you need if you "
    "have to. You will need to check your project for accuracy. This especially holds true if you are using "
    "expressions and other complex formulas.\r\n\r\n"
    "8.7 Templates:\r\n"
    "It is recommended that you import your templates and double check that they are functioning correctly. "
    "Minor adjustments may be required.");
} // namespace

// ---- Template check trees --------------------------------------------------------------------

void TqvImport8CheckTree::Clear()
{
    // Clearing the view deletes its items, so both maps must be emptied along with it or they
    // would keep dangling item pointers. The node tree goes last, when nothing here refers to its
    // nodes any longer.
    View->clear();
    FNodes.clear();
    FItems.clear();
    Tree->Clear();
}

// Rebuilds the view from the node tree, which stays unchanged, and records each pair in both
// directions. Every box comes out unticked, so earlier ticks are lost.
void TqvImport8CheckTree::Mirror()
{
    View->clear();
    FNodes.clear();
    FItems.clear();
    for (TMyTreeNode* node : Tree->AllNodes()) {
        // A parent has to come before its children in AllNodes(). If its item isn't in the map
        // yet, the lookup gives null and the child lands at the top level.
        QTreeWidgetItem* parent = node->Parent() ? FItems.value(node->Parent(), nullptr) : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(View);
        item->setText(0, node->GetEst8Item()->Name);
        // With auto-tristate, ticking a parent ticks its children, and the parent's own state is
        // worked out from theirs.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        // Qt draws a check box only for an item that has a check state, so it must be set even
        // though it is just unticked.
        item->setCheckState(0, Qt::Unchecked);
        FNodes.insert(item, node);
        FItems.insert(node, item);
    }
}

// Returns the nodes in the order of AllNodes(), not in the order of ticking. Partly ticked parents
// are included: a parent with two children, one of them ticked, yields two nodes, the parent and
// that child. Nodes without an item in the view are left out.
std::vector<TMyTreeNode*> TqvImport8CheckTree::CheckedNodes() const
{
    std::vector<TMyTreeNode*> r;
    for (TMyTreeNode* node : Tree->AllNodes())
        if (QTreeWidgetItem* item = FItems.value(node, nullptr); item && item->checkState(0) != Qt::Unchecked)
            r.push_back(node);
    return r;
}

// ---- The form ---------------------------------------------------------------------------------

TImport8Form::TImport8Form(QWidget* AOwner)
    : QWizard(AOwner), LocalTemplates(nullptr), NetworkTemplates(nullptr)
{
    // The order of construction matters: the pages and their widgets first, then the signal for
    // page changes, and FormCreate near the end because it fills combo boxes that must already
    // exist.
    setObjectName(QStringLiteral("Import8Form"));
    setWindowTitle(QStringLiteral("Quarvelle - Import Jobs and Templates"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    // With this option QWizard does not reset a page when the user goes back, so what was entered
    // stays unless CurrentPageChanged rebuilds it.
    setOption(QWizard::IndependentPages, true);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Back"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Next >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finish"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const auto page = [this](int AId, const QString& AName, const QString& ATitle) {
        auto* p = new QWizardPage(this);
        p->setObjectName(AName);
        p->setTitle(ATitle);
        setPage(AId, p);
        // The map gives nextId and cbJobLocalClick the page for an id; a page that isn't entered
        // here would come back as null there.
        FPages.insert(AId, p);
        return p;
    };

    // Welcome.
    QWizardPage* welcome = page(wpWelcome, QStringLiteral("wpWelcome"), QStringLiteral("Import Jobs and Templates"));
    Label4 = NewWizardLabel(QStringLiteral("Label4"),
                      QStringLiteral("This wizard will help you import your jobs and templates into Quarvelle 9.0"),
                      welcome);
    Label4->setWordWrap(true);
    Label3 = NewWizardLabel(QStringLiteral("Label3"), cDisclaimer, welcome);
    Label3->setWordWrap(true);
    auto* welcomeLayout = new QVBoxLayout(welcome);
    welcomeLayout->addWidget(Label4);
    welcomeLayout->addSpacing(8);
    welcomeLayout->addWidget(Label3);
    welcomeLayout->addStretch();

    // Locations.
    QWizardPage* locations =
        page(wpLocations, QStringLiteral("wpLocations"), QStringLiteral("Import Jobs and Templates"));
    Label8 = NewWizardLabel(QStringLiteral("Label8"), Label4->text(), locations);
    Label8->setWordWrap(true);
    Label1 = NewWizardLabel(QStringLiteral("Label1"), QStringLiteral("Quarvelle 8 Location:"), locations);
    Label2 = NewWizardLabel(QStringLiteral("Label2"), QStringLiteral("Quarvelle 9 Location:"), locations);
    auto* jobsBox = new QGroupBox(QStringLiteral(" Jobs "), locations);
    auto* templatesBox = new QGroupBox(QStringLiteral("Templates"), locations);
    const auto row = [](QGridLayout* AGrid, int ARow, QCheckBox* ABox, QLabel* ALabel, QComboBox* AList) {
        AGrid->addWidget(ABox, ARow, 0);
        AGrid->addWidget(ALabel, ARow, 1);
        AGrid->addWidget(AList, ARow, 2);
        ALabel->setBuddy(ABox);
    };
    auto* jobsGrid = new QGridLayout(jobsBox);
    cbJobLocal = NewCheck(QStringLiteral("cbJobLocal"), jobsBox);
    lblJobLocal = NewWizardLabel(QStringLiteral("lblJobLocal"), QStringLiteral("Local"), jobsBox);
    cmbJobLocal = NewList(QStringLiteral("cmbJobLocal"), jobsBox);
    cbJobNetwork = NewCheck(QStringLiteral("cbJobNetwork"), jobsBox);
    lblJobNetwork = NewWizardLabel(QStringLiteral("lblJobNetwork"), QStringLiteral("Network"), jobsBox);
    cmbJobNetwork = NewList(QStringLiteral("cmbJobNetwork"), jobsBox);
    cbJobArchive = NewCheck(QStringLiteral("cbJobArchive"), jobsBox);
    lblJobArchive = NewWizardLabel(QStringLiteral("lblJobArchive"), QStringLiteral("Archive"), jobsBox);
    cmbJobArchive = NewList(QStringLiteral("cmbJobArchive"), jobsBox);
    row(jobsGrid, 0, cbJobLocal, lblJobLocal, cmbJobLocal);
    row(jobsGrid, 1, cbJobNetwork, lblJobNetwork, cmbJobNetwork);
    row(jobsGrid, 2, cbJobArchive, lblJobArchive, cmbJobArchive);
    jobsGrid->setColumnStretch(1, 1);
    jobsGrid->setColumnStretch(2, 2);
    auto* templatesGrid = new QGridLayout(templatesBox);
    cbTemplateLocal = NewCheck(QStringLiteral("cbTemplateLocal"), templatesBox);
    lblTemplateLocal = NewWizardLabel(QStringLiteral("lblTemplateLocal"), QStringLiteral("Local"), templatesBox);
    cmbTemplateLocal = NewList(QStringLiteral("cmbTemplateLocal"), templatesBox);
    cbTemplateNetwork = NewCheck(QStringLiteral("cbTemplateNetwork"), templatesBox);
    lblTemplateNetwork = NewWizardLabel(QStringLiteral("lblTemplateNetwork"), QStringLiteral("Network"), templatesBox);
    cmbTemplateNetwork = NewList(QStringLiteral("cmbTemplateNetwork"), templatesBox);
    row(templatesGrid, 0, cbTemplateLocal, lblTemplateLocal, cmbTemplateLocal);
    row(templatesGrid, 1, cbTemplateNetwork, lblTemplateNetwork, cmbTemplateNetwork);
    templatesGrid->setColumnStretch(1, 1);
    templatesGrid->setColumnStretch(2, 2);
    auto* heads = new QHBoxLayout;
    heads->addSpacing(24);
    heads->addWidget(Label1, 1);
    heads->addWidget(Label2, 2);
    auto* locationsLayout = new QVBoxLayout(locations);
    locationsLayout->addWidget(Label8);
    locationsLayout->addLayout(heads);
    locationsLayout->addWidget(jobsBox);
    locationsLayout->addWidget(templatesBox);
    locationsLayout->addStretch();
    // One handler serves all five boxes because it recomputes everything. The clicked signal comes
    // from the user's action and not from setChecked or setEnabled, so code that changes a box
    // must call the handler itself.
    for (QCheckBox* box : {cbJobLocal, cbJobNetwork, cbJobArchive, cbTemplateLocal, cbTemplateNetwork})
        connect(box, &QCheckBox::clicked, this, [this] { cbJobLocalClick(); });

    // Jobs.
    QWizardPage* jobs = page(wpJobs, QStringLiteral("wpJobs"), QStringLiteral("Jobs To Import"));
    cxTreeList1 = new QTreeWidget(jobs);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(6);
    cxTreeList1->setHeaderLabels({QString(), QStringLiteral("Job #/Number"), QStringLiteral("Description"),
                                  QStringLiteral("From"), QStringLiteral("To"), QString()});
    cxTreeList1->setRootIsDecorated(false);
    // The hidden column carries the full path of the job folder, so each row keeps its source
    // without showing it.
    cxTreeList1->setColumnHidden(colFolder, true);
    cxTreeList1->header()->setSectionResizeMode(colCheck, QHeaderView::Fixed);
    cxTreeList1->setColumnWidth(colCheck, 28);
    cxTreeList1->setColumnWidth(colNumber, 90);
    cxTreeList1->setColumnWidth(colDescription, 150);
    cxTreeList1->setColumnWidth(colFrom, 60);
    btnJobsCheckAll = NewButton(QStringLiteral("btnJobsCheckAll"), QStringLiteral("Check All"), jobs);
    btnJobsCheckNone = NewButton(QStringLiteral("btnJobsCheckNone"), QStringLiteral("Check None"), jobs);
    Button3 = NewButton(QStringLiteral("Button3"), QStringLiteral("Add Job by Browsing"), jobs);
    connect(btnJobsCheckAll, &QPushButton::clicked, this, [this] { btnJobsCheckAllClick(true); });
    connect(btnJobsCheckNone, &QPushButton::clicked, this, [this] { btnJobsCheckAllClick(false); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    auto* jobButtons = new QHBoxLayout;
    jobButtons->addWidget(btnJobsCheckAll);
    jobButtons->addWidget(btnJobsCheckNone);
    jobButtons->addStretch();
    jobButtons->addWidget(Button3);
    auto* jobsLayout = new QVBoxLayout(jobs);
    jobsLayout->addWidget(cxTreeList1);
    jobsLayout->addLayout(jobButtons);

    // Templates.
    QWizardPage* templates = page(wpTemplates, QStringLiteral("wpTemplates"), QStringLiteral("Templates To Import"));
    Label6 = NewWizardLabel(QStringLiteral("Label6"), QStringLiteral("Local Template"), templates);
    RzCheckTree1 = NewCheckTree(QStringLiteral("RzCheckTree1"), templates);
    Label7 = NewWizardLabel(QStringLiteral("Label7"), QStringLiteral("Network Templates"), templates);
    RzCheckTree2 = NewCheckTree(QStringLiteral("RzCheckTree2"), templates);
    // Both check trees are created with a null view. They need these assignments before the first
    // Clear or Mirror, which use the view without testing it.
    LocalTemplates.View = RzCheckTree1;
    NetworkTemplates.View = RzCheckTree2;
    auto* templatesLayout = new QVBoxLayout(templates);
    templatesLayout->addWidget(Label6);
    templatesLayout->addWidget(RzCheckTree1);
    templatesLayout->addWidget(Label7);
    templatesLayout->addWidget(RzCheckTree2);

    // Ready.
    QWizardPage* ready = page(wpReady, QStringLiteral("wpReady"), QStringLiteral("Ready To Import"));
    Label9 = NewWizardLabel(QStringLiteral("Label9"), QStringLiteral("We are now ready to import your stuff."), ready);
    Label13 = NewWizardLabel(QStringLiteral("Label13"), QString(), ready);
    Label14 = NewWizardLabel(QStringLiteral("Label14"), QString(), ready);
    auto* readyLayout = new QVBoxLayout(ready);
    readyLayout->addWidget(Label9);
    readyLayout->addSpacing(12);
    readyLayout->addWidget(Label13);
    readyLayout->addWidget(Label14);
    readyLayout->addStretch();

    // Importing.
    QWizardPage* importing = page(wpImporting, QStringLiteral("wpImporting"), QStringLiteral("Importing..."));
    lbImporting = new QListWidget(importing);
    lbImporting->setObjectName(QStringLiteral("lbImporting"));
    // The list is passed as the delegate's parent, since setItemDelegate does not take ownership.
    lbImporting->setItemDelegate(new TqvImport8LogDelegate(lbImporting));
    // Uniform sizes let the view measure one item for all, which holds only while every log line
    // has the same height.
    lbImporting->setUniformItemSizes(true);
    auto* importingLayout = new QVBoxLayout(importing);
    importingLayout->addWidget(lbImporting);

    // Complete.
    QWizardPage* complete = page(wpComplete, QStringLiteral("wpComplete"), QStringLiteral("Import Complete"));
    Label11 = NewWizardLabel(QStringLiteral("Label11"), QString(), complete);
    Label12 = NewWizardLabel(QStringLiteral("Label12"), QString(), complete);
    Label10 = NewWizardLabel(QStringLiteral("Label10"), QStringLiteral("Import Log:"), complete);
    ListBox2 = new QListWidget(complete);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setItemDelegate(new TqvImport8LogDelegate(ListBox2));
    ListBox2->setUniformItemSizes(true);
    auto* completeLayout = new QVBoxLayout(complete);
    completeLayout->addWidget(Label11);
    completeLayout->addWidget(Label12);
    completeLayout->addWidget(Label10);
    completeLayout->addWidget(ListBox2);

    // The progress bar under the log: marquee, shown while importing.
    ProgressBar1 = new QProgressBar(importing);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Minimum and maximum both at 0 make Qt draw a busy indicator, so the run needs no count of
    // steps.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(16);
    ProgressBar1->hide();
    importingLayout->addWidget(ProgressBar1);

    connect(this, &QWizard::currentIdChanged, this, [this](int AId) { CurrentPageChanged(AId); });
    setStartId(wpWelcome);
    resize(478, 464);
    setMinimumSize(478, 464);
    FormCreate();
    // QWizard sends its first currentIdChanged when it is shown, so the buttons of the welcome
    // page are set up directly here. OnShow then already sees the right layout.
    UpdateButtons(wpWelcome);
}

TImport8Form::~TImport8Form() = default;

// The form lives on the stack and exec() blocks until it is closed, so a pointer kept by OnShow is
// invalid once this returns.
void TImport8Form::Execute()
{
    TImport8Form form(MainForm);
    form.setWindowModality(Qt::ApplicationModal);
    if (OnShow)
        OnShow(&form);
    form.exec();
}

// Gives all five lists the same storages and selects the first one in each. The name is stored as
// text and as data, and the data is what marks an entry as a real storage.
void TImport8Form::FormCreate()
{
    QComboBox* lists[] = {cmbJobLocal, cmbJobNetwork, cmbJobArchive, cmbTemplateLocal, cmbTemplateNetwork};
    for (QComboBox* list : lists)
        list->clear();
    StoragesFolder();
    for (TqvTreeObject* storage : JobLocations())
        for (QComboBox* list : lists)
            list->addItem(storage->GetName(), storage->GetName());
    for (QComboBox* list : lists) {
        // The entry says there is nothing; it is no storage (no data).
        if (list->count() == 0)
            list->addItem(cNoStorages);
        list->setCurrentIndex(0);
    }
}

// ---- Pages ------------------------------------------------------------------------------------

int TImport8Form::nextId() const
{
    // QWizard asks here for the page after the current one; -1 means there is none, either because
    // the last page is reached or because no page is shown yet.
    int id = currentId();
    if (id == wpComplete || id == -1)
        return -1;
    // A disabled page is passed over.
    do
        ++id;
    while (id < wpComplete && !FPages.value(id)->isEnabled());
    return id;
}

// Runs when Next is pressed. On the locations page it refuses to go on while a selected location
// points to the entry without data; rows that are unticked or disabled can't block the user.
bool TImport8Form::validateCurrentPage()
{
    if (currentId() == wpLocations) {
        const std::pair<QCheckBox*, QComboBox*> rows[] = {{cbJobLocal, cmbJobLocal},
                                                          {cbJobNetwork, cmbJobNetwork},
                                                          {cbJobArchive, cmbJobArchive},
                                                          {cbTemplateLocal, cmbTemplateLocal},
                                                          {cbTemplateNetwork, cmbTemplateNetwork}};
        for (const auto& [box, list] : rows)
            if (Usable(box) && list->currentData().toString().isEmpty()) {
                DialogService()->MessageDlg(
                    QStringLiteral("No storage holds a \"Jobs\" folder to import into.\r\nAdd a storage, or clear "
                                   "the locations that have none."),
                    mtWarning, mbOK);
                // The first failing row ends the check, so one message appears even when several
                // rows lack a storage.
                return false;
            }
    }
    return QWizard::validateCurrentPage();
}

// Cancel, Escape and the window's close button all end up here through QDialog. Returning without
// the base call leaves the dialog open.
void TImport8Form::reject()
{
    if (FRunning) {
        // Cancel while importing: the run stops at its next log line and
        // shows the ready page; the wizard stays open.
        CancelImport = true;
        // Only a request is recorded. Calling the base here would close the wizard underneath the
        // import that is still on the call stack.
        return;
    }
    QWizard::reject();
}

void TImport8Form::UpdateButtons(int AId)
{
    // The layout is replaced as a whole on each page change. While importing only Cancel remains,
    // so the user can't leave the page by Back or Next.
    QList<QWizard::WizardButton> layout;
    layout << QWizard::Stretch;
    if (AId == wpImporting) {
        layout << QWizard::CancelButton;
    } else if (AId == wpComplete) {
        layout << QWizard::FinishButton;
    } else {
        if (AId != wpWelcome)
            layout << QWizard::BackButton;
        layout << QWizard::NextButton << QWizard::CancelButton;
    }
    setButtonLayout(layout);
    // The button keeps its text from page to page, so the usual text must be put back after the
    // ready page has changed it.
    setButtonText(QWizard::NextButton, AId == wpReady ? QStringLiteral("&Import Now") : QStringLiteral("&Next >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finish"));
    // "< Back" appears beside Next when the page changes and may take the
    // focus from it; Enter must still press "Import Now".
    FocusWizardDefaultButton(this);
}

// Fills the page being entered. What happens depends on the page the user came from, so FLastPage
// has to be read before it is overwritten.
void TImport8Form::CurrentPageChanged(int AId)
{
    const int from = FLastPage;
    FLastPage = AId;
    UpdateButtons(AId);
    ProgressBar1->setVisible(AId == wpImporting);
    switch (AId) {
    case wpLocations:
        // Coming back from a later page leaves the boxes and lists alone; only arrival from the
        // welcome page looks for the folders again.
        if (from == wpWelcome)
            wpLocationsEnterPage();
        break;
    case wpJobs:
        // Reached from the locations page the list is built anew; coming
        // back from a later page it stays as it was.
        FJobsArmed = from == wpLocations;
        if (FJobsArmed) {
            cxTreeList1->clear();
            wpJobsPage();
        }
        break;
    // Unlike the job list, the templates are loaded again on every entry, also by way of Back, so
    // their ticks start out empty each time.
    case wpTemplates: wpTemplatesPage(); break;
    case wpReady: wpReadyPage(); break;
    // The zero timer starts the run from the event loop, after this handler has returned and
    // QWizard has finished changing the page. A direct call would hold the whole import inside the
    // signal.
    case wpImporting: QTimer::singleShot(0, this, [this] { wpImportingPage(); }); break;
    case wpComplete: wpCompletePage(); break;
    default: break;
    }
}

// Enables each row according to whether its version 8 folder exists on disk. Ticks are left as
// they are: a box with a missing folder stays ticked but doesn't count, because Usable also wants
// it enabled.
void TImport8Form::wpLocationsEnterPage()
{
    const Tqv8Locations l = ReadQuarvelle8Locations();
    const std::tuple<QCheckBox*, QLabel*, QComboBox*, QString> rows[] = {
        {cbJobLocal, lblJobLocal, cmbJobLocal, l.LocalPath},
        {cbJobNetwork, lblJobNetwork, cmbJobNetwork, l.NetworkPath},
        {cbJobArchive, lblJobArchive, cmbJobArchive, l.ArchivePath},
        {cbTemplateLocal, lblTemplateLocal, cmbTemplateLocal, l.LocalDataPath},
        {cbTemplateNetwork, lblTemplateNetwork, cmbTemplateNetwork, l.NetworkDataPath}};
    for (const auto& [box, label, list, path] : rows) {
        box->setEnabled(FolderExists(path));
        label->setEnabled(box->isEnabled());
        list->setEnabled(Usable(box));
    }
    // Enabling boxes in code sends no clicked signal, so this call is what brings the jobs and
    // templates pages into line with the new state.
    cbJobLocalClick();
}

// Recomputes all that depends on the five boxes, whichever was clicked. Disabling a page is how it
// is taken out of the route, since nextId steps over it: with both template boxes cleared the
// templates page is never offered.
void TImport8Form::cbJobLocalClick()
{
    cmbJobLocal->setEnabled(Usable(cbJobLocal));
    cmbJobNetwork->setEnabled(Usable(cbJobNetwork));
    cmbJobArchive->setEnabled(Usable(cbJobArchive));
    cmbTemplateLocal->setEnabled(Usable(cbTemplateLocal));
    cmbTemplateNetwork->setEnabled(Usable(cbTemplateNetwork));
    FPages.value(wpJobs)->setEnabled(Usable(cbJobLocal) || Usable(cbJobNetwork) || Usable(cbJobArchive));
    FPages.value(wpTemplates)->setEnabled(Usable(cbTemplateLocal) || Usable(cbTemplateNetwork));
}

// Appends one row, already ticked, and doesn't look for an existing row with the same folder.
void TImport8Form::AddJobRow(const QString& ANumber, const QString& AName, const QString& AFrom, const QString& ATo,
                             const QString& AFolder)
{
    auto* item = new QTreeWidgetItem(cxTreeList1);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(colCheck, Qt::Checked);
    item->setText(colNumber, ANumber);
    item->setText(colDescription, AName);
    item->setText(colFrom, AFrom);
    item->setText(colTo, ATo);
    item->setText(colFolder, AFolder);
    // The columns are narrow, so their full text is repeated as a tooltip. The loop needs the
    // columns from colNumber to colTo to be consecutive.
    for (int c = colNumber; c <= colTo; ++c)
        item->setToolTip(c, item->text(c));
}

void TImport8Form::wpJobsPage()
{
    // Keeps the user from clicking in the wizard while the list is being filled; every path out of
    // the method must enable it again.
    setEnabled(false);
    cxTreeList1->clear();
    const Tqv8Locations l = ReadQuarvelle8Locations();
    const std::tuple<QCheckBox*, QComboBox*, QString, QString> locations[] = {
        {cbJobLocal, cmbJobLocal, l.LocalPath, QStringLiteral("Local")},
        {cbJobNetwork, cmbJobNetwork, l.NetworkPath, QStringLiteral("Network")},
        {cbJobArchive, cmbJobArchive, l.ArchivePath, QStringLiteral("Archive")}};
    for (const auto& [box, list, path, from] : locations) {
        // Usable can't be asked here: the wizard is disabled at this point, which makes every box
        // report itself as disabled, and no job would be listed.
        if (!box->isChecked() || path.isEmpty())
            continue;
        for (const QString& folder : Quarvelle8JobFolders(path)) {
            QString name, number, type;
            GetQuarvelle8JobData(folder, name, number, type);
            // A job without a number is shown under its folder's name, so an empty number for a
            // folder ending in /1042 gives 1042. The target is the storage selected in the list at
            // this moment; choosing another one later doesn't alter rows already made.
            AddJobRow(number.isEmpty() ? QFileInfo(folder).fileName() : number, name, from, list->currentText(),
                      folder);
        }
    }
    setEnabled(true);
}

void TImport8Form::btnJobsCheckAllClick(bool ACheck)
{
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        cxTreeList1->topLevelItem(i)->setCheckState(colCheck, ACheck ? Qt::Checked : Qt::Unchecked);
}

// Adds one job from a folder of the user's choice. The row is made only after every question has
// been answered, so cancelling at any step leaves the list unchanged.
void TImport8Form::Button3Click()
{
    const QString folder = ChooseFolder ? ChooseFolder(this) : QString();
    if (folder.isEmpty())
        return;
    // The question is put only when no job data file is found, and any answer but Yes drops the
    // folder.
    if (Find8JobDataFile(folder).isEmpty() &&
        DialogService()->MessageDlg(QStringLiteral("This does not appear to be a Quarvelle 8 Job folder.\r\nDo you "
                                                   "want to add it anyway?"),
                                    mtWarning, mbYes | mbNo) != mrYes)
        return;
    const QString storage = TSelectStorageForm::Execute(nullptr);
    if (storage.isEmpty())
        return;
    QString name, number, type;
    GetQuarvelle8JobData(folder, name, number, type);
    // cleanPath removes redundant parts, so C:/Jobs/a/../b/ is stored as C:/Jobs/b.
    AddJobRow(number, name, QStringLiteral("Browse"), storage, QDir::cleanPath(folder));
}

void TImport8Form::wpTemplatesPage()
{
    const Tqv8Locations l = ReadQuarvelle8Locations();
    LocalTemplates.Clear();
    NetworkTemplates.Clear();
    // Both states are read once, up front, because LoadTemplates disables the wizard while it
    // works and Usable would give false during that time.
    const bool local = Usable(cbTemplateLocal);
    const bool network = Usable(cbTemplateNetwork);
    RzCheckTree1->setEnabled(local);
    Label6->setEnabled(local);
    RzCheckTree2->setEnabled(network);
    Label7->setEnabled(network);
    const QString localFolder = Find8SubFolder(l.LocalDataPath, QStringLiteral("Estimating"));
    const QString networkFolder = Find8SubFolder(l.NetworkDataPath, QStringLiteral("Estimating"));
    // A location that isn't selected gets an empty list, so its files don't enlarge the range of
    // the progress bar.
    const QStringList localFiles = local ? Quarvelle8Files(localFolder, QStringLiteral(".est")) : QStringList();
    const QStringList networkFiles = network ? Quarvelle8Files(networkFolder, QStringLiteral(".est")) : QStringList();
    bool cancel = false;
    // Events are processed during loading, so the wait form could be gone before the loads are
    // over. The QPointer then turns null, which is why it is tested before each load and why the
    // final delete does no harm.
    QPointer<TWaitForm> wait = new TWaitForm(QStringLiteral("Loading Templates"), this, cancel);
    // With 3 local and 2 network files the range is 0 to 6 and the value starts at 1, which leaves
    // five steps, one for each file.
    wait->JvProgressBar1->setRange(0, int(localFiles.size() + networkFiles.size()) + 1);
    wait->JvProgressBar1->setValue(1);
    // Stays true when there is nothing local to load, so the network templates still get their
    // turn. After a failed or cancelled local load they are skipped; the result has to decide
    // this, since a second call would reset the cancel flag.
    bool done = true;
    if (local)
        done = LoadTemplates(localFolder, localFiles, cancel, wait ? wait->JvProgressBar1 : nullptr, LocalTemplates);
    if (done && network)
        LoadTemplates(networkFolder, networkFiles, cancel, wait ? wait->JvProgressBar1 : nullptr, NetworkTemplates);
    delete wait.data();
}

// Loads the files into the node tree, arranges and sorts them, and mirrors the result into the
// view. It is all or nothing: on failure or cancel the tree is emptied and false is returned.
// Cancel is reset on entry, so a request made earlier is lost.
bool TImport8Form::LoadTemplates(const QString& APath, const QStringList& FileList, bool& Cancel,
                                 QProgressBar* AProgressBar, TqvImport8CheckTree& ATreeView)
{
    Cancel = false;
    ATreeView.Clear();
    ATreeView.View->setUpdatesEnabled(false);
    // The callbacks below process events, so without this the user could press Next or Back in the
    // middle of a load.
    setEnabled(false);
    QStringList files;
    // Relative names are resolved against APath: a.est with D:/Est becomes D:/Est/a.est, while
    // absolute names pass through unchanged.
    for (const QString& f : FileList)
        files << (QFileInfo(f).isAbsolute() ? f : QDir(APath).filePath(f));
    // Ignores the counts it is given and moves the bar by one per call. Events are processed
    // before Cancel is read, so a click that is already waiting stops the load at this step.
    const auto step = [&](int, int) {
        if (AProgressBar)
            AProgressBar->setValue(AProgressBar->value() + 1);
        QCoreApplication::processEvents();
        return !Cancel;
    };
    bool ok = ATreeView.Tree->LoadFiles(files, true, step);
    // Arranging starts only after a complete load. It can be cancelled too, but it doesn't move
    // the bar, whose range counts files only.
    if (ok)
        ok = ATreeView.Tree->Arrange([&](int, int) {
            QCoreApplication::processEvents();
            return !Cancel;
        });
    // Cancel is tested beside the result, so a request that arrived too late to make either step
    // fail still leaves no templates behind.
    if (!ok || Cancel)
        ATreeView.Tree->Clear();
    // Sorting must come before Mirror, which creates the items in the order of the nodes. After a
    // cancel both work on an empty tree, and Mirror leaves the view empty.
    ATreeView.Tree->Sort();
    ATreeView.Mirror();
    setEnabled(true);
    ATreeView.View->setUpdatesEnabled(true);
    return ok && !Cancel;
}

void TImport8Form::wpReadyPage()
{
    // The totals are counted from the ticks on every entry, so changes made after going back show
    // up here.
    int jobs = 0;
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        if (cxTreeList1->topLevelItem(i)->checkState(colCheck) == Qt::Checked)
            ++jobs;
    Label13->setText(jobs == 0 ? QStringLiteral("No jobs will be imported.")
                               : QStringLiteral("Ready to import %1 jobs").arg(jobs));
    const int templates = int(LocalTemplates.CheckedNodes().size() + NetworkTemplates.CheckedNodes().size());
    Label14->setText(templates == 0 ? QStringLiteral("No templates will be imported.")
                                    : QStringLiteral("Ready to import %1 templates").arg(templates));
}

// Copies the log, because its own list sits on the importing page. The old lines are cleared
// first, so entering again doesn't double them.
void TImport8Form::wpCompletePage()
{
    ListBox2->setUpdatesEnabled(false);
    ListBox2->clear();
    ListBox2->addItems(ImportLines());
    ListBox2->setUpdatesEnabled(true);
    ListBox2->scrollToBottom();
}

// ---- The log ----------------------------------------------------------------------------------

void TImport8Form::ProcessLogMessages()
{
    // Scrolls to the newest line, then lets Qt repaint and deliver waiting input. This is where a
    // click on Cancel reaches reject() during a run, so callers must expect CancelImport to change
    // across any log call.
    lbImporting->scrollToBottom();
    QCoreApplication::processEvents();
    QThread::yieldCurrentThread();
}

void TImport8Form::AddImportLine(const QString& AString)
{
    lbImporting->addItem(AString);
    ProcessLogMessages();
}

// Replaces the text of the newest line, for progress that should stay on one line. With an empty
// log it adds the line instead, so no earlier AddImportLine is needed.
void TImport8Form::UpdateLastImportLine(const QString& AString)
{
    if (lbImporting->count() == 0)
        lbImporting->addItem(AString);
    else
        lbImporting->item(lbImporting->count() - 1)->setText(AString);
    ProcessLogMessages();
}

// Extends the newest line without adding a separator: "Job 12" followed by " done" gives "Job 12
// done". An empty log gets the text as its first line.
void TImport8Form::AppendLastImportLine(const QString& AString)
{
    if (lbImporting->count() == 0)
        lbImporting->addItem(AString);
    else {
        QListWidgetItem* last = lbImporting->item(lbImporting->count() - 1);
        last->setText(last->text() + AString);
    }
    ProcessLogMessages();
}

// Returns the log from oldest to newest as it stands now, with replaced and extended lines in
// their latest form.
QStringList TImport8Form::ImportLines() const
{
    QStringList r;
    for (int i = 0; i < lbImporting->count(); ++i)
        r << lbImporting->item(i)->text();
    return r;
}
