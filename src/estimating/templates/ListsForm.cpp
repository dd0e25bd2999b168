/*
 * Shows the program's lists in a dock window: a searchable tree on the left, and on the right a
 * grid for a database list or a memo for a simple one. A focus change in the tree goes through
 * FocusedNodeChanged to ShowList, which releases the old rows, opens the new list and puts a table
 * model or a data set model under FilterProxy, the grid's lasting model. Edits to a simple list,
 * folder creation and layout saves run between NewChangeGroup and PostChanges, while row edits
 * wait in the table model for PostRows. FFilling, FRestoringView and FSettingSimpleList tell the
 * form's own updates from the user's, so a new path that sets widgets from code must raise the
 * matching one.
 */
#include "estimating/templates/ListsForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "estimating/templates/ListsGridView.h"
#include "estimating/templates/NewListForm.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "shell/qvImageLists.h"
#include "shell/forms/qvNavBar.h"
#include "shell/qvDataSetTableModel.h"
#include "storage/qvADOList.h"
#include "storage/qvDataSet.h"
#include "storage/qvRoot.h"
#include "storage/qvSimpleList.h"
#include "workspace/sidebars/qvGradientSplitter.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlTableModel>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <algorithm>

// RegisterListsForm hands out the address of this pointer, and the destructor sets it back to null
// if it still points to the dying form.
TListsForm* ListsForm = nullptr;

namespace {

const QString cListsName = QStringLiteral("Lists");
// Name of the stream property on a list object that holds its encoded grid layout.
const QString cViewData = QStringLiteral("ViewData");
// The text colour of inactive window captions.
const QColor cInactiveCaptionText(0x43, 0x4E, 0x54);

// The tree's rows: matches bold black and the rest in the inactive caption
// colour while a search text is typed.
class TListsTreePainter : public TqvcxTreeListControlPainter
{
public:
    TListsTreePainter(TqvcxTreeList* AList, TListsForm* AForm) : TqvcxTreeListControlPainter(AList), FList(AList), FForm(AForm) {}

protected:
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override
    {
        // The base call comes first because it fills the option; the font and colour set below
        // would otherwise be overwritten.
        TqvcxTreeListControlPainter::initStyleOption(AOption, AIndex);
        if (FForm->edtSearch->text().isEmpty())
            return;
        TqvcxTreeListNode* n = FList->Model()->NodeOfIndex(AIndex);
        TqvTreeObject* o = n ? n->GetTreeObject() : nullptr;
        if (!o)
            return;
        if (FForm->SearchMark(o) == sfMatched) {
            AOption->font.setBold(true);
            AOption->palette.setColor(QPalette::Text, Qt::black);
        } else {
            // While a search text is typed, a parent that shows just because a child matched is
            // dimmed too, since its mark is not sfMatched.
            AOption->palette.setColor(QPalette::Text, cInactiveCaptionText);
        }
    }

private:
    TqvcxTreeList* FList;
    TListsForm* FForm;
};

// False for null, for the Lists folder itself and when there is no such folder, so the
// notification handlers can pass in objects from anywhere in the tree.
bool IsUnderLists(TqvTreeObject* AObject)
{
    TqvTreeObject* lists = ListsFolder();
    return lists && AObject && AObject != lists && AObject->HasAsParent(lists);
}

} // namespace

// Null when no root is open, when the root has no items or when none has the name; callers have to
// test the result.
TqvTreeObject* ListsFolder()
{
    TqvTreeObjectList* items = Root() ? Root()->Items() : nullptr;
    return items ? items->ByName(cListsName) : nullptr;
}

// Creating the folder changes the tree, so NewFolder calls this inside its change group.
TqvTreeObject* NeedListsFolder()
{
    if (TqvTreeObject* lists = ListsFolder())
        return lists;
    return TqvTreeObject::New<TqvFolder>(Root(), false, QStringLiteral("Folder"), cListsName);
}

