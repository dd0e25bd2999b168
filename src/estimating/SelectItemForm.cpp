/*
 * Lets the user pick one object from a searchable tree and returns it, or null when the dialog is
 * cancelled. Execute creates the form, sets the header and root and shows it; the show event then
 * runs Filter, which later runs again when the search text changes. Filter has FMarks mark the
 * objects under the root, and AddNodes turns the marked ones into rows. OK follows the tree's
 * current row, and FocusedObject translates that row back into the object.
 */
#include "estimating/SelectItemForm.h"

#include "base/qvLocalize.h"
#include "model/qvTreeObjects.h"
#include "shell/MainUnit.h"
#include "shell/qvHelpVideos.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Everything below a match is listed and opened as well.
TqvSearchMarks::TOptions pickerOptions()
{
    // LoadedListsOnly has to agree with AddNodes, which stops at a child list that is not loaded;
    // marks below such a list would have no row to appear in.
    TqvSearchMarks::TOptions o;
    o.LoadChildren = false;
    o.MatchRaisesDescendants = true;
    o.LoadedListsOnly = true;
    return o;
}
}

TSelectItemForm::TSelectItemForm(QWidget* AOwner)
    : TqvForm(AOwner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SelectItemForm"));
    setWindowTitle(QStringLiteral("Select Item"));
    auto* layout = new QVBoxLayout(this);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto* header = new QVBoxLayout(pnlHeader);
    header->setContentsMargins(0, 0, 0, 0);
    lblHeader = new QLabel(pnlHeader);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    header->addWidget(lblHeader);
    // Hidden until SetHeader gets a text; an empty header hides it again, so it takes no space in
    // the layout.
    pnlHeader->setVisible(false);
    layout->addWidget(pnlHeader);

    auto* search = new QHBoxLayout;
    lblSearch = new QLabel(QStringLiteral("Search: "), this);
    lblSearch->setObjectName(QStringLiteral("lblSearch"));
    lblSearch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    search->addWidget(lblSearch);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    search->addWidget(Edit1, 1);
    layout->addLayout(search);

    cxTreeList1 = new TqvcxTreeList(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxColumnName = cxTreeList1->AddColumn(QStringLiteral("Name"));
    cxColumnName->Name = QStringLiteral("cxColumnName");
    cxColumnName->Tag = 1; // the names are filled here
    cxTreeList1->setHeaderHidden(true);
    cxTreeList1->header()->setStretchLastSection(true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxTreeList1->SetAllowDragMove(false);
    // Expand buttons for the nodes listed only: asking the storage for a
    // child count would load the child list.
    cxTreeList1->SetShowPlusIfTreeObjectHasChildren(false);
    layout->addWidget(cxTreeList1, 1);

    auto* buttons = new QHBoxLayout;
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // A row must become current before OK can be used; UpdateOkButton switches it from then on.
    btnOk->setEnabled(false);
    buttons->addWidget(btnOk);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Select Item"));

    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { EditChanged(); });
    // The connection is to this one selection model. Filter empties and refills the existing
    // model; giving the tree another model would replace the selection model and leave OK without
    // updates.
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateOkButton(); });
    connect(cxTreeList1, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click accepts only when the current row leads to an object, so the dialog does
        // not close with OK and nothing picked.
        if (FocusedObject())
            SetModalResult(mrOk);
    });
    resize(380, 460);
}

void TSelectItemForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(45100, windowTitle()));
    lblSearch->setText(rs(20, QStringLiteral("Search: ")));
}

void TSelectItemForm::SetHeader(const QString& AHeader)
{
    pnlHeader->setVisible(!AHeader.isEmpty());
    lblHeader->setText(AHeader);
    lblHeader->setWordWrap(false);
}

void TSelectItemForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. Position, search result and current row are then kept.
    if (AEvent->spontaneous())
        return;
    // SetHeader switched wrapping off; from here on a long header is broken into lines.
    lblHeader->setWordWrap(true);
    // Centred on the owner (the main window when none).
    QWidget* owner = parentWidget() ? parentWidget()->window() : MainForm;
    const QRect area = owner ? owner->frameGeometry()
                             : (screen() ? screen()->availableGeometry() : QRect());
    // For an owner frame at (100,100) of 1000 x 800 the centre is (599,499). A form of 380 x 460
    // has its own centre at (189,229), so it moves to (410,270). Without a valid area the position
    // is left alone.
    if (area.isValid())
        move(area.center() - rect().center());
    // The first fill of the tree, so the root item must have been set before the form is shown.
    Filter();
}

void TSelectItemForm::DoBeginUpdate() { cxTreeList1->MyBeginUpdate(); }

