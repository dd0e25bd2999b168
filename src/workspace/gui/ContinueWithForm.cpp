/*
 * Offers the job's takeoff items and the storages' template items in one searchable tree and acts
 * on the chosen one. Execute runs the dialog modally; showing it fills the tree and the folder
 * box, and a change of the search text rebuilds the tree from scratch. Nodes below the two roots
 * carry their object as a raw pointer, which FocusedObject reads back for the button states, for
 * OkClick and for Launch. The root a node hangs under decides what Launch does with it, so both
 * root pointers have to belong to the tree now shown.
 */
#include "workspace/gui/ContinueWithForm.h"

#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvTakeoffItems.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {
constexpr int cContinueObjectRole = Qt::UserRole + 1;

// Accepts an object either by its type name or by being convertible to a takeoff item, so passing
// one of the two tests is enough. IsListedFolder works the same way for folders.
bool IsListedTakeoffItem(TqvTreeObject* AObject)
{
    return AObject->IsType(QStringLiteral("Takeoff Item")) || TqvTakeoffItem::From(AObject);
}

bool IsListedFolder(TqvTreeObject* AObject)
{
    return AObject->IsType(QStringLiteral("Folder")) || dynamic_cast<TqvFolder*>(AObject);
}

// The node only borrows AObject: the role holds a plain void pointer and does not keep the object
// alive. The expand arrow is forced on when the object reports children, because the node itself
// has none yet and Qt would otherwise show no arrow to trigger Expanded.
QTreeWidgetItem* NewNode(const QString& AText, TqvTreeObject* AObject, QTreeWidgetItem* AParent)
{
    auto* node = new QTreeWidgetItem(AParent, QStringList{AText});
    node->setData(0, cContinueObjectRole, QVariant::fromValue(static_cast<void*>(AObject)));
    if (AObject && AObject->HasChildren())
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return node;
}

// Walks depth first and adds a folder's path, relative to ATakeoff, before the paths of the
// folders inside it. Only folders are descended into, so a folder below another kind of object is
// not listed. A null object adds nothing, and the depth limit ends the recursion: the call at
// depth 65 returns at once.
void ListFolders(TqvTreeObject* ATakeoff, TqvTreeObject* AObject, QStringList& APaths, int ADepth)
{
    if (!AObject || ADepth > 64)
        return;
    AObject->ChildListNeeded();
    for (int i = 0; i < AObject->Items()->Count(); ++i) {
        TqvTreeObject* child = AObject->Items()->GetItem(i);
        if (IsListedFolder(child)) {
            APaths << child->RelativePath(ATakeoff);
            ListFolders(ATakeoff, child, APaths, ADepth + 1);
        }
    }
}
}