TListsForm::TListsForm(QWidget* AMainForm) : TqvFormDockForm(AMainForm)
{
    setWindowTitle(cListsName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The commands.
    dxBarNote = new QToolBar(this);
    dxBarNote->setObjectName(QStringLiteral("dxBarNote"));
    dxBarNote->setWindowTitle(cListsName);
    btnNew = dxBarNote->addAction(QStringLiteral("New"), this, &TListsForm::btnNewClick);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnDelete = dxBarNote->addAction(QStringLiteral("Delete"), this, &TListsForm::btnDeleteClick);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnProperties = dxBarNote->addAction(QStringLiteral("Properties"), this, &TListsForm::btnPropertiesClick);
    btnProperties->setObjectName(QStringLiteral("btnProperties"));
    dxBarNote->addSeparator();
    btnNewFolder = new QToolButton(dxBarNote);
    btnNewFolder->setObjectName(QStringLiteral("btnNewFolder"));
    btnNewFolder->setText(QStringLiteral("New Folder"));
    btnNewFolder->setPopupMode(QToolButton::MenuButtonPopup);
    connect(btnNewFolder, &QToolButton::clicked, this, &TListsForm::btnNewFolderClick);
    auto* folderMenu = new QMenu(btnNewFolder);
    btnNewSubItem = folderMenu->addAction(QStringLiteral("As Sub-Item"), this, &TListsForm::btnNewSubItemClick);
    btnNewSubItem->setObjectName(QStringLiteral("btnNewSubItem"));
    btnNewFolder->setMenu(folderMenu);
    dxBarNote->addWidget(btnNewFolder);
    ShowToolBarIcons(dxBarNote, 24, true);
    outer->addWidget(dxBarNote);

    splitter = new TqvGradientSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);

    // Left: the search panel over the tree.
    dxNavBar = new TqvNavBar(splitter);
    dxNavBar->setObjectName(QStringLiteral("dxNavBar"));
    dxNavBar->SetCollapsible(true);
    TqvNavBarGroup* group = dxNavBar->AddGroup();
    group->SetCaption(cListsName);
    group->SetShowControl(true);
    // The one group fills the bar.
    dxNavBar->SetActiveGroup(group);
    // The group's control may have no layout yet, and the next line dereferences it.
    if (!group->Control()->layout())
        new QVBoxLayout(group->Control());
    group->Control()->layout()->setContentsMargins(0, 0, 0, 0);
    auto* left = new QWidget(group->Control());
    group->Control()->layout()->addWidget(left);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* searchPanel = new QWidget(left);
    auto* searchLayout = new QHBoxLayout(searchPanel);
    searchLayout->setContentsMargins(2, 2, 2, 2);
    lblSearch = new QLabel(QStringLiteral("Search: "), searchPanel);
    lblSearch->setObjectName(QStringLiteral("lblSearch"));
    edtSearch = new QLineEdit(searchPanel);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setClearButtonEnabled(true);
    btnRefreshLayout = new QPushButton(QStringLiteral("Refresh Layout"), searchPanel);
    btnRefreshLayout->setObjectName(QStringLiteral("btnRefreshLayout"));
    searchLayout->addWidget(lblSearch);
    searchLayout->addWidget(edtSearch, 1);
    searchLayout->addWidget(btnRefreshLayout);
    leftLayout->addWidget(searchPanel);
    // A change of the search text rebuilds the whole tree, because the marks decide which nodes
    // exist at all.
    connect(edtSearch, &QLineEdit::textChanged, this, [this] { FillTree(); });
    connect(btnRefreshLayout, &QPushButton::clicked, this, &TListsForm::btnRefreshLayoutClick);

    tlLists = new TqvcxTreeList(left);
    tlLists->setObjectName(QStringLiteral("tlLists"));
    TqvcxTreeListColumn* column = tlLists->AddColumn(QStringLiteral("Name"));
    column->Name = QStringLiteral("tlListsColumn");
    tlLists->setHeaderHidden(true);
    tlLists->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlLists->SetAllowDragMove(true);
    tlLists->SetShowPlusIfTreeObjectHasChildren(true);
    tlLists->setItemDelegate(new TListsTreePainter(tlLists, this));
    tlLists->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* popup = new QMenu(tlLists);
    popup->setObjectName(QStringLiteral("PopupMenu"));
    popup->addAction(QStringLiteral("Properties"), this, &TListsForm::btnPropertiesClick);
    popup->addAction(QStringLiteral("New"), this, &TListsForm::btnNewClick);
    popup->addAction(QStringLiteral("Delete"), this, &TListsForm::btnDeleteClick);
    connect(tlLists, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& APos) { popup->popup(tlLists->viewport()->mapToGlobal(APos)); });
    // This binds to the selection model the tree has now. Setting another model on the tree later
    // would replace that selection model and end these calls.
    connect(tlLists->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FocusedNodeChanged(); });
    // Stores the user's expanding and collapsing on the object. FFilling is set during a fill, so
    // nodes that FillTree opens for a search are not stored as the user's choice.
    const auto remember = [this](const QModelIndex& AIndex, bool AExpanded) {
        if (FFilling)
            return;
        if (TqvcxTreeListNode* n = tlLists->Model()->NodeOfIndex(AIndex))
            if (TqvTreeObject* o = n->GetTreeObject()) {
                o->SetExpandedInTemplatesTree(tlLists, AExpanded);
                // The test for no child nodes keeps a second expand of the same node from adding
                // its children twice.
                if (AExpanded && o->HasChildren() && n->Count() == 0) {
                    // Children not read yet (a list storage's tables) come now.
                    o->ChildListNeeded();
                    for (int i = 0; o->Items() && i < o->Items()->Count(); ++i)
                        tlLists->AddObjectNode(n, o->Items()->GetItem(i));
                }
            }
    };
    connect(tlLists, &QTreeView::expanded, this, [remember](const QModelIndex& AIndex) { remember(AIndex, true); });
    connect(tlLists, &QTreeView::collapsed, this, [remember](const QModelIndex& AIndex) { remember(AIndex, false); });
    leftLayout->addWidget(tlLists, 1);
    splitter->addWidget(dxNavBar);

    // Right: a database list's grid or a simple list's lines.
    PageControl = new QStackedWidget(splitter);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsDBList = new QWidget(PageControl);
    tsDBList->setObjectName(QStringLiteral("tsDBList"));
    auto* dbLayout = new QVBoxLayout(tsDBList);
    dbLayout->setContentsMargins(0, 0, 0, 0);
    dbLayout->setSpacing(0);
    pnlError = new QWidget(tsDBList);
    pnlError->setObjectName(QStringLiteral("pnlError"));
    pnlError->setAutoFillBackground(true);
    {
        QPalette p = pnlError->palette();
        p.setColor(QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
        pnlError->setPalette(p);
    }
    auto* errorLayout = new QHBoxLayout(pnlError);
    errorLayout->setContentsMargins(4, 2, 4, 2);
    auto* imgError = new QLabel(pnlError);
    imgError->setObjectName(QStringLiteral("imgError"));
    imgError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    lblError = new QLabel(pnlError);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    lblError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnError = new QPushButton(QStringLiteral("X"), pnlError);
    btnError->setObjectName(QStringLiteral("btnError"));
    btnError->setFlat(true);
    btnError->setFixedWidth(24);
    connect(btnError, &QPushButton::clicked, this, &TListsForm::btnErrorClick);
    errorLayout->addWidget(imgError);
    errorLayout->addWidget(lblError, 1);
    errorLayout->addWidget(btnError);
    pnlError->hide();
    dbLayout->addWidget(pnlError);

    FilterRow = new QWidget(tsDBList);
    FilterRow->setObjectName(QStringLiteral("FilterRow"));
    // The row has no layout, as PlaceFilterRow positions the edits by hand, so its height is taken
    // from a temporary line edit.
    FilterRow->setFixedHeight(QLineEdit().sizeHint().height());
    dbLayout->addWidget(FilterRow);
    gridDBTableView = new QTableView(tsDBList);
    gridDBTableView->setObjectName(QStringLiteral("gridDBTableView"));
    gridDBTableView->horizontalHeader()->setSectionsMovable(true);
    gridDBTableView->horizontalHeader()->setStretchLastSection(false);
    gridDBTableView->verticalHeader()->setDefaultSectionSize(gridDBTableView->fontMetrics().height() + 6);
    // The grid keeps this proxy for as long as the form lives; ShowList and ReleaseRows swap just
    // its source model. Row and column numbers from the grid are therefore proxy numbers and need
    // mapping before they are used on FTableModel.
    FilterProxy = new TqvDataSetFilterProxy(this);
    gridDBTableView->setModel(FilterProxy);
    dbLayout->addWidget(gridDBTableView, 1);
    // Starting a running timer begins its 400 ms again. Dragging a column edge sends many resize
    // signals, and they end in one save 400 ms after the last of them.
    FViewSaveTimer = new QTimer(this);
    FViewSaveTimer->setSingleShot(true);
    FViewSaveTimer->setInterval(400);
    connect(FViewSaveTimer, &QTimer::timeout, this, &TListsForm::SaveGridView);
    QHeaderView* header = gridDBTableView->horizontalHeader();
    // The filter edits follow the header at once, while the save is delayed. Widths and positions
    // set by ShowList or RestoreGridView start no save, because FRestoringView is set then.
    const auto layoutChanged = [this] {
        PlaceFilterRow();
        if (!FRestoringView && ShownList())
            FViewSaveTimer->start();
    };
    connect(header, &QHeaderView::sectionMoved, this, layoutChanged);
    connect(header, &QHeaderView::sectionResized, this, layoutChanged);
    connect(header, &QHeaderView::geometriesChanged, this, [this] { PlaceFilterRow(); });
    // Scrolling sideways moves the columns but not the filter row, so the edits are placed again.
    connect(gridDBTableView->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceFilterRow(); });

    cxNavigator1 = new QToolBar(tsDBList);
    cxNavigator1->setObjectName(QStringLiteral("cxNavigator1"));
    navPriorPage = cxNavigator1->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Prior Page"),
                                           this, &TListsForm::PriorPage);
    navNextPage = cxNavigator1->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Next Page"),
                                          this, &TListsForm::NextPage);
    navInsert = cxNavigator1->addAction(ProgramIcon(QStringLiteral("list-add")), QStringLiteral("Insert"), this,
                                        &TListsForm::InsertRow);
    navInsert->setToolTip(QStringLiteral("Insert"));
    navDelete = cxNavigator1->addAction(ProgramIcon(QStringLiteral("edit-delete")), QStringLiteral("Delete"), this,
                                        &TListsForm::DeleteRow);
    navDelete->setToolTip(QStringLiteral("Delete"));
    navPost = cxNavigator1->addAction(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Post"),
                                      this, [this] { PostRows(); });
    navCancel = cxNavigator1->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                        QStringLiteral("Cancel"), this, &TListsForm::CancelRows);
    navCancel->setToolTip(QStringLiteral("Cancel Row Edit"));
    dbLayout->addWidget(cxNavigator1);
    PageControl->addWidget(tsDBList);

    tsSimpleList = new QWidget(PageControl);
    tsSimpleList->setObjectName(QStringLiteral("tsSimpleList"));
    auto* simpleLayout = new QVBoxLayout(tsSimpleList);
    simpleLayout->setContentsMargins(0, 0, 0, 0);
    txtSimpleList = new QPlainTextEdit(tsSimpleList);
    txtSimpleList->setObjectName(QStringLiteral("txtSimpleList"));
    txtSimpleList->setFrameShape(QFrame::NoFrame);
    // The filter sees the memo gain and lose the focus, which bounds the change group of one
    // visit.
    txtSimpleList->installEventFilter(this);
    connect(txtSimpleList, &QPlainTextEdit::textChanged, this, &TListsForm::SimpleListTextChanged);
    cbParseFormulas = new QCheckBox(QStringLiteral("Parse Formula"), tsSimpleList);
    cbParseFormulas->setObjectName(QStringLiteral("cbParseFormulas"));
    // Connected to clicked and not to toggled: setChecked in ShowList emits toggled but not
    // clicked, so showing a list does not write its setting back.
    connect(cbParseFormulas, &QCheckBox::clicked, this, &TListsForm::cbParseFormulasClick);
    simpleLayout->addWidget(txtSimpleList, 1);
    simpleLayout->addWidget(cbParseFormulas);
    PageControl->addWidget(tsSimpleList);
    splitter->addWidget(PageControl);
    // Extra width goes to the right side when the form grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 700});

    // These calls come last because they use the splitter, the navigator actions and the tree
    // built above. Without settings, or with a scheme the map does not know, "Black" is used.
    ApplyColorScheme(Settings() ? qvColorSchemePropertyText.value(Settings()->GetColorScheme(), QStringLiteral("Black"))
                                : QStringLiteral("Black"));
    UpdateNavigator();
    FillTree();
}

