/*
 * Runs the side panel that lists a job's attachments, and stores files from disk as items of the
 * job. Both the file dialog and a drop end in StoreAttachedFile, which raises on failure.
 * Attaching happens inside a change group that is posted on success and cancelled on failure.
 * Drops pass from the tree list, which limits the allowed spots, to the panel's FilesDropped and
 * on through AddPath, which calls itself for folders. Expanded states live in a property of the
 * listed objects, written by NodeExpandedChanged and read back by ApplyExpanded.
 */
#include "workspace/sidebars/AttachmentsForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "base/qvProcesses.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "pages/qvRasterGraphic.h"
#include "workspace/sidebars/qvSidePanelSupport.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

// The destructor sets this back to null, so code that uses it has to expect null.
TAttachmentsSidebarForm* AttachmentsSidebarForm = nullptr;

namespace {

const QString cAttachmentType = QStringLiteral("Attachment");
const QString cFolderType = QStringLiteral("Folder");
// Holds whether the user left a node open. An object without this property counts as expanded.
const QString cAttachmentsExpandedProperty = QStringLiteral("Attachments_Expanded");

// Gives null only when no job is open or the folder cannot be made. It may add a folder to the
// job, so the callers here open a change group first and the new folder becomes part of it.
TqvTreeObject* FindOrMakeAttachments()
{
    TqvTreeObject* job = OpenJob();
    if (!job)
        return nullptr;
    if (TqvTreeObject* f = job->FindChild(QStringLiteral("Attachments")))
        return f;
    return TqvTreeObject::New<TqvFolder>(job, false, cFolderType, QStringLiteral("Attachments"));
}

// Stores the file in the item's large-file property named after the file
// (a name taken by a property of another kind, such as "Name" or "File",
// gets a number) and points "File" at it. Raises when nothing was stored.
void StoreAttachedFile(TqvTreeObject* AItem, const QString& AFileName, const QString& AOverrideExtension)
{
    const QFileInfo info(AFileName);
    // Checked before the item is touched, so a missing file, or a folder given by mistake, leaves
    // its properties as they were.
    if (!info.isFile())
        throw EqvException(QStringLiteral("The file \"%1\" does not exist.").arg(AFileName));
    TqvPropertyList* props = AItem->Properties();
    const QString base = info.completeBaseName();
    QString name = base;
    TqvProperty* found = props->ByName(name);
    // Ends at a free name or at a large-file property, which is then reused, so storing a file of
    // the same name again replaces the content instead of adding a property. For "Name.txt" the
    // base "Name" is taken by another kind, so "Name (2)" is tried next, then "Name (3)".
    for (int n = 2; found && !dynamic_cast<TqvLargeFileProperty*>(found); ++n) {
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
        found = props->ByName(name);
    }
    auto* file = dynamic_cast<TqvLargeFileProperty*>(found);
    if (!file)
        file = static_cast<TqvLargeFileProperty*>(props->New(TqvLargeFileProperty::StaticClass(), name, QString()));
    if (!file)
        throw EqvException(QStringLiteral("Unable to attach \"%1\".").arg(AFileName));
    // The brackets make the value a reference to the property and not plain text; AttachedFilename
    // later reads the result of that reference.
    props->SetValue(QStringLiteral("File"), Value(QLatin1Char('[') + name + QLatin1Char(']')));
    file->SetUseNameForFileName(true);
    file->SetFileFromFile(AFileName, AOverrideExtension);
    // An empty storage location is the sign that storing failed. Raising here lets AttachFileToJob
    // cancel its group and lets AddPath ask the user what to do.
    if (file->GetStorageFileLocation().isEmpty())
        throw EqvException(QStringLiteral("Unable to store the file \"%1\" in the job.").arg(AFileName));
}

TqvTreeObject* NewAttachmentFolder(TqvTreeObject* AAnchor, TMoveAction AAction, const QString& AName)
{
    return TqvTreeObject::NewAt(TqvFolder::StaticClass(), AAnchor, cFolderType, AName, AAction);
}

// Null gives false, so callers can pass the focused or hit object without testing it first.
bool IsAttachmentFolder(const TqvTreeObject* AObject) { return AObject && AObject->IsType(QStringLiteral("folder")); }

} // namespace

