/*
 * Shows the program's object tree, from the root object down, with the loading state of its
 * objects, and runs commands on the focused or selected ones. Ribbon buttons, the context menu and
 * keys lead through Guarded to a command method, which changes the model; nodes are then mostly
 * brought up to date by the notification methods (ObjectAdded, ObjectRemoved, ObjectUnloaded and
 * so on), not by the command. A change of focus fills the three memos and passes the selection on
 * to the shared list. FIgnoreObjectAdded mutes added-object notifications while the form itself
 * loads children, and FRebuilding keeps expand and collapse signals from loading children or
 * altering the stored open marks.
 */
#include "scripting/developer/gui/UnderTheHoodForm.h"

#include "scripting/developer/gui/DevDocEditorForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "base/qvProcesses.h"
#include "base/qvWindows.h"
#include "editing/BulkUpdatePropertiesForm.h"
#include "editing/NewStorageForm.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvServices.h"
#include "pages/qvBookmark.h"
#include "pages/qvMultiPageImage.h"
#include "pages/qvOverlay.h"
#include "pages/qvPage.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvRibbon.h"
#include "shell/qvCommandFailure.h"
#include "shell/qvImageLists.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvADOList.h"
#include "storage/qvADOStorage.h"
#include "storage/qvExcelStorage.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvJobFolderStorage.h"
#include "storage/qvMemoryStorage.h"
#include "storage/qvObjectClipboard.h"
#include "storage/qvRoot.h"
#include "storage/qvXMLStorage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

TUnderTheHoodForm* UnderTheHoodForm = nullptr;

namespace {
// These are column positions and must match the order in which the constructor adds the captions.
// CellText names the first two and treats whatever is left as the third.
enum { colName = 0, colLoaded = 1, colChildListLoaded = 2 };

const QString cPageSetting = QStringLiteral("Under The Hood");

QString boolText(bool AValue) { return AValue ? QStringLiteral("True") : QStringLiteral("False"); }

// The Add menu's entries: caption and class, storages first.
struct TAddEntry
{
    const char* Caption;
    // The table holds the accessor and not the class, so no class is asked for until BuildMenus
    // calls it. The static table thus does not depend on the order in which other translation
    // units are initialized.
    TqvClass (*Class)();
    // Chooses the menu: true puts the entry into the Storage submenu, false directly below Add.
    bool Storage;
};
// BuildMenus walks the table from top to bottom, so the order here is the order of the entries
// within each of the two menus.
const TAddEntry cAddEntries[] = {
    {"XML Storage", &TqvXMLStorage::StaticClass, true},
    {"MSAccessStorage", &TqvMSAccessStorage::StaticClass, true},
    {"FolderStorage", &TqvFolderStorage::StaticClass, true},
    {"JobFolderStorage", &TqvJobFolderStorage::StaticClass, true},
    {"Excel Storage", &TqvExcelStorage::StaticClass, true},
    {"Memory Storage", &TqvMemoryStorage::StaticClass, true},
    {"MSAccess List Storage", &TqvMSAccessListStorage::StaticClass, true},
    {"ADOStorage", &TqvADOStorage::StaticClass, true},
    {"Item", &TqvItem::StaticClass, false},
    {"Page", &TqvPage::StaticClass, false},
    {"Folder", &TqvFolder::StaticClass, false},
    {"Alias", &TqvAlias::StaticClass, false},
    {"Bookmark", &TqvBookmark::StaticClass, false},
    {"Overlay", &TqvOverlay::StaticClass, false},
    {"Multi-Page Tif", &TqvMultiPageTifImage::StaticClass, false},
    {"Multi-Page PDF", &TqvMultiPagePDFImage::StaticClass, false},
};
}

// ---- Construction ------------------------------------------------------------------------------------

TUnderTheHoodForm::TUnderTheHoodForm(QWidget* AMainForm) : TqvFormDockForm(AMainForm)
{
    setWindowTitle(QStringLiteral("Under The Hood"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    cxTreeList1 = new TqvcxTreeList(split);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double click runs EditObject (connected below), so it must not open or close the branch as
    // well.
    cxTreeList1->setExpandsOnDoubleClick(false);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->SetAllowDragMove(false);
    cxTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    cxTreeList1->BeginLayoutLoad();
    for (const QString& caption : {QStringLiteral("Name"), QStringLiteral("Loaded"), QStringLiteral("Child List Loaded")}) {
        TqvcxTreeListColumn* c = cxTreeList1->AddColumn(caption);
        c->Customizable = false;
        // The new column is the last one, so the count gives its position: 1 - 1 = 0 for "Name", 3
        // - 1 = 2 for "Child List Loaded". The lambda below captures the number by value, which
        // gives each column its own.
        const int index = cxTreeList1->ColumnCount() - 1;
        // The two state columns are drawn by the form, not read from properties.
        c->Tag = index == colName ? 0 : 1;
        c->GetDisplayText = [this, index](TqvcxTreeListNode* ANode, const QVariant& AValue) {
            return CellText(index, ANode, AValue);
        };
    }
    cxTreeList1->EndLayoutLoad();
    cxTreeList1->header()->resizeSection(colName, 320);
    // The signal also comes when the program expands a node, not just on a click. ShowRootNode,
    // AddObject and RunMove rely on this to get children loaded, while RefreshForm sets
    // FRebuilding to have it ignored.
    connect(cxTreeList1, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) {
        Guarded([this, AIndex] { NodeExpanded(cxTreeList1->Model()->NodeOfIndex(AIndex)); });
    });
    connect(cxTreeList1, &QTreeView::collapsed, this,
            [this](const QModelIndex& AIndex) { NodeCollapsed(cxTreeList1->Model()->NodeOfIndex(AIndex)); });
    // The connection belongs to the tree's present selection model. A later setModel would give
    // the view another one and this handler would fall silent.
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& ACurrent, const QModelIndex& APrevious) {
                // The current index also changes when the focus moves between cells of one row,
                // for example from "Name" to "Loaded". Comparing nodes instead of indexes keeps
                // the memos and the shared selection from being rebuilt then.
                TqvcxTreeListNode* now = cxTreeList1->Model()->NodeOfIndex(ACurrent);
                if (now != cxTreeList1->Model()->NodeOfIndex(APrevious))
                    Guarded([this, now] { FocusedNodeChanged(now); });
            });
    connect(cxTreeList1, &QTreeView::doubleClicked, this, [this] { Guarded([this] { EditObject(); }); });
    // A scroll area reports this position in viewport coordinates, so it is mapped through the
    // viewport; through the tree itself the menu would be off by the height of the header.
    // PopupMenu1 is made later, in BuildMenus, and is read when the menu is asked for.
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { PopupMenu1->popup(cxTreeList1->viewport()->mapToGlobal(APos)); });
    split->addWidget(cxTreeList1);

    auto* memos = new QSplitter(Qt::Vertical, split);
    const auto memo = [memos](const char* AName) {
        auto* m = new QPlainTextEdit(memos);
        m->setObjectName(QLatin1String(AName));
        m->setReadOnly(true);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont f(QStringLiteral("Courier New"), 9);
        f.setStyleHint(QFont::Monospace);
        m->setFont(f);
        memos->addWidget(m);
        return m;
    };
    Memo1 = memo("Memo1");
    Memo2 = memo("Memo2");
    Memo3 = memo("Memo3");
    memos->setStretchFactor(0, 3);
    memos->setStretchFactor(1, 2);
    memos->setStretchFactor(2, 1);
    split->addWidget(memos);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    outer->addWidget(split, 1);

    // The ribbon has to be built before the next line uses dxRibbon1. It goes in at position 0
    // because the splitter is already in the layout and the ribbon belongs above it.
    BuildRibbon();
    outer->insertWidget(0, dxRibbon1);
    BuildMenus();
}

