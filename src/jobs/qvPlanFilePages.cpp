/*
 * Lets the user check plan files in a folder tree and choose how they become pages. The tree grows
 * level by level: readPlanFolder turns a folder into plain entries, AddEntryNodes turns these into
 * nodes, and expanding or checking a folder reads the next level. The top level can also be read
 * by a worker thread, which fills a shared listing and touches no widget. The tree's signals are
 * detached while code changes it, because each changed check would otherwise start a cascade of
 * its own. The settings page enables its groups by the kinds of the files it is given and hands
 * the choices out through Options.
 */
#include "jobs/qvPlanFilePages.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvCPCGraphic.h"
#include "pages/qvGraphic.h"
#include "shell/forms/WaitForm.h"
#include "model/qvAlias.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>
#include <atomic>

// What can be learned about one item without a widget, so that a worker can collect it and the
// window's thread can make the node later. Path is filled for folders too, but AddEntryNodes
// stores it on file nodes alone. HasSubItems stays false for files.
struct TqvPlanFileEntry
{
    QString Name;
    QString Path;
    QString Suffix; // files only
    bool Folder = false;
    bool HasSubItems = false;
};

// A folder read on a worker: it fills Entries unless Cancel is set first.
struct TqvPlanFolderListing
{
    // Folder and Extensions are set before the thread starts and only read after that.
    QString Folder;
    QStringList Extensions;
    // Set by the window's thread while the worker polls it, hence atomic.
    std::atomic<bool> Cancel{false};
    // Written by the worker and read in the finished handler, when the worker is done with it, so
    // it needs no lock.
    QList<TqvPlanFileEntry> Entries;
};

namespace {
// The texts are the keys under which values are stored; with a changed key the value kept under
// the old one is no longer found.
const QString cNoImagesDoNotAsk = QStringLiteral("Add Pages - No Images Checked - Do Not Ask");
const QString cPageNameFormula = QStringLiteral("PageNameFormula");
const QString cUsePageNameDefault = QStringLiteral("UsePageNameDefault");
// Keeps the DPI as text; the tick of cbConvertPDF is not stored.
const QString cPDFConvertPDF = QStringLiteral("PDFConvertPDF");
const QString cAddPagesBrowseLocation = QStringLiteral("ADDPAGESBROWSELOCATION");

// The formula is kept as typed: a text property that does not parse it.
void storeFormula(const QString& AText)
{
    TqvSettings* s = Settings();
    if (!s)
        return;
    WithoutUndo([&] {
        TqvProperty* p = s->Properties()->ByName(cPageNameFormula);
        if (!p)
            p = s->Properties()->New(TqvTextProperty::StaticClass(), cPageNameFormula, QString());
        // Has to come before SetFormula, or a half-typed text such as "[Title][-" could be parsed
        // as it is set.
        p->SetParseFormula(false);
        p->SetFormula(AText);
    });
}

QString storedFormula()
{
    TqvSettings* s = Settings();
    // A missing property and an empty formula are treated alike, so after the field was cleared
    // the default comes back when the page is next built.
    if (TqvProperty* p = s ? s->Properties()->ByName(cPageNameFormula) : nullptr)
        if (!p->GetFormula().isEmpty())
            return p->GetFormula();
    return QStringLiteral("[Title][-][Pg#]");
}

// AExtensions: the registered plan-file extensions in lower case, taken on
// the window's thread so that workers read no registry.
bool isPlanFile(const QFileInfo& AInfo, const QStringList& AExtensions)
{
    // The suffix is what follows the last dot: "plan.v2.PDF" gives "pdf". The text tests come
    // before isFile, which may have to ask the disk.
    const QString ext = AInfo.suffix().toLower();
    return !ext.isEmpty() && AExtensions.contains(ext) && AInfo.isFile();
}

// Decides whether a folder gets an expand arrow, and stops at the first hit. It looks one level
// deep, so a sub-folder counts even when it holds no plan files.
bool folderHasSubItems(const QString& AFolder, const QStringList& AExtensions)
{
    // The same filter as in readPlanFolder; if they differed, an arrow could open to nothing or be
    // missing.
    QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() || isPlanFile(info, AExtensions))
            return true;
    }
    return false;
}

QStringList planFileExtensions()
{
    QStringList r;
    // Lower case is required here, since isPlanFile compares a lower-case suffix with regard to
    // case.
    for (const QString& e : QvPlanFileExtensions())
        r << e.toLower();
    return r;
}

