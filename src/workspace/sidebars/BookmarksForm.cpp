/*
 * Shows a job's bookmarks in a two-column tree, the name and a camera for those with a snapshot,
 * and turns clicks, toolbar commands and menu choices into edits or navigation. Mouse releases
 * pass from the tree list to NodeClicked, which opens the snapshot window or goes on to
 * GoToBookmark. Edits run between NewChangeGroup and PostChanges, and new entries get their place
 * from ParentForNew, which finds or makes the root folder through BookmarksFolder. Painter and
 * tree list share the pointer position for the camera's highlight. UpdateSpans must run again
 * whenever rows or snapshots change, since the view keeps the spans itself.
 */
#include "workspace/sidebars/BookmarksForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "pages/qvBookmark.h"
#include "pages/qvPage.h"
#include "shell/forms/qvForm.h"
#include "workspace/gui/BookmarkForm.h"
#include "shell/qvImageLists.h"
#include "workspace/sidebars/qvSidePanelSupport.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

// The adjust-order dialog has a unit of its own; a build without it leaves
// the button logging only.
#include "workspace/gui/AdjustOrderForm.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

// Null while there is no panel; the destructor resets it, so test it before use.
TBookmarksSidebarForm* BookmarksSidebarForm = nullptr;

namespace {

const QString cBookmarkFolderType = QStringLiteral("Folder");
// The snapshot column's width and its camera's size.
constexpr int cSnapshotColumnWidth = 28;
constexpr int cCameraSize = 15;

// Accepts null and answers false for it, so callers can pass an object straight from a list.
bool IsBookmarkFolder(const TqvTreeObject* AObject) { return AObject && AObject->IsType(cBookmarkFolderType); }

// Picture 151 of the toolbar pictures: a camera; drawn when the program has
// none.
QImage CameraImage()
{
    // Kept for the life of the program, so the lookup or the drawing is done once and later paints
    // only copy a shared image.
    static QImage image;
    if (!image.isNull())
        return image;
    image = SidePanelImage(151);
    if (!image.isNull())
        return image;
    image = QImage(cCameraSize, cCameraSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(QColor(90, 90, 100));
    // The half-pixel offsets put the one-pixel outline on pixel centres: from 0.5 to 14.5 across
    // it covers pixels 0 to 14, just filling the 15-pixel image. Whole coordinates would blur the
    // lines over two pixels under antialiasing.
    p.drawRoundedRect(QRectF(0.5, 3.5, 14, 10), 2, 2);
    p.drawRect(QRectF(4.5, 1.5, 5, 2));
    p.setBrush(QColor(170, 200, 240));
    p.drawEllipse(QRectF(4, 5, 7, 7));
    return image;
}

// Draws the rows: the name left-aligned on one line, reaching over the
// snapshot cell of a bookmark without snapshot; the camera centred in the
// snapshot cell, on a yellow rounded rectangle while the pointer is over it.
class TBookmarksPainter : public QStyledItemDelegate
{
public:
    explicit TBookmarksPainter(TBookmarksSidebarForm::TcxTreeList* AList)
        : QStyledItemDelegate(AList), FList(AList)
    {
    }

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // Nothing is drawn while the list's update count is not zero; this test comes before any
        // node is looked up.
        if (FList->MyUpdateCount != 0)
            return;
        TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
        TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
        if (!o)
            return;
        const bool snapshot = BookmarkHasSnapshot(o);
        const bool selected = AOption.state & QStyle::State_Selected;
        const QPalette& pal = AOption.palette;
        APainter->save();
        // The two branches share the row's work: this one paints the name cell, the other the
        // camera cell. A bookmark without snapshot gets nothing from the second branch, so its
        // cell there adds nothing over the spanning name.
        if (AIndex.column() == TBookmarksSidebarForm::cxColumnName) {
            // A row without snapshot spans both columns (UpdateSpans).
            const QRect r = AOption.rect;
            if (selected)
                APainter->fillRect(r, pal.brush(QPalette::Highlight));
            APainter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
            APainter->setFont(AOption.font);
            // The name is shortened to the same width it is drawn in, two pixels in from either
            // side, so a long name ends in an ellipsis instead of being cut.
            const QRect text = r.adjusted(2, 0, -2, 0);
            APainter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                               AOption.fontMetrics.elidedText(o->GetName(), Qt::ElideRight, text.width()));
        } else if (AIndex.column() == TBookmarksSidebarForm::cxColumn2 && snapshot) {
            const QRect r = AOption.rect;
            if (selected)
                APainter->fillRect(r, pal.brush(QPalette::Highlight));
            // Both the cell and the hit point are in viewport coordinates, so they compare
            // directly.
            if (r.contains(FList->HitPoint())) {
                APainter->setRenderHint(QPainter::Antialiasing);
                APainter->setPen(QColor(Qt::lightGray));
                APainter->setBrush(QColor(Qt::yellow));
                // One pixel of margin is left on each side and the outline is then moved in by
                // half a pixel to stay sharp: a cell 28 wide gives a rectangle 25 wide, from 1.5
                // to 26.5.
                APainter->drawRoundedRect(QRectF(r.adjusted(1, 1, -1, -1)).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            }
            const QImage camera = CameraImage();
            // Whole-number division rounds down: in a column 28 wide the camera starts (28 - 15) /
            // 2 = 6 pixels in, leaving 7 on its right.
            const QPoint at(r.left() + (r.width() - cCameraSize) / 2, r.top() + (r.height() - cCameraSize) / 2);
            APainter->drawImage(QRect(at, QSize(cCameraSize, cCameraSize)), camera);
        }
        APainter->restore();
    }

private:
    TBookmarksSidebarForm::TcxTreeList* FList;
};

} // namespace