TUnderTheHoodForm::~TUnderTheHoodForm()
{
    // Clears the global pointer when it refers to this form; destroying another instance leaves it
    // as it is.
    if (UnderTheHoodForm == this)
        UnderTheHoodForm = nullptr;
}

void TUnderTheHoodForm::BuildRibbon()
{
    dxRibbon1 = new TqvRibbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    TqvRibbonTab* tab = dxRibbon1->AddTab(QStringLiteral("Under The Hood"));
    dxRibbon1->SetShowTabs(false);
    const auto add = [this](TqvRibbonGroup* AGroup, const char* AName, const QString& ACaption) {
        return AddRibbonAction(this, AGroup, AName, ACaption);
    };
    barCustom1 = tab->AddGroup(QStringLiteral("Custom 1"));
    barCustom1->setObjectName(QStringLiteral("barCustom1"));
    btnProperties = add(barCustom1, "btnProperties", QStringLiteral("Properties"));
    btnCopy = add(barCustom1, "btnCopy", QStringLiteral("Copy"));
    btnPaste = add(barCustom1, "btnPaste", QStringLiteral("Paste"));
    btnDelete = add(barCustom1, "btnDelete", QStringLiteral("Delete"));
    btnRefresh = add(barCustom1, "btnRefresh", QStringLiteral("Refresh"));
    btnBulkUpdate = add(barCustom1, "btnBulkUpdate", QStringLiteral("Bulk Update Properties"));
    btnBrowseFolder = add(barCustom1, "btnBrowseFolder", QStringLiteral("Browse to Quarvelle Folder"));
    // The move buttons are small and carry only their pictures.
    const auto small = [&](const char* AName, const QString& AHint, Qt::ArrowType AArrow) {
        // No group is given here; the tool button made below shows the action and is placed by
        // hand in the grid.
        QAction* a = add(nullptr, AName, AHint);
        a->setToolTip(AHint);
        auto* b = new QToolButton(barCustom1);
        b->setObjectName(QLatin1String(AName) + QStringLiteral("Button"));
        b->setDefaultAction(a);
        b->setArrowType(AArrow);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        // Both are needed by the caller: the action is kept in a member and connected to its
        // command, the button goes into the layout.
        return std::make_pair(a, b);
    };
    auto up = small("btnMoveUp", QStringLiteral("Move Up"), Qt::UpArrow);
    auto out = small("btnMoveOut", QStringLiteral("Move Out"), Qt::LeftArrow);
    auto in = small("btnMoveIn", QStringLiteral("Move In"), Qt::RightArrow);
    auto down = small("btnMoveDown", QStringLiteral("Move Down"), Qt::DownArrow);
    btnMoveUp = up.first;
    btnMoveOut = out.first;
    btnMoveIn = in.first;
    btnMoveDown = down.first;
    {
        // Lays the four buttons out as a cross: up on top, out and in side by side in the middle,
        // down at the bottom.
        auto* grid = new QWidget(barCustom1);
        auto* rows = new QVBoxLayout(grid);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        rows->addWidget(up.second, 0, Qt::AlignHCenter);
        auto* middle = new QHBoxLayout;
        middle->setSpacing(0);
        middle->addWidget(out.second);
        middle->addWidget(in.second);
        rows->addLayout(middle);
        rows->addWidget(down.second, 0, Qt::AlignHCenter);
        // Finds the row of buttons as the first item of the group's layout. This depends on how
        // the ribbon group arranges itself: if either layout is not a box layout the cast gives
        // null, and the grid stays a child of the group without being placed by a layout.
        if (auto* l = qobject_cast<QBoxLayout*>(barCustom1->layout()))
            if (auto* buttons = qobject_cast<QBoxLayout*>(l->itemAt(0)->layout()))
                buttons->addWidget(grid);
    }
    for (const auto& [action, icon] : {std::pair{btnCopy, "edit-copy"}, std::pair{btnPaste, "edit-paste"},
                                       std::pair{btnDelete, "edit-delete"}, std::pair{btnBulkUpdate, "document-properties"},
                                       std::pair{btnBrowseFolder, "document-open"}})
        action->setIcon(ProgramIcon(QLatin1String(icon)));
    barDevelopers = tab->AddGroup(QStringLiteral("Developers"));
    barDevelopers->setObjectName(QStringLiteral("barDevelopers"));
    btnDocEditor = add(barDevelopers, "btnDocEditor", QStringLiteral("Doc Editor"));
    btnDocEditor->setIcon(ProgramIcon(QStringLiteral("help-contents")));
    barDisclaimer = tab->AddGroup(QStringLiteral("Warning / Disclaimer"));
    barDisclaimer->setObjectName(QStringLiteral("barDisclaimer"));
    lblDisclaimer = new QLabel(barDisclaimer);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    lblDisclaimer->setTextFormat(Qt::PlainText);
    lblDisclaimer->setText(QStringLiteral("Warning:\nMaking changes to data Under The Hood can cause data\n"
                                          "corruption/loss, and could even cause Quarvelle to crash. Use at your own risk.\n"
                                          "Quarvelle will not be resposible for lost or incorrect data."));
    QPalette red = lblDisclaimer->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblDisclaimer->setPalette(red);
    if (auto* l = qobject_cast<QBoxLayout*>(barDisclaimer->layout()))
        if (auto* buttons = qobject_cast<QBoxLayout*>(l->itemAt(0)->layout()))
            buttons->addWidget(lblDisclaimer);

    // Connects an action to a command run through Guarded. The slot takes its own copy of the
    // command, since the parameter is gone long before the action is triggered.
    const auto on = [this](QAction* AAction, std::function<void()> ACommand) {
        connect(AAction, &QAction::triggered, this, [this, ACommand] { Guarded(ACommand); });
    };
    on(btnProperties, [this] { EditObject(); });
    on(btnCopy, [this] { CopySelected(QStringLiteral("Copy button clicked in Under The Hood Screen")); });
    on(btnPaste, [this] { PasteAtFocused(QStringLiteral("Paste button clicked in Under the Hood Screen")); });
    on(btnDelete, [this] { DeleteSelected(QStringLiteral("Delete button clicked in Under the Hood Screen")); });
    on(btnRefresh, [this] { RefreshForm(); });
    on(btnBulkUpdate, [this] { BulkUpdateProperties(); });
    on(btnBrowseFolder, [this] { BrowseToDataFolder(); });
    on(btnMoveUp, [this] { MoveUp(); });
    on(btnMoveOut, [this] { MoveOut(); });
    on(btnMoveIn, [this] { MoveIn(); });
    on(btnMoveDown, [this] { MoveDown(); });
    on(btnDocEditor, [this] { OpenDocEditor(); });
}