TListsForm::~TListsForm()
{
    // A memo group still open here is posted, since no focus-out will come to close it.
    if (FSimpleListGroupOpen) {
        FSimpleListGroupOpen = false;
        PostChanges();
    }
    // Has to run in the destructor's body: the timer, the proxy and the grid it uses are child
    // widgets and objects that the base class destructors delete afterwards.
    ReleaseRows();
    if (ListsForm == this)
        ListsForm = nullptr;
}

// ---- The tree -------------------------------------------------------------------------------

void TListsForm::FillTree()
{
    // During an update the request is just noted; DoEndUpdate then does one fill, however many
    // were asked for.
    if (IsUpdating()) {
        FEditChangedWhileUpdating = true;
        return;
    }
    TqvTreeObject* lists = ListsFolder();
    FMarks.Clear();
    QList<TqvcxTreeListNode*> matched;
    FFilling = true;
    // The guard lasts to the end of the method, so it also covers the expanding after the bulk
    // update.
    auto done = qScopeGuard([this] { FFilling = false; });
    tlLists->MyBeginUpdate();
    {
        // Ends the bulk update at the close of this block, also on the early return below, which
        // leaves an empty tree when there is no Lists folder.
        auto end = qScopeGuard([this] { tlLists->MyEndUpdate(); });
        tlLists->Model()->Clear();
        if (!lists)
            return;
        if (TqvObjectList::Count(lists->Items()) == 0)
            lists->LoadChildren();
        TqvSearchMarks::TOptions options;
        // The search does not read children from storage. AddNodes reads them as it walks down
        // and, without a search text, raises their marks so that they show.
        options.LoadChildren = false;
        FMarks.Search(lists, edtSearch->text(), options);
        for (int i = 0; lists->Items() && i < lists->Items()->Count(); ++i)
            AddNodes(nullptr, lists->Items()->GetItem(i), matched);
    }
    // The views know the nodes once the bulk update has ended.
    tlLists->Model()->Root()->Traverse([this](TqvcxTreeListNode* ANode) {
        // The stored expansion is applied first; the matches below can open more nodes but close
        // none.
        if (TqvTreeObject* o = ANode->GetTreeObject())
            if (o->GetExpandedInTemplatesTree(tlLists))
                tlLists->setExpanded(tlLists->IndexOfNode(ANode), true);
    });
    // Refresh Layout skips this step, which brings the tree back to the expansion the user last
    // left, even with a search text typed.
    if (!FRefreshing)
        for (TqvcxTreeListNode* n : std::as_const(matched)) {
            if (n->Count() > 0)
                tlLists->setExpanded(tlLists->IndexOfNode(n), true);
            tlLists->ExpandTo(n);
        }
}

