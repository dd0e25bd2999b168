/*
 * Lets the user reorder and regroup the objects below a root object through a tree of rows. A
 * toolbar button takes the selected objects, moves each one in the model with MoveObject and then
 * makes the same move on its row, so the tree need not be rebuilt. A drag inside the tree, a
 * refresh and each showing rebuild all rows through LoadTree instead. Execute holds the form
 * broadcaster's messages while the dialog is open, which is why the form keeps its own rows in
 * step. SetRoot must come before the dialog is shown.
 */
#include "workspace/gui/AdjustOrderForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

namespace {
// AddRow stops at a filtered object, so everything below it gets no row either. Row numbers can
// therefore differ from child positions, and the moves name a neighbouring object or the parent
// instead of an index.
const QStringList cTypesHiddenFromOrder = {QStringLiteral("Note"),    QStringLiteral("Dimension"), QStringLiteral("Image"),
                                  QStringLiteral("Overlay"), QStringLiteral("Legend"),    QStringLiteral("Highlighter")};

// Gives null for a top-level row, whose parent is the tree's invisible root, as well as for a null
// node, so callers need one test for "has no parent row".
TqvcxTreeListNode* ParentRow(TqvcxTreeListNode* ANode)
{
    return ANode && ANode->Parent() && !ANode->Parent()->IsRoot() ? ANode->Parent() : nullptr;
}

// Opens the button's change group and posts it however the moves end; a
// failure is shown, never thrown out of the button's handler.
template <class F>
void InGroup(const QString& AGroup, F AMoves)
{
    NewChangeGroup(AGroup);
    QString error;
    try {
        AMoves();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Moves made before a failure are posted too, and this happens before the message box waits
    // for the user.
    PostChanges();
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}
}

// ---- TAdjustOrderTreeList -----------------------------------------------------------------------

TAdjustOrderTreeList::TAdjustOrderTreeList(TAdjustOrderForm* AForm) : TqvcxTreeList(AForm), FForm(AForm) {}

void TAdjustOrderTreeList::DragDrop(QObject* ASource, const QPoint& APos)
{
    TqvcxTreeListNode* focused = FocusedNode();
    TqvcxTreeListNode* hit = NodeAt(APos);
    // Decided before the inherited drop, which may change the rows. The rebuild is for a drag that
    // began in this tree and ended on a row with an object; other drops are left to the base
    // class.
    const bool follow = ASource == this && focused && focused->GetTreeObject() && hit && hit->GetTreeObject();
    // Kept as a guarded reference and tested again below, because the object has to be found after
    // the drop and the rebuild.
    TqvGuardedRef<TqvTreeObject> moved = focused ? focused->GetTreeObject() : nullptr;
    TqvcxTreeList::DragDrop(ASource, APos);
    if (!follow)
        return;
    // The objects moved while the broadcaster holds its messages: the rows
    // are laid out again from the tree, the dragged row focused.
    FForm->LoadTree();
    // LoadTree has replaced every row, so the focused and hit nodes must not be used from here on;
    // the new row is found through its object.
    if (TqvTreeObject* o = moved.Get())
        if (TqvcxTreeListNode* n = Model()->FindTreeObject(o)) {
            ExpandTo(n);
            // NoUpdate moves the focus without touching the selection that LoadTree has just
            // restored.
            selectionModel()->setCurrentIndex(IndexOfNode(n), QItemSelectionModel::NoUpdate);
        }
}

// ---- TAdjustOrderForm ------------------------------------------------------------------------------

TAdjustOrderForm::TAdjustOrderForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("AdjustOrderForm"));
    resize(360, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [this](const char* AName, const QString& ACaption, void (TAdjustOrderForm::*AClick)()) {
        QAction* a = Toolbar->addAction(ACaption, this, AClick);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(ACaption);
        return a;
    };
    tbMoveDown = add("tbMoveDown", QStringLiteral("Move Down"), &TAdjustOrderForm::MoveDownClick);
    tbMoveUp = add("tbMoveUp", QStringLiteral("Move Up"), &TAdjustOrderForm::MoveUpClick);
    tbMoveLeft = add("tbMoveLeft", QStringLiteral("Move Left"), &TAdjustOrderForm::MoveLeftClick);
    tbMoveRight = add("tbMoveRight", QStringLiteral("Move Right"), &TAdjustOrderForm::MoveRightClick);
    tbMoveToTop = add("tbMoveToTop", QStringLiteral("Move To Top"), &TAdjustOrderForm::MoveToTopClick);
    tbMoveToBottom = add("tbMoveToBottom", QStringLiteral("Move To Bottom"), &TAdjustOrderForm::MoveToBottomClick);
    layout->addWidget(Toolbar);

    cxTreeList1 = new TAdjustOrderTreeList(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->AddColumn(QStringLiteral("Name"));
    cxTreeList1->setHeaderHidden(true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->SetShowPlusIfTreeObjectHasChildren(false);
    cxTreeList1->ViewTypeFilter() = cTypesHiddenFromOrder;
    layout->addWidget(cxTreeList1, 1);
    // Both signals also fire when the code itself expands rows; StoreExpanded tells the cases
    // apart by FLoading.
    connect(cxTreeList1, &QTreeView::expanded, this, [this](const QModelIndex& I) { StoreExpanded(I, true); });
    connect(cxTreeList1, &QTreeView::collapsed, this, [this](const QModelIndex& I) { StoreExpanded(I, false); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    buttons->addWidget(btnClose);
    buttons->setContentsMargins(4, 0, 4, 0);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

TAdjustOrderForm::~TAdjustOrderForm() = default;

void TAdjustOrderForm::Execute(const QString& AName, TqvTreeObject* ARoot)
{
    IqvFormBroadcaster* forms = qvFormList();
    // Holding the messages spares the other windows an update for each single move.
    if (forms)
        forms->LockMessages(true);
    // A destructor does the unlocking so that it also happens when an exception leaves Execute. It
    // is declared before the form and so runs after the form is destroyed: the refresh no longer
    // reaches this dialog. The list is compared again in case it was replaced or removed while the
    // dialog was open.
    struct TUnlock
    {
        IqvFormBroadcaster* Forms;
        ~TUnlock()
        {
            // The other windows show the new order once, now.
            if (Forms && qvFormList() == Forms) {
                Forms->LockMessages(false);
                Forms->RefreshForms();
            }
        }
    } unlock{forms};
    std::unique_ptr<TAdjustOrderForm> form(TqvForm::Create<TAdjustOrderForm>());
    form->SetRoot(AName, ARoot);
    // The buttons open groups of their own while this dialog runs. The modal result is not looked
    // at: there is no cancel, and the moves are posted even when ShowModal throws.
    NewChangeGroup(AName + QStringLiteral(" Moved"));
    try {
        form->ShowModal();
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TAdjustOrderForm::SetRoot(const QString& AName, TqvTreeObject* ARoot)
{
    FName = AName;
    FRootObject = ARoot;
    setWindowTitle(QStringLiteral("Adjust ") + AName + QStringLiteral(" Order"));
}

void TAdjustOrderForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    AddToActionLog(QStringLiteral("Adjust ") + FName + QStringLiteral(" Order dialog shown."));
    // Runs at each showing, so the rows follow changes made while the dialog was hidden.
    LoadTree();
}

void TAdjustOrderForm::hideEvent(QHideEvent* AEvent)
{
    AddToActionLog(QStringLiteral("Adjust ") + FName + QStringLiteral(" Order dialog closed."));
    TqvForm::hideEvent(AEvent);
}

// ---- Rows ---------------------------------------------------------------------------------------------

void TAdjustOrderForm::LoadTree()
{
    // Rows to open or select are gathered during the build and handled after MyEndUpdate, once the
    // whole tree is in place.
    QList<TqvcxTreeListNode*> expand;
    QList<TqvcxTreeListNode*> select;
    FLoading = true;
    cxTreeList1->MyBeginUpdate();
    try {
        // The selection is taken as objects, not rows, and before Clear, since the rows do not
        // outlive it.
        std::unique_ptr<TqvSimpleTreeObjectList> selected(cxTreeList1->GetSelectedObjects());
        cxTreeList1->Model()->Clear();
        // The root gets no row; its children form the top level. If the root is gone, the tree
        // stays empty.
        if (TqvTreeObject* root = FRootObject.Get())
            AddChildren(nullptr, root, -1, selected.get(), expand, select);
    } catch (...) {
        cxTreeList1->MyEndUpdate();
        FLoading = false;
        throw;
    }
    cxTreeList1->MyEndUpdate();
    for (TqvcxTreeListNode* n : expand)
        cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
    for (TqvcxTreeListNode* n : select)
        cxTreeList1->SetNodeSelected(n, true);
    FLoading = false;
}

// Adds rows in the order of GetChildrenOrdered. LoadTree and AddRow pass -1 for ABefore, which
// appends each row after the one before it.
void TAdjustOrderForm::AddChildren(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, int ABefore,
                                   const TqvSimpleTreeObjectList* ASelected, QList<TqvcxTreeListNode*>& AExpand,
                                   QList<TqvcxTreeListNode*>& ASelect)
{
    std::unique_ptr<TqvSimpleTreeObjectList> children(AObject->GetChildrenOrdered());
    for (int i = 0; children && i < children->Count(); ++i) {
        AddRow(AParentNode, children->GetItem(i), ABefore, ASelected, AExpand, ASelect);
        if (ABefore >= 0)
            ++ABefore;
    }
}

// Adds the object's row and, through AddChildren, its whole subtree, so one call is enough for a
// moved folder. A null result means that the object is filtered and nothing was added.
TqvcxTreeListNode* TAdjustOrderForm::AddRow(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, int ABefore,
                                            const TqvSimpleTreeObjectList* ASelected,
                                            QList<TqvcxTreeListNode*>& AExpand, QList<TqvcxTreeListNode*>& ASelect)
{
    if (!AObject || cxTreeList1->ObjectFiltered(AObject))
        return nullptr;
    TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(AParentNode, AObject, ABefore);
    AddChildren(node, AObject, -1, ASelected, AExpand, ASelect);
    if (AObject->GetExpandedInTemplatesTree(cxTreeList1))
        AExpand << node;
    if (ASelected && ASelected->Contains(AObject))
        ASelect << node;
    return node;
}

// Replaces the row by a new one under ANewParent, since the subtree is built anew there. ANode is
// invalid afterwards, so callers must go on with the returned node. The moved row keeps its
// selection; rows below it come back unselected because no selection list is passed on.
TqvcxTreeListNode* TAdjustOrderForm::Reparent(TqvcxTreeListNode* ANode, TqvcxTreeListNode* ANewParent, int ABefore)
{
    TqvTreeObject* o = ANode->GetTreeObject();
    const bool selected = cxTreeList1->NodeSelected(ANode);
    cxTreeList1->Model()->DeleteNode(ANode);
    QList<TqvcxTreeListNode*> expand;
    QList<TqvcxTreeListNode*> select;
    TqvcxTreeListNode* node = AddRow(ANewParent, o, ABefore, nullptr, expand, select);
    // Opening the rebuilt rows must not be stored as if the user had done it.
    FLoading = true;
    for (TqvcxTreeListNode* n : expand)
        cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
    FLoading = false;
    if (node && selected)
        cxTreeList1->SetNodeSelected(node, true);
    return node;
}

TqvcxTreeListNode* TAdjustOrderForm::NodeOf(TqvTreeObject* AObject) const
{
    return AObject ? cxTreeList1->Model()->FindTreeObject(AObject) : nullptr;
}

// Returns guarded object references because the move loops delete and rebuild rows as they go,
// which would leave node pointers dangling. The loops count on the list running from top to
// bottom.
QList<TqvGuardedRef<TqvTreeObject>> TAdjustOrderForm::SelectedObjectsInOrder() const
{
    QList<TqvGuardedRef<TqvTreeObject>> r;
    for (TqvcxTreeListNode* n : cxTreeList1->GetSelectedList())
        r << TqvGuardedRef<TqvTreeObject>(n->GetTreeObject());
    return r;
}

void TAdjustOrderForm::StoreExpanded(const QModelIndex& AIndex, bool AExpanded)
{
    if (FLoading)
        return;
    TqvcxTreeListNode* n = cxTreeList1->Model()->NodeOfIndex(AIndex);
    if (TqvTreeObject* o = n ? n->GetTreeObject() : nullptr)
        o->SetExpandedInTemplatesTree(cxTreeList1, AExpanded);
}

// ---- Buttons ---------------------------------------------------------------------------------------------

void TAdjustOrderForm::MoveUpClick()
{
    AddToActionLog(QStringLiteral("Move Up button clicked in Adjust ") + FName + QStringLiteral(" Window"));
    InGroup(cgsMoveItemsUp, [this] {
        // Going from the top down keeps a selected block together. With rows A B C D and C, D
        // selected, C passes B first, then D finds B above it and passes it too: A C D B.
        for (const auto& ref : SelectedObjectsInOrder()) {
            TqvcxTreeListNode* n = NodeOf(ref.Get());
            TqvcxTreeListNode* prev = n ? n->PrevSibling() : nullptr;
            // A selected row above means that this one has nowhere to go: with A and B selected at
            // the top, A cannot move and B must not jump over it.
            if (!n || !prev || cxTreeList1->NodeSelected(prev) || !prev->GetTreeObject())
                continue;
            TqvTreeObject* o = n->GetTreeObject();
            MoveObject(o, prev->GetTreeObject(), maAbove);
            // The row is looked up again after the move, as notifications can remove or replace
            // it; without a row there is nothing to shift.
            if ((n = NodeOf(o)))
                cxTreeList1->Model()->MoveNode(n, prev->Index());
        }
    });
}

void TAdjustOrderForm::MoveDownClick()
{
    AddToActionLog(QStringLiteral("Adjust ") + FName + QStringLiteral(" Window: Move Down button clicked"));
    InGroup(cgsMoveItemsDown, [this] {
        const auto selected = SelectedObjectsInOrder();
        // Bottom up, the reverse of Move Up: with A and B selected in A B C D, B passes C and then
        // A passes C, giving C A B D. From the top down, A would find the selected B below it and
        // be left behind.
        for (qsizetype i = selected.size() - 1; i >= 0; --i) {
            TqvcxTreeListNode* n = NodeOf(selected[i].Get());
            TqvcxTreeListNode* next = n ? n->NextSibling() : nullptr;
            if (!n || !next || cxTreeList1->NodeSelected(next) || !next->GetTreeObject())
                continue;
            TqvTreeObject* o = n->GetTreeObject();
            MoveObject(o, next->GetTreeObject(), maBelow);
            // The target is counted with the row still in its old place: moving A below B in A B C
            // gives 1 + 1 = 2, the place before C.
            if ((n = NodeOf(o)))
                cxTreeList1->Model()->MoveNode(n, next->Index() + 1);
        }
    });
}

void TAdjustOrderForm::MoveLeftClick()
{
    AddToActionLog(QStringLiteral("Move Left button clicked in Adjust ") + FName + QStringLiteral(" Window"));
    InGroup(cgsMoveItemsLeft, [this] {
        const auto selected = SelectedObjectsInOrder();
        // Each row lands directly below its old parent, so the last one goes first: X and Y leave
        // folder F as Y, then X, and end up as F X Y. From the top down they would be reversed.
        for (qsizetype i = selected.size() - 1; i >= 0; --i) {
            TqvcxTreeListNode* n = NodeOf(selected[i].Get());
            TqvcxTreeListNode* parent = ParentRow(n);
            // Top-level rows cannot go further left, and a row whose parent is selected as well
            // stays inside it and travels with it.
            if (!n || !parent || cxTreeList1->NodeSelected(parent) || !parent->GetTreeObject())
                continue;
            TqvTreeObject* o = n->GetTreeObject();
            MoveObject(o, parent->GetTreeObject(), maBelow);
            // A null parent stands for the top level. The index stays right when the old row is
            // deleted, because that row is a child of parent and not a sibling: a parent at 2 puts
            // the new row at 3.
            if ((n = NodeOf(o)))
                Reparent(n, parent->Parent()->IsRoot() ? nullptr : parent->Parent(), parent->Index() + 1);
        }
    });
}

void TAdjustOrderForm::MoveRightClick()
{
    AddToActionLog(QStringLiteral("Move Right button clicked in Adjust ") + FName + QStringLiteral(" Window"));
    // An empty tree leaves before a change group is opened.
    if (cxTreeList1->Root()->Count() == 0)
        return;
    InGroup(cgsMoveItemsRight, [this] {
        // Top down, so that neighbours can follow each other: with X and Y selected below folder
        // F, X goes in first, then Y finds F directly above it and lands after X.
        for (const auto& ref : SelectedObjectsInOrder()) {
            TqvcxTreeListNode* n = NodeOf(ref.Get());
            TqvcxTreeListNode* prev = n ? n->PrevSibling() : nullptr;
            TqvcxTreeListNode* parent = ParentRow(n);
            // The row directly above must be a folder to take the object in. A row below a
            // selected parent is skipped, since it moves along with that parent.
            if (!n || (parent && cxTreeList1->NodeSelected(parent)) || !prev || !prev->GetTreeObject()
                || !prev->GetTreeObject()->IsType(QStringLiteral("Folder")))
                continue;
            TqvTreeObject* o = n->GetTreeObject();
            TqvTreeObject* folder = prev->GetTreeObject();
            MoveObject(o, folder, maIntoBottom);
            if ((n = NodeOf(o)))
                if (TqvcxTreeListNode* moved = Reparent(n, prev, -1)) {
                    // The open state is stored on the folder, so a later rebuild shows it open
                    // too; ExpandTo then brings the moved row into view.
                    folder->SetExpandedInTemplatesTree(cxTreeList1, true);
                    cxTreeList1->ExpandTo(moved);
                }
        }
    });
}

void TAdjustOrderForm::MoveToTopClick()
{
    AddToActionLog(QStringLiteral("Adjust ") + FName + QStringLiteral(" Window: Move To Top button clicked"));
    InGroup(cgsMoveItemsUp, [this] {
        const auto selected = SelectedObjectsInOrder();
        // Each row goes to the front of its own parent, so the last one goes first: with C and D
        // selected in A B C D, D gives D A B C and C then gives C D A B.
        for (qsizetype i = selected.size() - 1; i >= 0; --i) {
            TqvTreeObject* o = selected[i].Get();
            if (!o || !o->Parent())
                continue;
            MoveObject(o, o->Parent(), maIntoTop);
            if (TqvcxTreeListNode* n = NodeOf(o))
                cxTreeList1->Model()->MoveNode(n, 0);
        }
    });
}

void TAdjustOrderForm::MoveToBottomClick()
{
    AddToActionLog(QStringLiteral("Adjust ") + FName + QStringLiteral(" Window: Move To Bottom button clicked"));
    if (cxTreeList1->Root()->Count() == 0)
        return;
    InGroup(cgsMoveItemsDown, [this] {
        // Top down, so that each row is appended after the one before: with A and B selected in A
        // B C D, the result is C D A B.
        for (const auto& ref : SelectedObjectsInOrder()) {
            TqvTreeObject* o = ref.Get();
            if (!o || !o->Parent())
                continue;
            MoveObject(o, o->Parent(), maIntoBottom);
            if (TqvcxTreeListNode* n = NodeOf(o))
                cxTreeList1->Model()->MoveNode(n, -1);
        }
    });
}

// ---- Notifications ---------------------------------------------------------------------------------------

void TAdjustOrderForm::ObjectAdded(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    // Filtered objects are turned away here as in AddRow; otherwise a hidden type could appear as
    // a row once it is added.
    if (o && FRootObject.Get() && !cxTreeList1->ObjectFiltered(o))
        cxTreeList1->TreeObjectAdded(o, FRootObject.Get());
}

void TAdjustOrderForm::ObjectOrderChanged(TqvObject* AObject)
{
    if (TqvTreeObject* o = AsTreeObject(AObject))
        cxTreeList1->TreeObjectOrderChanged(o);
}

void TAdjustOrderForm::ObjectRemoved(TqvObject* AObject)
{
    if (TqvTreeObject* o = AsTreeObject(AObject))
        cxTreeList1->TreeObjectRemoved(o);
}

// A general refresh names no object, so all rows are rebuilt; the selection and the stored open
// states survive this.
void TAdjustOrderForm::RefreshForm() { LoadTree(); }