// The file's icon from the desktop, drawn on white at 16 x 16.
void SetIconFromFile(TqvTreeObject* AItem, const QString& AFileName)
{
    // A new QImage holds undefined pixels, so the fill is needed; it also shows through the
    // transparent parts of the icon. If the desktop has no icon for the file, the plain white
    // square is what gets stored.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QIcon icon = QFileIconProvider().icon(QFileInfo(AFileName));
    if (!icon.isNull()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRect(0, 0, 16, 16), icon.pixmap(16, 16));
    }
    TqvRasterGraphic graphic(TdxPNGImageClass(), image);
    TqvPropertyList* props = AItem->Properties();
    // An image property already named "Icon" is updated in place, so setting the icon again does
    // not add a second one.
    if (auto* p = dynamic_cast<TqvImageProperty*>(props->ByName(QStringLiteral("Icon"))))
        p->SetImage(&graphic);
    else
        TqvImageProperty::New(TqvImageProperty::StaticClass(), props, QStringLiteral("Icon"), &graphic);
}

// ---- Attaching and opening ----------------------------------------------------------------

TqvTreeObject* AttachFileToJob(const QString& AFileName, const QString& AOverrideExtension, TqvTreeObject* AAnchor,
                               TMoveAction AAction)
{
    // Opened before the Attachments folder is looked up, so that a folder made on the way belongs
    // to the same group as the item and is cancelled with it.
    const uint32_t group = NewChangeGroup(cgsNewAttachments);
    try {
        // Without an anchor the given action is replaced too: the item goes to the bottom of the
        // Attachments folder, whatever the caller passed.
        if (!AAnchor) {
            AAnchor = FindOrMakeAttachments();
            AAction = maIntoBottom;
        }
        if (!AAnchor)
            throw EqvException(gsNoJobOpen);
        const QFileInfo info(AFileName);
        QString ext = AOverrideExtension;
        // The extension may come with or without its dot. With "pdf" for "scan.tmp", ext becomes
        // ".pdf", the item is called "scan.pdf" and StoreAttachedFile gets "pdf" again. With no
        // override the item is just "scan".
        if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.')))
            ext.prepend(QLatin1Char('.'));
        TqvTreeObject* item = TqvTreeObject::NewAt(TqvItem::StaticClass(), AAnchor, cAttachmentType,
                                                   info.completeBaseName() + ext, AAction);
        SetIconFromFile(item, AFileName);
        StoreAttachedFile(item, AFileName, ext.mid(1));
        PostChanges();
        return item;
    } catch (...) {
        // Cancels back to the group opened above, then passes the exception on: showing it is left
        // to the caller, as AddFiles does.
        CancelChangesTo(group);
        throw;
    }
}

// Gives an empty string for a null item, for an item without a "File" property and for a value
// that does not convert to text. OpenAttachedFile does nothing with an empty name, so the two can
// be chained.
QString AttachedFilename(TqvTreeObject* AItem)
{
    TqvProperty* p = AItem ? AItem->Properties()->ByName(QStringLiteral("File")) : nullptr;
    QString text;
    if (!p || !TryVarAsString(p->GetResultValue(), text))
        return QString();
    return text;
}

void OpenAttachedFile(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return;
    // Programs and scripts are never started from here. The most the user can get is the folder
    // that holds the file, and only after answering yes.
    if (IsProgramFile(AFileName)) {
        const QString folder = QFileInfo(AFileName).absolutePath();
        if (DialogService()->MessageDlg(
                QStringLiteral("\"%1\" is a program or script and is not run from the job.\r\n"
                               "Do you want to see the folder that holds it?")
                    .arg(QFileInfo(AFileName).fileName()),
                mtConfirmation, mbYes | mbNo) == mrYes)
            ShellExecuteAsync(folder);
        return;
    }
    ShellExecuteAsync(AFileName, QFileInfo(AFileName).absolutePath());
}

// ---- The tree list ---------------------------------------------------------------------------

TAttachmentsSidebarForm::TcxTreeList::TcxTreeList(TAttachmentsSidebarForm* AForm) : TqvcxTreeList(AForm), FForm(AForm)
{
}

void TAttachmentsSidebarForm::TcxTreeList::FilesDropped(const QStringList& AList, TqvTreeObject* AParent,
                                                        THitSpot AHitSpot)
{
    FForm->FilesDropped(AList, AParent, AHitSpot);
}