// A folder's sub-folders and plan files, folders first, each by name as a
// file manager lists them. Safe on any thread; stops early (with what it
// has) once ACancel is set.
QList<TqvPlanFileEntry> readPlanFolder(const QString& AFolder, const QStringList& AExtensions,
                                       const std::atomic<bool>* ACancel)
{
    QList<TqvPlanFileEntry> r;
    // The list is read and sorted in full before ACancel is first asked. A cancel cuts short only
    // the loop below, in which each sub-folder is opened to look inside.
    const QFileInfoList entries = QDir(AFolder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::DirsFirst | QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& info : entries) {
        // A null ACancel means that the reading cannot be cancelled, as when ExpandFolder calls
        // this directly.
        if (ACancel && ACancel->load())
            break;
        // The values in braces follow the field order of TqvPlanFileEntry; swapping Name and Path
        // there would still compile and mix them up.
        if (info.isDir())
            r.append({info.fileName(), info.filePath(), QString(), true, folderHasSubItems(info.filePath(), AExtensions)});
        else if (isPlanFile(info, AExtensions))
            r.append({info.fileName(), info.filePath(), info.suffix(), false, false});
    }
    return r;
}

// Icons tell folders, DWG drawings, other vector drawings, PDF, CPC and
// raster files apart.
QIcon iconOfKind(const QString& AExtension)
{
    QStyle* style = QApplication::style();
    const QString e = AExtension.toUpper();
    if (e == QLatin1String("DWG"))
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (e == QLatin1String("DXF") || e == QLatin1String("WMF") || e == QLatin1String("EMF") ||
        e == QLatin1String("PLT") || e == QLatin1String("SWF"))
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    if (e == QLatin1String("PDF"))
        return style->standardIcon(QStyle::SP_FileDialogInfoView);
    if (e == QLatin1String("CPC"))
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    // Anything not named above ends here, TIF files among them.
    return style->standardIcon(QStyle::SP_FileIcon);
}
} // namespace

// Reduces an extension to the kind that EnterPage asks for: "A1.TIFF" gives "tif" and "A1.PDF"
// gives "pdf". Other extensions, such as that of "A1.dwg", give an empty string, which enables
// none of the groups there.
QString PlanFileType(const QString& AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff") || ext == QLatin1String("ose") ||
        ext == QLatin1String("pln"))
        return QStringLiteral("tif");
    if (ext == QLatin1String("pdf") || ext == QLatin1String("cpc") || ext == QLatin1String("djvu") ||
        ext == QLatin1String("cal"))
        return ext;
    return QString();
}

bool GetFolderHasSubItems(const QString& AFolder) { return folderHasSubItems(AFolder, planFileExtensions()); }

// ---- TqvPlanFileList --------------------------------------------------------------------------

TqvPlanFileList::TqvPlanFileList(QWidget* AParent) : QTreeWidget(AParent)
{
    setObjectName(QStringLiteral("RzCheckTree1"));
    setHeaderHidden(true);
    // Replaceable, and read in milliseconds: CascadeCheck takes the difference of two readings to
    // tell when the wait window is due.
    Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    AttachEvents(true);
}

// The calls are not counted. Attaching twice would connect the slots twice and leave only the
// later pair to be cut, and an inner attach turns the signals on even if the outer caller still
// needs them off. A routine that can be called in both states has to check first, as ExpandFolder
// does.
void TqvPlanFileList::AttachEvents(bool AAttach)
{
    if (AAttach) {
        FChanged = connect(this, &QTreeWidget::itemChanged, this, &TqvPlanFileList::ItemChanged);
        FExpanding = connect(this, &QTreeWidget::itemExpanded, this, &TqvPlanFileList::ItemExpanding);
    } else {
        disconnect(FChanged);
        disconnect(FExpanding);
    }
}

TqvPlanFileList::~TqvPlanFileList()
{
    StopListing();
    // A running QThread must not be destroyed, so each one is waited for. Threads whose finished
    // handler has run are no longer in the list, so none is deleted twice.
    for (QThread* thread : std::as_const(FListingThreads)) {
        thread->wait();
        delete thread;
    }
}

// Raises Cancel and lets go of the listing without waiting. The worker holds a shared pointer of
// its own, so the listing lives until the thread is done, and the finished handler sees that it is
// no longer FListing.
void TqvPlanFileList::StopListing()
{
    if (FListing) {
        FListing->Cancel = true;
        FListing.reset();
    }
}