void TUnderTheHoodForm::BuildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    miAdd = PopupMenu1->addMenu(QStringLiteral("Add"));
    miAdd->setObjectName(QStringLiteral("miAdd"));
    miAddStorage = miAdd->addMenu(QStringLiteral("Storage"));
    miAddStorage->setObjectName(QStringLiteral("miAddStorage"));
    for (const TAddEntry& e : cAddEntries) {
        QAction* a = (e.Storage ? miAddStorage : miAdd)->addAction(QString::fromLatin1(e.Caption));
        // The class is looked up once, while the menu is built, and captured by value, so the slot
        // does not refer to the loop variable.
        const TqvClass cls = e.Class();
        connect(a, &QAction::triggered, this, [this, cls] { Guarded([this, cls] { AddObject(cls); }); });
    }
    miAddStorage->addSeparator();
    miStorageWizard = miAddStorage->addAction(QStringLiteral("Wizard..."));
    connect(miStorageWizard, &QAction::triggered, this, [this] { Guarded([this] { AddStorageWizard(); }); });
    // The menu's counterpart of the ribbon's connecting helper: it makes the entry, routes it
    // through Guarded and returns it for the member. Entries appear in the order of the calls
    // below.
    const auto item = [this](const QString& ACaption, std::function<void()> ACommand) {
        QAction* a = PopupMenu1->addAction(ACaption);
        connect(a, &QAction::triggered, this, [this, ACommand] { Guarded(ACommand); });
        return a;
    };
    miDelete = item(QStringLiteral("Delete"), [this] {
        DeleteSelected(QStringLiteral("Delete button clicked in in Right-click menu in Under the Hood"));
    });
    miCopy = item(QStringLiteral("Copy"),
                  [this] { CopySelected(QStringLiteral("Copy button clicked in Right-click menu of Under the Hood")); });
    miPaste = item(QStringLiteral("Paste"), [this] {
        PasteAtFocused(QStringLiteral("Paste button clicked in Right-click menu of Under the Hood"));
    });
    miLoadTree = item(QStringLiteral("Load Tree"), [this] { LoadFocusedTree(); });
    miUnload = item(QStringLiteral("Unload"), [this] { UnloadFocused(); });
    miBreakLink = item(QStringLiteral("Break Link"), [this] { BreakFocusedLink(); });
    miPropertiesAdvanced = item(QStringLiteral("Properties (Advanced)"), [this] { EditPropertiesAdvanced(); });
    miTest = item(QStringLiteral("Test"), [this] { TestFocused(); });
    miRebuild = item(QStringLiteral("Rebuild"), [this] { RebuildFocused(); });
}

