/*
 * Lets the user pick an object from a tree shown under a line edit and turns the pick into path
 * text. DropDown has Rebuild fill the tree afresh, NodeExpanded adds children as branches open,
 * and a click or Enter ends in PickNode, which sets the text and may emit PostValue. The read-only
 * setting governs both typing and opening the drop-down.
 */
#include "editing/editors/qvPathPopupEdit.h"

#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QKeyEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QVBoxLayout>

// The popup is a child of the editor and the tree a child of the popup, so Qt deletes both with
// the editor and the destructor has nothing to do.
TqvPathPopupEdit::TqvPathPopupEdit(QWidget* AParent)
    : QLineEdit(AParent), FPopup(new QFrame(this, Qt::Popup)), FTree(new TqvcxTreeList(FPopup))
{
    FProperties.OnChanged = [this] { setReadOnly(FProperties.ReadOnly()); };
    QAction* arrow = addAction(style()->standardIcon(QStyle::SP_ArrowDown), TrailingPosition);
    arrow->setToolTip(tr("Choose"));
    connect(arrow, &QAction::triggered, this, [this] { DropDown(); });

    FPopup->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(FPopup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(FTree);
    layout->addWidget(new QSizeGrip(FPopup), 0, Qt::AlignBottom | Qt::AlignRight);
    FTree->AddColumn(QStringLiteral("Name"));
    FTree->setHeaderHidden(true);
    FTree->SetAllowDragMove(false);
    FTree->SetShowPlusIfTreeObjectHasChildren(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->header()->setStretchLastSection(true);
    // While the popup is open the tree has the focus, so Enter and Escape must be caught there.
    FTree->installEventFilter(this);
    connect(FTree, &QTreeView::expanded, this, &TqvPathPopupEdit::NodeExpanded);
    // A click on a row; the expand button only expands.
    connect(FTree, &QTreeView::clicked, this, [this](const QModelIndex& AIndex) {
        PickNode(FTree->Model()->NodeOfIndex(AIndex));
    });
}

TqvPathPopupEdit::~TqvPathPopupEdit() = default;

bool TqvPathPopupEdit::DroppedDown() const { return FPopup->isVisible(); }

void TqvPathPopupEdit::AddChildren(TqvcxTreeListNode* ANode, TqvTreeObject* AObject)
{
    // The ordered list is the caller's to free; the objects in it are not.
    std::unique_ptr<TqvSimpleTreeObjectList> children(AObject->GetChildrenOrdered());
    for (int i = 0; i < children->Count(); ++i) {
        TqvTreeObject* child = children->GetItem(i);
        TqvcxTreeListNode* node = FTree->Model()->AddNode(ANode, child);
        FTree->UpdateNodeValues(node);
        // Only what is loaded already is shown in depth; the rest waits
        // for its node to be expanded.
        if (child->GetChildListLoaded() && TqvObjectList::Count(child->Items()) > 0)
            AddChildren(node, child);
    }
}

void TqvPathPopupEdit::Rebuild()
{
    FTree->MyBeginUpdate();
    FTree->Model()->Clear();
    TqvTreeObject* root = Root();
    // A RootPath that finds no object leaves root null, and the drop-down opens with an empty
    // tree.
    if (root && !RootPath.isEmpty())
        root = root->FindObject(RootPath);
    if (root) {
        TqvcxTreeListNode* top = FTree->Model()->AddNode(nullptr, root);
        FTree->UpdateNodeValues(top);
        // The first level is loaded on purpose, so the opened root shows its children at once.
        root->ChildListNeeded();
        AddChildren(top, root);
        FTree->MyEndUpdate();
        // Expanding comes after the update has ended. It can run NodeExpanded for the root, whose
        // children are already there and are skipped.
        FTree->expand(FTree->IndexOfNode(top));
        return;
    }
    FTree->MyEndUpdate();
}

void TqvPathPopupEdit::NodeExpanded(const QModelIndex& AIndex)
{
    TqvcxTreeListNode* node = FTree->Model()->NodeOfIndex(AIndex);
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    if (!o)
        return;
    o->ChildListNeeded();
    std::unique_ptr<TqvSimpleTreeObjectList> children(o->GetChildrenOrdered());
    for (int i = 0; i < children->Count(); ++i) {
        TqvTreeObject* child = children->GetItem(i);
        // Rebuild or an earlier expansion may have added this child already; without the test,
        // each reopening of the branch would add it again.
        if (node->FindChildWithTreeObject(child, false))
            continue;
        child->ApplyType(false);
        FTree->UpdateNodeValues(FTree->Model()->AddNode(node, child));
    }
}

void TqvPathPopupEdit::DropDown()
{
    if (FProperties.ReadOnly())
        return;
    Rebuild();
    // The width follows the editor each time, while a height the user dragged is kept if it is at
    // least 250: 400 stays 400, 180 becomes 250.
    FPopup->resize(width(), qMax(FPopup->height(), 250));
    FPopup->move(mapToGlobal(rect().bottomLeft()));
    FPopup->show();
    FTree->setFocus(Qt::PopupFocusReason);
}

void TqvPathPopupEdit::CloseUp() { FPopup->hide(); }

void TqvPathPopupEdit::PickNode(TqvcxTreeListNode* ANode)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (!o)
        return;
    setText(o->FullPath());
    // setText clears the modified flag, so it has to be set afterwards for the pick to count as an
    // edit.
    setModified(true);
    CloseUp();
    // The signal comes last, when the new text is in place and the popup is closed, because a
    // receiver reads the editor's text to post it.
    if (FProperties.ImmediatePost())
        emit PostValue();
}

bool TqvPathPopupEdit::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == FTree && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // With no focused node, PickNode returns early and the popup stays open, but the key
            // is still consumed.
            PickNode(FTree->FocusedNode());
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            CloseUp();
            return true;
        }
    }
    return QLineEdit::eventFilter(AObject, AEvent);
}

void TqvPathPopupEdit::keyPressEvent(QKeyEvent* AEvent)
{
    // Alt+Down and F4 open the drop-down as in a combo box.
    if ((AEvent->key() == Qt::Key_Down && (AEvent->modifiers() & Qt::AltModifier)) || AEvent->key() == Qt::Key_F4) {
        DropDown();
        return;
    }
    QLineEdit::keyPressEvent(AEvent);
}