bool BookmarkHasSnapshot(TqvTreeObject* AObject)
{
    // The cast gives null for null and for objects that are not bookmarks, such as folders, so the
    // property is looked up on bookmarks only.
    return dynamic_cast<TqvBookmark*>(AObject) && AObject->Properties()->ByName(QStringLiteral("SnapShot"));
}

// ---- The tree list ------------------------------------------------------------------------------

TBookmarksSidebarForm::TcxTreeList::TcxTreeList(TBookmarksSidebarForm* AForm) : TqvcxTreeList(AForm), FForm(AForm)
{
    // The view does not take ownership of a delegate; the painter is freed because the list is
    // also its parent.
    setItemDelegate(new TBookmarksPainter(this));
}

QRect TBookmarksSidebarForm::TcxTreeList::SnapshotCellRect(const TqvcxTreeListNode* ANode) const
{
    // Only the top and height come from the name cell; the left edge and width come from the
    // snapshot column. A null node or a row that is not laid out, for example under a collapsed
    // folder, gives an empty rectangle. Whether the node has a snapshot is not checked here.
    const QRect row = ANode ? visualRect(IndexOfNode(ANode, cxColumnName)) : QRect();
    if (row.isEmpty())
        return QRect();
    return QRect(columnViewportPosition(cxColumn2), row.top(), columnWidth(cxColumn2), row.height());
}

void TBookmarksSidebarForm::TcxTreeList::mouseMoveEvent(QMouseEvent* AEvent)
{
    TqvcxTreeList::mouseMoveEvent(AEvent);
    const QPoint pos = AEvent->position().toPoint();
    // The old cell must be found before the hit point is overwritten. A repaint follows only when
    // the cell changed and the old or the new one is a snapshot cell, so moves within a cell or
    // between names cost nothing.
    const QModelIndex before = indexAt(FHitPoint);
    FHitPoint = pos;
    const QModelIndex now = indexAt(pos);
    // Only the snapshot cell reacts to the pointer.
    if ((before.isValid() && before.column() == cxColumn2) || (now.isValid() && now.column() == cxColumn2))
        if (before != now)
            viewport()->update();
}

void TBookmarksSidebarForm::TcxTreeList::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // The drag state, position and button are read before the base handler runs, as it may end the
    // drag. Without this, a release that drops a dragged bookmark could count as a click and
    // change the page shown.
    const bool dragging = Dragging();
    const QPoint pos = AEvent->position().toPoint();
    const Qt::MouseButton button = AEvent->button();
    TqvcxTreeList::mouseReleaseEvent(AEvent);
    if (dragging)
        return;
    const QModelIndex index = indexAt(pos);
    if (TqvcxTreeListNode* node = index.isValid() ? Model()->NodeOfIndex(index) : nullptr)
        FForm->NodeClicked(node, index.column(), button);
}