// Adds a node for the object and then for its children, depth first. An object marked sfSkip ends
// the walk there, so nothing below it is looked at. Matched nodes are collected and not expanded
// here, because the views do not know them until the bulk update ends.
void TListsForm::AddNodes(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject,
                          QList<TqvcxTreeListNode*>& AMatched)
{
    const TqvSearchFlag flag = FMarks.Mark(AObject);
    if (flag == sfSkip)
        return;
    TqvcxTreeListNode* node = tlLists->Model()->AddNode(AParentNode, AObject);
    AObject->ChildListNeeded();
    // Items() is tested on each pass because an object without children may have no list at all.
    for (int i = 0; AObject->Items() && i < AObject->Items()->Count(); ++i) {
        TqvTreeObject* child = AObject->Items()->GetItem(i);
        // Without a search every child loaded now shows.
        if (edtSearch->text().trimmed().isEmpty())
            FMarks.Raise(child, sfAdd);
        AddNodes(node, child, AMatched);
    }
    if (flag == sfMatched)
        AMatched << node;
}

void TListsForm::btnRefreshLayoutClick()
{
    // FillTree reads this flag to leave the matches unexpanded; the guard resets it even if the
    // fill throws.
    FRefreshing = true;
    auto done = qScopeGuard([this] { FRefreshing = false; });
    FillTree();
}

// Focusing a folder leaves the last list on the right, so the shown list and the focused object
// can differ. SaveGridView tests for that.
void TListsForm::FocusedNodeChanged()
{
    TqvTreeObject* o = tlLists->GetFocusedTreeObject();
    if (auto* list = dynamic_cast<TqvList*>(o))
        ShowList(list);
}

// ---- Notifications ----------------------------------------------------------------------------

void TListsForm::DoBeginUpdate() {}

void TListsForm::DoEndUpdate()
{
    if (!FEditChangedWhileUpdating)
        return;
    // Cleared before the fill, because FillTree sets it again if an update is still running, and
    // that request must not be lost.
    FEditChangedWhileUpdating = false;
    FillTree();
}

void TListsForm::ObjectAdded(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    // Objects read in while the tree fills get their nodes from the fill.
    if (o && !FFilling && IsUnderLists(o)) {
        tlLists->TreeObjectAdded(o, ListsFolder());
        tlLists->viewport()->update();
    }
    TqvFormDockForm::ObjectAdded(AObject);
}

// The focus is dropped before the nodes go, both when the focused object itself is removed and
// when it lies below the removed one. Rows are released if the shown list is the removed object,
// which closes its data set and its connection.
void TListsForm::ObjectRemoved(TqvObject* AObject)
{
    if (TqvTreeObject* o = AsTreeObject(AObject)) {
        if (TqvcxTreeListNode* f = tlLists->FocusedNode())
            if (f->GetTreeObject() == o || (o && f->GetTreeObject() && f->GetTreeObject()->HasAsParent(o)))
                tlLists->SetFocusedNode(nullptr);
        tlLists->MyBeginUpdate();
        tlLists->TreeObjectRemoved(o);
        tlLists->MyEndUpdate();
        if (FShownList.Get() == o)
            ReleaseRows();
    }
    TqvFormDockForm::ObjectRemoved(AObject);
}

