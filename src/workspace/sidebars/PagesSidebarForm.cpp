/*
 * Shows the pages of the open job as a tree with a toolbar, a search field, a context menu and a
 * plan room strip, and turns clicks, keys and commands there into page switches, selections and
 * object changes. Data goes in two steps: LoadVirtualTree builds an intermediate tree from the
 * job, then ReloadListView filters it by the search text and refills the visible list.
 * Notifications from the model patch single rows or ask for a reload, which waits while the list
 * is locked. FRefilling and FFocusHandlerDetached keep such programmatic changes from being taken
 * for user input, so each one must be reset on every way out.
 */
#include "workspace/sidebars/PagesSidebarForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "workspace/sidebars/qvPageSwitchListener.h"
#include "model/qvSettings.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvOverlay.h"
#include "pages/qvPage.h"
#include "pages/qvPageKeys.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "platform/qvKeys.h"
#include "storage/qvObjectClipboard.h"
#include "storage/qvRoot.h"
#include "workspace/TakeoffForm.h"
#include "workspace/gui/AdjustOrderForm.h"
#include "workspace/gui/ConfirmCopySectionForm.h"
#include "workspace/sidebars/qvPagesTreeList.h"
#include "workspace/sidebars/qvPagesVirtualTree.h"
#include "workspace/sidebars/qvSidePanelSupport.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

// Set by the constructor and cleared by the destructor, there only if it still points at the panel
// being destroyed.
TPagesSidebarForm* PagesSidebarForm = nullptr;

namespace {
// The same property in two spellings: StoreExpandedMark gets both, while lookups with the Flat
// functions use the upper-case one. A change to one must be made to the other, or the stored state
// is no longer found.
const QString cPagesExpandedName = QStringLiteral("PagesWindow_Expanded");
const QString cExpandedFlat = QStringLiteral("PAGESWINDOW_EXPANDED");

// The broadcaster's update mode for the length of a command.
struct BroadcasterUpdate
{
    // The broadcaster is remembered at the start so that the end goes to the same object. If there
    // was none at the start, neither call is made.
    IqvFormBroadcaster* Forms = qvFormList();
    BroadcasterUpdate()
    {
        if (Forms)
            Forms->BeginUpdate();
    }
    ~BroadcasterUpdate()
    {
        // A broadcaster that was replaced or removed during the command gets no EndUpdate, since
        // the remembered pointer may no longer be valid and a new one never saw the BeginUpdate.
        if (Forms && qvFormList() == Forms)
            Forms->EndUpdate();
    }
};

// What the item types supply as "IsPage", "IsTakeOffItem" and "Type"; the
// classes answer where the job's library gives no such type.
bool ShowsAsPage(TqvTreeObject* AObject)
{
    if (!AObject)
        return false;
    // A property that is present decides alone, even when it says false for an object of class
    // page. A value that cannot be read as a boolean counts as false.
    if (TqvProperty* p = AObject->Properties()->ByNameFlat(QStringLiteral("ISPAGE")))
        return VarToBoolDef(p->GetResultValue(), false);
    return AsPage(AObject) || AObject->IsType(QStringLiteral("Page"));
}

bool ShowsAsTakeoffItem(TqvTreeObject* AObject)
{
    if (!AObject)
        return false;
    // Same order of precedence as in ShowsAsPage: the property first, then the class or the type
    // name.
    if (TqvProperty* p = AObject->Properties()->ByNameFlat(QStringLiteral("ISTAKEOFFITEM")))
        return VarToBoolDef(p->GetResultValue(), false);
    return TqvTakeoffItem::From(AObject) || AObject->IsType(QStringLiteral("Takeoff Item"));
}

bool IsFolderClassOrType(TqvTreeObject* AObject)
{
    return AObject && (AObject->IsType(QStringLiteral("Folder")) || dynamic_cast<TqvFolder*>(AObject));
}

// The node before ANode in depth-first order, whatever is expanded.
TqvcxTreeListNode* PrevNode(TqvcxTreeListNode* ANode)
{
    // With top rows A and B, where A holds A1 and A2 and A2 holds X, the node before B is X,
    // before A1 it is A, and before A there is none. The invisible root is not returned.
    if (!ANode || ANode->IsRoot())
        return nullptr;
    TqvcxTreeListNode* parent = ANode->Parent();
    if (ANode->Index() == 0)
        return parent->IsRoot() ? nullptr : parent;
    TqvcxTreeListNode* n = parent->Item(ANode->Index() - 1);
    // The previous sibling's deepest last descendant comes directly before ANode, not the sibling
    // itself.
    while (n->Count() > 0)
        n = n->LastChild();
    return n;
}

// Gives null for a top row instead of the invisible root, so callers can treat "no parent" and "no
// node" alike.
TqvcxTreeListNode* ParentNode(TqvcxTreeListNode* ANode)
{
    return ANode && ANode->Parent() && !ANode->Parent()->IsRoot() ? ANode->Parent() : nullptr;
}

// The selected nodes as (object, parent node's object) pairs, in tree order:
// found again after a move has refilled the list.
using TNodeRef = QPair<TqvGuardedRef<TqvTreeObject>, TqvGuardedRef<TqvTreeObject>>;
QList<TNodeRef> SelectedNodeRefs(TqvcxTreeList* AList)
{
    // The parent belongs to the key because one takeoff item can have a row below several pages;
    // the object alone would not tell which row was meant. Guarded references are kept instead of
    // node pointers because a refill deletes the nodes.
    QList<TNodeRef> r;
    for (TqvcxTreeListNode* n : AList->GetSelectedList()) {
        TqvcxTreeListNode* parent = ParentNode(n);
        r << TNodeRef(n->GetTreeObject(), parent ? parent->GetTreeObject() : nullptr);
    }
    return r;
}

TqvcxTreeListNode* FindNodeRef(TqvcxTreeList* AList, const TNodeRef& ARef)
{
    TqvTreeObject* o = ARef.first.Get();
    if (!o)
        return nullptr;
    // The parent object may itself have several rows, so each is tried until one holds the object.
    // A reference without a parent, or whose parent object has gone, is looked up from the root
    // instead.
    if (TqvTreeObject* parent = ARef.second.Get()) {
        QList<TqvcxTreeListNode*> parents;
        AList->Model()->GetAllWithTreeObject(parent, parents);
        for (TqvcxTreeListNode* p : parents)
            if (TqvcxTreeListNode* n = p->FindChildWithTreeObject(o, false))
                return n;
        return nullptr;
    }
    return AList->Root()->FindChildWithTreeObject(o, false);
}

void ShowPagesError(const std::exception& AError)
{
    DialogService()->MessageDlg(QString::fromUtf8(AError.what()), mtError, mbOK);
}
}

// ---- Construction -----------------------------------------------------------------------------