bool TBookmarksSidebarForm::TcxTreeList::viewportEvent(QEvent* AEvent)
{
    // The base class handles the event first and its result is returned unchanged; the work for
    // Leave comes on top.
    const bool r = TqvcxTreeList::viewportEvent(AEvent);
    if (AEvent->type() == QEvent::Leave) {
        // No hover highlight stays behind.
        FHitPoint = viewport()->mapFromGlobal(QCursor::pos());
        viewport()->update();
    }
    return r;
}

// ---- The panel ------------------------------------------------------------------------------------

TBookmarksSidebarForm::TBookmarksSidebarForm(QWidget* ANavBar)
    : TqvFolderSidePanel(ANavBar, QStringLiteral("BookmarksSidebarForm"), QStringLiteral("Bookmarks"),
                         QStringLiteral("Bookmarks"), 13000, QStringLiteral("Bookmarks Sidebar Window"), true, true)
{
    QToolBar* bar = AddToolBar(tlPictures);
    ApplyRibbonToolbarColors(bar);
    using T = TBookmarksSidebarForm;
    tbNewFolder = AddToolCommand(bar, "tbNewFolder", QStringLiteral("New Folder"), &T::tbNewFolderClick, 13004);
    tbNewBookmark = AddToolCommand(bar, "tbNewBookmark", QStringLiteral("New Bookmark"), &T::tbNewBookmarkClick, 13003);
    tbDeleteBookmark = AddToolCommand(bar, "tbDeleteBookmark", QStringLiteral("Delete Bookmark"),
                                      [this] { DeleteClick(false); }, 13002);
    tbBookmarkProperties =
        AddToolCommand(bar, "tbBookmarkProperties", QStringLiteral("Properties"), &T::PropertiesClick, 13001);
    btnAdjustPageOrder =
        AddToolCommand(bar, "btnAdjustPageOrder", QStringLiteral("Adjust Order"), &T::btnAdjustPageOrderClick);
    AddMoveCommands(bar, false);
    FSearch = AddSearchRow({QStringLiteral("Search: ")}, [this] { Refill(); });

    cxTreeList1 = new TcxTreeList(this);
    // FFolderList is inherited and from here on names the same list, so this must be set before
    // base class code that uses it runs.
    FFolderList = cxTreeList1;
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->AddColumn(QStringLiteral("Name"));
    TqvcxTreeListColumn* snapshot = cxTreeList1->AddColumn(QString());
    snapshot->Tag = 1;
    cxTreeList1->SetColumnHeader(cxColumnName, QStringLiteral("Name"));
    cxTreeList1->SetColumnHeader(cxColumn2, QString(), ToolBarImages().Icon(151), QStringLiteral("Snapshot"));
    // A tree view stretches its last column by default, which would give the spare width to the
    // camera. With that off, the name column takes the spare width and the camera column stays at
    // 28 pixels.
    cxTreeList1->header()->setStretchLastSection(false);
    cxTreeList1->header()->setSectionResizeMode(cxColumnName, QHeaderView::Stretch);
    cxTreeList1->header()->setSectionResizeMode(cxColumn2, QHeaderView::Fixed);
    cxTreeList1->header()->resizeSection(cxColumn2, cSnapshotColumnWidth);
    cxTreeList1->setColumnWidth(cxColumnName, 174);
    cxTreeList1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    PanelLayout()->addWidget(cxTreeList1, 1);
    // This acts on the press, so the current tool has already been cancelled when the release
    // leads to NodeClicked.
    connect(cxTreeList1, &QTreeView::pressed, this, [] { PointerTools()->CancelCurrentTool(); });

    FPopupMenu = new QMenu(this);
    mnuProperties = FPopupMenu->addAction(QStringLiteral("Properties"));
    mnuProperties->setObjectName(QStringLiteral("mnuProperties"));
    mnuDelete = FPopupMenu->addAction(QStringLiteral("Delete"));
    mnuDelete->setObjectName(QStringLiteral("mnuDelete"));
    connect(mnuProperties, &QAction::triggered, this, [this] { PropertiesClick(); });
    connect(mnuDelete, &QAction::triggered, this, [this] { DeleteClick(false); });
    connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    // For a scroll area the requested position is in viewport coordinates, so it is mapped through
    // the viewport and not through the list, whose origin differs by the header's height.
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        UpdateMenu();
        FPopupMenu->popup(cxTreeList1->viewport()->mapToGlobal(APos));
    });
}

TBookmarksSidebarForm::~TBookmarksSidebarForm()
{
    // Only the instance the global points to resets it, so destroying another one leaves the
    // pointer intact.
    if (BookmarksSidebarForm == this)
        BookmarksSidebarForm = nullptr;
}