// A new connection string or SQL text on the focused list makes its rows out of date, so the list
// is shown again from the start. Writes coming from the memo are left out through
// FSettingSimpleList.
void TListsForm::ObjectChanged(TqvObject* AObject)
{
    if (auto* p = dynamic_cast<TqvProperty*>(AObject)) {
        TqvTreeObject* owner = p->Owner();
        if (owner && owner == tlLists->GetFocusedTreeObject() && !FSettingSimpleList &&
            (p->NameFlatIs(QStringLiteral("CONNECTIONSTRING")) || p->GetName() == QStringLiteral("SQL")))
            if (auto* list = dynamic_cast<TqvList*>(owner))
                ShowList(list);
    } else if (TqvTreeObject* o = AsTreeObject(AObject)) {
        if (IsUnderLists(o))
            tlLists->TreeObjectChanged(o);
    }
    TqvFormDockForm::ObjectChanged(AObject);
}

void TListsForm::ObjectOrderChanged(TqvObject* AObject)
{
    if (TqvTreeObject* o = AsTreeObject(AObject))
        if (IsUnderLists(o))
            tlLists->TreeObjectOrderChanged(o);
}

// Only "Color Scheme", in any letter case, matters here; null and other settings are ignored.
void TListsForm::SettingChanged(TqvProperty* AProp)
{
    if (!AProp || AProp->GetName().compare(QStringLiteral("Color Scheme"), Qt::CaseInsensitive) != 0)
        return;
    ApplyColorScheme(AProp->GetResultText());
}

// The navigation bar gets any scheme name, but the splitter has colours for Black and Blue alone.
// With another name the handles keep the colours they have.
void TListsForm::ApplyColorScheme(const QString& AScheme)
{
    dxNavBar->SetColorScheme(AScheme);
    QColor end;
    // In a BGR number the lowest byte is red: 13617604 is 0xCFC9C4, which gives red 0xC4, green
    // 0xC9 and blue 0xCF.
    if (AScheme.compare(QLatin1String("Black"), Qt::CaseInsensitive) == 0)
        end = QColor(0xC4, 0xC9, 0xCF); // 13617604 as BGR
    else if (AScheme.compare(QLatin1String("Blue"), Qt::CaseInsensitive) == 0)
        end = QColor(0xB7, 0xD7, 0xFF); // 16766903 as BGR
    if (!end.isValid())
        return;
    // Starts at 1 because a QSplitter's handle 0 is always hidden.
    for (int i = 1; i < splitter->count(); ++i)
        if (TqvGradientSplitterHandle* h = splitter->GradientHandle(i))
            h->SetColors(Qt::white, end);
}

void TListsForm::RefreshForm() { btnRefreshLayoutClick(); }

// The result may be a folder as well as a list; with nothing focused, AObject becomes null and the
// result is false.
bool TListsForm::GetSelectedObject(TqvTreeObject*& AObject)
{
    AObject = tlLists->GetFocusedTreeObject();
    return AObject != nullptr;
}

// ---- Commands ---------------------------------------------------------------------------------

void TListsForm::btnNewClick()
{
    if (TqvTreeObject* created = TNewListForm::Execute(this)) {
        // Focusing the new node also shows the new list on the right, through FocusedNodeChanged.
        // A search text can keep the object out of the tree, so the node is tested.
        if (TqvcxTreeListNode* n = tlLists->Model()->FindTreeObject(created))
            tlLists->SetFocusedNode(n);
    }
}

void TListsForm::btnDeleteClick()
{
    // No node is touched here; ObjectRemoved takes them out once the object is really gone.
    if (TqvTreeObject* o = tlLists->GetFocusedTreeObject())
        o->QueryDelete();
}

void TListsForm::btnPropertiesClick()
{
    if (TqvTreeObject* o = tlLists->GetFocusedTreeObject())
        o->DoEdit(cListsName);
}

// The plain command puts the folder beside the focused object, just below it, and As Sub-Item puts
// it inside, at the bottom. With nothing focused both put it at the bottom of Lists, which is
// created if needed. Cancelling the name query returns before a change group is opened.
void TListsForm::NewFolder(bool AAsSubItem)
{
    AddToActionLog(AAsSubItem ? QStringLiteral("New Folder As Sub-Item button clicked in Lists Window")
                              : QStringLiteral("New Folder button clicked in Lists Window"));
    QString name;
    if (!DialogService()->InputQuery(QStringLiteral("New Folder"), QStringLiteral("Enter the name of the new folder:"),
                                     name))
        return;
    // A blank name is not refused but replaced, so "  " gives "New Folder".
    if (name.trimmed().isEmpty())
        name = QStringLiteral("New Folder");
    TqvcxTreeListNode* focused = tlLists->FocusedNode();
    TqvTreeObject* target = focused ? focused->GetTreeObject() : nullptr;
    TMoveAction placement = AAsSubItem ? maIntoBottom : maBelow;
    TqvTreeObject* created = nullptr;
    NewChangeGroup(QStringLiteral("New") + QStringLiteral(" Folder"));
    // PostChanges has to run even if the creation throws, or the group would stay open and take in
    // later changes.
    withFinally(
        [&] {
            if (!target) {
                target = NeedListsFolder();
                placement = maIntoBottom;
            }
            created = TqvTreeObject::NewAt(TqvFolder::StaticClass(), target, QStringLiteral("Folder"), name, placement);
        },
        [&] { PostChanges(); });
    // Opens the focused node so that a sub-item is visible before it gets the focus. This counts
    // as the user's expanding, as FFilling is not set.
    if (focused)
        tlLists->setExpanded(tlLists->IndexOfNode(focused), true);
    if (created)
        if (TqvcxTreeListNode* n = tlLists->Model()->FindTreeObject(created))
            tlLists->SetFocusedNode(n);
}