void TAttachmentsSidebarForm::TcxTreeList::ValidateDragFilesHitSpot(TqvcxTreeListNode* AHitNode,
                                                                    THitSpots& AllowedSpots)
{
    // Off every node only the white space is allowed, which FilesDropped turns into the bottom of
    // the listed folder.
    TqvTreeObject* hit = AHitNode ? AHitNode->GetTreeObject() : nullptr;
    if (!hit) {
        AllowedSpots = HitSpotBit(hsWhiteSpace);
        return;
    }
    // Just under an expanded row comes its own first child, so a drop at the lower edge would not
    // land where it seems to; hsBottom is left out for expanded nodes. Only folders offer the
    // middle, because files cannot go into another attachment.
    const bool expanded = isExpanded(IndexOfNode(AHitNode));
    if (IsAttachmentFolder(hit))
        AllowedSpots = expanded ? HitSpotBit(hsTop) | HitSpotBit(hsMiddle)
                                : HitSpotBit(hsTop) | HitSpotBit(hsMiddle) | HitSpotBit(hsBottom);
    else
        AllowedSpots = expanded ? HitSpotBit(hsTop) : HitSpotBit(hsTop) | HitSpotBit(hsBottom);
}

void TAttachmentsSidebarForm::TcxTreeList::ValidateDragHitSpot(TqvcxTreeListNode* ADragNode,
                                                               TqvcxTreeListNode* AHitNode, THitSpots& AllowedSpots)
{
    // The base class decides first whether the drop is possible at all, and its zero is kept. Any
    // other answer is replaced below, not narrowed. AHitNode is used without a test after that, so
    // the base must give zero when there is no node.
    TqvcxTreeList::ValidateDragHitSpot(ADragNode, AHitNode, AllowedSpots);
    if (AllowedSpots == 0)
        return;
    TqvTreeObject* hit = AHitNode->GetTreeObject();
    // Folders follow the same rule as for files from the desktop, but an attachment keeps hsBottom
    // even when it is expanded.
    if (IsAttachmentFolder(hit))
        AllowedSpots = isExpanded(IndexOfNode(AHitNode))
                           ? HitSpotBit(hsTop) | HitSpotBit(hsMiddle)
                           : HitSpotBit(hsTop) | HitSpotBit(hsMiddle) | HitSpotBit(hsBottom);
    else
        AllowedSpots = HitSpotBit(hsTop) | HitSpotBit(hsBottom);
}

// ---- The panel ---------------------------------------------------------------------------------

TAttachmentsSidebarForm::TAttachmentsSidebarForm(QWidget* ANavBar)
    : TqvFolderSidePanel(ANavBar, QStringLiteral("AttachmentsSidebarForm"), QString(), QStringLiteral("Attachments"),
                         15000, QString(), false, false)
{
    QToolBar* bar = AddToolBar(tlPictures);
    using T = TAttachmentsSidebarForm;
    tbNewFolder = AddToolCommand(bar, "tbNewFolder", QStringLiteral("New Folder"), &T::NewFolder, 15004);
    tbAddFiles = AddToolCommand(bar, "tbAddFiles", QStringLiteral("Add Files"), &T::AddFiles, 15003);
    tbDelete = AddToolCommand(bar, "tbDelete", QStringLiteral("Delete"), &T::DeleteSelected, 15002);
    tbProperties = AddToolCommand(bar, "tbProperties", QStringLiteral("Properties"), &T::EditProperties, 15001);
    AddMoveCommands(bar, true);
    FSearch = AddSearchRow({QStringLiteral("Search: ")}, [this] { Refill(); });

    cxTreeList1 = new TcxTreeList(this);
    FFolderList = cxTreeList1;
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->AddColumn(QStringLiteral("Name"));
    cxTreeList1->header()->hide();
    cxTreeList1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Turns off editing in place, so that a double click only opens the attachment through
    // OpenFocused.
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Files and folders dropped from the desktop are always taken.
    cxTreeList1->SetDropTarget(true);
    PanelLayout()->addWidget(cxTreeList1, 1);
    connect(cxTreeList1, &QTreeView::doubleClicked, this, [this] { OpenFocused(); });
    // These two signals also come when code expands a node, as AddFiles does, and the state is
    // then stored as if the user had done it. ApplyExpanded blocks them for that reason.
    connect(cxTreeList1, &QTreeView::expanded, this, [this](const QModelIndex& I) { NodeExpandedChanged(I, true); });
    connect(cxTreeList1, &QTreeView::collapsed, this,
            [this](const QModelIndex& I) { NodeExpandedChanged(I, false); });
    connect(cxTreeList1, &QTreeView::pressed, this, [] { PointerTools()->CancelCurrentTool(); });
    // Selection changes made by code, such as SetNodeSelected in FolderObjectAdded, normally stop
    // at the mouse test, so the list does not write back what it has just taken from the model.
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Only a selection the user makes reaches the model.
        if (QWidget::mouseGrabber() != cxTreeList1 && !cxTreeList1->DoingMouseDown())
            return;
        // The selected objects are collected before the model's selection is cleared, so that
        // clearing cannot change what is marked afterwards. The list is owned here and freed at
        // the end.
        std::unique_ptr<TqvSimpleTreeObjectList> list(cxTreeList1->GetSelectedObjects());
        // Clears the whole job and not just the attachments, so objects selected elsewhere do not
        // stay selected beside these.
        if (TqvTreeObject* job = OpenJob())
            job->ClearSelectedTree();
        for (int i = 0; i < list->Count(); ++i)
            list->GetItem(i)->SetSelected(true);
    });
}