void TBookmarksSidebarForm::UpdateMenu()
{
    // The menu goes by the focused node, while the commands differ: Properties falls back on the
    // first selected node, and Delete works on the selection, not on the focus.
    const bool focused = cxTreeList1->FocusedNode() != nullptr;
    mnuProperties->setEnabled(focused);
    mnuDelete->setEnabled(focused);
}

TqvTreeObject* TBookmarksSidebarForm::BookmarksFolder()
{
    TqvTreeObject* job = OpenJob();
    if (!job)
        return nullptr;
    // The kept folder counts only while it still exists and lies directly under the open job.
    // After a change of job or a move of the folder it is looked up again by name.
    if (TqvTreeObject* f = FBookmarksFolder.Get(); f && f->Parent() == job)
        return f;
    TqvTreeObject* f = job->FindChild(QStringLiteral("Bookmarks"));
    // This changes the job, so a caller that may get here without the folder must have a change
    // group open, as both commands for new entries do.
    if (!f)
        f = TqvTreeObject::New<TqvFolder>(job, false, cBookmarkFolderType, QStringLiteral("Bookmarks"));
    FBookmarksFolder = f;
    return f;
}

TqvTreeObject* TBookmarksSidebarForm::ParentForNew(bool& AStop)
{
    AStop = false;
    // The root folder is fetched first, so it may be made even when AStop is then set and null
    // returned.
    TqvTreeObject* folder = BookmarksFolder();
    TqvcxTreeListNode* node = cxTreeList1->FocusedNode();
    if (!node)
        return folder;
    TqvTreeObject* o = node->GetTreeObject();
    if (!o) {
        AStop = true;
        return nullptr;
    }
    // With the focus on a bookmark in folder A inside "Bookmarks", nearest is A; the walk goes
    // from A up to the root folder and A is returned. If the walk never meets the root folder, the
    // new entry goes into the root folder itself. Without a job the folder is null, nothing
    // matches, and null is returned.
    TqvTreeObject* nearest = o->ParentOfType(cBookmarkFolderType, true);
    for (TqvTreeObject* p = nearest; p; p = p->Parent())
        if (p == folder)
            return nearest;
    return folder;
}

// ---- Commands ---------------------------------------------------------------------------------------

void TBookmarksSidebarForm::tbNewBookmarkClick()
{
    AddToActionLog(QStringLiteral("New Bookmark button clicked in Bookmarks Sidebar Window"));
    if (!OpenJob()) {
        DialogService()->MessageDlg(gsNoJobOpen, mtError, mbOK);
        return;
    }
    bool stop = false;
    TqvTreeObject* parent = nullptr;
    {
        // Making the folder is part of no user's edit to undo by itself.
        const bool hadFolder = OpenJob()->FindChild(QStringLiteral("Bookmarks"));
        // The group is opened only when the folder is missing, so no empty group arises otherwise.
        // It is posted before the bookmark dialog opens, which keeps the two changes apart.
        if (!hadFolder)
            NewChangeGroup(cgsNewBookmarkFolder);
        parent = ParentForNew(stop);
        if (!hadFolder)
            PostChanges();
    }
    if (stop || !parent)
        return;
    // Null means there is no new bookmark to show, and the command ends.
    TqvBookmark* bookmark = TBookmarkForm::Execute(parent);
    if (!bookmark)
        return;
    // The list may have no node for the new bookmark; then selecting it is skipped, but its
    // snapshot window still opens.
    if (TqvcxTreeListNode* node = cxTreeList1->Model()->FindTreeObject(bookmark)) {
        cxTreeList1->ExpandTo(node);
        cxTreeList1->SetNodeSelected(node, true);
    }
    if (BookmarkHasSnapshot(bookmark))
        bookmark->ShowSnapshotWindow();
}