void TListsForm::btnErrorClick() { pnlError->hide(); }

// The message stays until the X button is clicked or another list is shown, and a second error
// replaces the first.
void TListsForm::ShowError(const QString& AText)
{
    lblError->setText(AText);
    pnlError->show();
}

// ---- The simple list -------------------------------------------------------------------------

bool TListsForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The events are just observed and go on to the base class, so the memo behaves as usual.
    // Losing the focus posts the group that typing opened.
    if (AWatched == txtSimpleList) {
        if (AEvent->type() == QEvent::FocusIn) {
            txtSimpleListChanged = false;
        } else if (AEvent->type() == QEvent::FocusOut && FSimpleListGroupOpen) {
            FSimpleListGroupOpen = false;
            PostChanges();
        }
    }
    return TqvFormDockForm::eventFilter(AWatched, AEvent);
}

void TListsForm::SimpleListTextChanged()
{
    // Text that ShowList puts into the memo also arrives here and must not be written back as an
    // edit.
    if (FSettingSimpleList)
        return;
    txtSimpleListChanged = true;
    auto* list = dynamic_cast<TqvSimpleList*>(tlLists->GetFocusedTreeObject());
    if (!list)
        return;
    // One group holds every keystroke of one visit of the memo; it opens
    // with the first one, so a visit without typing leaves no group.
    if (!FSimpleListGroupOpen) {
        FSimpleListGroupOpen = true;
        NewChangeGroup(QStringLiteral("Simple List Edited"));
    }
    // While this is set, ObjectChanged does not show the list again for changes the write below
    // causes, which would replace the memo's text under the cursor.
    FSettingSimpleList = true;
    auto done = qScopeGuard([this] { FSettingSimpleList = false; });
    list->Properties()->SetValue(QStringLiteral("List"), Value(txtSimpleList->toPlainText()),
                                 TqvMemoProperty::StaticClass(), QStringLiteral("Item"), true);
}

void TListsForm::cbParseFormulasClick()
{
    auto* list = dynamic_cast<TqvSimpleList*>(tlLists->GetFocusedTreeObject());
    if (!list)
        return;
    NewChangeGroup(QStringLiteral("Parse Formulas Checked"));
    withFinally([&] { list->SetParseFormulas(cbParseFormulas->isChecked()); }, [] { PostChanges(); });
}

// ---- Showing a list ---------------------------------------------------------------------------

TqvList* TListsForm::ShownList() const { return dynamic_cast<TqvList*>(FShownList.Get()); }

// Takes down what ShowList built, from the view side to the database: the proxy lets go of its
// source, then the models go, then the data set that FDataSetModel points to, then the connection
// that FTableModel used. It may be called with nothing shown. Row edits not yet posted go with the
// table model.
void TListsForm::ReleaseRows()
{
    // A save still waiting for the old list must not fire once another list is in the grid.
    FViewSaveTimer->stop();
    FilterProxy->setSourceModel(nullptr);
    delete FDataSetModel;
    FDataSetModel = nullptr;
    delete FTableModel;
    FTableModel = nullptr;
    FDataSet.reset();
    if (!FEditConnectionName.isEmpty()) {
        // Qt wants no queries or handles left on a connection when it is removed, so the table
        // model is deleted earlier and this handle is a temporary that ends with the statement.
        // The false keeps the call from opening a closed connection.
        QSqlDatabase::database(FEditConnectionName, false).close();
        QSqlDatabase::removeDatabase(FEditConnectionName);
        FEditConnectionName.clear();
    }
    FShownList = nullptr;
    UpdateNavigator();
}