void TSelectItemForm::DoEndUpdate()
{
    cxTreeList1->MyEndUpdate();
    // However many edits came during the update, they lead to one Filter run with the latest text.
    // It comes after MyEndUpdate, so the list is no longer inside the outer bulk update.
    if (FEditChangedWhileUpdating) {
        FEditChangedWhileUpdating = false;
        Filter();
    }
}

void TSelectItemForm::EditChanged()
{
    if (IsUpdating()) {
        FEditChangedWhileUpdating = true;
        return;
    }
    Filter();
}

// Rebuilds the rows from nothing, so all nodes from the previous run are gone and must not be
// kept. Without a root item the search covers everything under Root(); with neither the list stays
// empty.
void TSelectItemForm::Filter()
{
    TqvTreeObject* root = FRootItem.Get() ? FRootItem.Get() : Root();
    FMarks.Clear();
    QList<TqvcxTreeListNode*> matched;
    QList<TqvcxTreeListNode*> selected;
    cxTreeList1->MyBeginUpdate();
    try {
        cxTreeList1->Model()->Clear();
        if (root) {
            // A text of spaces only counts as an empty search. The root gets no row of its own
            // whatever its mark, since AddNodes starts with its children.
            FMarks.SetMark(root, Edit1->text().trimmed().isEmpty() ? sfAdd : sfSkip);
            FMarks.Search(root, Edit1->text(), pickerOptions());
            AddNodes(nullptr, root, matched, selected);
        }
    } catch (...) {
        // The bulk update must be ended on an exception too, or the begin call above would have no
        // matching end.
        cxTreeList1->MyEndUpdate();
        throw;
    }
    cxTreeList1->MyEndUpdate();
    // The views know the nodes once the bulk update has ended.
    for (TqvcxTreeListNode* n : std::as_const(matched))
        cxTreeList1->ExpandTo(n);
    for (TqvcxTreeListNode* n : std::as_const(selected))
        cxTreeList1->SetNodeSelected(n, true);
    // Called directly, so that the button fits the rebuilt list even when no currentChanged signal
    // was sent.
    UpdateOkButton();
}

// Only adds rows and collects nodes; expanding and selecting wait until Filter has ended the bulk
// update. AObject itself gets no row, only what lies below it.
void TSelectItemForm::AddNodes(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject,
                               QList<TqvcxTreeListNode*>& AMatched, QList<TqvcxTreeListNode*>& ASelected)
{
    // Only child lists already in memory: the picker loads nothing.
    if (!AObject->GetChildListLoaded())
        return;
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        const TqvSearchFlag flag = FMarks.Mark(child);
        // Skipping a child drops its whole subtree, so a match deeper down is listed only if none
        // of its ancestors below the root is marked sfSkip.
        if (flag == sfSkip)
            continue;
        TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(AParentNode, child);
        node->SetValues(0, child->GetName());
        AddNodes(node, child, AMatched, ASelected);
        // Collected after the recursion, so a matched child stands in the list before its matched
        // parent.
        if (flag == sfMatched)
            AMatched << node;
        if (child->GetSelected())
            ASelected << node;
    }
}

TqvTreeObject* TSelectItemForm::FocusedObject() const
{
    // Only a node the user or the program focused counts, not the view's
    // first row.
    const QModelIndex current = cxTreeList1->currentIndex();
    // No current row gives null, the same test UpdateOkButton uses to disable OK.
    if (!current.isValid())
        return nullptr;
    TqvcxTreeListNode* n = cxTreeList1->Model()->NodeOfIndex(current);
    return n ? n->GetTreeObject() : nullptr;
}

void TSelectItemForm::UpdateOkButton() { btnOk->setEnabled(cxTreeList1->currentIndex().isValid()); }

TqvTreeObject* TSelectItemForm::Execute(const QString& AHeader, const QString& ACaption, const QString& ARootItem)
{
    TqvTreeObject* root = Root();
    // A name that is not found gives null, and Filter then offers the whole tree under Root()
    // instead of failing.
    TqvTreeObject* item = root ? root->FindObject(ARootItem) : nullptr;
    return Execute(AHeader, ACaption, item);
}

TqvTreeObject* TSelectItemForm::Execute(const QString& AHeader, const QString& ACaption, TqvTreeObject* ARootItem)
{
    // With another dialog open, that dialog becomes the owner, and the picker is centred on it
    // instead of the main window.
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : MainForm;
    std::unique_ptr<TSelectItemForm> form(TqvForm::Create<TSelectItemForm>(owner));
    if (!ACaption.isEmpty())
        form->setWindowTitle(ACaption);
    form->SetHeader(AHeader);
    // Has to come before ShowModal, because showing the form runs Filter with this root.
    form->SetRootItem(ARootItem);
    if (form->ShowModal() != mrOk)
        return nullptr;
    // Read while the form and its tree still exist; the form is freed on return. The result can be
    // null even after OK, so callers must check it.
    return form->FocusedObject();
}