TContinueWithForm::TContinueWithForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ContinueWithForm"));
    setWindowTitle(QStringLiteral("Continue With"));
    lblSearch = new QLabel(QStringLiteral("Search:"), this);
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    cxTreeList1 = new QTreeWidget(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setHeaderLabels({QStringLiteral("Name")});
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->setDragEnabled(false);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lblFolder = new QLabel(QStringLiteral("Folder:"), this);
    lblFolder->setEnabled(false);
    cmbNewFolder = new QComboBox(this);
    cmbNewFolder->setObjectName(QStringLiteral("cmbNewFolder"));
    cmbNewFolder->setEditable(true);
    cmbNewFolder->setEnabled(false);
    auto* search = new QHBoxLayout;
    search->addWidget(lblSearch);
    search->addWidget(txtSearch, 1);
    auto* folder = new QHBoxLayout;
    folder->addWidget(lblFolder);
    folder->addWidget(cmbNewFolder, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(cxTreeList1, 1);
    layout->addLayout(folder);
    layout->addLayout(buttons);
    resize(420, 480);
    connect(txtSearch, &QLineEdit::textChanged, this, [this] { LoadTree(); });
    connect(cxTreeList1, &QTreeWidget::currentItemChanged, this, [this] { FocusedChanged(); });
    connect(cxTreeList1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { Expanded(n); });
    connect(btnOk, &QPushButton::clicked, this, &TContinueWithForm::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TContinueWithForm::~TContinueWithForm() = default;

// The tree and the folder box are filled at each show, not in the constructor, so they reflect the
// objects present at that moment.
void TContinueWithForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    LoadTree();
    FillFolders();
}

// Gives null for a null node and also for the two root nodes, which are created without data in
// this role. Callers rely on that to treat a heading as no selection.
TqvTreeObject* TContinueWithForm::ObjectOf(QTreeWidgetItem* ANode)
{
    return ANode ? static_cast<TqvTreeObject*>(ANode->data(0, cContinueObjectRole).value<void*>()) : nullptr;
}

TqvTreeObject* TContinueWithForm::FocusedObject() const { return ObjectOf(cxTreeList1->currentItem()); }

// Climbs from the node to its top-level ancestor and compares pointers, so the template root
// itself also counts. A null node gives false.
bool TContinueWithForm::UnderTemplates(QTreeWidgetItem* ANode) const
{
    for (QTreeWidgetItem* n = ANode; n; n = n->parent())
        if (n == FTemplateItemsNode)
            return true;
    return false;
}

// Works bottom-up: the node is made first so that its children have a parent, and is then kept or
// deleted. With the search "wall", a folder "Exterior" holding an item "Wall A" stays because its
// child returned true, while a childless item "Door" beside it goes.
bool TContinueWithForm::AddObject(TqvTreeObject* AObject, QTreeWidgetItem* AParent)
{
    QTreeWidgetItem* node = NewNode(AObject->GetName(), AObject, AParent);
    bool keptChild = false;
    // The bitwise assignment still calls AddObject after a child was kept; a short-circuiting "or"
    // would leave out the remaining siblings.
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        keptChild |= AddObject(AObject->Items()->GetItem(i), node);
    const QString search = txtSearch->text();
    const bool matches = IsListedTakeoffItem(AObject)
                         && (search.isEmpty() || AObject->GetName().contains(search, Qt::CaseInsensitive));
    // Children that are not loaded cannot be searched here, so their parent is kept whatever the
    // search text is and can be opened by hand.
    const bool unloaded = !keptChild && !AObject->GetChildListLoaded() && AObject->HasChildren();
    if (matches || keptChild || unloaded) {
        // Opens the path down to the kept node. The ancestors already have a child at this point,
        // so the Expanded calls this sets off return without adding nodes.
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
            p->setExpanded(true);
        return true;
    }
    // Deleting a tree item also takes it out of its parent.
    delete node;
    return false;
}

void TContinueWithForm::LoadTree()
{
    cxTreeList1->setUpdatesEnabled(false);
    // Destroys the old nodes, including both roots, which is why the two root pointers are
    // assigned anew below.
    cxTreeList1->clear();
    QFont bold = cxTreeList1->font();
    bold.setBold(true);
    FExistingItemsNode = new QTreeWidgetItem(cxTreeList1, QStringList{QStringLiteral("Continue with Existing")});
    FExistingItemsNode->setFont(0, bold);
    TqvTreeObject* root = RootObject();
    if (TqvTreeObject* takeoff = root ? root->FindObject(QStringLiteral("\\Job\\Takeoff")) : nullptr) {
        if (takeoff->Items()->Count() == 0)
            takeoff->LoadTree();
        for (int i = 0; i < takeoff->Items()->Count(); ++i)
            AddObject(takeoff->Items()->GetItem(i), FExistingItemsNode);
    }
    FExistingItemsNode->setExpanded(true);
    FTemplateItemsNode = new QTreeWidgetItem(cxTreeList1, QStringList{QStringLiteral("New from Template")});
    FTemplateItemsNode->setFont(0, bold);
    if (TqvTreeObject* storages = root ? root->FindObject(QStringLiteral("Storages")) : nullptr) {
        storages->ChildListNeeded();
        for (int i = 0; i < storages->Items()->Count(); ++i) {
            TqvTreeObject* storage = storages->Items()->GetItem(i);
            storage->ChildListNeeded();
            TqvTreeObject* templates = storage->FindObject(QStringLiteral("Templates"));
            if (!templates)
                continue;
            templates->ChildListNeeded();
            for (int j = 0; j < templates->Items()->Count(); ++j)
                AddObject(templates->Items()->GetItem(j), FTemplateItemsNode);
        }
    }
    cxTreeList1->setUpdatesEnabled(true);
    // The rebuilt tree may have no current item, so the button and folder states are worked out
    // again here.
    FocusedChanged();
}

// Fills a node on its first opening. Nodes that already have children are left alone, which
// prevents duplicates on a second opening. The children added here are not run through the search
// filter.
void TContinueWithForm::Expanded(QTreeWidgetItem* ANode)
{
    TqvTreeObject* object = ObjectOf(ANode);
    if (!object || ANode->childCount() > 0)
        return;
    object->ChildListNeeded();
    // The list returned is owned here and freed on leaving; the nodes keep pointers to the
    // objects, not to the list.
    std::unique_ptr<TqvSimpleTreeObjectList> children(object->GetChildrenOrdered());
    for (int i = 0; children && i < children->Count(); ++i)
        NewNode(children->GetItem(i)->GetName(), children->GetItem(i), ANode);
}

// OK needs an object that is not a folder, so headings and folders leave it disabled. The folder
// box further needs a node under the template root, since Launch reads it only for templates.
void TContinueWithForm::FocusedChanged()
{
    TqvTreeObject* object = FocusedObject();
    btnOk->setEnabled(object && !IsListedFolder(object));
    const bool folder = btnOk->isEnabled() && UnderTemplates(cxTreeList1->currentItem());
    lblFolder->setEnabled(folder);
    cmbNewFolder->setEnabled(folder);
}

void TContinueWithForm::FillFolders()
{
    cmbNewFolder->clear();
    TqvTreeObject* root = RootObject();
    TqvTreeObject* job = root ? root->FindObject(QStringLiteral("Job")) : nullptr;
    TqvTreeObject* takeoff = job ? job->FindObject(QStringLiteral("Takeoff")) : nullptr;
    QStringList paths;
    ListFolders(takeoff, takeoff, paths, 0);
    cmbNewFolder->addItems(paths);
}

void TContinueWithForm::OkClick()
{
    if (!FocusedObject()) {
        if (DialogService())
            DialogService()->MessageDlg(QStringLiteral("No Item Selected"), mtError, mbOK);
        return;
    }
    SetModalResult(mrOk);
}

// An existing item gets a new section record, and an object that is no takeoff item is passed over
// silently. A template instead runs its launch action with the folder text, which may be typed
// freely because the box is editable.
void TContinueWithForm::Launch()
{
    TqvTreeObject* object = FocusedObject();
    if (!object)
        return;
    if (!UnderTemplates(cxTreeList1->currentItem())) {
        if (auto* item = TqvTakeoffItem::From(object))
            item->NewSectionRecord();
        return;
    }
    const bool suppress = object->Properties()->GetValueBoolFlat(QStringLiteral("SUPPRESSINPUTONLAUNCH"), false);
    object->ExecuteTemplateAction(object->GetLaunchAction(), suppress, cmbNewFolder->currentText());
}

void TContinueWithForm::Execute(QWidget* APopupParent)
{
    // The form outlives ShowModal because Launch still reads the current node and the folder text
    // from its controls.
    std::unique_ptr<TContinueWithForm> form(TqvForm::Create<TContinueWithForm>(APopupParent));
    if (form->ShowModal() == mrOk)
        form->Launch();
}