void TUnderTheHoodForm::Guarded(const std::function<void()>& ACommand)
{
    // Counts the commands under way, which can nest. AddObject run from the menu makes it 1; if it
    // expands a node, the expanded signal enters here again and makes it 2, then it falls back to
    // 1 and 0.
    ++FCommandDepth;
    // The destructor lowers the count on each way out, also when an exception leaves this method,
    // so the depth cannot stay raised after a failed command.
    struct TLeave
    {
        int& Depth;
        ~TLeave() { --Depth; }
    } leave{FCommandDepth};
    RunShowingFailure(ACommand);
}

// ---- The tree ------------------------------------------------------------------------------------------

QString TUnderTheHoodForm::CellText(int AColumn, TqvcxTreeListNode* ANode, const QVariant& AValue) const
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    // While every form is refreshed the cells show what they hold.
    if (!o || (FormList() && FormList()->RefreshingForms()))
        return AValue.toString();
    // The state is asked of the object on each call, and the value handed in is used just by the
    // fallback above. A changed state therefore shows as soon as the cell is drawn again.
    switch (AColumn) {
    case colName:
        return o == RootObject() ? QStringLiteral("Quarvelle") : o->GetName();
    case colLoaded:
        return boolText(o->Loaded());
    default:
        return boolText(o->GetChildListLoaded());
    }
}

// An object can have more than one node: AddObjectNodes puts it below its parent and below the
// aliases of that parent too. Code that updates or strips nodes must go through this list and not
// stop at the first hit. An object that is not shown gives an empty list.
QList<TqvcxTreeListNode*> TUnderTheHoodForm::NodesOf(const TqvTreeObject* AObject) const
{
    QList<TqvcxTreeListNode*> nodes;
    cxTreeList1->Model()->GetAllWithTreeObject(AObject, nodes);
    return nodes;
}

TqvcxTreeListNode* TUnderTheHoodForm::AddObjectNodes(TqvTreeObject* AObject)
{
    // Gives the object a node below each node of its parent and of the parent's aliases, and
    // returns the last one made. The result is null when the object has no parent, as with the
    // root, or when no such parent node is in the tree.
    TqvTreeObject* parent = AObject ? AObject->Parent() : nullptr;
    if (!parent)
        return nullptr;
    TqvTreeListModel* model = cxTreeList1->Model();
    // Old nodes go first, so a repeated call gives no duplicates. The parents are collected after
    // this step because one of them, say an alias below this very object, may lose its node here,
    // and the list would then hold a deleted node.
    model->TreeObjectRemoved(AObject);
    QList<TqvcxTreeListNode*> parents = NodesOf(parent);
    for (TqvObject* alias : *parent->GetAliases())
        parents << NodesOf(AsTreeObject(alias));
    TqvcxTreeListNode* result = nullptr;
    const double order = AObject->GetOrderIndex();
    for (TqvcxTreeListNode* p : std::as_const(parents)) {
        // The node goes before the first sibling whose order index is equal or higher. With
        // siblings at 0, 1 and 3, an object with 2 gets position 2, before the 3; an object with 1
        // gets position 1, before the sibling that has 1 too. An order of -1, or no such sibling,
        // leaves -1, meaning no given position.
        int before = -1;
        if (order > -1)
            for (int i = 0; i < p->Count(); ++i) {
                const TqvTreeObject* sibling = p->Item(i)->GetTreeObject();
                if (sibling && sibling->GetOrderIndex() >= order) {
                    before = i;
                    break;
                }
            }
        result = model->AddNode(p, AObject, before);
    }
    // Runs once, after the loop, since each recursive call finds all the nodes just made for this
    // object. Children are added when their list is already loaded; asking for an unloaded list
    // here would read the storage merely to show a node. Without a parent node there is nothing to
    // hang them on.
    if (!parents.isEmpty() && AObject->GetChildListLoaded())
        if (TqvTreeObjectList* items = AObject->Items())
            for (int i = 0; i < items->Count(); ++i)
                AddObjectNodes(items->GetItem(i));
    return result;
}

void TUnderTheHoodForm::FillNode(TqvcxTreeListNode* ANode, TqvTreeObject* AObject,
                                 QList<TqvcxTreeListNode*>& AExpand)
{
    // Loading can announce new objects, for which ObjectAdded would make nodes besides the ones
    // made here. The caller must therefore hold FIgnoreObjectAdded.
    AObject->ChildListNeeded();
    std::unique_ptr<TqvSimpleTreeObjectList> children(AObject->GetChildrenOrdered());
    for (int i = 0; i < children->Count(); ++i) {
        TqvTreeObject* child = children->GetItem(i);
        TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(ANode, child);
        // Goes down only into children marked as open. A closed child gets its own node but none
        // below it; NodeExpanded fills it when the user opens it. The nodes are gathered and not
        // expanded here, because the caller does that after the update of the tree has ended.
        if (child->GetExpandedInTemplatesTree(cxTreeList1)) {
            FillNode(node, child, AExpand);
            AExpand << node;
        }
    }
}

void TUnderTheHoodForm::ShowRootNode()
{
    TqvTreeObject* root = RootObject();
    // A tree that already has its root node is left alone, so showing the form again costs nothing
    // and keeps the open branches.
    if (!root || cxTreeList1->Root()->Count() > 0)
        return;
    TqvcxTreeListNode* node = nullptr;
    {
        const QScopedValueRollback<bool> ignore(FIgnoreObjectAdded, true);
        node = cxTreeList1->Model()->AddNode(nullptr, root);
    }
    // Expanding runs NodeExpanded, which loads and adds the first level. FRebuilding must not be
    // set at this point, or the root would open with nothing below it.
    cxTreeList1->expand(cxTreeList1->IndexOfNode(node));
}