void TqvPlanFileList::ListBrowsedFolderInBackground(const QString& AFolder)
{
    StopListing();
    FBrowsedFolder = AFolder;
    AttachEvents(false);
    clear();
    AttachEvents(true);
    // An empty text leaves the tree empty; an earlier listing has been stopped by now and adds
    // nothing.
    if (AFolder.isEmpty())
        return;
    auto listing = std::make_shared<TqvPlanFolderListing>();
    listing->Folder = AFolder;
    listing->Extensions = planFileExtensions();
    FListing = listing;
    QThread* thread = QThread::create(
        [listing] { listing->Entries = readPlanFolder(listing->Folder, listing->Extensions, &listing->Cancel); });
    // Remembered so that the destructor can wait for it.
    FListingThreads << thread;
    // Delivered on the window's thread; a listing overtaken meanwhile is dropped.
    connect(thread, &QThread::finished, this, [this, thread, listing] {
        // The thread is cleared away before the test below, so that an overtaken listing gets rid
        // of its thread too.
        FListingThreads.removeOne(thread);
        thread->deleteLater();
        // If "C:/P" is still being read when "C:/Plans" is asked for, FListing already holds the
        // second listing as the first one finishes, and the entries of the first are dropped.
        if (FListing != listing)
            return;
        FListing.reset();
        AttachEvents(false);
        AddEntryNodes(nullptr, listing->Entries);
        AttachEvents(true);
    });
    // Started after the connection is made, so that a very short listing cannot finish unnoticed.
    thread->start();
}

// Reads on the calling thread, so the top-level nodes exist on return; initializePage relies on
// this when it checks files right afterwards.
void TqvPlanFileList::SetBrowsedFolder(const QString& AFolder)
{
    StopListing();
    FBrowsedFolder = AFolder;
    AttachEvents(false);
    clear();
    ExpandFolder(nullptr);
    AttachEvents(true);
}

// Rebuilds the path from the node texts: "a1.pdf" under "A" under "Plans" gives "Plans/A/a1.pdf".
// ExpandFolder and CheckOnly append it to the browsed folder, so a node's text has to stay the
// exact name on disk.
QString TqvPlanFileList::RelativePath(const QTreeWidgetItem* ANode) const
{
    QStringList parts;
    for (const QTreeWidgetItem* n = ANode; n; n = n->parent())
        parts.prepend(n->text(0));
    return parts.join(QLatin1Char('/'));
}

// Empty for a folder, and used throughout as the test that tells folders from files.
QString TqvPlanFileList::FilePath(const QTreeWidgetItem* ANode) { return ANode->data(0, PathRole).toString(); }

// Reads one level below ANode, or the browsed folder itself for null.
void TqvPlanFileList::ExpandFolder(QTreeWidgetItem* ANode)
{
    if (FBrowsedFolder.isEmpty())
        return;
    const QString folder = ANode ? QDir(FBrowsedFolder).filePath(RelativePath(ANode)) : FBrowsedFolder;
    // A connection turns false once it is cut. The state found is the state left: SetBrowsedFolder
    // and CascadeCheck call this with the signals off, ItemExpanding with them on.
    const bool wasAttached = bool(FChanged);
    if (wasAttached)
        AttachEvents(false);
    AddEntryNodes(ANode, readPlanFolder(folder, planFileExtensions(), nullptr));
    if (wasAttached)
        AttachEvents(true);
}

void TqvPlanFileList::AddEntryNodes(QTreeWidgetItem* ANode, const QList<TqvPlanFileEntry>& AEntries)
{
    // New nodes take over the check of their folder, so expanding a checked folder shows checked
    // files. The top level starts unchecked.
    const Qt::CheckState state = ANode ? ANode->checkState(0) : Qt::Unchecked;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(AEntries.size());
    for (const TqvPlanFileEntry& entry : AEntries) {
        auto* node = new QTreeWidgetItem(QStringList(entry.Name));
        if (entry.Folder) {
            node->setIcon(0, folderIcon);
            // The children are not read yet, so the arrow has to be forced; without it Qt would
            // show none and the user could not open the folder.
            node->setChildIndicatorPolicy(entry.HasSubItems ? QTreeWidgetItem::ShowIndicator
                                                            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        } else {
            node->setData(0, PathRole, entry.Path);
            node->setData(0, KindRole, entry.Suffix.toUpper());
            node->setIcon(0, iconOfKind(entry.Suffix));
        }
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, state);
        nodes << node;
    }
    // Added in one go, so that the tree is told once rather than for each node. The tree owns the
    // nodes from here on.
    if (ANode)
        ANode->addChildren(nodes);
    else
        addTopLevelItems(nodes);
}

// Reads a folder when it is first opened. Once it has children it is not read again, so later
// changes on disk show up only after the folder is browsed afresh.
void TqvPlanFileList::ItemExpanding(QTreeWidgetItem* AItem)
{
    if (AItem && AItem->childCount() == 0 && FilePath(AItem).isEmpty())
        ExpandFolder(AItem);
}

void TqvPlanFileList::ItemChanged(QTreeWidgetItem* AItem, int AColumn)
{
    // Qt reports changes of text or icon in the same way; the present check is then passed down
    // again. A state other than Checked counts as unchecked.
    if (AColumn == 0 && AItem)
        CascadeCheck(AItem, AItem->checkState(0) == Qt::Checked);
}