TPagesSidebarForm::TPagesSidebarForm(QWidget* ANavBar)
    : TqvTreeSidePanel(ANavBar, QStringLiteral("PagesSidebarForm"), QStringLiteral("Pages"), 0)
{
    QVBoxLayout* layout = PanelLayout();
    Toolbar = AddToolBar(tlCaptions);
    using T = TPagesSidebarForm;
    tbProperties = AddToolCommand(Toolbar, "tbProperties", QStringLiteral("Properties"), &T::PropertiesClick);
    tbDelete = AddToolCommand(Toolbar, "tbDelete", QStringLiteral("Delete"), &T::DeleteClick);
    tbAlignOverlay = AddToolCommand(Toolbar, "tbAlignOverlay", QStringLiteral("Align Overlay"), &T::AlignOverlayClick);
    // These two commands start hidden: the overlay button is shown by UpdateToolButtons when an
    // overlay has the focus, the layers button by FocusedNodeChanged when the row's page is a CAD
    // page.
    tbAlignOverlay->setCheckable(true);
    tbAlignOverlay->setVisible(false);
    tbCADLayers = AddToolCommand(Toolbar, "tbCADLayers", QStringLiteral("Layers"), &T::CADLayersClick);
    tbCADLayers->setCheckable(true);
    tbCADLayers->setVisible(false);
    tbAdd = AddToolCommand(Toolbar, "tbAdd", QStringLiteral("Add Pages"), &T::AddClick);
    tbNewFolder = AddToolCommand(Toolbar, "tbNewFolder", QStringLiteral("New Folder"), &T::NewFolderClick);
    tbRefresh = AddToolCommand(Toolbar, "tbRefresh", QStringLiteral("Refresh"), &T::RefreshClick);
    tbMoveDown = AddToolCommand(Toolbar, "tbMoveDown", QStringLiteral("Move Down"), &T::MoveDownClick);
    tbMoveUp = AddToolCommand(Toolbar, "tbMoveUp", QStringLiteral("Move Up"), &T::MoveUpClick);
    tbMoveLeft = AddToolCommand(Toolbar, "tbMoveLeft", QStringLiteral("Move Left"), &T::MoveLeftClick);
    tbMoveRight = AddToolCommand(Toolbar, "tbMoveRight", QStringLiteral("Move Right"), &T::MoveRightClick);
    btnAdjustPageOrder =
        AddToolCommand(Toolbar, "btnAdjustPageOrder", QStringLiteral("Adjust Page Order"), &T::AdjustPageOrderClick);
    ApplyRibbonToolbarColors(Toolbar);

    // A change of the search text only needs ReloadListView, because the intermediate tree still
    // holds every node and just its search flags change.
    const TSearchRow search = AddSearchRow(
        {QStringLiteral("Search: "), "edtSearch", "lblSearch", "pnlSearch", QMargins(2, 1, 2, 1)},
        [this] { ReloadListView(); });
    lblSearch = search.Label;
    edtSearch = search.Edit;

    // The tree list brings its columns: the name, and the note, colour and
    // icon cells it paints.
    tlPages = new TqvPagesTreeList(this);
    tlPages->setObjectName(QStringLiteral("tlPages"));
    tlPages->SetShowPlusIfTreeObjectHasChildren(false);
    tlPages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlPages->setAllColumnsShowFocus(true);
    QHeaderView* h = tlPages->header();
    // The name column takes the spare width. Stretching of the last section must be off, or the
    // third 20-pixel cell column would grow along with it.
    h->setStretchLastSection(false);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) {
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        h->resizeSection(c, 20);
    }
    tlPages->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of an item view arrive at its viewport, so a filter on the tree itself would
    // not see the presses.
    tlPages->viewport()->installEventFilter(this);
    layout->addWidget(tlPages, 1);
    // The list's own callback and the selection model's signal both lead to SelectionChanged,
    // which may therefore run more than once for one change. It builds its result anew from the
    // selected rows each time, so repeats do no harm to the list it passes on.
    tlPages->OnSelectionChanged = [this] { SelectionChanged(); };
    connect(tlPages->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionChanged(); });
    connect(tlPages->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FocusedNodeChanged(); });
    connect(tlPages, &QTreeView::expanded, this, [this](const QModelIndex& I) { StoreExpanded(I, true); });
    connect(tlPages, &QTreeView::collapsed, this, [this](const QModelIndex& I) { StoreExpanded(I, false); });
    // Folders are left out so that a double click on one just opens or closes it, which is the
    // tree view's own reaction.
    connect(tlPages, &QTreeView::doubleClicked, this, [this](const QModelIndex& I) {
        TqvcxTreeListNode* n = tlPages->Model()->NodeOfIndex(I);
        if (n && n->GetTreeObject() && !IsFolderClassOrType(n->GetTreeObject()))
            EditProperties();
    });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    const auto item = [this](const char* AName, const QString& ACaption, void (TPagesSidebarForm::*AClick)()) {
        return AddMenuCommand(PopupMenu, AName, ACaption, AClick);
    };
    miProperties = item("miProperties", QStringLiteral("Properties"), &TPagesSidebarForm::EditProperties);
    miAlignOverlay = item("miAlignOverlay", QStringLiteral("Align Overlay"), &TPagesSidebarForm::AlignOverlayClick);
    miAlignOverlay->setVisible(false);
    PopupMenu->addSeparator();
    miCopy = item("miCopy", QStringLiteral("Copy"), &TPagesSidebarForm::CopyClick);
    miPaste = item("miPaste", QStringLiteral("Paste"), &TPagesSidebarForm::PasteClick);
    miOpenInNewTab = item("miOpenInNewTab", QStringLiteral("Open in new tab"), &TPagesSidebarForm::OpenInNewTabClick);
    PopupMenu->addSeparator();
    miGoToPage = PopupMenu->addMenu(QStringLiteral("Go To Page"));
    miGoToPage->setObjectName(QStringLiteral("miGoToPage"));
    miSortByName = item("miSortByName", QStringLiteral("Sort by Name"), &TPagesSidebarForm::SortByNameClick);
    miDelete = item("miDelete", QStringLiteral("Delete"), &TPagesSidebarForm::DeleteMenuClick);
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    // An item view reports the menu position in viewport coordinates, so it is the viewport that
    // must map it to the screen; mapping through the tree would be off by the frame and header.
    connect(tlPages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { PopupMenu->popup(tlPages->viewport()->mapToGlobal(APos)); });

    pnlPlanRoom = new QWidget(this);
    pnlPlanRoom->setObjectName(QStringLiteral("pnlPlanRoom"));
    auto* strip = new QHBoxLayout(pnlPlanRoom);
    strip->setContentsMargins(2, 1, 2, 1);
    lblPlanRoomStatus = new QLabel(pnlPlanRoom);
    lblPlanRoomStatus->setObjectName(QStringLiteral("lblPlanRoomStatus"));
    btnSync = new QPushButton(QStringLiteral("Sync"), pnlPlanRoom);
    btnSync->setObjectName(QStringLiteral("btnSync"));
    btnConnect = new QPushButton(QStringLiteral("Connect"), pnlPlanRoom);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnGetMorePages = new QPushButton(QStringLiteral("Get More Pages"), pnlPlanRoom);
    btnGetMorePages->setObjectName(QStringLiteral("btnGetMorePages"));
    strip->addWidget(lblPlanRoomStatus, 1);
    strip->addWidget(btnSync);
    strip->addWidget(btnConnect);
    strip->addWidget(btnGetMorePages);
    // Sync and Connect run the same command. PlanRoomStatus shows Sync when connected and Connect
    // otherwise, so after a status has come in just one of them is visible.
    connect(btnSync, &QPushButton::clicked, this, [this] { ConnectClick(); });
    connect(btnConnect, &QPushButton::clicked, this, [this] { ConnectClick(); });
    connect(btnGetMorePages, &QPushButton::clicked, this, [this] { GetMorePagesClick(); });
    layout->addWidget(pnlPlanRoom);

    pnlCount = new QWidget(this);
    pnlCount->setObjectName(QStringLiteral("pnlCount"));
    pnlCount->setAutoFillBackground(true);
    auto* count = new QHBoxLayout(pnlCount);
    count->setContentsMargins(4, 2, 4, 2);
    lblPagesCount = new QLabel(QStringLiteral("0 Total Pages"), pnlCount);
    lblPagesCount->setObjectName(QStringLiteral("lblPagesCount"));
    count->addWidget(lblPagesCount);
    layout->addWidget(pnlCount);

    SetPlanRoomVisible();
    PagesSidebarForm = this;
    // The Takeoff tab reads the item picked here.
    if (TakeoffForm)
        TakeoffForm->PagesPanelFocusedObject = [] {
            // The lambda goes through the global pointer and not through a captured this, so a
            // call made when the panel is gone yields null.
            return PagesSidebarForm ? PagesSidebarForm->tlPages->GetFocusedTreeObject() : nullptr;
        };
}

TPagesSidebarForm::~TPagesSidebarForm()
{
    // The tree is a child widget and is destroyed after this body, by the base class. Its handlers
    // are cut here first, so that no signal sent while it is torn down reaches a panel that is
    // already partly destroyed.
    tlPages->selectionModel()->disconnect(this);
    tlPages->disconnect(this);
    tlPages->OnSelectionChanged = nullptr;
    if (PagesSidebarForm == this) {
        PagesSidebarForm = nullptr;
        if (TakeoffForm)
            TakeoffForm->PagesPanelFocusedObject = nullptr;
    }
}

void TPagesSidebarForm::Localize()
{
    TqvSidebarDockForm::Localize();
    setWindowTitle(rs(12000, QStringLiteral("Pages")));
    btnConnect->setText(rs(12001, QStringLiteral("Connect")));
    btnConnect->setToolTip(rs(12002, QStringLiteral("Connect")));
    btnGetMorePages->setText(rs(12003, QStringLiteral("Get More Pages")));
    btnGetMorePages->setToolTip(rs(12004, QStringLiteral("Get More Pages")));
    btnSync->setText(rs(12005, QStringLiteral("Sync")));
    btnSync->setToolTip(rs(12006, QStringLiteral("Sync")));
    // The string numbers follow the order of the list: tbAdd gets 12007, tbAlignOverlay 12008, and
    // so on to tbRefresh with 12015. Inserting or reordering buttons here shifts the texts of the
    // others and would run into 12016, the search label.
    int id = 12007;
    for (QAction* a : {tbAdd, tbAlignOverlay, tbCADLayers, tbDelete, tbMoveDown, tbMoveUp, tbNewFolder, tbProperties,
                       tbRefresh})
        a->setToolTip(rs(id++, a->toolTip()));
    lblSearch->setText(rs(12016, QStringLiteral("Search: ")));
    tbMoveLeft->setToolTip(rs(12017, QStringLiteral("Move Left")));
    tbMoveRight->setToolTip(rs(12018, QStringLiteral("Move Right")));
    miProperties->setText(rs(73, QStringLiteral("Properties")));
    miAlignOverlay->setText(rs(12019, QStringLiteral("Align Overlay")));
    miCopy->setText(rs(74, QStringLiteral("Copy")));
    miPaste->setText(rs(75, QStringLiteral("Paste")));
    miSortByName->setText(rs(12020, QStringLiteral("Sort by Name")));
    miDelete->setText(rs(76, QStringLiteral("Delete")));
}