void TUnderTheHoodForm::RefreshForm()
{
    TqvCursorScope busy(crHourGlass);
    // Objects are remembered here and not nodes, because clearing the model deletes the nodes.
    // Focus and scroll position are found again through them at the end.
    const TqvGuardedRef<TqvTreeObject> focused(cxTreeList1->GetFocusedTreeObject());
    // The row under the point just inside the top left corner is the first visible one; an empty
    // tree gives no node there.
    TqvcxTreeListNode* topNode = cxTreeList1->Model()->NodeOfIndex(cxTreeList1->indexAt(QPoint(1, 1)));
    const TqvGuardedRef<TqvTreeObject> top(topNode ? topNode->GetTreeObject() : nullptr);
    QList<TqvcxTreeListNode*> expand;
    {
        const QScopedValueRollback<bool> ignore(FIgnoreObjectAdded, true);
        const QScopedValueRollback<bool> rebuilding(FRebuilding, true);
        // Selection and current index are dropped while the nodes still exist, so the handler for
        // a changed focus has no deleted node to deal with.
        cxTreeList1->selectionModel()->clear();
        cxTreeList1->MyBeginUpdate();
        withFinally(
            [&] {
                cxTreeList1->Model()->Clear();
                if (TqvTreeObject* root = RootObject()) {
                    TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(nullptr, root);
                    expand << node;
                    FillNode(node, root, expand);
                }
            },
            [&] { cxTreeList1->MyEndUpdate(); });
        // Still inside the FRebuilding scope: the branches are filled already, so NodeExpanded has
        // to return at once for each of them instead of loading and marking again.
        for (TqvcxTreeListNode* n : std::as_const(expand))
            cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
    }
    // The object may have no node any more, for instance after its deletion or below a branch that
    // is now closed. The focus is then left unset.
    if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(focused.Get())) {
        cxTreeList1->SetFocusedNode(n);
        cxTreeList1->SetNodeSelected(n, true);
    }
    if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(top.Get()))
        cxTreeList1->scrollTo(cxTreeList1->IndexOfNode(n), QAbstractItemView::PositionAtTop);
}

void TUnderTheHoodForm::NodeExpanded(TqvcxTreeListNode* ANode)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (FRebuilding || !o)
        return;
    {
        // The flag covers the loading alone. Objects that appear meanwhile get their nodes from
        // the loop below, in one pass, and not additionally from ObjectAdded.
        const QScopedValueRollback<bool> ignore(FIgnoreObjectAdded, true);
        o->ChildListNeeded();
    }
    cxTreeList1->setUpdatesEnabled(false);
    withFinally(
        [&] {
            // Walks a separate list that is freed at the end of the block, not the object's own
            // child list.
            std::unique_ptr<TqvSimpleTreeObjectList> children(o->Items()->AsSimpleList());
            for (int i = 0; i < children->Count(); ++i) {
                TqvTreeObject* child = children->GetItem(i);
                // Children that already have a node are skipped, because AddObjectNodes removes
                // the old nodes first and would lose the branches open below them. It also serves
                // the other nodes of the same parent, so those need no pass of their own.
                if (!ANode->FindChildWithTreeObject(child, false))
                    AddObjectNodes(child);
            }
            // FillNode reads this mark in the next RefreshForm and opens the branch again.
            o->SetExpandedInTemplatesTree(cxTreeList1, true);
            ANode->UpdateValues();
        },
        [&] { cxTreeList1->setUpdatesEnabled(true); });
}

void TUnderTheHoodForm::NodeCollapsed(TqvcxTreeListNode* ANode)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    // A collapse made by the program, as in ObjectUnloaded, must not erase the mark that the
    // user's expanding has set.
    if (!FRebuilding && o)
        o->SetExpandedInTemplatesTree(cxTreeList1, false);
}

void TUnderTheHoodForm::showEvent(QShowEvent* AEvent)
{
    TqvFormDockForm::showEvent(AEvent);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored, and need no work here.
    if (!AEvent->spontaneous())
        Guarded([this] {
            ShowRootNode();
            Memo3->setPlainText(LocksText());
        });
}

// ---- The focused object --------------------------------------------------------------------------------

QString TUnderTheHoodForm::ObjectStateText(TqvTreeObject* AObject, int ANodeChildCount)
{
    if (!AObject)
        return QString();
    QStringList lines;
    TqvTreeObject* parent = AObject->Parent();
    lines << QStringLiteral("Class: ") + QString::fromLatin1(AObject->ClassType()->ClassName);
    lines << QStringLiteral("Name: ") + AObject->GetName();
    lines << QStringLiteral("GUID: ") + AObject->GetGUID();
    if (parent)
        lines << QStringLiteral("Parent GUID: ") + parent->GetGUID();
    lines << QStringLiteral("Loaded: ") + boolText(AObject->Loaded());
    lines << QStringLiteral("Loading: ") + boolText(AObject->Loading());
    // Both lists can be missing; the lines below then report "False" for them.
    TqvTreeObjectList* items = AObject->Items();
    TqvPropertyList* props = AObject->OwnProperties();
    lines << QStringLiteral("Updating: ") + boolText(AObject->Updating()) + QStringLiteral("  Items Updating: ")
                 + boolText(items && items->Updating()) + QStringLiteral("  Properties Updating: ")
                 + boolText(props && props->Updating());
    lines << QStringLiteral("Modified: ") + boolText(AObject->GetModified());
    lines << QStringLiteral("ChildListLoaded: ") + boolText(AObject->GetChildListLoaded());
    // Counts nodes, not children in the model: a branch that was never opened can show 0 although
    // its object has children.
    lines << QStringLiteral("Tree Node Child Count: ") + QString::number(ANodeChildCount);
    // Sixteen digits: an address of this platform is 64 bits wide.
    lines << QStringLiteral("Address: $")
                 + QStringLiteral("%1").arg(quint64(quintptr(AObject)), 16, 16, QLatin1Char('0')).toUpper();
    lines << QStringLiteral("OrderIndex: ") + FloatToFixedDot(AObject->GetOrderIndex(), 0);
    // The position in the parent's list, which need not equal the order index above; -1 when there
    // is no parent or it has no list.
    lines << QStringLiteral("Index: ")
                 + QString::number(parent && parent->Items() ? parent->Items()->IndexOf(AObject) : -1);
    if (TqvStorage* storage = TqvStorage::NearestStorage(AObject, false))
        lines << QStringLiteral("Storage: ") + storage->GetName();
    return lines.join(QLatin1Char('\n'));
}