void TBookmarksSidebarForm::tbNewFolderClick()
{
    AddToActionLog(QStringLiteral("New Folder button clicked in Bookmarks Sidebar Window"));
    QString name;
    if (!AskNewFolderName(QStringLiteral("New Bookmark Folder"), name))
        return;
    // A folder needs a name to be found again.
    if (name.trimmed().isEmpty())
        return;
    // From here each way out must reach PostChanges, or the group would stay open. Without a job
    // ParentForNew gives null, so nothing is made and the group is posted empty.
    NewChangeGroup(cgsNewBookmarkFolder);
    try {
        bool stop = false;
        TqvTreeObject* parent = ParentForNew(stop);
        if (!stop && parent)
            TqvTreeObject::NewAt(TqvFolder::StaticClass(), parent, cBookmarkFolderType, name, maIntoBottom);
    } catch (const std::exception& e) {
        // Posted before the message, so the group is not left open while the dialog waits for the
        // user. Changes made before the failure are kept.
        PostChanges();
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    PostChanges();
}

void TBookmarksSidebarForm::PropertiesClick()
{
    AddToActionLog(QStringLiteral("Properties button clicked in Bookmarks Sidebar Window"));
    TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
    // With nothing focused, the first selected node is used; with nothing selected either, the
    // command does nothing.
    if (!o) {
        const QList<TqvcxTreeListNode*> selected = cxTreeList1->GetSelectedList();
        o = selected.isEmpty() ? nullptr : selected.first()->GetTreeObject();
    }
    if (o)
        o->DoEdit(QStringLiteral("Bookmarks"));
}

void TBookmarksSidebarForm::DeleteClick(bool AFromKey)
{
    if (!AFromKey)
        AddToActionLog(QStringLiteral("Delete button clicked in Bookmarks Sidebar Toolbar"));
    NewChangeGroup(cgsDeleteItems);
    PointerTools()->CancelCurrentTool();
    PushCursor(crHourGlass);
    TqvFormList* forms = FormList();
    if (forms)
        forms->BeginUpdate();
    // Its destructor undoes the preparations on every way out, including an empty selection, the
    // answer No and an exception. Forms are released before the changes are posted, and the cursor
    // comes back last. The form list may be null, so it is tested at both ends.
    struct Finish {
        TqvFormList* Forms;
        ~Finish()
        {
            if (Forms)
                Forms->EndUpdate();
            PostChanges();
            PopCursor();
        }
    } finish{forms};

    // The list of objects is owned here and taken before the selection is cleared below, so it
    // still names what to delete.
    std::unique_ptr<TqvSimpleTreeObjectList> list(cxTreeList1->GetSelectedObjects());
    if (list->Count() == 0)
        return;
    bool folders = false;
    for (int i = 0; i < list->Count(); ++i)
        folders = folders || IsBookmarkFolder(list->GetItem(i));
    QString question = gsDeleteSelectedObject;
    if (folders)
        question += QStringLiteral("\r\n")
                    + LocalizedOr(gsDeleteFolderContents,
                                  QStringLiteral("The contents of all selected folders will be deleted also."));
    // The normal cursor is put over the hourglass for the question only; each push needs its own
    // pop, or the destructor's PopCursor would remove the wrong one.
    PushCursor(crDefault);
    const int answer = DialogService()->MessageDlg(question, mtConfirmation, mbYes | mbNo);
    PopCursor();
    if (answer != mrYes)
        return;
    // Focus and selection are moved off the entries before they are deleted. The focus goes to the
    // active page's node if this list has one; otherwise there is no focused node.
    TqvcxTreeListNode* pageNode = cxTreeList1->Model()->FindTreeObject(ActivePage());
    cxTreeList1->SetFocusedNode(pageNode);
    cxTreeList1->clearSelection();
    try {
        DeleteListed(list.get());
    } catch (const std::exception& e) {
        // A failure is reported here and goes no further; whatever was changed until then is still
        // posted when finish is destroyed.
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
    }
}

void TBookmarksSidebarForm::btnAdjustPageOrderClick()
{
    AddToActionLog(QStringLiteral("Bookmarks Window: Adjust Page Order button clicked."));
    TAdjustOrderForm::Execute(QStringLiteral("Bookmarks"), ListedFolder());
}

// ---- Clicks on bookmarks ----------------------------------------------------------------------------

bool TBookmarksSidebarForm::GoToBookmark(TqvBookmark* ABookmark)
{
    if (!ABookmark)
        return false;
    const QString link = ABookmark->Properties()->GetValueString(QStringLiteral("Page"), QString());
    // The "Page" property holds a link that is resolved starting from the bookmark. A missing or
    // empty link, or one that leads to something other than a page, gives false before any view is
    // touched.
    TqvPage* page = link.isEmpty() ? nullptr : AsPage(ABookmark->FindObject(link));
    if (!page)
        return false;
    PointerTools()->ShowPageInActivePlanView(page);
    TFloatRect location;
    // The page must be shown first, because the zoom goes to the active view and only if that view
    // now has this page. A bookmark without a rectangle still shows its page and returns true.
    if (ABookmark->GetLocationRect(location))
        if (IqvToolView* view = ActiveImageFormIfAny(); view && view->Page() == page)
            view->ZoomToRect(location, 0);
    PointerTools()->FocusActivePlanView();
    return true;
}

void TBookmarksSidebarForm::NodeClicked(TqvcxTreeListNode* ANode, int AColumn, Qt::MouseButton AButton)
{
    auto* bookmark = dynamic_cast<TqvBookmark*>(ANode ? ANode->GetTreeObject() : nullptr);
    if (!bookmark)
        return;
    // On a bookmark without snapshot a left click in this column falls through and goes to the
    // page, as a click on the name does.
    if (AButton == Qt::LeftButton && AColumn == cxColumn2 && BookmarkHasSnapshot(bookmark)) {
        bookmark->ShowSnapshotWindow();
        return;
    }
    if (AButton == Qt::MiddleButton) {
        // Opening a tab can set off other code that removes the bookmark, so it is held by a guard
        // and read again afterwards. The node is also looked up anew instead of using ANode. If no
        // new view comes back, the bookmark is shown in the active one.
        TqvGuardedRef<TqvBookmark> guard = bookmark;
        if (IqvToolView* view = NewImageTab())
            SetFActiveImageForm(view);
        bookmark = guard.Get();
        if (!bookmark)
            return;
        if (TqvcxTreeListNode* node = cxTreeList1->Model()->FindTreeObject(bookmark))
            cxTreeList1->SetFocusedNode(node);
    } else if (AButton != Qt::LeftButton) {
        // The right button opens the context menu only.
        return;
    }
    GoToBookmark(bookmark);
}

// ---- The list ----------------------------------------------------------------------------------------

void TBookmarksSidebarForm::UpdateSpans()
{
    // Walks the nodes after the root, nested ones included, and skips those without a valid index.
    // The span is set both ways, so a row that gains a snapshot gets its camera cell back; folders
    // have no snapshot and always span.
    for (TqvcxTreeListNode* n = cxTreeList1->Root()->GetNext(); n; n = n->GetNext()) {
        const QModelIndex i = cxTreeList1->IndexOfNode(n);
        if (i.isValid())
            cxTreeList1->setFirstColumnSpanned(i.row(), i.parent(), !BookmarkHasSnapshot(n->GetTreeObject()));
    }
}

// ---- Notifications -----------------------------------------------------------------------------------

void TBookmarksSidebarForm::AliasUnLinked(TqvAlias* AAlias)
{
    // Drops the kept folder when the job itself is unlinked, before the base class reacts, so that
    // BookmarksFolder searches again. Other aliases leave it alone.
    if (AAlias && AAlias == Job())
        FBookmarksFolder.Clear();
    TqvFolderSidePanel::AliasUnLinked(AAlias);
}

void TBookmarksSidebarForm::FolderObjectAdded(TqvTreeObject* AObject, TqvTreeObject* AFolder)
{
    // The row has to be in the list before its span can be set, so the order matters.
    cxTreeList1->TreeObjectAdded(AObject, AFolder);
    UpdateSpans();
}

void TBookmarksSidebarForm::ObjectChanged(TqvObject* AObject)
{
    TqvFolderSidePanel::ObjectChanged(AObject);
    // Any tree object passes this test, not only bookmarks, so each such change costs a walk over
    // the whole list.
    if (AsTreeObject(AObject)) {
        // A snapshot may have come or gone.
        UpdateSpans();
        cxTreeList1->viewport()->update();
    }
}

void TBookmarksSidebarForm::showEvent(QShowEvent* AEvent)
{
    TqvFolderSidePanel::showEvent(AEvent);
    // The list is rebuilt at each showing; Refilled then sets the spans for the new rows.
    Refill();
}

void TBookmarksSidebarForm::leaveEvent(QEvent* AEvent)
{
    TqvFolderSidePanel::leaveEvent(AEvent);
    cxTreeList1->viewport()->update();
}

void RegisterBookmarksSidebarForm()
{
    // The address of the global pointer is passed, not a panel, so this can be called while no
    // panel exists.
    RegisterHomeSidePanel(&BookmarksSidebarForm, 1);
}