// Null while no job is linked; the callers test for it.
TqvTreeObject* TPagesSidebarForm::JobObject() const { return TqvAlias::GetLinkedObject(Job()); }

bool TPagesSidebarForm::event(QEvent* AEvent)
{
    if (AEvent->type() == TqvFormMessageEvent::EventType()) {
        auto* m = static_cast<TqvFormMessageEvent*>(AEvent);
        if (m->Msg == QVFM_PLANROOMSTATUS) {
            // The status is the low byte of WParam, the higher bits are dropped: 0x0102 would give
            // status 2.
            PlanRoomStatus(int(m->WParam & 0xFF));
            return true;
        }
    }
    return TqvSidebarDockForm::event(AEvent);
}

bool TPagesSidebarForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == tlPages->viewport()) {
        if (AEvent->type() == QEvent::MouseButtonPress) {
            // The press position is kept for OpenInNewTabClick, which needs the row under the
            // mouse. FMouseDown makes ObjectSelectedChanged hold back while the user is still
            // selecting rows. The events are only watched, and go on to the base class.
            FLastPressPos = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
            FMouseDown = true;
        } else if (AEvent->type() == QEvent::MouseButtonRelease) {
            FMouseDown = false;
        }
    }
    return TqvSidebarDockForm::eventFilter(AWatched, AEvent);
}

void TPagesSidebarForm::showEvent(QShowEvent* AEvent)
{
    TqvSidebarDockForm::showEvent(AEvent);
    TqvTreeObject* job = JobObject();
    // A job that is still loading is not shown yet, as its tree is incomplete. Without a job the
    // reload still runs, on whatever the intermediate tree holds.
    if (!LoadingJob && !(job && (job->Loading() || job->GetTreeLoading()))) {
        ReloadListView();
        tlPages->viewport()->update();
    }
}

// ---- Nodes and pages ----------------------------------------------------------------------------

TqvcxTreeListNode* TPagesSidebarForm::PageNodeOf(TqvcxTreeListNode* ANode) const
{
    // Climbs from ANode, which itself counts, to the nearest page. For an item row below a page
    // this is the page the row belongs to; for a folder outside any page the result is null.
    for (TqvcxTreeListNode* n = ANode; n && !n->IsRoot(); n = n->Parent())
        if (AsPage(n->GetTreeObject()))
            return n;
    return nullptr;
}

TqvPage* TPagesSidebarForm::PageOfNode(TqvcxTreeListNode* ANode) const
{
    TqvcxTreeListNode* n = PageNodeOf(ANode);
    return n ? AsPage(n->GetTreeObject()) : nullptr;
}

// ---- The virtual tree into the list --------------------------------------------------------------

void TPagesSidebarForm::ReloadVirtualTree()
{
    // The order matters: the list is filled from the intermediate tree, so that one must be up to
    // date first. Call this when objects came, went or changed page, and ReloadListView alone when
    // just the filter or the state of the rows changed.
    LoadVirtualTree();
    ReloadListView();
}