QString TUnderTheHoodForm::LocksText()
{
    // A snapshot, taken when the form is shown and when the focus changes; the memo does not
    // follow the locks in between. Without a form list the messages count as not locked.
    return QStringLiteral("ChangeLocked: ") + boolText(ChangeLocked()) + QLatin1Char('\n')
           + QStringLiteral("MessagesLocked: ") + boolText(FormList() && FormList()->MessagesLocked());
}

void TUnderTheHoodForm::FocusedNodeChanged(TqvcxTreeListNode* ANode)
{
    Memo2->clear();
    Memo3->clear();
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (o) {
        QString tags = o->StorageTags()->Report();
        // The last line break is cut off first so the memo does not end in an empty line:
        // "a\r\nb\r\n" becomes "a\r\nb" and then, below, "a\nb".
        if (tags.endsWith(QStringLiteral("\r\n")))
            tags.chop(2);
        Memo2->setPlainText(tags.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    Memo1->clear();
    Memo1->setPlainText(ObjectStateText(o, ANode ? ANode->Count() : 0));
    if (SelectedObjects()) {
        TqvSimpleTreeObjectList selected;
        cxTreeList1->GetSelectedTreeObjects(&selected);
        // The focus can rest on a row that is not selected, as after a Ctrl-click that deselects
        // it. The object is added so that the shared list includes the focused one.
        if (o && !selected.Contains(o))
            selected.Add(o);
        TqvSimpleObjectList list;
        for (int i = 0; i < selected.Count(); ++i)
            list.Add(selected.GetItem(i));
        SelectedObjects()->SetSelectedObjects(&list);
    }
    Memo3->setPlainText(LocksText());
}

TqvTreeObject* TUnderTheHoodForm::FocusedObject() const { return cxTreeList1->GetFocusedTreeObject(); }

void TUnderTheHoodForm::FocusObject(TqvTreeObject* AObject)
{
    // Null, or an object without a node, changes nothing, so callers can hand over the result of a
    // paste or a reference that may have become empty.
    TqvcxTreeListNode* n = AObject ? cxTreeList1->Model()->FindTreeObject(AObject) : nullptr;
    if (!n)
        return;
    cxTreeList1->ExpandTo(n);
    // The old selection is dropped so that the next copy or delete acts on this object alone.
    cxTreeList1->clearSelection();
    cxTreeList1->SetFocusedNode(n);
    cxTreeList1->SetNodeSelected(n, true);
}

// ---- Notifications -------------------------------------------------------------------------------------

void TUnderTheHoodForm::ObjectAdded(TqvObject* AObject)
{
    TqvFormDockForm::ObjectAdded(AObject);
    TqvTreeObject* o = AsTreeObject(AObject);
    // An empty tree needs no upkeep: the root node and its branches are read from the model when
    // the form is first shown or refreshed.
    if (o && !FIgnoreObjectAdded && cxTreeList1->Root()->Count() > 0)
        AddObjectNodes(o);
}

void TUnderTheHoodForm::ObjectRemoved(TqvObject* AObject)
{
    TqvFormDockForm::ObjectRemoved(AObject);
    if (TqvTreeObject* o = AsTreeObject(AObject))
        cxTreeList1->TreeObjectRemoved(o);
}

void TUnderTheHoodForm::ObjectChanged(TqvObject* AObject)
{
    TqvFormDockForm::ObjectChanged(AObject);
    if (TqvTreeObject* o = AsTreeObject(AObject))
        for (TqvcxTreeListNode* n : NodesOf(o))
            cxTreeList1->UpdateNodeValues(n);
}

void TUnderTheHoodForm::ObjectOrderChanged(TqvObject* AObject)
{
    TqvFormDockForm::ObjectOrderChanged(AObject);
    if (TqvTreeObject* o = AsTreeObject(AObject))
        cxTreeList1->TreeObjectOrderChanged(o);
}

void TUnderTheHoodForm::ObjectUnloaded(TqvTreeObject* AObject)
{
    TqvFormDockForm::ObjectUnloaded(AObject);
    if (!AObject)
        return;
    // The collapse below sends its signal to NodeCollapsed, which would clear the open mark. With
    // the flag set the mark survives the unloading, and the next RefreshForm loads and opens the
    // branch again.
    const QScopedValueRollback<bool> keepMarks(FRebuilding, true);
    for (TqvcxTreeListNode* n : NodesOf(AObject)) {
        // The freed children's nodes go; the node shows its button again when
        // the storage reports children, and reads them when opened.
        while (n->Count() > 0)
            cxTreeList1->Model()->DeleteNode(n->Item(n->Count() - 1));
        cxTreeList1->collapse(cxTreeList1->IndexOfNode(n));
        n->UpdateValues();
    }
}

void TUnderTheHoodForm::AliasLinked(TqvAlias* AAlias)
{
    TqvFormDockForm::AliasLinked(AAlias);
    for (TqvcxTreeListNode* n : NodesOf(AAlias))
        n->UpdateValues();
}

void TUnderTheHoodForm::AliasUnLinked(TqvAlias* AAlias)
{
    TqvFormDockForm::AliasUnLinked(AAlias);
    // The nodes below an alias stand for the children of the object it was linked to, so they go
    // with the link.
    for (TqvcxTreeListNode* n : NodesOf(AAlias))
        while (n->Count() > 0)
            cxTreeList1->Model()->DeleteNode(n->Item(n->Count() - 1));
}

void TUnderTheHoodForm::DoBeginUpdate()
{
    TqvFormDockForm::DoBeginUpdate();
    // Painting waits; nodes keep following the model one by one, so the
    // open branches and the focus stay.
    if (FUpdateDepth++ == 0)
        cxTreeList1->setUpdatesEnabled(false);
}

void TUnderTheHoodForm::DoEndUpdate()
{
    TqvFormDockForm::DoEndUpdate();
    // Updates can nest: after two begins the first end lowers the depth from 2 to 1 and painting
    // stays off, the second reaches 0 and turns it on. An end without a begin is ignored and
    // cannot push the depth below zero.
    if (FUpdateDepth > 0 && --FUpdateDepth == 0)
        cxTreeList1->setUpdatesEnabled(true);
}

void TUnderTheHoodForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    TqvFormDockForm::ProcessKeyDown(AKey, AShift, Handled);
    // Keys go to the active form, and a key the base class has already used is not used twice.
    if (Handled || !FormList() || FormList()->ActiveForm() != this)
        return;
    // Other bits of the shift state are masked out so that the comparisons below test for exactly
    // these three modifiers; Ctrl+Shift+V, for example, is not a paste.
    const TShiftState mods = AShift & (ssShift | ssCtrl | ssAlt);
    const int key = AKey & qvKeys::scKeyMask;
    const bool treeFocused = cxTreeList1->TakesItemKeys();
    // Delete does not ask whether the tree has the focus, unlike copy and paste. It triggers the
    // button's action and so shares its log line, its question and its Guarded call.
    if (key == qvKeys::VK_DELETE && mods == 0) {
        Handled = true;
        btnDelete->trigger();
    } else if (key == 'V' && mods == ssCtrl && treeFocused) {
        Handled = true;
        AddToActionLog(QStringLiteral("Ctrl-V pressed in Under The Hood Form"));
        // The key press is logged above, so the empty text keeps the command from adding a second
        // line.
        Guarded([this] { PasteAtFocused(QString()); });
    } else if (key == 'C' && mods == ssCtrl && treeFocused) {
        Handled = true;
        AddToActionLog(QStringLiteral("Ctrl-C pressed in Under The Hood Form"));
        Guarded([this] { CopySelected(QString()); });
    }
}

// ---- Commands ------------------------------------------------------------------------------------------

void TUnderTheHoodForm::EditObject()
{
    if (TqvTreeObject* o = FocusedObject())
        o->DoEdit(cPageSetting);
}

void TUnderTheHoodForm::EditPropertiesAdvanced()
{
    TqvTreeObject* o = FocusedObject();
    if (!o)
        return;
    InCommandGroup(QStringLiteral("Properties Edit"), [&] { o->EditProperties(cPageSetting); });
}

void TUnderTheHoodForm::CopySelected(const QString& ALogLine)
{
    if (!ALogLine.isEmpty())
        AddToActionLog(ALogLine);
    TqvSimpleTreeObjectList list;
    cxTreeList1->GetSelectedTreeObjects(&list);
    // With nothing selected the focused object is taken instead; DeleteSelected follows the same
    // rule.
    if (list.Count() == 0)
        if (TqvTreeObject* o = FocusedObject())
            list.Add(o);
    if (list.Count() > 0)
        CopyObjects(&list);
}

void TUnderTheHoodForm::PasteAtFocused(const QString& ALogLine)
{
    if (!ALogLine.isEmpty())
        AddToActionLog(ALogLine);
    TqvTreeObject* o = FocusedObject();
    if (!o)
        return;
    FocusObject(PasteAt(o));
}

void TUnderTheHoodForm::DeleteSelected(const QString& ALogLine)
{
    AddToActionLog(ALogLine);
    if (PointerTools())
        PointerTools()->CancelCurrentTool();
    // The question comes before the group: a No leaves no open group behind
    // for later changes to join.
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to delete all of the selected objects?"),
                                    mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    // Read after the question, so it reflects the selection at the moment of the Yes. If nothing
    // is selected or focused, the method returns before a change group is opened.
    TqvSimpleTreeObjectList list;
    cxTreeList1->GetSelectedTreeObjects(&list);
    if (list.Count() == 0)
        if (TqvTreeObject* o = FocusedObject())
            list.Add(o);
    if (list.Count() == 0)
        return;
    NewChangeGroup(QStringLiteral("Delete Items"));
    TqvCursorScope busy(crHourGlass);
    if (FormList())
        FormList()->BeginUpdate();
    withFinally(
        [&] {
            list.RemoveChildObjects();
            // The list is monitored while objects are deleted, because deleting one can remove
            // others that it still holds. Monitoring ends in the second function, also after a
            // failure.
            BeginMonitorList(&list);
            withFinally(
                [&] {
                    // The index is tested again on each turn because the list can shrink by more
                    // than one entry. If it holds 3 and deleting entry 2 leaves 1, then index 1 is
                    // skipped and index 0 is still handled.
                    for (int i = list.Count() - 1; i >= 0; --i)
                        if (i < list.Count())
                            if (TqvTreeObject* o = list.GetItem(i))
                                o->Delete();
                },
                [&] { EndMonitorList(&list); });
        },
        [&] {
            // Undoes the steps in reverse: the forms are released first, then the group is posted.
            // Both happen as well when a deletion fails halfway, so what was deleted up to then is
            // posted and no group stays open.
            if (FormList())
                FormList()->EndUpdate();
            PostChanges();
        });
}

void TUnderTheHoodForm::BulkUpdateProperties()
{
    if (TqvTreeObject* o = FocusedObject())
        TBulkUpdatePropertiesForm::Execute(o, this);
}

void TUnderTheHoodForm::BrowseToDataFolder()
{
    // The program's own data: the folder of the root storage.
    const QString folder = Root() ? Root()->Folder() : QString();
    // Without a root storage, or when it has no folder, the text is empty and nothing is opened.
    if (!folder.isEmpty())
        ShellExecuteAsync(folder);
}

void TUnderTheHoodForm::OpenDocEditor() { TDevDocEditorForm::Execute(); }

void TUnderTheHoodForm::LoadFocusedTree()
{
    if (TqvTreeObject* o = FocusedObject())
        o->LoadTree();
}

void TUnderTheHoodForm::UnloadFocused()
{
    TqvTreeObject* o = FocusedObject();
    if (!o)
        return;
    // The nodes are not touched here; ObjectUnloaded removes those of the children when the model
    // reports the unloading.
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure?"), mtConfirmation, mbYes | mbNo) == mrYes)
        o->Unload();
}

void TUnderTheHoodForm::BreakFocusedLink()
{
    // The cast gives null for an object of another class and for no focus at all, so one test
    // covers both.
    auto* alias = dynamic_cast<TqvAlias*>(FocusedObject());
    if (alias)
        InCommandGroup(QStringLiteral("Break Link"), [&] { alias->BreakLink(); });
}

void TUnderTheHoodForm::TestFocused()
{
    TqvTreeObject* o = FocusedObject();
    TqvRoot* root = Root();
    // The path is built by the root storage, so objects whose nearest storage is another one are
    // passed over without a message.
    if (!o || !root || TqvStorage::NearestStorage(o, false) != root)
        return;
    QString path;
    root->GetFolderPathToObject(o, path, false);
    DialogService()->ShowMessage(path);
}

void TUnderTheHoodForm::RebuildFocused()
{
    TqvTreeObject* o = FocusedObject();
    if (!o)
        return;
    InCommandGroup(QStringLiteral("Rebuild Object"), [&] { RebuildObject(o); });
    FocusObject(o);
}

void TUnderTheHoodForm::AddObject(TqvClass AClass)
{
    TqvTreeObject* o = FocusedObject();
    if (!o || !AClass)
        return;
    TqvTreeObject* created = nullptr;
    InCommandGroup(QStringLiteral("New Item"), [&] { created = TqvTreeObject::New(AClass, o); });
    const TqvGuardedRef<TqvTreeObject> ref(created);
    // Expanding comes before focusing: it makes NodeExpanded add missing child nodes, and
    // FocusObject can find the new object only if it has a node.
    if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(o))
        cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
    FocusObject(ref.Get());
}