TAttachmentsSidebarForm::~TAttachmentsSidebarForm()
{
    // Cleared only if it still points at this panel; another instance may have taken its place.
    if (AttachmentsSidebarForm == this)
        AttachmentsSidebarForm = nullptr;
}

void TAttachmentsSidebarForm::Refilled()
{
    // While a search text is entered the stored states are left out, so a folder the user had
    // closed is not collapsed over its matches. The walk begins after the root, which stands for
    // no listed row.
    if (FSearch.Edit->text().trimmed().isEmpty())
        for (TqvcxTreeListNode* n = cxTreeList1->Root()->GetNext(); n; n = n->GetNext())
            ApplyExpanded(n);
}

void TAttachmentsSidebarForm::ApplyExpanded(TqvcxTreeListNode* ANode)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    // A node without children has nothing to open. Its state is applied later, when
    // FolderObjectAdded brings in the first child.
    if (!o || ANode->Count() == 0)
        return;
    TqvProperty* p = o->Properties()->ByName(cAttachmentsExpandedProperty);
    bool expanded = true;
    // A failed conversion may have changed the variable, so it is set back to the default here.
    if (p && !TryVarAsBoolean(p->GetResultValue(), expanded))
        expanded = true;
    const QModelIndex i = cxTreeList1->IndexOfNode(ANode);
    if (i.isValid() && cxTreeList1->isExpanded(i) != expanded) {
        // Without the blocker, expanding a node whose object has no stored state would reach
        // NodeExpandedChanged, which would then add the property: merely showing the list would
        // change the job.
        const QSignalBlocker block(cxTreeList1);
        cxTreeList1->setExpanded(i, expanded);
    }
}

void TAttachmentsSidebarForm::NodeExpandedChanged(const QModelIndex& AIndex, bool AExpanded)
{
    TqvcxTreeListNode* n = cxTreeList1->Model()->NodeOfIndex(AIndex);
    TqvTreeObject* o = n ? n->GetTreeObject() : nullptr;
    if (!o)
        return;
    TqvProperty* p = o->Properties()->ByName(cAttachmentsExpandedProperty);
    bool now = true;
    // Nothing is written when the stored state already agrees. If the property is missing it is
    // made even for true, since the test needs an existing one.
    if (p && TryVarAsBoolean(p->GetResultValue(), now) && now == AExpanded)
        return;
    p = o->Properties()->SetValue(cAttachmentsExpandedProperty, Value(AExpanded), nullptr, QString(), false);
    if (p) {
        // Set on every write, not just the first, and only when SetValue gave a property back.
        p->SetSystemHidden(true);
        p->SetSystemLocked(true);
    }
}

// ---- Commands ----------------------------------------------------------------------------------