void TPagesSidebarForm::ReloadListView()
{
    // Refills in four stages: remember the top row, focus and selection, set the search flags,
    // rebuild the nodes, then restore what was remembered. Everything is remembered as objects,
    // because Clear deletes all the nodes.
    TqvVirtualTreeNode* root = VirtualTreeRoot();
    if (!root || Destroying())
        return;
    // While the list is locked or in an update, the request is just noted. UnlockList carries it
    // out when the last lock goes, so many requests in a batch cost one refill.
    if (FListLock > 0 || tlPages->MyUpdateCount > 0) {
        FReloadPending = true;
        return;
    }
    FReloadPending = false;
    // The row at the top left corner, together with the page it belongs to, fixes the scroll
    // position. The page is needed because the same item can have rows below other pages too.
    TqvcxTreeListNode* top = tlPages->Model()->NodeOfIndex(tlPages->indexAt(QPoint(1, 1)));
    TqvGuardedRef<TqvTreeObject> topObject = top ? top->GetTreeObject() : nullptr;
    TqvGuardedRef<TqvTreeObject> topPage = PageOfNode(top);
    TqvcxTreeListNode* focused = tlPages->FocusedNode();
    const TNodeRef focusedRef(focused ? focused->GetTreeObject() : nullptr,
                              ParentNode(focused) ? ParentNode(focused)->GetTreeObject() : nullptr);

    const QString text = edtSearch->text();
    if (!text.isEmpty()) {
        // With a search text every node starts as skipped and Search then flags what is to be
        // shown. Without one every node is added. The flags live in the intermediate tree, so they
        // must be reset each time, or the last search would still show through.
        root->ResetSearchFlags(sfSkip);
        root->Search(text);
    } else {
        root->ResetSearchFlags(sfAdd);
    }

    int pages = 0;
    QList<TqvcxTreeListNode*> matched;
    QList<QPair<TqvcxTreeListNode*, bool>> expanded;
    QList<TqvcxTreeListNode*> select;
    FRefilling = true;
    ++FFocusHandlerDetached;
    tlPages->MyBeginUpdate();
    QString error;
    try {
        // The selected objects have to be fetched before Clear, which empties the selection along
        // with the rows.
        std::unique_ptr<TqvSimpleTreeObjectList> selected(tlPages->GetSelectedObjects());
        tlPages->Model()->Clear();
        for (int i = 0; i < root->Items()->Count(); ++i)
            AddListNode(nullptr, root->Items()->Items(i), selected.get(), pages, matched, expanded, select);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Stands outside the try block so that the update started above is ended even when filling
    // failed halfway.
    tlPages->MyEndUpdate();
    // The matches open their ancestors, which keep that state (the expand
    // handler stores it); each node then takes its stored state.
    try {
        // FRefilling is lifted just for this loop: StoreExpanded ignores signals while it is set,
        // and the rows opened for a match must be stored as open. Otherwise the next loop would
        // read their old state and close them again. It is set again before that loop, which
        // merely applies stored values.
        FRefilling = false;
        for (TqvcxTreeListNode* n : matched)
            tlPages->ExpandTo(n);
        FRefilling = true;
        for (const auto& e : expanded)
            if (TqvTreeObject* o = e.first->GetTreeObject())
                tlPages->setExpanded(tlPages->IndexOfNode(e.first),
                                     o->Properties()->GetValueBoolFlat(cExpandedFlat, false));
        for (TqvcxTreeListNode* n : select)
            tlPages->SetNodeSelected(n, true);
        // The focused row stays focused when it is still shown.
        if (TqvcxTreeListNode* n = FindNodeRef(tlPages, focusedRef))
            tlPages->selectionModel()->setCurrentIndex(tlPages->IndexOfNode(n), QItemSelectionModel::NoUpdate);
        if (TqvTreeObject* page = topPage.Get()) {
            // The page is found first and the former top row is then searched below it. Looking
            // for the object directly could land on its row below a different page. If the object
            // is no longer there, the page itself moves to the top.
            TqvcxTreeListNode* n = tlPages->Model()->FindTreeObject(page);
            if (n && topObject.Get() && topObject.Get() != page)
                if (TqvcxTreeListNode* c = n->FindChildWithTreeObject(topObject.Get(), true))
                    n = c;
            if (n)
                tlPages->scrollTo(tlPages->IndexOfNode(n), QAbstractItemView::PositionAtTop);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    tlPages->viewport()->update();
    --FFocusHandlerDetached;
    FRefilling = false;
    // Counts the page rows that were added, so during a search the number covers just the pages
    // the filter let through.
    lblPagesCount->setText(QString::asprintf("%d Total Pages", pages));
    if (!error.isEmpty())
        AddToActionLog(QStringLiteral("**Error refilling the pages panel: ") + error);
}

// Adds ANode and its subtree below AParent and collects what ReloadListView must do once all rows
// exist: matches to open up to, rows with children, and rows to select. A skipped node takes its
// whole subtree with it, so a match further down shows only if its ancestors are flagged as well.
void TPagesSidebarForm::AddListNode(TqvcxTreeListNode* AParent, TqvVirtualTreeNode* ANode, TqvSimpleObjectList* ASelected,
                                    int& APageCount, QList<TqvcxTreeListNode*>& AMatched,
                                    QList<QPair<TqvcxTreeListNode*, bool>>& AExpanded,
                                    QList<TqvcxTreeListNode*>& ASelect)
{
    TqvTreeObject* o = ANode->TreeObject();
    // A node whose object has gone (freed without a notification) is left out.
    if (ANode->SearchFlag == sfSkip || !o || !ObjectIndexListContains(o))
        return;
    TqvcxTreeListNode* node = tlPages->Model()->AddNode(AParent, o);
    if (ShowsAsPage(o))
        ++APageCount;
    if (ANode->SearchFlag == sfMatched)
        AMatched << node;
    if (ASelected && ASelected->Contains(o)) {
        bool select = true;
        // An item may have rows below many pages while the selection knows just the item. Its row
        // is selected again only directly below the active page, and only if sections of the item
        // are selected there; the rows below other pages stay unselected.
        if (auto* item = TqvTakeoffItem::From(o)) {
            TqvPage* active = ActivePage();
            select = active && AParent && AParent->GetTreeObject() == active
                && item->SectionsSelectedOnPageCount(active) > 0;
        }
        if (select)
            ASelect << node;
    }
    for (int i = 0; i < ANode->Items()->Count(); ++i)
        AddListNode(node, ANode->Items()->Items(i), ASelected, APageCount, AMatched, AExpanded, ASelect);
    // Tested after the recursion, when the children that passed the filter are in place. Rows that
    // ended up without children have no open state to restore.
    if (node->Count() > 0)
        AExpanded << qMakePair(node, false);
}

void TPagesSidebarForm::StoreExpanded(const QModelIndex& AIndex, bool AExpanded)
{
    // Signals caused by a refill are ignored, so that rebuilding the rows does not overwrite the
    // state the user left. The mark is stored with the object and is read back in ReloadListView.
    if (!FRefilling && !Destroying())
        StoreExpandedMark(tlPages, AIndex, AExpanded, cPagesExpandedName, cExpandedFlat);
}

// ---- Following the list -------------------------------------------------------------------------

void TPagesSidebarForm::UpdateToolButtons()
{
    const bool overlay = dynamic_cast<TqvOverlay*>(tlPages->GetFocusedTreeObject()) != nullptr;
    tbAlignOverlay->setVisible(overlay);
    miAlignOverlay->setVisible(overlay);
}

void TPagesSidebarForm::ShowPageInPlanView(TqvPage* APage)
{
    if (!APage)
        return;
    // The switch is a change group of its own. It is posted on the error path as well, so that a
    // failed switch does not leave the group open for the next command.
    NewChangeGroup(cgsPageSelect);
    try {
        if (IqvToolView* view = ActiveImageForm()) {
            view->SetPage(APage);
            view->SetFocus();
        }
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TPagesSidebarForm::FocusedNodeChanged()
{
    // A counter and not a flag, since code that moves the focus can be nested, as when RefreshForm
    // calls ReloadListView. Only at zero is a new current row taken as the user's choice.
    if (FFocusHandlerDetached > 0 || Destroying())
        return;
    UpdateToolButtons();
    TqvcxTreeListNode* node = tlPages->FocusedNode();
    // The buttons above follow every change of row, but the plan view follows only when the list
    // has the keyboard focus, that is when the user moved in it.
    if (!tlPages->hasFocus() || !node || !node->GetTreeObject())
        return;
    // The list is locked so that reloads set off by the page switch wait until it is complete.
    // Every path out of here has to unlock exactly once, which is why both catch blocks do so
    // before showing their message.
    LockList();
    TqvPage* page = nullptr;
    try {
        page = PageOfNode(node);
        PointerTools()->CancelCurrentTool();
        if (page && page != ActivePage()) {
            QWidget* main = window();
            // Painting of the whole window is held back during the switch. The earlier value is
            // put back instead of plain true, since someone further out may have turned painting
            // off as well.
            const bool wasEnabled = main->updatesEnabled();
            main->setUpdatesEnabled(false);
            try {
                ShowPageInPlanView(page);
            } catch (const std::exception& e) {
                main->setUpdatesEnabled(wasEnabled);
                UnlockList();
                ShowPagesError(e);
                return;
            }
            main->setUpdatesEnabled(wasEnabled);
            // An open symbol count wizard takes the new page.
            NotifyPageSwitched();
            if (IqvToolView* view = ActiveImageFormIfAny())
                view->Repaint();
        }
    } catch (const std::exception& e) {
        UnlockList();
        ShowPagesError(e);
        return;
    }
    UnlockList();
    // Reached only after a successful pass. Without a page above the row, or with a page of
    // another type, the layers button is hidden.
    tbCADLayers->setVisible(page && page->IsType(QStringLiteral("CAD Page")));
}

void TPagesSidebarForm::SelectionChanged()
{
    // Only a selection the user makes in this list may change the selection of the job. A refill
    // selects rows too, and passing those on would feed the list's own restoring back into the
    // model.
    if (FRefilling || Destroying() || !tlPages->hasFocus() || TqvFormList::ActiveForm() != this)
        return;
    TqvSimpleObjectList list;
    const QList<TqvcxTreeListNode*> selected = tlPages->GetSelectedList();
    for (TqvcxTreeListNode* n : selected)
        if (TqvTreeObject* o = n->GetTreeObject())
            list.Add(o);
    // An item row stands for its sections on the page above that row, not for those on other
    // pages. They are added after the loop over the rows, so all the row objects come first in the
    // list.
    for (qsizetype i = selected.size() - 1; i >= 0; --i) {
        TqvTreeObject* o = selected[i]->GetTreeObject();
        if (TqvTakeoffItem::From(o))
            AddSectionsWithLabels(o, PageOfNode(selected[i]), &list);
    }
    SelectObjectsKeepingFocus(list);
}

// ---- Page navigation -------------------------------------------------------------------------------

void TPagesSidebarForm::ShowPageNode(TqvcxTreeListNode* ANode)
{
    // Only a row that is a page itself is accepted; anything else is ignored. The navigation
    // methods rely on this: when their search ends on a folder or an item, nothing happens.
    TqvPage* page = ANode ? AsPage(ANode->GetTreeObject()) : nullptr;
    if (!page)
        return;
    // With the handler detached, moving the focus does not switch the page by itself. The button
    // update it would have done is made up for below, and the page is shown here even if the list
    // lacks the keyboard focus.
    ++FFocusHandlerDetached;
    tlPages->SetFocusedNode(ANode);
    --FFocusHandlerDetached;
    UpdateToolButtons();
    ShowPageInPlanView(page);
}

void TPagesSidebarForm::PreviousPage()
{
    TqvcxTreeListNode* n = tlPages->FocusedNode();
    if (!n)
        return;
    // Walks back until it meets a page or the first row. From an item below page P1 the previous
    // page is P1 itself, not the page before it. If the first row is a folder and no page comes
    // earlier, the walk ends there and ShowPageNode does nothing.
    TqvcxTreeListNode* first = tlPages->Root()->Item(0);
    while (n != first) {
        TqvcxTreeListNode* p = PrevNode(n);
        if (!p)
            break;
        n = p;
        if (AsPage(n->GetTreeObject()))
            break;
    }
    ShowPageNode(n);
}

void TPagesSidebarForm::NextPage()
{
    TqvcxTreeListNode* n = tlPages->FocusedNode();
    if (!n)
        return;
    // Stops at the first page after the focused row. If there is none, the walk ends at the last
    // node, which ShowPageNode ignores unless it is a page, so on the last page with items below
    // it the view stays as it is.
    while (TqvcxTreeListNode* next = n->GetNext()) {
        n = next;
        if (AsPage(n->GetTreeObject()))
            break;
    }
    ShowPageNode(n);
}

void TPagesSidebarForm::TopPage()
{
    TqvcxTreeListNode* n = tlPages->Root()->Item(0);
    if (!n)
        return;
    // The first top row may be a folder, so the search goes on from it until a page is found or
    // the nodes run out.
    while (!AsPage(n->GetTreeObject()))
        if (TqvcxTreeListNode* next = n->GetNext())
            n = next;
        else
            break;
    ShowPageNode(n);
}

// ---- Commands ---------------------------------------------------------------------------------------

void TPagesSidebarForm::PropertiesClick()
{
    AddToActionLog(QStringLiteral("Properties button clicked in Pages Sidebar Window"));
    EditProperties();
}

void TPagesSidebarForm::EditProperties()
{
    // Shared by the toolbar, the menu, the double click and the key; the log entry for the button
    // is written by its own handler.
    EditFocusedOrSelected(tlPages, QStringLiteral("Pages Sidebar"));
}

void TPagesSidebarForm::DeleteClick()
{
    AddToActionLog(QStringLiteral("Delete button clicked in Pages Sidebar Toolbar"));
    DeleteSelected();
}

void TPagesSidebarForm::DeleteMenuClick()
{
    AddToActionLog(QStringLiteral("Delete button clicked in Right-click menu of Pages Sidebar"));
    DeleteSelected();
}

void TPagesSidebarForm::DeleteSelected()
{
    NewChangeGroup(cgsDeleteItems);
    PointerTools()->CancelCurrentTool();
    if (DialogService()->MessageDlg(gsDeleteSelectedObject, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    QString error;
    {
        TqvCursorScope wait;
        BroadcasterUpdate update;
        try {
            const QList<TqvcxTreeListNode*> nodes = tlPages->GetSelectedList();
            TqvSimpleTreeObjectList list;
            BeginMonitorList(&list);
            try {
                // What each node stands for: an item's node only its sections
                // on that node's page.
                for (TqvcxTreeListNode* n : nodes) {
                    TqvTreeObject* o = n->GetTreeObject();
                    if (!o)
                        continue;
                    if (auto* item = TqvTakeoffItem::From(o)) {
                        TqvPage* page = PageOfNode(n);
                        if (page && page->GetDrawList())
                            item->GetSectionsOnPage(page, &list);
                    } else {
                        list.Add(o);
                    }
                }
                ++FFocusHandlerDetached;
                // The focus goes to the active page's row and the selection is emptied before
                // anything is deleted. Otherwise each vanishing row would pass the focus to a
                // neighbour and could switch the plan view to another page.
                tlPages->SetFocusedNode(tlPages->Model()->FindTreeObject(ActivePage()));
                tlPages->selectionModel()->clearSelection();
                --FFocusHandlerDetached;
                // An object whose ancestor is also in the list goes with that ancestor. Selecting
                // a folder and a page inside it thus deletes the folder only, once.
                list.RemoveChildObjects();
                // Deleting one object can take others off the monitored list, so the index is
                // checked again on each round. With five entries, if deleting number 4 shortens
                // the list to three, index 3 is passed over and the loop goes on at 2.
                for (int i = list.Count() - 1; i >= 0; --i)
                    if (i < list.Count())
                        list.GetItem(i)->Delete();
            } catch (...) {
                EndMonitorList(&list);
                throw;
            }
            EndMonitorList(&list);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // Refreshed before posting: the keys renumbered on the page join the
    // deletion's group.
    RefreshForm();
    PostChanges();
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}

void TPagesSidebarForm::AlignOverlayClick()
{
    AddToActionLog(QStringLiteral("Align Overlay button clicked in Pages Sidebar Window"));
    auto* overlay = dynamic_cast<TqvOverlay*>(tlPages->GetFocusedTreeObject());
    if (!overlay)
        return;
    if (PagesPanelServices()->OverlayAlignmentRunning())
        PointerTools()->CancelCurrentTool();
    else
        PagesPanelServices()->StartOverlayAlignment(overlay);
    // A click has already toggled the checkable button, so its state is set from what is really
    // running; a start that did not succeed leaves it unchecked.
    tbAlignOverlay->setChecked(PagesPanelServices()->OverlayAlignmentRunning());
}

void TPagesSidebarForm::CADLayersClick()
{
    IqvPagesPanelServices* services = PagesPanelServices();
    // The button works as a switch: with the window open a click closes it. On each way out the
    // check mark is set by hand, because the click itself has already changed it.
    if (services->LayersWindowExists()) {
        services->CloseLayersWindow();
        tbCADLayers->setChecked(false);
        return;
    }
    TqvcxTreeListNode* node = tlPages->FocusedNode();
    if (!node) {
        const QList<TqvcxTreeListNode*> selected = tlPages->GetSelectedList();
        node = selected.isEmpty() ? nullptr : selected.first();
    }
    TqvPage* page = PageOfNode(node);
    if (!page) {
        tbCADLayers->setChecked(false);
        return;
    }
    services->ShowLayersWindow(page);
    tbCADLayers->setChecked(services->LayersWindowExists());
}

void TPagesSidebarForm::AddClick()
{
    AddToActionLog(QStringLiteral("Add Pages button clicked in Pages Sidebar Window"));
    PagesPanelServices()->AddPages();
}

void TPagesSidebarForm::NewFolderClick()
{
    AddToActionLog(QStringLiteral("New Folder button clicked in Pages Sidebar Window"));
    QString name;
    if (!DialogService()->InputQuery(QStringLiteral("New Page Folder"), QStringLiteral("Enter a name for the new folder:"),
                                     name))
        return;
    TqvcxTreeListNode* focused = tlPages->FocusedNode();
    TqvTreeObject* anchor = focused ? focused->GetTreeObject() : nullptr;
    // Creating the folder can refill the list and the focused object may go, so a guarded
    // reference is kept for opening its row afterwards.
    const TqvGuardedRef<TqvTreeObject> focusedObject = anchor;
    // The folder goes below the focused object. A takeoff item's row lies under a page, so there
    // the row's parent is used instead; with no focused row the active page is the anchor.
    if (anchor && ShowsAsTakeoffItem(anchor))
        if (TqvcxTreeListNode* parent = ParentNode(focused))
            anchor = parent->GetTreeObject();
    if (!anchor)
        anchor = ActivePage();
    TMoveAction action = maBelow;
    if (!anchor) {
        TqvTreeObject* job = JobObject();
        anchor = job ? job->FindChild(QStringLiteral("Pages")) : nullptr;
        // With neither a row nor an active page the job's "Pages" folder is the anchor. The new
        // folder must then go into it, not below it as in the other cases.
        action = maIntoBottom;
    }
    if (!anchor)
        return;
    TqvTreeObject* folder = nullptr;
    NewChangeGroup(cgsNewFolder);
    try {
        folder = TqvTreeObject::NewAt(TqvFolder::StaticClass(), anchor, QStringLiteral("Folder"), name, action);
    } catch (const std::exception& e) {
        PostChanges();
        ShowPagesError(e);
        return;
    }
    PostChanges();
    // The list may have been refilled: its nodes are found again.
    if (TqvcxTreeListNode* n = tlPages->Model()->FindTreeObject(focusedObject.Get()))
        tlPages->expand(tlPages->IndexOfNode(n));
    if (TqvcxTreeListNode* n = tlPages->Model()->FindTreeObject(folder))
        tlPages->SetFocusedNode(n);
}

void TPagesSidebarForm::RefreshClick()
{
    // Invalidated before the rebuild, so that the rebuild reads the job's tree in its refreshed
    // state.
    if (TqvTreeObject* job = JobObject())
        job->InvalidateTree();
    RefreshForm();
}

void TPagesSidebarForm::MoveUpClick()
{
    AddToActionLog(QStringLiteral("Move Up button clicked in Pages Sidebar Window"));
    MoveSelectedPastSibling(false);
}

void TPagesSidebarForm::MoveDownClick()
{
    AddToActionLog(QStringLiteral("Move Down button clicked in Pages Sidebar Window"));
    MoveSelectedPastSibling(true);
}

// Each selected row trades places with the unselected sibling above (or
// below: the last row first). Takeoff items swap their page keys under that
// page; other objects move in the tree.
void TPagesSidebarForm::MoveSelectedPastSibling(bool ADown)
{
    NewChangeGroup(ADown ? cgsMoveItemsDown : cgsMoveItemsUp);
    bool reload = false;
    QString error;
    try {
        const QList<TNodeRef> refs = SelectedNodeRefs(tlPages);
        // Going down, the last row must move first. With A, B, C, D and B and C selected, C passes
        // D and then B passes D, giving A, D, B, C. Starting with B would find the selected C in
        // its way and skip it. Rows are looked up anew each round because an earlier move may have
        // refilled the list.
        for (qsizetype k = 0; k < refs.size(); ++k) {
            TqvcxTreeListNode* n = FindNodeRef(tlPages, refs[ADown ? refs.size() - 1 - k : k]);
            if (!n)
                continue;
            TqvcxTreeListNode* other = ADown ? n->NextSibling() : n->PrevSibling();
            // A selected neighbour blocks the move, so a selected group resting against the end of
            // its parent stays put instead of changing its own order.
            if (!tlPages->NodeSelected(n) || !other || tlPages->NodeSelected(other) || !other->GetTreeObject())
                continue;
            TqvTreeObject* o = n->GetTreeObject();
            if (!o)
                continue;
            if (TqvTakeoffItem::From(o)) {
                TqvTreeObject* page = ParentNode(n) ? ParentNode(n)->GetTreeObject() : nullptr;
                if (page) {
                    const QString guid = page->GetGUID();
                    // Both keys are read before either is written. With keys 3 and 4 the selected
                    // item gets 4 and its neighbour 3; writing the first at once would lose a
                    // value. The keys are stored per page, under its GUID, so the order on other
                    // pages stays the same.
                    const double mine = PageKeyOf(o, guid, -1);
                    const double theirs = PageKeyOf(other->GetTreeObject(), guid, -1);
                    SetPageKey(o, guid, int(theirs));
                    SetPageKey(other->GetTreeObject(), guid, int(mine));
                }
                // The row moves at once because later rows in this loop look at their siblings in
                // the list. Going down, the target is one past the neighbour: a row at 2 whose
                // neighbour is at 3 moves to 4, going up past a neighbour at 1 it moves to 1.
                tlPages->Model()->MoveNode(n, ADown ? other->Index() + 1 : other->Index());
                reload = true;
            } else {
                MoveObject(o, other->GetTreeObject(), ADown ? maBelow : maAbove);
            }
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Swapping page keys moves nothing in the object tree, so the intermediate tree has to be read
    // again to take the new order.
    if (reload)
        ReloadVirtualTree();
    PostChanges();
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}

void TPagesSidebarForm::MoveLeftClick()
{
    AddToActionLog(QStringLiteral("Move Left button clicked in Pages Sidebar Window"));
    NewChangeGroup(cgsMovePageItemsLeft);
    QList<QPair<TqvGuardedRef<TqvTreeObject>, TqvGuardedRef<TqvTreeObject>>> moves;
    // All targets are worked out before the first move, since a move can refill the list and make
    // the nodes invalid. A row whose parent row is selected too gets no target: it moves along
    // with that parent.
    for (TqvcxTreeListNode* n : tlPages->GetSelectedList()) {
        TqvcxTreeListNode* parent = ParentNode(n);
        TqvTreeObject* dest = parent && !tlPages->ParentSelected(n) ? parent->GetTreeObject() : nullptr;
        moves << qMakePair(TqvGuardedRef<TqvTreeObject>(n->GetTreeObject()), TqvGuardedRef<TqvTreeObject>(dest));
    }
    QString error;
    try {
        // Last first: each leaves its folder and follows it, in their order.
        for (qsizetype i = moves.size() - 1; i >= 0; --i) {
            TqvTreeObject* o = moves[i].first.Get();
            TqvTreeObject* dest = moves[i].second.Get();
            if (o && dest && !ShowsAsTakeoffItem(o))
                MoveObject(o, dest, maBelow);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    PostChanges();
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}

void TPagesSidebarForm::MoveRightClick()
{
    AddToActionLog(QStringLiteral("Move Right button clicked in Pages Sidebar Window"));
    NewChangeGroup(cgsMovePageItemsRight);
    QList<QPair<TqvGuardedRef<TqvTreeObject>, TqvGuardedRef<TqvTreeObject>>> moves;
    for (TqvcxTreeListNode* n : tlPages->GetSelectedList()) {
        if (tlPages->ParentSelected(n))
            continue;
        TqvTreeObject* dest = nullptr;
        // Looks upwards for the nearest folder among the siblings. With folder F followed by pages
        // P1 and P2, both selected, both get F, though P1 is the one next to P2. The search ends
        // at a sibling without an object.
        for (TqvcxTreeListNode* s = n->PrevSibling(); s && s->GetTreeObject() && !dest; s = s->PrevSibling())
            if (IsFolderClassOrType(s->GetTreeObject()))
                dest = s->GetTreeObject();
        moves << qMakePair(TqvGuardedRef<TqvTreeObject>(n->GetTreeObject()), TqvGuardedRef<TqvTreeObject>(dest));
    }
    QString error;
    try {
        // Goes forwards, as each object is put at the bottom of its folder: P1 and then P2 arrive
        // in that order.
        for (const auto& m : moves) {
            TqvTreeObject* o = m.first.Get();
            TqvTreeObject* dest = m.second.Get();
            if (o && dest && !ShowsAsTakeoffItem(o))
                MoveObject(o, dest, maIntoBottom);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    PostChanges();
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}

void TPagesSidebarForm::AdjustPageOrderClick()
{
    AddToActionLog(QStringLiteral("Pages Window: Adjust Page Order button clicked."));
    TqvTreeObject* root = RootObject() ? RootObject()->FindObject(QStringLiteral("\\Job\\Pages")) : nullptr;
    TAdjustOrderForm::Execute(QStringLiteral("Pages"), root);
}

void TPagesSidebarForm::CopyClick()
{
    AddToActionLog(QStringLiteral("Copy button clicked in Right-click menu of Pages Sidebar"));
    TqvSimpleTreeObjectList list;
    for (TqvcxTreeListNode* n : tlPages->GetSelectedList()) {
        TqvTreeObject* o = n->GetTreeObject();
        if (!o)
            continue;
        // As with deleting, an item row stands for the item's sections on the page of that row. An
        // item row without a page above it adds nothing.
        if (auto* item = TqvTakeoffItem::From(o)) {
            if (TqvPage* page = PageOfNode(n))
                item->GetSectionsOnPage(page, &list);
        } else {
            list.Add(o);
        }
    }
    CopyObjects(&list);
}

void TPagesSidebarForm::PasteClick()
{
    AddToActionLog(QStringLiteral("Paste button clicked in Right-click menu of Pages Sidebar"));
    // The page of the focused row receives the pasted drawings. It is null when the row lies
    // outside any page; the copies are then made without a page being set here.
    TqvPage* page = PageOfNode(tlPages->FocusedNode());
    QString error;
    {
        TqvCursorScope wait;
        BroadcasterUpdate update;
        try {
            TqvSimpleTreeObjectList clipboard;
            GetClipboardObjects(&clipboard);
            TqvSimpleTreeObjectList others;
            QList<TqvSection*> sections;
            for (int i = 0; i < clipboard.Count(); ++i) {
                TqvTreeObject* o = clipboard.GetItem(i);
                if (auto* item = TqvTakeoffItem::From(o)) {
                    // An item on the clipboard is broken up into its sections. The check for
                    // duplicates matters when a section was copied both by itself and through its
                    // item: it is pasted just once.
                    std::unique_ptr<TqvSimpleObjectList> all(item->GetAllSections());
                    for (TqvObject* s : *all)
                        if (auto* section = AsSection(s); section && !sections.contains(section))
                            sections << section;
                } else if (auto* section = AsSection(o)) {
                    if (!sections.contains(section))
                        sections << section;
                } else {
                    others.Add(o);
                }
            }
            // The question is asked only if there are sections. With 1 the copies stay with their
            // own items, 2 drops the whole paste including the other objects, and any other answer
            // puts them under newly made items.
            int mode = 1;
            if (!sections.isEmpty())
                mode = TConfirmCopySectionForm::Execute();
            if ((others.Count() > 0 || !sections.isEmpty()) && mode != 2) {
                NewChangeGroup(cgsItemsPaste);
                TqvCopyBatch batch;
                // Objects other than sections are copied beside their original, into its own
                // parent and not below the focused row. One without a parent has no such place and
                // is passed over.
                for (int i = 0; i < others.Count(); ++i)
                    if (TqvTreeObject* o = others.GetItem(i); o->Parent())
                        o->CreateCopy(o->Parent(), ccIgnoreSubitems | ccAsNew);
                const auto place = [page](TqvTreeObject* ACopy) {
                    if (auto* d = AsDrawObject(ACopy); d && page)
                        d->SetPage(page);
                };
                if (mode == 1) {
                    for (TqvSection* s : sections) {
                        // A section that belongs to no takeoff item is copied into its direct
                        // parent instead; without either it is left out.
                        TqvTreeObject* owner = s->ParentTakeoffItem() ? s->ParentTakeoffItem() : s->Parent();
                        if (owner)
                            place(s->CreateCopy(owner, ccIgnoreSubitems | ccAsNew));
                    }
                } else {
                    // Each round handles one source item and makes one new item of the same name
                    // for it. Sections a1, b1, a2 of items A and B take two rounds: the first
                    // removes a1 and a2, the second b1. The first section always matches and is
                    // removed, even when no new item could be made, so the loop ends.
                    while (!sections.isEmpty()) {
                        TqvTakeoffItem* item = sections.first()->ParentTakeoffItem();
                        TqvTreeObject* made = nullptr;
                        if (item && item->Parent())
                            made = TqvTreeObject::New(item->ClassType(), item->Parent(), false, QString(),
                                                      item->GetName());
                        for (qsizetype i = 0; i < sections.size();) {
                            // The index moves on only past sections that stay. After removeAt the
                            // next section has slid into the same place.
                            if (sections[i]->ParentTakeoffItem() != item) {
                                ++i;
                                continue;
                            }
                            if (made)
                                place(sections[i]->CreateCopy(made, 0));
                            sections.removeAt(i);
                        }
                    }
                }
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        PostChanges();
        if (TqvTreeObject* job = JobObject())
            job->InvalidateTree();
    }
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}

void TPagesSidebarForm::OpenInNewTabClick()
{
    // The focused row decides what kind of row the command is for, while the page is taken from
    // the row under the last mouse press. For an item that is the closest row above it that shows
    // as a page.
    TqvcxTreeListNode* pressed = tlPages->NodeAt(FLastPressPos);
    TqvTreeObject* focused = tlPages->GetFocusedTreeObject();
    if (!pressed || !pressed->GetTreeObject() || !focused)
        return;
    TqvPage* page = nullptr;
    if (ShowsAsPage(focused)) {
        page = AsPage(pressed->GetTreeObject());
    } else if (!IsFolderClassOrType(focused) && ShowsAsTakeoffItem(focused)) {
        for (TqvcxTreeListNode* n = ParentNode(pressed); n && !page; n = ParentNode(n))
            if (ShowsAsPage(n->GetTreeObject()))
                page = AsPage(n->GetTreeObject());
    }
    // Checked before NewImageTab, so that no empty tab is opened when no page was found.
    if (!page)
        return;
    if (IqvToolView* view = NewImageTab()) {
        view->SetPage(page);
        view->SetFocus();
    }
}

void TPagesSidebarForm::SortByNameClick()
{
    TqvcxTreeListNode* node = tlPages->FocusedNode();
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    if (!o)
        return;
    // A group of its own: never the one a declined command left open.
    NewChangeGroup(QStringLiteral("Sort by Name"));
    struct Post
    {
        // Posts the group on every way out, the early return for an item without a page above it
        // included.
        ~Post() { PostChanges(); }
    } post;
    if (TqvTakeoffItem::From(o)) {
        TqvcxTreeListNode* parent = ParentNode(node);
        TqvTreeObject* page = parent ? parent->GetTreeObject() : nullptr;
        if (!page)
            return;
        parent->SortByTreeObjectName();
        // Each item's key becomes its position among all the rows of the page. A row that is no
        // item uses up a number too: item, other, item gives keys 0 and 2, which still sorts
        // right.
        for (int i = 0; i < parent->Count(); ++i)
            if (TqvTakeoffItem* item = TqvTakeoffItem::From(parent->Item(i)->GetTreeObject()))
                SetPageKey(item, page->GetGUID(), i);
        // The rows are already in their new order, so just the intermediate tree is brought into
        // line, without refilling the list.
        LoadVirtualTree();
    } else if (TqvTreeObject* parent = o->Parent()) {
        // Sorts all the children of the object's parent, not merely the selected ones.
        parent->Items()->SortByName();
    }
}

void TPagesSidebarForm::PopupMenuPopup()
{
    TqvTreeObject* focused = tlPages->GetFocusedTreeObject();
    const bool any = tlPages->FocusedNode() != nullptr;
    // Without a focused row every command is off. This must come before the finer rule for opening
    // in a new tab, which would otherwise be overwritten.
    for (QAction* a : PopupMenu->actions())
        a->setEnabled(any);
    miGoToPage->clear();
    miOpenInNewTab->setEnabled(any && focused
                               && (ShowsAsPage(focused) || (!IsFolderClassOrType(focused) && ShowsAsTakeoffItem(focused))));
    auto* item = TqvTakeoffItem::From(focused);
    miGoToPage->menuAction()->setVisible(item != nullptr);
    UpdateToolButtons();
    if (!item)
        return;
    QList<TqvPage*> pages;
    if (TqvTreeObject* job = JobObject()) {
        // Offers the pages on which the focused item has sections. The list object is owned here;
        // the pages in it are not.
        std::unique_ptr<TqvSimpleTreeObjectList> all(job->GetAllChildrenOfClass(TqvPage::StaticClass()));
        for (TqvObject* p : *all)
            if (auto* page = AsPage(p); page && item->HasSectionsOnPage(page))
                pages << page;
    }
    if (pages.isEmpty()) {
        miGoToPage->addAction(QStringLiteral("<No takeoff data>"));
        return;
    }
    for (TqvPage* page : pages) {
        // The menu entry can outlive the page, so it keeps a guarded reference and does nothing
        // when the page has gone by the time it is chosen.
        TqvGuardedRef<TqvPage> target = page;
        miGoToPage->addAction(page->GetName(), this, [this, target] {
            if (TqvPage* p = target.Get())
                GoToPage(p);
        });
    }
}

void TPagesSidebarForm::GoToPage(TqvPage* APage)
{
    if (!APage)
        return;
    PointerTools()->FocusActivePlanView();
    if (IqvToolView* view = ActiveImageForm()) {
        view->SetFocus();
        view->SetPage(APage);
    }
    TqvTreeObject* focused = tlPages->GetFocusedTreeObject();
    if (!focused)
        return;
    // After the switch the focused object is selected together with its sections on the target
    // page, so that they stand out in the plan view.
    TqvSimpleObjectList list;
    list.Add(focused);
    AddSectionsWithLabels(focused, APage, &list);
    SelectObjectsKeepingFocus(list);
}

// ---- Plan room ---------------------------------------------------------------------------------------

void TPagesSidebarForm::SetPlanRoomVisible()
{
    TqvTreeObject* job = JobObject();
    const QString link = job ? job->Properties()->GetValueStringFlat(QStringLiteral("PLANROOMLINK"), QString()) : QString();
    // The strip appears only for a job with a plan room link. No job, no property and an empty
    // link all hide it.
    pnlPlanRoom->setVisible(!link.isEmpty());
}

void TPagesSidebarForm::ConnectClick() { PagesPanelServices()->ConnectToPlanroom(); }

void TPagesSidebarForm::GetMorePagesClick() { PagesPanelServices()->GetMorePages(); }

void TPagesSidebarForm::PlanRoomStatus(int AStatus)
{
    switch (AStatus) {
    case qvConnecting: lblPlanRoomStatus->setText(QStringLiteral("Connecting") + QChar(0x2026)); break;
    case qvConnected: lblPlanRoomStatus->setText(QStringLiteral("Connected")); break;
    case qvUnableToConnect: lblPlanRoomStatus->setText(QStringLiteral("Unable to connect")); break;
    // An unknown status leaves the text as it was, yet the buttons below treat it as not
    // connected.
    default: break;
    }
    btnSync->setVisible(AStatus == qvConnected);
    btnGetMorePages->setVisible(AStatus == qvConnected);
    btnConnect->setVisible(AStatus != qvConnected);
    update();
}

// ---- Keys -------------------------------------------------------------------------------------------

void TPagesSidebarForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    if (TqvFormList::ActiveForm() != this)
        return;
    const uint16_t shortcut = ShortCutOf(AKey, AShift);
    // A bookmark key that is not set matches no key.
    const auto setting = [](const QString& AFlat) -> int {
        TqvProperty* p = Settings() ? Settings()->Properties()->ByNameFlat(AFlat) : nullptr;
        // A missing or unreadable setting gives -1, which no shortcut can equal, as the shortcut
        // is an unsigned 16-bit value from 0 to 65535.
        return p ? VarToIntDef(p->GetResultValue(), -1) : -1;
    };
    // VK_F1 + 1 is the F2 key.
    if (shortcut == uint16_t(qvKeys::VK_F1 + 1)) {
        EditProperties();
    } else if (int(shortcut) == setting(QStringLiteral("CREATEBOOKMARKHOTKEY"))
               || int(shortcut) == setting(QStringLiteral("CREATEBOOKMARKHOTKEY2"))) {
        PagesPanelServices()->NewBookmark();
    } else if (shortcut == uint16_t(qvKeys::VK_PRIOR)) {
        PreviousPage();
    } else if (shortcut == uint16_t(qvKeys::VK_NEXT)) {
        NextPage();
    } else if (shortcut == uint16_t(qvKeys::VK_DELETE)) {
        // The record key counts only while a takeoff item has the focus. On any other row it falls
        // through to the return below and stays unhandled, free for others to use.
        DeleteSelected();
    } else if (int(shortcut) == (Settings() ? Settings()->GetSettingAsInteger(QStringLiteral("RECORDHOTKEY"), 82) : 82)
               && TqvTakeoffItem::From(tlPages->GetFocusedTreeObject())) {
        PointerTools()->NewSectionRecord(tlPages->GetFocusedTreeObject());
    } else {
        return;
    }
    Handled = true;
}

// ---- Notifications ----------------------------------------------------------------------------------

void TPagesSidebarForm::AliasLinked(TqvAlias* AAlias)
{
    TqvSidebarDockForm::AliasLinked(AAlias);
    if (!AAlias || AAlias != Job())
        return;
    // The rows are loaded before the plan room is contacted, so that the panel already shows the
    // new job while the connection is being made.
    ReloadVirtualTree();
    SetPlanRoomVisible();
    lblPlanRoomStatus->clear();
    // isVisibleTo asks whether the strip would show if the panel did, so the connection is made
    // even when the panel itself is hidden at the moment.
    if (pnlPlanRoom->isVisibleTo(this))
        PagesPanelServices()->ConnectToPlanroom();
}

void TPagesSidebarForm::AliasUnLinked(TqvAlias* AAlias)
{
    TqvSidebarDockForm::AliasUnLinked(AAlias);
    if (!AAlias || AAlias != Job())
        return;
    // The job's objects go: no node may keep one.
    if (TqvVirtualTreeNode* root = VirtualTreeRoot())
        root->Items()->Clear();
    // Clearing the list changes the current row, which must not be taken as the user picking a
    // page of a job that is going away.
    ++FFocusHandlerDetached;
    tlPages->Model()->Clear();
    --FFocusHandlerDetached;
    lblPagesCount->setText(QStringLiteral("0 Total Pages"));
    pnlPlanRoom->setVisible(false);
}

void TPagesSidebarForm::RefreshForm()
{
    ++FFocusHandlerDetached;
    // Both guards are up while the intermediate tree is rebuilt, and both are taken down again if
    // that fails. FRefilling ends before ReloadListView, which sets it for itself, while the focus
    // handler stays detached to the end.
    FRefilling = true;
    try {
        LoadVirtualTree();
    } catch (...) {
        FRefilling = false;
        --FFocusHandlerDetached;
        throw;
    }
    FRefilling = false;
    ReloadListView();
    --FFocusHandlerDetached;
}

void TPagesSidebarForm::ActivePageChanged(TqvPage* APage)
{
    if (!APage)
        return;
    // Scrolls to the page's row without focusing or selecting it, so the user's place in the list
    // is kept. The repaint follows even when the page has no row.
    if (TqvcxTreeListNode* n = tlPages->Model()->FindTreeObject(APage))
        tlPages->scrollTo(tlPages->IndexOfNode(n));
    tlPages->viewport()->update();
}

void TPagesSidebarForm::ObjectAdded(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    TqvTreeObject* job = JobObject();
    if (!o || !job || job->Loading() || job->GetTreeLoading())
        return;
    TqvTreeObject* pages = job->Items()->ByName(QStringLiteral("Pages"));
    const bool underPages = (pages && o->HasAsParent(pages)) || dynamic_cast<TqvOverlay*>(o);
    // During a batch (the list locked) pages and overlays wait for the one
    // rebuild at its end: placing each one would walk the whole list.
    if (underPages && FListLock > 0) {
        // Both flags are needed: the first makes UnlockList rebuild the intermediate tree, the
        // second makes it refill the list from it.
        FVirtualTreePending = true;
        FReloadPending = true;
        return;
    }
    ++FFocusHandlerDetached;
    // The lock holds back any reload asked for while the row is being inserted. It is released
    // before the rebuild below, which would otherwise merely be put off.
    LockList();
    try {
        if (pages)
            if (TqvcxTreeListNode* n = tlPages->TreeObjectAdded(o, pages))
                tlPages->SetNodeSelected(n, o->GetSelected());
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("**Error adding to the pages panel: ") + QString::fromUtf8(e.what()));
    }
    UnlockList();
    --FFocusHandlerDetached;
    if (underPages) {
        ReloadVirtualTree();
        return;
    }
    // A new section has no row of its own to look for: the list is rebuilt so that its item
    // appears below the section's page.
    auto* section = AsSection(o);
    TqvPage* page = section ? section->GetPage() : nullptr;
    if (!page)
        return;
    ReloadVirtualTree();
    // While the list is still locked the rebuild was just noted, so the rows below may not be
    // there yet and there is nothing to scroll to.
    if (FListLock > 0)
        return;
    TqvcxTreeListNode* pageNode = tlPages->Model()->FindTreeObject(page);
    if (!pageNode)
        return;
    tlPages->ExpandTo(pageNode);
    tlPages->expand(tlPages->IndexOfNode(pageNode));
    if (TqvcxTreeListNode* itemNode = pageNode->FindChildWithTreeObject(section->ParentTakeoffItem(), false)) {
        tlPages->scrollTo(tlPages->IndexOfNode(itemNode));
        // Makes the item's row current without switching pages and, through NoUpdate, without
        // changing the selection.
        ++FFocusHandlerDetached;
        tlPages->selectionModel()->setCurrentIndex(tlPages->IndexOfNode(itemNode), QItemSelectionModel::NoUpdate);
        --FFocusHandlerDetached;
    }
}

void TPagesSidebarForm::ObjectRemoved(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    ++FFocusHandlerDetached;
    tlPages->TreeObjectRemoved(o);
    --FFocusHandlerDetached;
    // The nodes of the object, and of everything below it, leave the tree
    // before the objects are freed.
    bool any = false;
    if (TqvVirtualTreeNode* root = VirtualTreeRoot()) {
        std::function<void(TqvVirtualTreeNodeList*)> prune = [&](TqvVirtualTreeNodeList* AList) {
            // Goes backwards because entries are deleted on the way. A deleted node takes its
            // children with it, so the recursion is needed only for nodes that stay.
            for (int i = AList->Count() - 1; i >= 0; --i) {
                TqvVirtualTreeNode* n = AList->Items(i);
                TqvTreeObject* shown = n->TreeObject();
                // The order of the tests matters: the pointer comparison reads nothing from the
                // object, and HasAsParent is called only after the index has confirmed that the
                // shown object still exists.
                if (shown == o || (shown && ObjectIndexListContains(shown) && shown->HasAsParent(o))) {
                    AList->Delete(n);
                    any = true;
                } else {
                    prune(n->Items());
                }
            }
        };
        prune(root->Items());
    }
    if (any)
        ReloadListView();
    // The section has already left its item by now, so the item is taken from the section's record
    // of its previous parent, and its rows are brought up to date.
    if (auto* section = AsSection(o))
        if (TqvTakeoffItem* item = section->PreviousParentTakeoffItem())
            SelectItemRows(tlPages, item);
}

void TPagesSidebarForm::ObjectChanged(TqvObject* AObject)
{
    TqvTreeObject* job = JobObject();
    TqvTreeObject* o = AsTreeObject(AObject);
    if (o && !(job && (job->Loading() || job->GetTreeLoading()))) {
        // A drawing that changed page may need an item row below the new page and none below the
        // old one, which a repaint cannot give. Other changes leave the structure to
        // TreeObjectChanged.
        if (AsDrawObject(o) && o->ChangedFlags().Contains(cfPage)) {
            ReloadVirtualTree();
        } else {
            tlPages->TreeObjectChanged(o);
            bool shown = tlPages->Model()->FindTreeObject(o) != nullptr;
            // A section counts as shown when its item has a row, so a change to it still repaints
            // the list.
            if (auto* section = AsSection(o))
                shown = shown || tlPages->Model()->FindTreeObject(section->ParentTakeoffItem());
            if (shown)
                tlPages->viewport()->update();
        }
    }
    TqvSidebarDockForm::ObjectChanged(AObject);
}

void TPagesSidebarForm::ObjectSelectedChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    // While the mouse button is down the user is still picking rows; writing the model's selection
    // back in the middle of that would disturb it.
    if (!o || Destroying() || FMouseDown)
        return;
    QList<TqvcxTreeListNode*> nodes;
    tlPages->Model()->GetAllWithTreeObject(o, nodes);
    for (TqvcxTreeListNode* n : nodes)
        if (tlPages->NodeSelected(n) != o->GetSelected()) {
            tlPages->SetNodeSelected(n, o->GetSelected());
            if (o->GetSelected())
                tlPages->scrollTo(tlPages->IndexOfNode(n));
        }
    auto* section = AsSection(o);
    TqvTakeoffItem* item = section ? section->ParentTakeoffItem() : nullptr;
    if (!item)
        return;
    TqvPage* active = ActivePage();
    TqvcxTreeListNode* activeNode = tlPages->Model()->FindTreeObject(active);
    const bool selected = active && item->SectionsSelectedOnPageCount(active) > 0;
    QList<TqvcxTreeListNode*> itemNodes;
    tlPages->Model()->GetAllWithTreeObject(item, itemNodes);
    // Of an item's rows only those below the active page follow its sections. If the item lies on
    // pages 1 and 2, page 2 is active and one section is selected there, the row below page 2 is
    // selected and the one below page 1 is not.
    for (TqvcxTreeListNode* n : itemNodes) {
        bool under = false;
        for (TqvcxTreeListNode* p = n->Parent(); p && !under; p = p->Parent())
            under = p == activeNode;
        const bool want = selected && under && activeNode;
        if (tlPages->NodeSelected(n) != want)
            tlPages->SetNodeSelected(n, want);
        if (want)
            tlPages->scrollTo(tlPages->IndexOfNode(n));
    }
}

void TPagesSidebarForm::ObjectOrderChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    // Takeoff items are left out, since their place below a page comes from their page keys and
    // not from their order in the object tree.
    if (o && !TqvTakeoffItem::From(o))
        tlPages->TreeObjectOrderChanged(o);
}

// Either notification may concern some other mouse action, so the button takes its state from the
// alignment itself and not from the call.
void TPagesSidebarForm::MouseActionStarted(TMouseAction*)
{
    tbAlignOverlay->setChecked(PagesPanelServices()->OverlayAlignmentRunning());
}

void TPagesSidebarForm::MouseActionEnded(TMouseAction*)
{
    tbAlignOverlay->setChecked(PagesPanelServices()->OverlayAlignmentRunning());
}

void TPagesSidebarForm::FormClosing(TqvForm* AForm)
{
    // The window is recognised by its class name, as text. If that class is renamed, the button
    // would stay checked after the window has closed.
    if (AForm && QString::fromLatin1(AForm->metaObject()->className()) == QStringLiteral("TLayersForm"))
        tbCADLayers->setChecked(false);
}

void TPagesSidebarForm::DoBeginUpdate()
{
    if (!Destroying())
        LockList();
}

void TPagesSidebarForm::DoEndUpdate()
{
    if (!Destroying())
        UnlockList();
}

void TPagesSidebarForm::LockList()
{
    // Locks nest, and only the first one turns off painting of the list. Each call needs its
    // UnlockList, or the list stays frozen and its reloads stay pending.
    if (FListLock++ == 0)
        tlPages->setUpdatesEnabled(false);
}

void TPagesSidebarForm::UnlockList()
{
    // An unlock without a matching lock is ignored, so the count cannot fall below zero.
    if (FListLock <= 0)
        return;
    if (--FListLock > 0)
        return;
    tlPages->setUpdatesEnabled(true);
    tlPages->viewport()->update();
    // Work put off during the lock is done now that the count is zero, since ReloadListView would
    // put itself off again before that. The intermediate tree comes first because the refill reads
    // from it. ReloadListView clears its own flag.
    if (FVirtualTreePending && !Destroying()) {
        FVirtualTreePending = false;
        LoadVirtualTree();
    }
    if (FReloadPending)
        ReloadListView();
}

void RegisterPagesSidebarForm()
{
    RegisterHomeSidePanel(&PagesSidebarForm, 0);
}