void TUnderTheHoodForm::AddStorageWizard() { TNewStorageForm::Execute(FocusedObject(), this); }

void TUnderTheHoodForm::RunMove(TqvcxTreeListNode* ANeighbour, const QString& AGroup, TMoveAction AMove,
                                bool AExpandNeighbour)
{
    // The common part of the four move commands. The caller picks the neighbour by its place in
    // the tree and passes null when there is none, which ends the move here, as does a focused
    // root.
    TqvTreeObject* moved = FocusedObject();
    TqvTreeObject* neighbour = ANeighbour ? ANeighbour->GetTreeObject() : nullptr;
    if (!moved || !neighbour || moved == RootObject())
        return;
    // Beside an object needs a list to be in: nothing moves beside Root.
    if ((AMove == maAbove || AMove == maBelow) && !neighbour->Parent())
        return;
    // From here on the neighbour is followed as an object. The move can replace nodes in the tree,
    // so the node passed in is not used again and is looked up afresh after the change.
    const TqvGuardedRef<TqvTreeObject> into(neighbour);
    InCommandGroup(AGroup, [&] { MoveObject(moved, neighbour, AMove); });
    const TqvGuardedRef<TqvTreeObject> ref(moved);
    if (AExpandNeighbour)
        if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(into.Get()))
            cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
    FocusObject(ref.Get());
}