void TAttachmentsSidebarForm::AddFiles()
{
    if (!OpenJob()) {
        DialogService()->MessageDlg(gsNoJobOpen, mtError, mbOK);
        return;
    }
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // With nothing focused the anchor is null and the action comes out as maBelow; AttachFileToJob
    // then puts in the Attachments folder and its own action.
    TqvTreeObject* anchor = cxTreeList1->GetFocusedTreeObject();
    const TMoveAction action = IsAttachmentFolder(anchor) ? maIntoBottom : maBelow;
    TqvTreeObject* item = nullptr;
    try {
        // AttachFileToJob has already cancelled its changes when it raises, so the handler only
        // has to show the message.
        item = AttachFileToJob(dialog.selectedFiles().constFirst(), QString(), anchor, action);
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    // Opens the focused folder so that the new item is in view before it gets the focus.
    if (TqvcxTreeListNode* focused = cxTreeList1->FocusedNode())
        cxTreeList1->expand(cxTreeList1->IndexOfNode(focused));
    cxTreeList1->SetFocusedTreeObject(item);
    // AttachFileToJob has posted its own changes by now, but the expand above can store a new
    // expanded state through NodeExpandedChanged. This posts that one.
    PostChanges();
}

void TAttachmentsSidebarForm::NewFolder()
{
    QString name;
    if (!AskNewFolderName(QStringLiteral("New Attachment Folder"), name))
        return;
    // Its own change group, so that it can be undone by itself.
    NewChangeGroup(cgsNewFolder);
    TqvTreeObject* folder = nullptr;
    try {
        TqvTreeObject* focused = cxTreeList1->GetFocusedTreeObject();
        // The new folder goes inside a focused folder, below a focused attachment, or into the
        // Attachments folder when nothing is focused.
        if (focused)
            folder = NewAttachmentFolder(focused, IsAttachmentFolder(focused) ? maIntoBottom : maBelow, name);
        else
            folder = NewAttachmentFolder(FindOrMakeAttachments(), maIntoBottom, name);
    } catch (const std::exception& e) {
        PostChanges();
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    PostChanges();
    if (TqvcxTreeListNode* focused = cxTreeList1->FocusedNode())
        cxTreeList1->expand(cxTreeList1->IndexOfNode(focused));
    cxTreeList1->SetFocusedTreeObject(folder);
}

void TAttachmentsSidebarForm::DeleteSelected()
{
    const QList<TqvcxTreeListNode*> selected = cxTreeList1->GetSelectedList();
    if (selected.isEmpty())
        return;
    // A single object is handed to its own QueryDelete. Several share one question and one change
    // group, so that they can be undone together.
    if (selected.size() == 1) {
        if (TqvTreeObject* o = selected.first()->GetTreeObject())
            o->QueryDelete();
        return;
    }
    if (DialogService()->MessageDlg(gsDeleteSelectedObject, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    NewChangeGroup(cgsDeleteAttachments);
    std::unique_ptr<TqvSimpleTreeObjectList> list(cxTreeList1->GetSelectedObjects());
    try {
        DeleteListed(list.get());
    } catch (...) {
        // What was deleted before the failure stays deleted: the group is posted, not cancelled,
        // and the exception goes on to the caller.
        PostChanges();
        throw;
    }
    PostChanges();
}

void TAttachmentsSidebarForm::EditProperties()
{
    if (TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject())
        o->DoEdit(QStringLiteral("Attachment Sidebar"));
}

void TAttachmentsSidebarForm::OpenFocused()
{
    TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
    // Folders are listed here as well and have no file to open, so only the attachment type goes
    // further.
    if (!o || !o->IsType(cAttachmentType))
        return;
    OpenAttachedFile(AttachedFilename(o));
}

// ---- Files from the desktop ------------------------------------------------------------------------

void TAttachmentsSidebarForm::FilesDropped(const QStringList& AFiles, TqvTreeObject* ATarget, THitSpot AHitSpot)
{
    TMoveAction action;
    TqvTreeObject* anchor = ATarget;
    switch (AHitSpot) {
    case hsTop: action = maAbove; break;
    case hsMiddle: action = maIntoTop; break;
    case hsBottom: action = maBelow; break;
    case hsWhiteSpace:
        action = maIntoBottom;
        anchor = ListedFolder();
        // The folder is made in a group of its own and posted at once. A dropped file that fails
        // later cancels only back to its own group, so the folder stays for the files that follow.
        if (!anchor) {
            NewChangeGroup(cgsAddAttachments);
            anchor = FindOrMakeAttachments();
            PostChanges();
        }
        break;
    default:
        return;
    }
    if (!anchor)
        return;
    // A message box can be open between two files, and the anchor may be deleted in that time. The
    // guard then reads null and the loop ends instead of using a dead object.
    TqvGuardedRef<TqvTreeObject> guard = anchor;
    cxTreeList1->MyBeginUpdate();
    cxTreeList1->clearSelection();
    cxTreeList1->MyEndUpdate();
    // The names keep their order: first to last where each goes after the
    // one before (above a node, at the bottom of a folder), last to first
    // where each goes in front of it (into the top, below a node).
    QStringList names = AFiles;
    // Dropping A, B and C below X adds C first, giving X C, then B, giving X B C, then A, giving X
    // A B C.
    if (action == maIntoTop || action == maBelow)
        std::reverse(names.begin(), names.end());
    for (const QString& name : std::as_const(names)) {
        if (!guard.Get())
            break;
        // Each dropped path has its own group, so one that fails is taken back alone while the
        // others stay. A folder counts as one path together with everything in it.
        const uint32_t group = NewChangeGroup(cgsAddAttachments);
        bool ok = false;
        try {
            ok = AddPath(name, guard.Get(), action);
        } catch (const std::exception& e) {
            DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        }
        if (ok)
            PostChanges();
        else
            CancelChangesTo(group);
    }
}

// False means that the whole dropped path is to be cancelled, and it travels up through every
// level of the recursion to FilesDropped. True means the path was added, or that the user chose to
// ignore its error.
bool TAttachmentsSidebarForm::AddPath(const QString& APath, TqvTreeObject* AAnchor, TMoveAction AAction)
{
    const QFileInfo info(APath);
    if (info.isDir()) {
        TqvTreeObject* folder = NewAttachmentFolder(AAnchor, AAction, info.completeBaseName());
        TqvGuardedRef<TqvTreeObject> guard = folder;
        // Hidden and system entries are taken too. Files come first by name and folders after
        // them, and since each is added at the bottom, the tree keeps that order.
        const QFileInfoList entries = QDir(APath).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::DirsLast);
        for (const QFileInfo& e : entries) {
            // Links could lead anywhere: only what lies in the folder itself.
            if (e.isSymLink())
                continue;
            // The new folder may vanish while a message about one of its entries is open; the rest
            // then has no place to go and the path is given up.
            if (!guard.Get() || !AddPath(e.filePath(), guard.Get(), maIntoBottom))
                return false;
        }
        return true;
    }
    // Here the item is named after the full file name, extension included, unlike an item from
    // AttachFileToJob.
    TqvTreeObject* item = TqvTreeObject::NewAt(TqvItem::StaticClass(), AAnchor, cAttachmentType, info.fileName(), AAction);
    TqvGuardedRef<TqvTreeObject> guard = item;
    for (;;) {
        // Declared inside the loop so that each attempt starts without an error; text left over
        // from a failed try would make a later success look like a failure.
        QString error;
        try {
            StoreAttachedFile(item, APath, QString());
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        }
        if (error.isEmpty())
            break;
        switch (DialogService()->MessageDlg(error, mtError, mbAbort | mbRetry | mbIgnore)) {
        // The continue belongs to the outer loop and tries the same file again, for instance after
        // the user has closed a program that held it. The item is kept between attempts, so it
        // must still exist.
        case mrRetry:
            if (!guard.Get())
                return false;
            continue;
        // Only the item without a file is removed. Returning true lets the remaining entries of
        // the folder go on and keeps those already added.
        case mrIgnore:
            if (guard.Get())
                guard.Get()->Delete();
            return true;
        // Abort, or any other answer, ends up here and gives up the whole dropped path, not just
        // this file.
        default:
            return false;
        }
    }
    SetIconFromFile(item, APath);
    return true;
}

// ---- Notifications -------------------------------------------------------------------------------

void TAttachmentsSidebarForm::FolderObjectAdded(TqvTreeObject* AObject, TqvTreeObject* AFolder)
{
    // Null means the list made no node for the object, so there is nothing to select or expand.
    TqvcxTreeListNode* node = cxTreeList1->TreeObjectAdded(AObject, AFolder);
    if (!node)
        return;
    if (AObject->GetSelected())
        cxTreeList1->SetNodeSelected(node, true);
    ApplyExpanded(node);
    // A parent that had no children was passed over by ApplyExpanded until now. With its first
    // child in place, its stored state can take effect.
    if (node->Parent() && node->Parent()->GetTreeObject())
        ApplyExpanded(node->Parent());
}

void RegisterAttachmentsSidebarForm()
{
    // The address of the pointer is passed, not its value, so the registration can work with a
    // panel that does not exist yet.
    RegisterHomeSidePanel(&AttachmentsSidebarForm, 6);
}