// Gives ANode and all nodes below it the same check. When checking, folders not read yet are read
// on the way, so that their files get nodes. When unchecking they are left unread, as their files
// take over the folder's state once it is opened. A cancel stops the walk and does not turn back
// the nodes already done.
void TqvPlanFileList::CascadeCheck(QTreeWidgetItem* ANode, bool AChecked)
{
    if (!ANode)
        return;
    // Painted at once, before updates are turned off, so that the box just clicked shows its new
    // state during a long walk.
    viewport()->repaint();
    const qint64 start = Clock();
    // setCheckState in the loop would otherwise call ItemChanged and start another cascade for
    // every node.
    AttachEvents(false);
    setUpdatesEnabled(false);
    QWidget* wizard = window();
    FWaitCancel = false;
    FWaitWindowShown = false;
    // The wizard takes no input while the wait window shows: its own
    // controls are disabled, not the wizard, whose child the window is.
    QList<QPointer<QWidget>> disabled;
    // Run on both ways out, the normal one and the exception; without it the tree would stay
    // frozen and the wizard's controls disabled. The pointers are guarded because the events
    // processed meanwhile may delete a widget.
    auto finish = [&] {
        setUpdatesEnabled(true);
        AttachEvents(true);
        for (const QPointer<QWidget>& w : std::as_const(disabled))
            if (w)
                w->setEnabled(true);
        delete FWaitWindow;
        FWaitWindow = nullptr;
        if (wizard)
            wizard->activateWindow();
    };
    const Qt::CheckState state = AChecked ? Qt::Checked : Qt::Unchecked;
    // An explicit stack in place of recursion lets one loop check the time and the cancel flag at
    // every node.
    QList<QTreeWidgetItem*> stack{ANode};
    try {
        while (!stack.isEmpty() && !FWaitCancel) {
            QTreeWidgetItem* node = stack.takeLast();
            // A walk of up to 1000 ms shows no window; the first node reached after that brings it
            // up, and it stays until the end.
            if (!FWaitWindow && Clock() - start > 1000) {
                // Shown over the wizard, which takes no input meanwhile.
                FWaitWindow = new TWaitForm(QStringLiteral("Loading File List..."), wizard, FWaitCancel);
                FWaitWindowShown = true;
                if (wizard)
                    for (QWidget* w : wizard->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                        if (!w->isWindow() && w->isEnabled()) {
                            // Only widgets that are enabled now are noted, so that finish does not
                            // enable one that was disabled before.
                            w->setEnabled(false);
                            disabled << w;
                        }
            }
            // Without this the wait window could neither paint nor receive a cancel.
            if (FWaitWindow)
                QCoreApplication::processEvents();
            if (OnVisit)
                OnVisit();
            // Tested again because the events just processed may have set it; this node is then
            // left as it was.
            if (FWaitCancel)
                break;
            // Comes before the children are put on the stack, so that the new ones are visited
            // like the rest.
            if (AChecked && node->childCount() == 0 && FilePath(node).isEmpty())
                ExpandFolder(node);
            node->setCheckState(0, state);
            // Pushed from last to first because the stack gives back the last one: children a, b,
            // c go on as c, b, a and are visited as a, b, c.
            for (int i = node->childCount() - 1; i >= 0; --i)
                stack << node->child(i);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Sets the nodes already in the tree and reads no folder, unlike CascadeCheck. A folder not read
// yet hands its check on when it is opened.
void TqvPlanFileList::SetAllChecked(bool AChecked)
{
    AttachEvents(false);
    for (QTreeWidgetItem* n : AllNodes())
        n->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
    AttachEvents(true);
}

// Lists a parent before its children and siblings from top to bottom. CreatePagesFromCheckedFiles
// makes its pages in this order, so a change here changes the order of new pages.
QList<QTreeWidgetItem*> TqvPlanFileList::AllNodes() const
{
    QList<QTreeWidgetItem*> all;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* ANode) {
        all << ANode;
        for (int i = 0; i < ANode->childCount(); ++i)
            walk(ANode->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i));
    return all;
}

QList<QTreeWidgetItem*> TqvPlanFileList::CheckedFiles() const
{
    QList<QTreeWidgetItem*> files;
    for (QTreeWidgetItem* n : AllNodes())
        if (Checked(n) && !FilePath(n).isEmpty())
            files << n;
    return files;
}

bool TqvPlanFileList::AnyChecked() const
{
    // Folders count too, so a checked folder without plan files is enough for a yes.
    for (QTreeWidgetItem* n : AllNodes())
        if (Checked(n))
            return true;
    return false;
}

// Checks the nodes whose files are in AFiles and unchecks all others. It looks only at nodes
// already in the tree.
void TqvPlanFileList::CheckOnly(const QStringList& AFiles)
{
    QStringList wanted;
    // Both sides are made absolute and cleaned, so "C:/Plans/./a1.pdf" matches "C:/Plans/a1.pdf".
    // The comparison minds case.
    for (const QString& f : AFiles)
        wanted << QDir::cleanPath(QFileInfo(f).absoluteFilePath());
    AttachEvents(false);
    for (QTreeWidgetItem* n : AllNodes()) {
        const QString full = QDir::cleanPath(QFileInfo(QDir(FBrowsedFolder).filePath(RelativePath(n))).absoluteFilePath());
        n->setCheckState(0, wanted.contains(full) ? Qt::Checked : Qt::Unchecked);
    }
    AttachEvents(true);
}

// ---- TqvPlanFileSelectPage --------------------------------------------------------------------

TqvPlanFileSelectPage::TqvPlanFileSelectPage(const QString& ALastBrowseSetting, QWidget* AParent)
    : QWizardPage(AParent), FLastBrowseSetting(ALastBrowseSetting)
{
    setObjectName(QStringLiteral("wpSelectFiles"));
    setTitle(QStringLiteral("Image Files"));
    setSubTitle(QStringLiteral("Select the image files for the digital plans that you want to add to this job."));
    lblFolder = new QLabel(QStringLiteral("Folder:"), this);
    BrowseFolder = new QComboBox(this);
    BrowseFolder->setObjectName(QStringLiteral("BrowseFolder"));
    // Has to come before lineEdit is used below, because a combo box that is not editable has
    // none.
    BrowseFolder->setEditable(true);
    BrowseFolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    BrowseBtn = new QPushButton(QStringLiteral("Browse"), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    RzCheckTree1 = new TqvPlanFileList(this);
    btnCheckAll = new QPushButton(QStringLiteral("Check All"), this);
    btnCheckAll->setObjectName(QStringLiteral("btnCheckAll"));
    btnUncheckAll = new QPushButton(QStringLiteral("Uncheck All"), this);
    btnUncheckAll->setObjectName(QStringLiteral("btnUncheckAll"));

    auto* top = new QHBoxLayout;
    top->addWidget(lblFolder);
    top->addWidget(BrowseFolder, 1);
    top->addWidget(BrowseBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCheckAll);
    buttons->addWidget(btnUncheckAll);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(RzCheckTree1, 1);
    layout->addLayout(buttons);

    connect(BrowseBtn, &QPushButton::clicked, this, &TqvPlanFileSelectPage::BrowseBtnClick);
    connect(btnCheckAll, &QPushButton::clicked, this, [this] { RzCheckTree1->SetAllChecked(true); });
    connect(btnUncheckAll, &QPushButton::clicked, this, [this] { RzCheckTree1->SetAllChecked(false); });
    FTypingPause = new QTimer(this);
    FTypingPause->setSingleShot(true);
    FTypingPause->setInterval(300);
    connect(FTypingPause, &QTimer::timeout, this, [this] { BrowseFolderPropertiesChange(true); });
    // A typed text lists its folder after a pause, off the window's thread;
    // a chosen or given folder is listed at once.
    connect(BrowseFolder, &QComboBox::currentTextChanged, this, [this] {
        // The modified flag is set by the user's typing and reset when code sets the text, which
        // tells the two cases apart.
        if (BrowseFolder->lineEdit() && BrowseFolder->lineEdit()->isModified())
            BrowseFolderTyped();
        else
            BrowseFolderPropertiesChange();
    });
    // The combo has the focus and hands its keys to its line edit directly,
    // so Enter is taken at both.
    BrowseFolder->installEventFilter(this);
    BrowseFolder->lineEdit()->installEventFilter(this);
}

bool TqvPlanFileSelectPage::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Enter in the folder box takes the typed folder; it does not press the
    // wizard's default button.
    if ((AWatched == BrowseFolder || AWatched == BrowseFolder->lineEdit()) && AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The text is already in the box, so SetFolder lists it at once, and the typing pause
            // still running is stopped on the way.
            SetFolder(BrowseFolder->currentText());
            return true;
        }
    }
    return QWizardPage::eventFilter(AWatched, AEvent);
}

void TqvPlanFileSelectPage::SetFolder(const QString& AFolder)
{
    // Setting the same text again sends no change signal, so the listing is called directly;
    // otherwise the signal brings it about.
    if (BrowseFolder->currentText() == AFolder)
        BrowseFolderPropertiesChange();
    else
        BrowseFolder->setCurrentText(AFolder);
}

// Each change restarts the 300 ms: keys at 0, 200 and 400 ms cause one listing, at about 700 ms.
void TqvPlanFileSelectPage::BrowseFolderTyped() { FTypingPause->start(); }

void TqvPlanFileSelectPage::BrowseFolderPropertiesChange(bool ABackground)
{
    // Ends a pause still running, so that the same text is not listed a second time.
    FTypingPause->stop();
    const QString folder = BrowseFolder->currentText();
    // A given StartFolder is not remembered as the last one browsed: with "D:/Job" given, "D:/Job"
    // is not stored but "D:/Other" is. Without a StartFolder, every folder is stored.
    if (StartFolder.isEmpty() || folder != StartFolder)
        StoreSettingWithoutUndo(FLastBrowseSetting, Value(folder));
    if (ABackground)
        RzCheckTree1->ListBrowsedFolderInBackground(folder);
    else
        RzCheckTree1->SetBrowsedFolder(folder);
}

void TqvPlanFileSelectPage::BrowseBtnClick()
{
    const QString start = SettingText(cAddPagesBrowseLocation, BrowseFolder->currentText());
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse"), start,
                                                             QFileDialog::ShowDirsOnly |
                                                                 QFileDialog::DontUseNativeDialog);
    // Empty when the dialog was cancelled; box, tree and settings then stay as they are.
    if (chosen.isEmpty())
        return;
    StoreSettingWithoutUndo(cAddPagesBrowseLocation, Value(chosen));
    SetFolder(chosen);
}

void TqvPlanFileSelectPage::initializePage()
{
    // Showing the page lists the folder afresh.
    RzCheckTree1->SetBrowsedFolder(BrowseFolder->currentText());
    if (!DefSelectedFiles.isEmpty()) {
        RzCheckTree1->CheckOnly(DefSelectedFiles);
        // The preselection works once; a later showing of the page does not bring it back.
        DefSelectedFiles.clear();
    }
}

bool TqvPlanFileSelectPage::validatePage()
{
    if (RzCheckTree1->AnyChecked() || SettingBool(cNoImagesDoNotAsk, false))
        return true;
    bool doNotAsk = false;
    const int answer = DialogService()->MessageDlgEx(
        QStringLiteral("No images have been checked. Would you like to continue without adding any images?"),
        mtConfirmation, mbYes | mbNo, mbNo, QStringLiteral("Do not ask again"), &doNotAsk);
    // Stored whichever button was pressed; from then on the page lets the user pass without
    // asking.
    if (doNotAsk)
        StoreSettingWithoutUndo(cNoImagesDoNotAsk, Value(true));
    // False keeps the wizard on this page.
    return answer == mrYes;
}

// ---- TqvPlanFileConvertPage -------------------------------------------------------------------

std::function<bool()> TqvPlanFileConvertPage::CPCToolFound = [] { return ::CPCToolFound(); };

TqvPlanFileConvertPage::TqvPlanFileConvertPage(QWidget* AParent) : QWizardPage(AParent)
{
    setObjectName(QStringLiteral("wpConvert"));
    setTitle(QStringLiteral("Convert Settings"));
    setSubTitle(QStringLiteral("Choose how %1 treats PDF and multi-page TIF files and names the new pages.")
                    .arg(cProductName));

    grpPDF = new QGroupBox(QStringLiteral(" PDF "), this);
    grpPDF->setObjectName(QStringLiteral("grpPDF"));
    lblConvertTIF = new QLabel(QStringLiteral("*note:  Although %1 will load PDF files, you may want to convert them "
                                              "to TIF for better performance.")
                                   .arg(cProductName),
                               grpPDF);
    lblConvertTIF->setWordWrap(true);
    cbConvertPDF = new QCheckBox(QStringLiteral("Convert PDF files to TIF"), grpPDF);
    cbConvertPDF->setObjectName(QStringLiteral("cbConvertPDF"));
    cbConvertPDF->setChecked(true);
    lblFormat = new QLabel(QStringLiteral("Format:"), grpPDF);
    ComboBox1 = new QComboBox(grpPDF);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Options hands out the index of the chosen entry, not its text, so the order of these entries
    // must match what the reader of ImageFormat expects.
    ComboBox1->addItems({QStringLiteral("Black & White"), QStringLiteral("Grayscale (16 shades)"),
                         QStringLiteral("Grayscale (256 shades)"), QStringLiteral("16 Color"),
                         QStringLiteral("256 Color"), QStringLiteral("True Color (32 bit)")});
    ComboBox1->setCurrentIndex(1);
    lblDPI4TIF = new QLabel(QStringLiteral("DPI for TIF Files:"), grpPDF);
    DPI = new QSpinBox(grpPDF);
    DPI->setObjectName(QStringLiteral("DPI"));
    // Set before the value, because a spin box starts with the range 0 to 99 and would cut 200
    // down to 99.
    DPI->setRange(10, 2000);
    DPI->setValue(200);
    // The spin box keeps the value within its range: a stored "5000" becomes 2000, and a text that
    // is no number reads as 0 and becomes 10.
    const QString storedDpi = SettingText(cPDFConvertPDF, QString());
    if (!storedDpi.isEmpty())
        DPI->setValue(storedDpi.toInt());
    auto* pdf = new QGridLayout(grpPDF);
    pdf->addWidget(lblConvertTIF, 0, 0, 1, 4);
    pdf->addWidget(cbConvertPDF, 1, 0, 1, 4);
    pdf->addWidget(lblFormat, 2, 0);
    pdf->addWidget(ComboBox1, 2, 1);
    pdf->addWidget(lblDPI4TIF, 2, 2);
    pdf->addWidget(DPI, 2, 3);

    grpOtherFormat = new QGroupBox(QStringLiteral(" Other Formats "), this);
    grpOtherFormat->setObjectName(QStringLiteral("grpOtherFormat"));
    lblLoadFormat = new QLabel(
        QStringLiteral("*note: %1 will not be able to load these formats if they are not converted.").arg(cProductName),
        grpOtherFormat);
    lblLoadFormat->setWordWrap(true);
    cbCPC = new QCheckBox(QStringLiteral("Convert CPC files to TIF"), grpOtherFormat);
    cbCPC->setObjectName(QStringLiteral("cbCPC"));
    cbCAL = new QCheckBox(QStringLiteral("Convert CAL files to TIF"), grpOtherFormat);
    cbCAL->setObjectName(QStringLiteral("cbCAL"));
    cbDJVU = new QCheckBox(QStringLiteral("Convert DJVU files to TIF"), grpOtherFormat);
    cbDJVU->setObjectName(QStringLiteral("cbDJVU"));
    for (QCheckBox* b : {cbCPC, cbCAL, cbDJVU})
        b->setChecked(true);
    auto* other = new QVBoxLayout(grpOtherFormat);
    other->addWidget(lblLoadFormat);
    other->addWidget(cbCPC);
    other->addWidget(cbCAL);
    other->addWidget(cbDJVU);

    grpMultiPageTIF = new QGroupBox(QStringLiteral(" Multi-Page TIF"), this);
    grpMultiPageTIF->setObjectName(QStringLiteral("grpMultiPageTIF"));
    cbMultiPageTiff = new QCheckBox(QStringLiteral("Split multi-page TIF files into separate files"), grpMultiPageTIF);
    cbMultiPageTiff->setObjectName(QStringLiteral("cbMultiPageTiff"));
    cbMultiPageTiff->setChecked(true);
    (new QVBoxLayout(grpMultiPageTIF))->addWidget(cbMultiPageTiff);

    grpLargeTIF = new QGroupBox(QStringLiteral(" Large TIF files "), this);
    grpLargeTIF->setObjectName(QStringLiteral("grpLargeTIF"));
    cbDownsize = new QCheckBox(QStringLiteral("Downsize large TIF files"), grpLargeTIF);
    cbDownsize->setObjectName(QStringLiteral("cbDownsize"));
    cbDownsize->setChecked(true);
    (new QVBoxLayout(grpLargeTIF))->addWidget(cbDownsize);

    grpPageNaming = new QGroupBox(QStringLiteral("Page Naming"), this);
    grpPageNaming->setObjectName(QStringLiteral("grpPageNaming"));
    lblInstructions = new QLabel(
        QStringLiteral("*Use [Title] for the image title, [pg#] for the page number, and [-] for a dash if there is "
                       "a page #.  Add additional text as necessary to the formula.  Single images will not display "
                       "a page number."),
        grpPageNaming);
    lblInstructions->setWordWrap(true);
    lblFormula = new QLabel(QStringLiteral("Formula"), grpPageNaming);
    lePageNameFormula = new QLineEdit(grpPageNaming);
    lePageNameFormula->setObjectName(QStringLiteral("lePageNameFormula"));
    lePageNameFormula->setToolTip(lblInstructions->text());
    cbPageNameDefault = new QCheckBox(QStringLiteral("Use Page Name Default"), grpPageNaming);
    cbPageNameDefault->setObjectName(QStringLiteral("cbPageNameDefault"));
    auto* naming = new QGridLayout(grpPageNaming);
    naming->addWidget(lblInstructions, 0, 0, 1, 2);
    naming->addWidget(lblFormula, 1, 0);
    naming->addWidget(lePageNameFormula, 1, 1);
    naming->addWidget(cbPageNameDefault, 2, 0, 1, 2);
    // The page-name settings, loaded before the events are wired so that
    // loading writes nothing back.
    lePageNameFormula->setText(storedFormula());
    cbPageNameDefault->setChecked(SettingBool(cUsePageNameDefault, true));
    // The formula can be edited only while the default is off; cbPageNameDefaultClick keeps to the
    // same rule.
    lePageNameFormula->setEnabled(!cbPageNameDefault->isChecked());

    // The wizard sizes its pages without asking wrapped labels how tall they
    // are at their width, which cut the notes to one line: each note gets a
    // width it never goes below and the height its text needs there.
    for (QLabel* note : {lblConvertTIF, lblLoadFormat, lblInstructions}) {
        constexpr int cNoteWidth = 440;
        note->setMinimumWidth(cNoteWidth);
        // Worked out from the text and the word wrap, so both have to be set by now.
        note->setMinimumHeight(note->heightForWidth(cNoteWidth));
    }

    auto* layout = new QGridLayout(this);
    layout->addWidget(grpPDF, 0, 0, 1, 2);
    layout->addWidget(grpOtherFormat, 1, 0, 1, 2);
    layout->addWidget(grpMultiPageTIF, 2, 0);
    layout->addWidget(grpLargeTIF, 2, 1);
    layout->addWidget(grpPageNaming, 3, 0, 1, 2);

    connect(cbConvertPDF, &QCheckBox::toggled, this, &TqvPlanFileConvertPage::cbConvertPDFClick);
    // clicked and textEdited answer to the user alone, so setting these widgets from code stores
    // nothing. toggled above also answers to setChecked.
    connect(cbPageNameDefault, &QCheckBox::clicked, this, &TqvPlanFileConvertPage::cbPageNameDefaultClick);
    connect(lePageNameFormula, &QLineEdit::textEdited, this, &TqvPlanFileConvertPage::lePageNameFormulaChange);
}

// Fits the page to the files about to be converted, anew at each entry. Several files of one kind
// count once, and kinds without a control here have no effect.
void TqvPlanFileConvertPage::EnterPage(const QStringList& AFiles)
{
    QSet<QString> kinds;
    for (const QString& f : AFiles)
        kinds.insert(PlanFileType(f));
    // Disabling leaves the ticks as they are, so Options still reports ConvertPDF and
    // SplitMultiPageTiff as ticked when no such file is checked.
    grpPDF->setEnabled(kinds.contains(QStringLiteral("pdf")));
    cbMultiPageTiff->setEnabled(kinds.contains(QStringLiteral("tif")));
    cbCAL->setEnabled(kinds.contains(QStringLiteral("cal")));
    cbDJVU->setEnabled(kinds.contains(QStringLiteral("djvu")));
    const bool cpcChecked = kinds.contains(QStringLiteral("cpc"));
    const bool found = CPCToolFound();
    // The message appears only if a checked file needs the tool, whereas the state of cbCPC below
    // depends on the tool alone.
    if (cpcChecked && !found)
        DialogService()->MessageDlg(QStringLiteral("CPCTool not found!\nCPCTool is required to convert CPC files to "
                                                   "TIF.\n\n%1 may not be installed properly.")
                                        .arg(cProductName),
                                    mtError, mbOK);
    if (found) {
        cbCPC->setText(QStringLiteral(" Convert CPC files to TIF"));
        cbCPC->setEnabled(true);
    } else {
        cbCPC->setText(QStringLiteral(" Convert CPC files to TIF - (CPCTool not found!)"));
        cbCPC->setEnabled(false);
        // A disabled box would go on showing its tick, so the tick is taken away as well.
        cbCPC->setChecked(false);
    }
    // Brings the format and DPI fields in line with the tick. Inside a disabled group they stay
    // disabled, whatever is set here.
    cbConvertPDFClick();
}

bool TqvPlanFileConvertPage::validatePage()
{
    // The constructor reads this text back with toInt, so a prefix or suffix on the spin box would
    // spoil the stored number.
    StoreSettingWithoutUndo(cPDFConvertPDF, Value(DPI->text()));
    return true;
}

void TqvPlanFileConvertPage::cbConvertPDFClick()
{
    const bool convert = cbConvertPDF->isChecked();
    ComboBox1->setEnabled(convert);
    DPI->setEnabled(convert);
}

void TqvPlanFileConvertPage::cbPageNameDefaultClick()
{
    StoreSettingWithoutUndo(cUsePageNameDefault, Value(cbPageNameDefault->isChecked()));
    lePageNameFormula->setEnabled(!cbPageNameDefault->isChecked());
}

// Runs at each edit, so unfinished formulas are stored as well.
void TqvPlanFileConvertPage::lePageNameFormulaChange() { storeFormula(lePageNameFormula->text()); }

// A copy of the choices at the time of the call; later changes on the page do not reach it.
TqvPageCreationOptions TqvPlanFileConvertPage::Options() const
{
    TqvPageCreationOptions o;
    o.ConvertPDF = cbConvertPDF->isChecked();
    o.ImageFormat = ComboBox1->currentIndex();
    o.DPI = DPI->value();
    o.SplitMultiPageTiff = cbMultiPageTiff->isChecked();
    o.Downsize = cbDownsize->isChecked();
    o.UsePageNameDefault = cbPageNameDefault->isChecked();
    // Handed over even when the default name is used, so the receiver has to look at
    // UsePageNameDefault first.
    o.PageNameFormula = lePageNameFormula->text();
    return o;
}