void TUnderTheHoodForm::MoveUp()
{
    TqvcxTreeListNode* n = cxTreeList1->FocusedNode();
    // The sibling shown just above; the first one has none. With A, B, C and the focus on C, the
    // neighbour is B and the result is A, C, B.
    TqvcxTreeListNode* prev = n && n->Index() > 0 ? n->Parent()->Item(n->Index() - 1) : nullptr;
    RunMove(prev, QStringLiteral("Item Move Up"), maAbove, false);
}

void TUnderTheHoodForm::MoveOut()
{
    TqvcxTreeListNode* n = cxTreeList1->FocusedNode();
    // The object is placed right after its own parent. A top-level node has just the tree's hidden
    // root above it and gives null; for a child of the root object, RunMove refuses because the
    // neighbour has no parent.
    RunMove(n && n->Parent() && !n->Parent()->IsRoot() ? n->Parent() : nullptr, QStringLiteral("Item Move"), maBelow,
            false);
}

void TUnderTheHoodForm::MoveIn()
{
    TqvcxTreeListNode* n = cxTreeList1->FocusedNode();
    TqvcxTreeListNode* prev = n && n->Index() > 0 ? n->Parent()->Item(n->Index() - 1) : nullptr;
    // The object becomes the last child of the sibling above it. That sibling is expanded
    // afterwards, since the moved object could otherwise be without a node to focus.
    RunMove(prev, QStringLiteral("Item Move"), maIntoBottom, true);
}

void TUnderTheHoodForm::MoveDown()
{
    TqvcxTreeListNode* n = cxTreeList1->FocusedNode();
    // The sibling shown just below. With A, B, C and the focus on A, the neighbour is B and the
    // result is B, A, C.
    TqvcxTreeListNode* next = n && n->Parent() ? n->Parent()->Item(n->Index() + 1) : nullptr;
    RunMove(next, QStringLiteral("Item Move Down"), maBelow, false);
}