// Shows a list from scratch, also when it is already the shown one, which rereads its rows. A
// simple list fills the memo and returns early; any other goes to the grid, if possible over an
// editable table and otherwise over its data set.
void TListsForm::ShowList(TqvList* AList)
{
    if (!AList)
        return;
    pnlError->hide();
    // Filling the grid and sizing its columns sends the same header signals as the user's
    // dragging; this keeps them from starting a save.
    FRestoringView = true;
    auto restoring = qScopeGuard([this] { FRestoringView = false; });
    // Must come before the assignment below, because it sets FShownList to null.
    ReleaseRows();
    FShownList = AList;
    // FDataSet owns the result. It can be null, in which case the grid stays empty.
    FDataSet.reset(AList->MakeDataSet());
    if (auto* simple = dynamic_cast<TqvSimpleList*>(AList)) {
        PageControl->setCurrentWidget(tsSimpleList);
        FSettingSimpleList = true;
        auto done = qScopeGuard([this] { FSettingSimpleList = false; });
        txtSimpleList->setPlainText(simple->Properties()->GetFormulaFlat(QStringLiteral("LIST")));
        cbParseFormulas->setChecked(simple->ParseFormulas());
        return;
    }
    PageControl->setCurrentWidget(tsDBList);
    bool opened = false;
    if (FDataSet) {
        // A failed open is shown in the error bar and the form goes on with an empty grid, so the
        // list can still be selected and its properties corrected.
        try {
            FDataSet->Close();
            FDataSet->Open();
            opened = true;
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    // Editing is tried only after the list itself has opened. If the table cannot be edited, the
    // rows come from the data set and are read-only; an error from the table's select stays
    // visible above them.
    if (opened && !OpenTableForEditing(AList)) {
        FDataSetModel = new TqvDataSetTableModel(this);
        FDataSetModel->SetDataSet(FDataSet.get());
        FilterProxy->setSourceModel(FDataSetModel);
    }
    // The order counts from here on: the filter edits need the columns of the new source, the
    // stored view fills those edits, and its widths must come after the fitted ones to replace
    // them.
    BuildFilterRow();
    gridDBTableView->resizeColumnsToContents();
    const QByteArray view = ReadStreamProperty(AList, cViewData);
    if (!view.isEmpty())
        RestoreGridView(view);
    UpdateNavigator();
    PlaceFilterRow();
}

// Gives the grid a writable table model when the list belongs to a TqvMSAccessListStorage. False
// means nothing was put under the proxy, and ShowList then falls back to the data set.
bool TListsForm::OpenTableForEditing(TqvList* AList)
{
    auto* storage = dynamic_cast<TqvMSAccessListStorage*>(AList->Parent());
    if (!storage)
        return false;
    QSqlDatabase db;
    // Also fills FEditConnectionName, by which ReleaseRows later closes and removes the
    // connection. No table name means no editing.
    const QString table = OpenListTableConnection(storage, AList->GetName(), FEditConnectionName, db);
    if (table.isEmpty())
        return false;
    FTableModel = new QSqlTableModel(this, db);
    // Edits stay in the model until PostRows submits them or CancelRows drops them; moving to
    // another row does not write.
    FTableModel->setEditStrategy(QSqlTableModel::OnManualSubmit);
    FTableModel->setTable(table);
    // After a failed select the model is deleted here, but the connection stays until the next
    // ReleaseRows.
    if (!FTableModel->select()) {
        ShowError(FTableModel->lastError().text());
        delete FTableModel;
        FTableModel = nullptr;
        return false;
    }
    // QSqlTableModel may load rows in blocks. All are fetched so that the filters see the whole
    // table and InsertRow's row count is its real end.
    while (FTableModel->canFetchMore())
        FTableModel->fetchMore();
    FilterProxy->setSourceModel(FTableModel);
    return true;
}

// The row buttons and editing in the cells go on and off together, so a read-only list offers
// neither. The page buttons are left alone, as moving works for any list.
void TListsForm::UpdateNavigator()
{
    const bool editable = RowsEditable();
    for (QAction* a : {navInsert, navDelete, navPost, navCancel})
        a->setEnabled(editable);
    gridDBTableView->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                    QAbstractItemView::AnyKeyPressed
                                              : QAbstractItemView::NoEditTriggers);
}

// ---- The grid ---------------------------------------------------------------------------------

void TListsForm::BuildFilterRow()
{
    // The old edits belong to the columns of the last source. In the new list, position c is the
    // proxy column c, whatever place the user drags that column to.
    qDeleteAll(FilterEdits);
    FilterEdits.clear();
    const int columns = FilterProxy->columnCount();
    for (int c = 0; c < columns; ++c) {
        auto* e = new QLineEdit(FilterRow);
        e->setObjectName(QStringLiteral("Filter%1").arg(c));
        e->setPlaceholderText(QStringLiteral("Filter"));
        connect(e, &QLineEdit::textChanged, this, [this, c](const QString& AText) {
            FilterProxy->SetColumnFilter(c, AText);
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        e->show();
        FilterEdits << e;
    }
}

// Goes through the edit when there is one, so that its text and the filter agree; its textChanged
// then sets the proxy. A column outside the list gives null from value() and goes straight to the
// proxy.
void TListsForm::SetColumnFilter(int AColumn, const QString& AText)
{
    if (QLineEdit* e = FilterEdits.value(AColumn))
        e->setText(AText);
    else
        FilterProxy->SetColumnFilter(AColumn, AText);
}

void TListsForm::PlaceFilterRow()
{
    QHeaderView* h = gridDBTableView->horizontalHeader();
    // The distance from the filter row's left edge to the grid's cells, mainly the width of the
    // vertical header. With an offset of 30, a column at 100 gets its edit at 130; scrolled right
    // by 50, the column is at 50 and the edit at 80.
    const int offset = gridDBTableView->viewport()->mapTo(FilterRow->parentWidget(), QPoint(0, 0)).x() -
                       FilterRow->geometry().left();
    for (int c = 0; c < FilterEdits.size(); ++c) {
        QLineEdit* e = FilterEdits[c];
        if (h->isSectionHidden(c)) {
            e->hide();
            continue;
        }
        e->setGeometry(offset + h->sectionViewportPosition(c), 0, h->sectionSize(c), FilterRow->height());
        e->show();
    }
}

// Columns are recorded in logical order with their header text, since RestoreGridView finds them
// by that text and not by number.
QByteArray TListsForm::GridView() const
{
    TqvListsGridView v;
    QHeaderView* h = gridDBTableView->horizontalHeader();
    for (int c = 0; c < FilterProxy->columnCount(); ++c) {
        TqvListsGridView::TColumn col;
        col.Field = FilterProxy->headerData(c, Qt::Horizontal).toString();
        col.VisualIndex = h->visualIndex(c);
        col.Width = h->sectionSize(c);
        col.Filter = FilterProxy->ColumnFilter(c);
        v.Columns << col;
    }
    return v.Encode();
}

// Applies a stored layout to the present columns. Data that does not decode changes nothing, a
// stored column that no longer exists is skipped, and a new column keeps its fitted width.
void TListsForm::RestoreGridView(const QByteArray& AData)
{
    TqvListsGridView v;
    if (!v.Decode(AData))
        return;
    QHeaderView* h = gridDBTableView->horizontalHeader();
    // ShowList calls this with the flag already set, so the old value is put back instead of
    // false; otherwise the rest of ShowList could start a save.
    const bool saved = FRestoringView;
    FRestoringView = true;
    auto done = qScopeGuard([this, saved] { FRestoringView = saved; });
    QList<QPair<int, int>> order; // visual index, logical column
    for (const TqvListsGridView::TColumn& col : std::as_const(v.Columns)) {
        int logical = -1;
        for (int c = 0; c < FilterProxy->columnCount(); ++c)
            if (FilterProxy->headerData(c, Qt::Horizontal).toString().compare(col.Field, Qt::CaseInsensitive) == 0)
                logical = c;
        if (logical < 0)
            continue;
        // A stored width of 0 is not applied, so the column keeps the width it has.
        if (col.Width > 0)
            h->resizeSection(logical, col.Width);
        SetColumnFilter(logical, col.Filter);
        order << qMakePair(col.VisualIndex, logical);
    }
    // Moving from the leftmost target to the right leaves columns already placed where they are.
    // For columns A B C stored as C, A, B, moving C to 0 gives C A B, and the moves of A to 1 and
    // B to 2 change nothing.
    std::sort(order.begin(), order.end());
    // The bound handles a layout saved with more columns: a stored place 9 in a grid of 4 becomes
    // 3.
    for (const auto& o : std::as_const(order))
        h->moveSection(h->visualIndex(o.second), qBound(0, o.first, h->count() - 1));
}

void TListsForm::SaveGridView()
{
    FViewSaveTimer->stop();
    TqvTreeObject* list = FShownList.Get();
    // Saves only while the shown list is also the focused object, so a late timer cannot change a
    // list the user has left.
    if (!list || list != tlLists->GetFocusedTreeObject())
        return;
    const QByteArray data = GridView();
    // An unchanged layout, such as a column dragged away and back, makes no change group.
    if (data == ReadStreamProperty(list, cViewData))
        return;
    NewChangeGroup(QStringLiteral("Grid Layout Change"));
    withFinally(
        [&] {
            WriteStreamProperty(list, cViewData, data);
            // The property is locked and hidden after the write, since the write may be what
            // creates it.
            if (TqvProperty* p = list->Properties()->ByName(cViewData)) {
                p->SetSystemLocked(true);
                p->SetSystemHidden(true);
            }
        },
        [] { PostChanges(); });
}

// ---- The navigator ------------------------------------------------------------------------------

void TListsForm::PriorPage()
{
    // A page is the number of default-height rows that fit, at least one so that a very low grid
    // still moves. With 400 pixels and rows of 20 a page is 20 rows, and from row 5 the result is
    // max(0, -15), the first row.
    const int rows = std::max(1, gridDBTableView->viewport()->height() / gridDBTableView->verticalHeader()->defaultSectionSize());
    const int row = std::max(0, gridDBTableView->currentIndex().row() - rows);
    if (FilterProxy->rowCount() > 0)
        gridDBTableView->setCurrentIndex(FilterProxy->index(row, std::max(0, gridDBTableView->currentIndex().column())));
}

void TListsForm::NextPage()
{
    const int rows = std::max(1, gridDBTableView->viewport()->height() / gridDBTableView->verticalHeader()->defaultSectionSize());
    // With 50 rows and a page of 20, row 45 goes to 49, the last. An empty grid gives -1, which
    // the test below leaves out. Without a current cell the row is -1 and the move lands on row
    // 19.
    const int row = std::min(FilterProxy->rowCount() - 1, gridDBTableView->currentIndex().row() + rows);
    if (row >= 0)
        gridDBTableView->setCurrentIndex(FilterProxy->index(row, std::max(0, gridDBTableView->currentIndex().column())));
}

// Appends a blank row that exists just in the model until PostRows submits it.
void TListsForm::InsertRow()
{
    if (!FTableModel)
        return;
    const int row = FTableModel->rowCount();
    if (!FTableModel->insertRow(row))
        return;
    // A filter can hide the blank row; it then has no place in the proxy, and the current cell
    // stays where it was.
    const QModelIndex at = FilterProxy->mapFromSource(FTableModel->index(row, 0));
    if (at.isValid())
        gridDBTableView->setCurrentIndex(at);
}

// Submits all waiting edits and repeats on Retry. Any other answer drops every waiting edit, not
// just the failing row, and returns false, as does a list without an editable table.
bool TListsForm::PostRows()
{
    if (!FTableModel)
        return false;
    // Taking the focus from an open cell editor makes it hand its text over.
    gridDBTableView->setFocus();
    while (!FTableModel->submitAll()) {
        const QString message = FTableModel->lastError().text();
        if (DialogService()->MessageDlg(message, mtError, mbOK | mbRetry) != mrRetry) {
            FTableModel->revertAll();
            return false;
        }
    }
    return true;
}

// Drops the waiting edits of all rows, not just those of the current one.
void TListsForm::CancelRows()
{
    if (FTableModel)
        FTableModel->revertAll();
}

void TListsForm::DeleteRow()
{
    if (!FTableModel)
        return;
    // The current row is a proxy row: with a filter set, row 0 in the grid may be row 7 of the
    // table, so it is mapped before the removal.
    const QModelIndex at = FilterProxy->mapToSource(gridDBTableView->currentIndex());
    if (!at.isValid())
        return;
    FTableModel->removeRow(at.row());
    // With manual submit, removeRow just marks the row. Posting at once carries the deletion out
    // and sends other waiting edits along; if it fails and is not retried, the row comes back.
    PostRows();
}

void RegisterListsForm()
{
    // The lambda is handed over to run later, so the dock form is registered when the registrars
    // are called and not here.
    AddDockFormRegistrar([] { RegisterDockForm(&ListsForm, dlHomeScreen, 50); });
}
