/*
 * Shows the job's takeoff as a configurable grid beside a tree of saved report views kept under
 * the Reports folder. Focusing a view in the tree loads its columns, arrangement, print settings
 * and styles, and then refills the grid. Layout changes made in the grid go back into the loaded
 * view. A few flags hold the parts together: they mute the focus and layout handlers while code,
 * not the user, moves things, and stop a fill from starting inside another. Cell edits run in
 * undoable change groups, and model notifications keep the tree and the rows in step with the
 * objects.
 */
#include "estimating/reports/ReportsForm.h"

#include "estimating/reports/ReportsColumnsForm.h"
#include "estimating/reports/qvReportPrinting.h"
#include "estimating/qvTreeListActions.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvFormatFloat.h"
#include "base/qvLocalize.h"
#include "base/qvNumberFormat.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "platform/qvKeys.h"
#include "shell/qvImageLists.h"
#include "shell/forms/qvNavBar.h"
#include "workspace/sidebars/TreeListColumnsForm.h"
#include "workspace/sidebars/qvGradientSplitter.h"
#include "pages/qvColors.h"
#include "model/qvProgress.h"

#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QDataStream>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

// The window registered as a dock form. RegisterReportsForm hands out the address of this pointer,
// and the destructor sets it back to null.
TReportsForm* ReportsForm = nullptr;

namespace {
// Used both to recognise a view in the tree and as the type given to a newly created one, so the
// two must stay the same text.
const QString cReportType = QStringLiteral("Report");
const QString cReportsLastLayout = QStringLiteral("Reports\\LastLoadedLayout");
// Written as the first value of the Styles stream and compared on reading, so that bytes of
// another kind are refused instead of being taken for colours.
const quint32 cStylesMark = 0x51565354;   // "QVST"

// Accepts a null object, so callers can pass the result of a lookup straight in.
bool IsReport(const TqvTreeObject* AObject) { return AObject && AObject->IsType(cReportType); }

// The last loaded view is a setting of the user's, outside the undo history.
QDataStream& Versioned(QDataStream& AStream)
{
    // Readers and writers of view streams go through this one version. Changing it for one side
    // alone, or for views already stored, could make fonts and other Qt values unreadable.
    AStream.setVersion(QDataStream::Qt_6_4);
    return AStream;
}

// A cell of a property column is drawn by the property it shows where the
// property draws its result itself (a colour, a picture).
class TReportsCellPainter : public TqvWorkAreaCellPainter
{
public:
    using TqvWorkAreaCellPainter::TqvWorkAreaCellPainter;

protected:
    TqvProperty* CaptionProperty(const QModelIndex& AIndex) const override
    {
        // Null here means that no property draws the cell. Units columns, formula columns and the
        // key column (not Customizable) show values that do not come from a property named by the
        // caption.
        const TqvcxGridColumn* g = AsGridColumn(FList->Column(AIndex.column()));
        if (!g || g->IsUnitsColumn || !g->Formula.isEmpty() || !g->Customizable)
            return nullptr;
        return TqvcxTreeListControlPainter::CaptionProperty(AIndex);
    }
    // The grid's own look: the view's styles colour the cells.
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override
    {
        // The qualified call passes over the style handling of the direct base class, whose
        // colours would otherwise mix with those set by ApplyStyles.
        TqvcxTreeListControlPainter::initStyleOption(AOption, AIndex);
    }
};
}

TqvTreeObject* ReportsFolder(bool ACreate)
{
    // Returns null when there is no root object, or when the folder is absent and ACreate is
    // false. Callers that only read pass false, so that looking at the window adds nothing to the
    // job; callers that create pass true inside their change group.
    TqvTreeObject* root = RootObject();
    if (!root)
        return nullptr;
    if (TqvTreeObject* f = root->Items()->ByName(QStringLiteral("Reports")))
        return f;
    return ACreate ? root->ForceFolders(QStringLiteral("Reports")) : nullptr;
}

// ---- Construction ---------------------------------------------------------------------------

TReportsForm::TReportsForm(QWidget* AMainForm) : TqvWorkAreaForm(AMainForm, 80)
{
    setWindowTitle(QStringLiteral("Reports"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new TqvGradientSplitter(Qt::Horizontal, this);
    Splitter = splitter;
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    // Left: the report views.
    NavBarLeft = new TqvNavBar(splitter);
    SetSchemeTargets({NavBarLeft}, splitter);
    NavBarLeft->setObjectName(QStringLiteral("NavBarLeft"));
    TqvNavBarGroup* left = NavBarLeft->AddGroup();
    left->setObjectName(QStringLiteral("NavBarReportViews"));
    left->SetCaption(QStringLiteral("Report Views"));
    QVBoxLayout* leftLayout = AddGroupPanel(left, QString());
    QWidget* leftPanel = leftLayout->parentWidget();
    tbViews = new QToolBar(leftPanel);
    tbViews->setObjectName(QStringLiteral("tbViews"));
    // Makes one toolbar command: the object name identifies the action, and the handler is kept by
    // the connection, so passing a temporary lambda is fine.
    const auto action = [this](QToolBar* ABar, const char* AName, const QString& ACaption,
                               const std::function<void()>& AHandler) {
        QAction* a = ABar->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, AHandler);
        return a;
    };
    tbNewFolder = action(tbViews, "tbNewFolder", QStringLiteral("New Folder"), [this] { tbNewFolderClick(); });
    btnSaveReport = action(tbViews, "btnSaveReport", QStringLiteral("Save Report"), [this] { btnSaveReportClick(); });
    btnAddReport = action(tbViews, "btnAddReport", QStringLiteral("Add Report"), [this] { btnAddReportClick(); });
    btnDeleteReport = action(tbViews, "btnDeleteReport", QStringLiteral("Delete Report"), [this] {
        AddToActionLog(QStringLiteral("Delete button clicked in Reports Sidebar Toolbar"));
        btnDeleteReportClick();
    });
    btnRefreshLayout = action(tbViews, "btnRefreshLayout", QStringLiteral("Refresh Layout"), [this] { ReloadViewTree(); });
    btnProperties = action(tbViews, "btnProperties", QStringLiteral("Properties"), [this] { btnPropertiesClick(); });
    // The narrow layout panel shows pictures, so every command stays in view.
    ShowToolBarIcons(tbViews, 16, false);
    leftLayout->addWidget(tbViews);
    tlReport = new TqvcxTreeList(leftPanel);
    tlReport->setObjectName(QStringLiteral("tlReport"));
    TqvcxTreeListColumn* name = tlReport->AddColumn(QStringLiteral("Name"));
    name->Tag = 1; // the object names, filled here
    tlReport->setHeaderHidden(true);
    // Dragging is off, so views cannot be moved about in this tree by mouse.
    tlReport->SetAllowDragMove(false);
    tlReport->setContextMenuPolicy(Qt::CustomContextMenu);
    leftLayout->addWidget(tlReport);
    ViewMenu = new QMenu(this);
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    ViewMenu->addAction(QStringLiteral("Properties"), this, [this] { btnPropertiesClick(); });
    ViewMenu->addAction(QStringLiteral("Delete"), this, [this] {
        AddToActionLog(QStringLiteral("Delete button clicked in Reports Sidebar Toolbar"));
        btnDeleteReportClick();
    });
    connect(tlReport, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { ViewMenu->popup(tlReport->viewport()->mapToGlobal(APos)); });
    // Loading a view hangs on this signal alone. Code that rebuilds the tree or moves its focus
    // sets FFocusHandlerAttached to false first, or each step would load a view over the current
    // grid.
    connect(tlReport->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (FFocusHandlerAttached)
            tlReportFocusedNodeChanged();
    });
    // Remembers open branches by GUID and not by node, because ReloadViewTree throws the nodes
    // away and makes new ones. A node without an object is left out.
    const auto expandedChanged = [this](const QModelIndex& AIndex, bool AExpanded) {
        TqvcxTreeListNode* n = tlReport->Model()->NodeOfIndex(AIndex);
        if (TqvTreeObject* o = n ? n->GetTreeObject() : nullptr) {
            if (AExpanded)
                FExpanded.insert(o->GetGUID());
            else
                FExpanded.remove(o->GetGUID());
        }
    };
    connect(tlReport, &QTreeView::expanded, this, [expandedChanged](const QModelIndex& I) { expandedChanged(I, true); });
    connect(tlReport, &QTreeView::collapsed, this,
            [expandedChanged](const QModelIndex& I) { expandedChanged(I, false); });
    splitter->addWidget(NavBarLeft);

    // Centre: the actions, the loaded view's path, the filter box, the grid
    // and its footer.
    auto* centre = new QWidget(splitter);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    ReportActions = new QToolBar(centre);
    ReportActions->setObjectName(QStringLiteral("ReportActions"));
    btnEditColumns = action(ReportActions, "btnEditColumns", QStringLiteral("Columns"), [this] { btnColumnsClick(); });
    btnLoadData = action(ReportActions, "btnLoadData", QStringLiteral("Refresh Data"), [this] { ReloadData(); });
    btnExpandAll = action(ReportActions, "btnExpandAll", QStringLiteral("Expand All"), [this] { cxGrid1->expandAll(); });
    btnCollapseAll = action(ReportActions, "btnCollapseAll", QStringLiteral("Collapse All"),
                            [this] { cxGrid1->collapseAll(); });
    CreateOutputActions();
    ShowToolBarIcons(ReportActions, 16, true);
    ShowToolBarIcons(ExportActions, 16, true);
    centreLayout->addWidget(ReportActions);
    centreLayout->addWidget(ExportActions);
    Label1 = new QLabel(cLayoutNotSaved, centre);
    Label1->setObjectName(QStringLiteral("Label1"));
    centreLayout->addWidget(Label1);
    cxGrid1 = new TqvcxTreeList(centre);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // Must be set before the first column is added: the code below reads formula and units fields
    // through AsGridColumn, which needs columns of this class.
    cxGrid1->Model()->ColumnClass = [] { return std::make_unique<TqvcxGridColumn>(); };
    cxGrid1->setItemDelegate(new TReportsCellPainter(cxGrid1));
    cxGrid1->SetFlatGrid(true);
    cxGrid1->SetShowFooter(true);
    cxGrid1->SetShowPlusIfTreeObjectHasChildren(false);
    cxGrid1->SetAllowDragMove(false);
    // Data and group rows are sized by dragging a row's lower edge.
    cxGrid1->RowSizing = true;
    cxGrid1->setExpandsOnDoubleClick(false);
    // A click on an already selected cell or the edit key starts an editor. A double click does
    // not, since it opens the object's own dialog in GridDoubleClicked.
    cxGrid1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    cxGrid1->header()->setStretchLastSection(false);
    // The flag is looked up at the time of the call, so loading a view can silence
    // GridLayoutChanged without taking the handler off.
    cxGrid1->OnLayoutChanged = [this](TqvcxTreeList*) {
        if (FLayoutHandlerAttached)
            GridLayoutChanged();
    };
    cxGrid1->OnFooterContextMenu = [this](TqvcxTreeList*, int AColumn, const QPoint& APos) {
        ShowFooterPopup(AColumn, APos);
    };
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this, &TReportsForm::GridDoubleClicked);
    // An editor closed without writing cancels what its start changed.
    connect(cxGrid1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // The exchange sets FEditGroup to 0 before the cancel runs, so a nested call finds nothing
        // left to cancel. After a committed edit CellEdited has already set it to 0, and this does
        // nothing.
        if (FEditGroup)
            CancelChangeGroup(std::exchange(FEditGroup, 0));
    });
    centreLayout->addWidget(cxGrid1->FilterBox());
    cxGrid1->FilterBox()->show();
    centreLayout->addWidget(cxGrid1, 1);
    centreLayout->addWidget(cxGrid1->Footer());
    splitter->addWidget(centre);
    // Extra width goes to the centre pane when the window grows; the view list keeps its size.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 800});
    ColorSplitterHandles(splitter);
    FooterPopup = new QMenu(this);
    FooterPopup->setObjectName(QStringLiteral("FooterPopup"));

    // The hidden key column, then the design columns a first view replaces.
    colData_System = NewGridColumn(QStringLiteral("colData_System"), QStringLiteral("Data"));
    colData_System->Tag = 1; // filled with each row's GUID here
    colData_System->Customizable = false;
    // NewGridColumn has just attached the window's handlers. The key must be neither edited nor
    // formatted, so these two are taken off again.
    colData_System->GetPropertiesForEdit = nullptr;
    colData_System->GetDisplayText = nullptr;
    cxGrid1->setColumnHidden(0, true);
    CreateDesignColumns();
    // Created without a layout change of the user's.
    FLayoutHandlerAttached = false;
    btnSaveReport->setEnabled(false);
    // The window is not visible while it is being built, so this call only marks the data as not
    // valid. The tree is filled from FormShow.
    ReloadViewTree();
}

TReportsForm::~TReportsForm()
{
    // Cleared only when the global points to this very window, so destroying another instance
    // leaves it alone.
    if (ReportsForm == this)
        ReportsForm = nullptr;
}

TqvcxGridColumn* TReportsForm::NewGridColumn(const QString& ABaseName, const QString& ACaption)
{
    // Names are gathered before the new column is added, so that its own name is not among those
    // already taken.
    QStringList taken;
    for (int i = 0; i < cxGrid1->ColumnCount(); ++i)
        taken << cxGrid1->Column(i)->Name;
    auto* c = AsGridColumn(cxGrid1->AddColumn(ACaption));
    c->Name = UniqueColumnName(ABaseName, taken);
    AttachColumnEvents(c);
    return c;
}

void TReportsForm::CreateDesignColumns()
{
    // These columns stand until a view is loaded, and remain in use when there is no view at all.
    // GetPropertiesForEdit looks properties up by caption, so the captions double as property
    // names.
    const struct
    {
        const char* Name;
        const char* Caption;
        bool Number;
    } columns[] = {{"cxGrid1TableView1ItemPath", "ItemPath", false},
                   {"cxGrid1TableView1Name", "Name", false},
                   {"cxGrid1TableView1Qty", "Qty", true},
                   {"cxGrid1TableView1PriceEach", "Price Each", true},
                   {"cxGrid1TableView1PriceTotal", "Price Total", true}};
    for (const auto& d : columns) {
        TqvcxGridColumn* c = NewGridColumn(QString::fromLatin1(d.Name), QString::fromLatin1(d.Caption));
        if (d.Number) {
            c->SetValueTypeName(QStringLiteral("Float"));
            c->Alignment = Qt::AlignRight;
        }
    }
    // Index 1 holds because the key column is 0 and ItemPath is the first entry of the table
    // above.
    cxGrid1->setColumnHidden(1, true); // ItemPath
}

void TReportsForm::AttachColumnEvents(TqvcxTreeListColumn* AColumn)
{
    // The handlers capture the column by pointer. They are stored in that same column and go with
    // it, so the pointer holds as long as they can be called through it.
    AColumn->GetPropertiesForEdit = [this, AColumn](TqvcxTreeListNode* ANode) {
        return GetPropertiesForEdit(AColumn, ANode);
    };
    AColumn->GetDisplayText = [this, AColumn](TqvcxTreeListNode* ANode, const QVariant& AValue) {
        return GetDisplayText(AColumn, ANode, AValue);
    };
    AColumn->OnEdited = [this, AColumn](TqvcxTreeListNode* ANode, const QString& AText) {
        CellEdited(AColumn, ANode, AText);
    };
}

void TReportsForm::FreeColumnsButData()
{
    // Runs from the last column down, because deleting one shifts the indexes of those after it.
    for (int i = cxGrid1->ColumnCount() - 1; i >= 0; --i)
        if (cxGrid1->Column(i) != colData_System)
            cxGrid1->Model()->DeleteColumn(cxGrid1->Column(i));
}

void TReportsForm::Localize()
{
    TqvFormDockForm::Localize();
    setWindowTitle(rs(6000, QStringLiteral("Reports")));
    btnEditColumns->setText(rs(6001, QStringLiteral("Columns")));
    btnEditColumns->setToolTip(rs(6002, QStringLiteral("Columns")));
    btnLoadData->setText(rs(6009, QStringLiteral("Refresh Data")));
    btnLoadData->setToolTip(rs(6010, QStringLiteral("Refresh Data")));
    // The view commands get only a new tooltip here, as their toolbar shows pictures, while the
    // grid commands above get a text as well.
    btnSaveReport->setToolTip(rs(6020, QStringLiteral("Save Report")));
    btnAddReport->setToolTip(rs(6021, QStringLiteral("Add Report")));
    btnDeleteReport->setToolTip(rs(6022, QStringLiteral("Delete Report")));
    tbNewFolder->setToolTip(rs(25, QStringLiteral("New Folder")));
    LocalizeOutputActions();
}

// ---- Showing -----------------------------------------------------------------------------------

void TReportsForm::showEvent(QShowEvent* AEvent)
{
    TqvFormDockForm::showEvent(AEvent);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They do not load the view again.
    if (!AEvent->spontaneous())
        FormShow();
}

// Accepting the event stops it here, so a wheel turn that the child widgets leave over does not go
// on to scroll the parent.
void TReportsForm::wheelEvent(QWheelEvent* AEvent) { AEvent->accept(); }

void TReportsForm::FormShow()
{
    AddToActionLog(QStringLiteral("Reports Form Shown"));
    // ReloadViewTree does nothing but mark the data while the window is hidden, so a tree that was
    // asked for then is built now.
    if (!FDataValid || tlReport->Model()->Root()->Count() == 0)
        ReloadViewTree();
    // Gives a node only for a report, so a folder or a GUID that no longer leads to a view yields
    // null and the next choice is tried.
    const auto nodeOf = [this](TqvTreeObject* AObject) {
        return IsReport(AObject) ? tlReport->Model()->FindTreeObject(AObject) : nullptr;
    };
    // The view to open is chosen in three steps: the one last loaded, then a report named "Basic",
    // then the first report in tree order. Each loop also tests node, so a later step runs only
    // when the earlier ones found nothing. If the remembered view was deleted and no "Basic"
    // exists, the first report is opened.
    const QString guid = Settings() ? Settings()->GetSettingAsString(cReportsLastLayout, QString()) : QString();
    TqvcxTreeListNode* node = guid.isEmpty() ? nullptr : nodeOf(GUIDIndex()->Get(guid));
    for (TqvcxTreeListNode* n = tlReport->Root()->GetNext(); n && !node; n = n->GetNext())
        if (n->Values(0).toString() == QLatin1String("Basic"))
            node = nodeOf(n->GetTreeObject());
    for (TqvcxTreeListNode* n = tlReport->Root()->GetNext(); n && !node; n = n->GetNext())
        node = nodeOf(n->GetTreeObject());
    if (node) {
        tlReport->ExpandTo(node);
        // Focusing the node that already has the focus raises no change signal, so the view has to
        // be loaded by a direct call.
        if (tlReport->FocusedNode() == node)
            tlReportFocusedNodeChanged();
        else
            tlReport->SetFocusedNode(node);
    }
    // No view to load: the grid shows the takeoff with the columns it has.
    if (!FGridLoaded)
        ReloadData();
    // From here on layout changes count as the user's. Set earlier, the columns set up during
    // showing could be saved into a view.
    FLayoutHandlerAttached = true;
}

// ---- The view tree -------------------------------------------------------------------------------

void TReportsForm::ReloadViewTree()
{
    // A hidden window postpones the work: the cleared flag makes FormShow build the tree, and
    // until then the notification handlers leave the tree alone.
    if (!isVisible()) {
        FDataValid = false;
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Clearing and refilling moves the focus about, which must not load views. The second flag
    // makes ObjectAdded ignore objects reported while LoadTree runs, since the loop below adds
    // their nodes itself.
    const QScopedValueRollback<bool> off(FFocusHandlerAttached, false);
    const QScopedValueRollback<bool> ignore(FIgnoreObjectAdded, true);
    // Focus and scroll position are noted as objects, because the nodes that hold them now are
    // gone after the Clear below.
    TqvTreeObject* focused = tlReport->GetFocusedTreeObject();
    TqvcxTreeListNode* topNode = tlReport->NodeAt(QPoint(1, 1));
    TqvGuardedRef<TqvTreeObject> top(topNode ? topNode->GetTreeObject() : nullptr);
    tlReport->MyBeginUpdate();
    withFinally(
        [&] {
            tlReport->Model()->Clear();
            if (TqvTreeObject* folder = ReportsFolder(false)) {
                folder->LoadTree();
                std::unique_ptr<TqvSimpleObjectList> children(folder->Items()->AsListOrdered());
                for (TqvObject* c : *children)
                    if (auto* o = AsTreeObject(c))
                        AddViewNodes(nullptr, o);
            }
        },
        [&] { tlReport->MyEndUpdate(); });
    // Expansion is restored only after the update has ended and the nodes are all in place. Nodes
    // without children are passed over.
    for (TqvcxTreeListNode* n = tlReport->Root()->GetNext(); n; n = n->GetNext())
        if (TqvTreeObject* o = n->GetTreeObject(); o && n->Count() > 0 && FExpanded.contains(o->GetGUID()))
            tlReport->expand(tlReport->IndexOfNode(n));
    if (TqvcxTreeListNode* n = tlReport->Model()->FindTreeObject(focused))
        tlReport->SetFocusedNode(n);
    if (TqvcxTreeListNode* n = tlReport->Model()->FindTreeObject(top.Get()))
        tlReport->scrollTo(tlReport->IndexOfNode(n), QAbstractItemView::PositionAtTop);
    QApplication::restoreOverrideCursor();
}

void TReportsForm::AddViewNodes(TqvcxTreeListNode* AParent, TqvTreeObject* AObject)
{
    // Adds the object and then its children in their stored order, depth first, so a parent's node
    // exists before it is needed. The name is written into column 0 by hand here, and
    // ObjectChanged rewrites it after a rename.
    TqvcxTreeListNode* n = tlReport->Model()->AddNode(AParent, AObject);
    n->SetValues(0, AObject->GetName());
    std::unique_ptr<TqvSimpleObjectList> children(AObject->Items()->AsListOrdered());
    for (TqvObject* c : *children)
        if (auto* o = AsTreeObject(c))
            AddViewNodes(n, o);
}

void TReportsForm::FocusViewNode(TqvTreeObject* AView)
{
    // Moves the focus without loading the view. SaveOrAddView relies on this: loading at that
    // point would replace the grid's columns before they were written to the new view.
    const QScopedValueRollback<bool> off(FFocusHandlerAttached, false);
    TqvcxTreeListNode* n = tlReport->Model()->FindTreeObject(AView);
    // The node may be absent if the tree has not taken in the new object yet. One rebuild is
    // tried, and only when visible, since ReloadViewTree would do nothing otherwise.
    if (!n && isVisible()) {
        ReloadViewTree();
        n = tlReport->Model()->FindTreeObject(AView);
    }
    if (!n)
        return;
    tlReport->ExpandTo(n);
    tlReport->SetFocusedNode(n);
}

void TReportsForm::SetLoaded(TqvTreeObject* AView)
{
    // Sets the target of later saves, the view opened at the next showing and the label together,
    // so that they agree. Null stands for a layout that belongs to no view and stores an empty
    // GUID.
    FLoadedLayoutItem = AView;
    WriteWorkAreaSetting(cReportsLastLayout, AView ? AView->GetGUID() : QString());
    if (!AView) {
        Label1->setText(cLayoutNotSaved);
        return;
    }
    // The path relative to Root\Reports, names joined by "\".
    QStringList names;
    // Climbs from the view to the Reports folder and puts each name in front. A view "Summary" in
    // a folder "Bids" first gives "Summary" and then "Bids\Summary".
    TqvTreeObject* folder = ReportsFolder(false);
    for (TqvTreeObject* o = AView; o && o != folder; o = o->Parent())
        names.prepend(o->GetName());
    Label1->setText(names.join(QLatin1Char('\\')));
}

// ---- Loading and saving views ----------------------------------------------------------------------

void TReportsForm::tlReportFocusedNodeChanged()
{
    TqvTreeObject* view = tlReport->GetFocusedTreeObject();
    // A folder in the tree can take the focus without any effect on the grid, and the view loaded
    // before stays the loaded one.
    if (!IsReport(view))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The columns added, sized and hidden by loading look like layout changes. With the handler
    // off and the grid in its load state, they are not written back into the view being read.
    FLayoutHandlerAttached = false;
    cxGrid1->BeginLayoutLoad();
    withFinally(
        [&] {
            SetLoaded(view);
            // Data is read after the columns exist, because the rows are filled for the columns
            // present at that time. When a stream is missing LoadView returns false and the grid
            // is not refilled.
            if (LoadView(view))
                ReloadData();
        },
        [&] {
            cxGrid1->EndLayoutLoad();
            FLayoutHandlerAttached = true;
            QApplication::restoreOverrideCursor();
        });
}

QByteArray TReportsForm::WriteColumnsStream() const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    Versioned(s);
    // Columns are written one after the other without a count, in model order. The key column is
    // left out, since the constructor makes it and it is never removed with the others.
    for (int i = 0; i < cxGrid1->ColumnCount(); ++i)
        if (auto* c = AsGridColumn(cxGrid1->Column(i)); c && c != colData_System)
            c->WriteComponent(s, !cxGrid1->isColumnHidden(i), cxGrid1->ColumnWidth(i));
    return bytes;
}

void TReportsForm::ReadColumnsStream(const QByteArray& AData)
{
    QDataStream s(AData);
    Versioned(s);
    // There is no count in front, so reading goes on to the end of the data. Each column is added
    // before it is read, because ReadComponent fills an existing one.
    while (!s.atEnd()) {
        auto* c = AsGridColumn(cxGrid1->AddColumn(QString()));
        AttachColumnEvents(c);
        bool visible = true;
        int width = 0;
        try {
            c->ReadComponent(s, visible, width);
        } catch (...) {
            // The half-read column is removed before the error goes on, so those read completely
            // stay usable and LoadView can report the damage.
            cxGrid1->Model()->DeleteColumn(c);
            throw;
        }
        const int i = cxGrid1->Model()->ColumnIndex(c);
        // The column was added with an empty caption, so the header has to be told once the real
        // one has been read.
        emit cxGrid1->Model()->headerDataChanged(Qt::Horizontal, i, i);
        cxGrid1->setColumnHidden(i, !visible);
        // A stored width of 0 leaves the section at the width it got when the column was added.
        if (width > 0)
            cxGrid1->header()->resizeSection(i, width);
    }
}

void TReportsForm::WriteView(TqvTreeObject* AView)
{
    if (!AView)
        return;
    const auto write = [AView](const QString& AName, const QByteArray& AData) {
        WriteStreamProperty(AView, AName, AData);
        if (TqvProperty* p = AView->Properties()->ByName(AName)) {
            // The streams are the window's own data and are kept from the user as ordinary
            // properties. WriteView runs inside the change group opened by SaveOrAddView, so one
            // undo step covers all four of them.
            p->SetSystemLocked(true);
            p->SetSystemHidden(true);
        }
    };
    QByteArray bytes;
    {
        // The inner block ends the stream before its bytes are handed on.
        QDataStream s(&bytes, QIODevice::WriteOnly);
        Versioned(s);
        cxGrid1->WriteViewData(s);
    }
    write(QStringLiteral("ViewData"), bytes);
    write(QStringLiteral("Columns"), WriteColumnsStream());
    write(QStringLiteral("ReportSettings"), WriteReportSettings(PrintSettings));
    bytes.clear();
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        Versioned(s);
        s << cStylesMark;
        // Styles are written without names, so their order in the array is the format. LoadView
        // reads StyleCount entries of background, text colour and font in the same sequence.
        for (const TReportStyle& st : Styles)
            s << BGRFromColor(st.Color) << BGRFromColor(st.TextColor) << st.Font.toString();
    }
    write(QStringLiteral("Styles"), bytes);
}

bool TReportsForm::LoadView(TqvTreeObject* AView)
{
    // Tells a missing property from an empty one. Missing, or not a stream property, ends the
    // load; present but empty leaves that part as it is, and the load goes on.
    const auto stream = [AView](const QString& AName, QByteArray& AData) {
        TqvProperty* p = AView->Properties()->ByName(AName);
        if (!p || !p->InheritsFrom(TqvStreamProperty::StaticClass()))
            return false;
        AData = ReadStreamProperty(AView, AName);
        return true;
    };
    const auto report = [AView](const QString& AStream, const QString& AMessage) {
        AddToActionLog(QStringLiteral("**Error loading report view ") + AView->GetName() + QStringLiteral(" (")
                       + AStream + QStringLiteral("): ") + AMessage);
    };
    // The old columns go first, even if the new view turns out to have none. Then the streams are
    // read in a fixed order: columns, arrangement, print settings, styles. The arrangement comes
    // after the columns because it works on those already there.
    FreeColumnsButData();
    btnSaveReport->setEnabled(false);
    // A fresh print set-up for each view (its own settings follow).
    PrintSettings = TReportPrintSettings();
    QByteArray data;
    if (!stream(QStringLiteral("Columns"), data))
        return false;
    if (!data.isEmpty()) {
        try {
            ReadColumnsStream(data);
        } catch (const EqvException& e) {
            // The columns read before the damage stay.
            report(QStringLiteral("Columns"), e.Message());
        }
    }
    if (!stream(QStringLiteral("ViewData"), data))
        return false;
    if (!data.isEmpty()) {
        QDataStream s(data);
        Versioned(s);
        try {
            // A damaged arrangement is logged, and the load goes on with the print settings and
            // styles. Exceptions of other types are not caught here and leave the method.
            cxGrid1->ReadViewData(s);
        } catch (const EqvException& e) {
            report(QStringLiteral("ViewData"), e.Message());
        }
        // Columns the arrangement made get the window's handlers.
        for (int i = 0; i < cxGrid1->ColumnCount(); ++i)
            if (cxGrid1->Column(i) != colData_System && !cxGrid1->Column(i)->GetDisplayText)
                AttachColumnEvents(cxGrid1->Column(i));
    }
    if (!stream(QStringLiteral("ReportSettings"), data))
        return false;
    if (!data.isEmpty()) {
        if (!ReadReportSettings(data, PrintSettings))
            report(QStringLiteral("ReportSettings"), QStringLiteral("Invalid print settings"));
    }
    if (!stream(QStringLiteral("Styles"), data))
        return false;
    if (!data.isEmpty()) {
        QDataStream s(data);
        Versioned(s);
        quint32 mark = 0;
        s >> mark;
        // Read into a local array first and copied to Styles only when the mark fits and the
        // stream reported no error. A stream that ends after the third style therefore changes
        // none of them.
        TReportStyle styles[StyleCount];
        for (TReportStyle& st : styles) {
            qint32 color = 0, text = 0;
            QString font;
            s >> color >> text >> font;
            st.Color = ColorFromBGR(color);
            st.TextColor = ColorFromBGR(text);
            st.Font.fromString(font);
        }
        if (s.status() == QDataStream::Ok && mark == cStylesMark) {
            std::copy(std::begin(styles), std::end(styles), std::begin(Styles));
            ApplyStyles();
        } else {
            report(QStringLiteral("Styles"), QStringLiteral("Invalid styles"));
        }
    }
    return true;
}

void TReportsForm::ApplyStyles()
{
    // A default style serves as the yardstick. Only colours and fonts that differ from it are set
    // in the grid, so a style the user never touched leaves the grid's own look in place.
    const TReportStyle plain;
    const auto look = [&](TStyle AStyle) {
        const TReportStyle& st = Styles[AStyle];
        TqvGridStyle g;
        if (st.Color != plain.Color)
            g.Color = st.Color;
        if (st.TextColor != plain.TextColor)
            g.TextColor = st.TextColor;
        if (st.Font != plain.Font)
            g.Font = st.Font;
        return g;
    };
    TqvGridStyles styles;
    styles.Content = look(style_content);
    styles.ContentEven = look(style_contenteven);
    styles.ContentOdd = look(style_contentodd);
    styles.Selection = look(style_selection);
    styles.Group = look(style_group);
    styles.Header = look(style_header);
    styles.Footer = look(style_footer);
    styles.FilterBar = look(style_filterbar);
    cxGrid1->SetGridStyles(styles);
}

void TReportsForm::SaveOrAddView(bool ASave)
{
    // A fill lets events in, so a save could be asked for halfway through it. It is dropped, as is
    // any layout change reported at that time.
    if (FReloadingData)
        return;
    TqvTreeObject* target = FLoadedLayoutItem.Get();
    // Saving without a loaded view turns into adding one. That is how a layout whose view was
    // deleted is kept: ObjectRemoved clears the target and enables the button.
    if (ASave && target) {
        NewChangeGroup(QStringLiteral("Report Layout Change"));
    } else {
        target = nullptr;
        for (;;) {
            TqvTreeObject* location = tlReport->GetFocusedTreeObject();
            if (!location)
                location = ReportsFolder(false);
            // The new view will sit among the children of the nearest folder at or above the
            // focused row, so that is where an equal name is looked for.
            TqvTreeObject* parent = location;
            while (parent && !IsFolderRow(parent))
                parent = parent->Parent();
            QString name = QStringLiteral("Report View");
            if (!DialogService()->InputQuery(QStringLiteral("New Report View"),
                                             QStringLiteral("Enter a name for this view:"), name))
                return;
            // Names are compared in the form StripSpacesUpper gives them, not letter by letter.
            TqvTreeObject* existing = nullptr;
            if (parent && parent->Items())
                for (int i = 0; i < parent->Items()->Count() && !existing; ++i)
                    if (parent->Items()->GetItem(i)->NameFlatIs(StripSpacesUpper(name)))
                        existing = parent->Items()->GetItem(i);
            if (existing) {
                if (DialogService()->MessageDlgEx(
                        QStringLiteral("A report view with the name already exists.\nOverwrite?"), mtConfirmation,
                        mbYes | mbNo, mbYes)
                    != mrYes)
                    continue;
                // Answering No goes round the loop to ask for another name. Answering Yes writes
                // into the existing object instead of creating a second one beside it.
                NewChangeGroup(QStringLiteral("Report Layout Change"));
                target = existing;
            } else {
                NewChangeGroup(QStringLiteral("Report Layout Create"));
                try {
                    // The Reports folder is created only now, inside the change group, so that
                    // undoing the new view takes the new folder with it.
                    if (!location)
                        location = ReportsFolder(true);
                    // With a folder focused the view becomes its child. With a view focused it is
                    // inserted next to that one, above it.
                    if (IsFolderRow(location))
                        target = TqvTreeObject::New<TqvItem>(location, false, cReportType, name);
                    else
                        target = TqvTreeObject::NewAt(TqvItem::StaticClass(), location, cReportType, name, maAbove);
                } catch (...) {
                    // A failed creation closes the group opened just before, so that later changes
                    // do not end up in it.
                    CancelChanges();
                    throw;
                }
            }
            break;
        }
        FocusViewNode(target);
    }
    withFinally(
        [&] {
            WriteView(target);
            SetLoaded(target);
        },
        [&] { PostChanges(); });
    btnSaveReport->setEnabled(false);
}

void TReportsForm::GridLayoutChanged()
{
    // Changes made by loading a view or filling the grid are not the user's and must not be saved.
    if (!cxGrid1->LayoutDidChange() || cxGrid1->LoadingGridLayout() || FReloadingData)
        return;
    btnSaveReport->setEnabled(true);
    // The loaded view follows every change at once.
    if (tlReport->FocusedNode() && FLoadedLayoutItem.Get() && !FEditGroup)
        btnSaveReportClick();
}

void TReportsForm::cxGrid1TableView1Customization()
{
    if (tlReport->FocusedNode())
        btnSaveReport->setEnabled(true);
}

// ---- View commands ---------------------------------------------------------------------------------

void TReportsForm::tbNewFolderClick()
{
    AddToActionLog(QStringLiteral("New Folder button clicked in Report Window Layout Toolbar"));
    // The Reports folder may be created here too, so the group is opened before ReportsFolder is
    // called.
    NewChangeGroup(QStringLiteral("New Folder"));
    TqvTreeObject* folder = nullptr;
    withFinally(
        [&] {
            TqvTreeObject* reports = ReportsFolder(true);
            TqvTreeObject* target = NewFolderParent(tlReport->GetFocusedTreeObject(), reports);
            folder = TqvTreeObject::New<TqvFolder>(target, false, QStringLiteral("Folder"), QStringLiteral("Folder"));
        },
        [&] { PostChanges(); });
    // The ObjectAdded notification can have put the node in the tree already. The tree is rebuilt
    // only if it has not.
    if (folder && !tlReport->Model()->FindTreeObject(folder))
        ReloadViewTree();
}

void TReportsForm::btnDeleteReportClick()
{
    DeleteSelectedTreeObjects(tlReport, QStringLiteral("Delete Items"));
}

void TReportsForm::btnPropertiesClick()
{
    if (TqvTreeObject* o = FocusedOrFirstSelectedObject(tlReport))
        o->DoEdit(QStringLiteral("Report Layout"));
}

void TReportsForm::btnColumnsClick()
{
    TReportsColumnsForm::Execute(this, cxGrid1);
    // A column chosen in the dialog has no values in the existing rows, so the rows are filled
    // again.
    ReloadData();
    btnSaveReport->setEnabled(true);
}

// ---- The grid ------------------------------------------------------------------------------------------

int ReportFillEventsMs = 50;

void TReportsForm::ReloadData()
{
    // Asked again while a fill lets the events in: that fill reads the job
    // as it is now.
    if (FReloadingData)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FReloadingData = true;
    // Only the group an editor of this grid opened is undone, never another.
    if (FEditGroup)
        CancelChangeGroup(std::exchange(FEditGroup, 0));
    // A long fill lets the events in at least every 100 ms: after its first
    // 50 ms it shows a progress window (the other windows take no input
    // meanwhile), whose Cancel ends the fill with the grid empty.
    bool cancel = false;
    std::unique_ptr<IqvProgressWindow> progress;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // Called by the fill with the records done and the total; false tells it to stop. For example,
    // calls at 10 and 40 ms return at once, a call at 55 ms opens the window and lets the events
    // in, and the timer then starts again from zero. A fill that takes less than 50 ms never shows
    // the window.
    const TqvReportFillStep step = [&](int ARecords, int ATotal) {
        if (sinceEvents.elapsed() < ReportFillEventsMs)
            return !cancel;
        if (!progress) {
            progress = ProgressService()->Start(this, &cancel, ATotal);
            progress->SetCaption(windowTitle());
            progress->SetModal(true);
        }
        progress->UpdateStatus(QStringLiteral("Loading report data..."),
                               QStringLiteral("%1 of %2").arg(ARecords).arg(ATotal), ARecords);
        QCoreApplication::processEvents();
        sinceEvents.restart();
        return !cancel;
    };
    bool filled = true;
    cxGrid1->MyBeginUpdate();
    withFinally(
        [&] {
            cxGrid1->Model()->Clear();
            // Without a linked job object, a "Takeoff" child or an item list, the grid is simply
            // left empty. filled stays true in that case, as there was nothing to cancel.
            TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
            if (TqvTreeObject* takeoff = job ? job->FindChild(QStringLiteral("Takeoff")) : nullptr)
                if (TqvTreeObjectList* items = takeoff->Items())
                    filled = AddReportTreeRows(cxGrid1, cxGrid1->Model()->ColumnIndex(colData_System), items, step);
            // Rows added before the cancel are thrown away, so a part of the takeoff is not
            // mistaken for the whole.
            if (!filled)
                cxGrid1->Model()->Clear();
            // Placed inside the update: the view is reset and laid out once.
            cxGrid1->ArrangeRecords();
        },
        [&] {
            progress.reset();
            cxGrid1->MyEndUpdate();
            // Cleared only after the update has ended, so that GridLayoutChanged still ignores
            // layout changes raised by it.
            FReloadingData = false;
            QApplication::restoreOverrideCursor();
        });
    // A cancelled fill is made again on the next showing.
    FDataValid = filled;
    FGridLoaded = true;
}

TqvTreeObject* TReportsForm::GetObjectOfNode(const TqvcxTreeListNode* ANode) const
{
    // Group rows carry no object and give null. Data rows are resolved through the GUID in the key
    // column, so a missing key or an absent index gives null as well. Editing, double clicks and
    // selection all go through here.
    if (!ANode || ANode->Kind() != nkData)
        return nullptr;
    const QVariant guid = ANode->Values(cxGrid1->Model()->ColumnIndex(colData_System));
    if (guid.typeId() != QMetaType::QString || GUIDIndex() == nullptr)
        return nullptr;
    return GUIDIndex()->Get(guid.toString());
}

TqvTreeObject* TReportsForm::GetObjectAtRecord(int ARecordIndex) const
{
    // The index counts data records in the order of Records(), not visible rows. One that is out
    // of range, negative ones included, gives null.
    const QList<TqvcxTreeListNode*> records = cxGrid1->Model()->Records();
    return ARecordIndex >= 0 && ARecordIndex < records.size() ? GetObjectOfNode(records[ARecordIndex]) : nullptr;
}

void TReportsForm::RefreshReportData()
{
    // Recomputes the values in the existing rows instead of reading the takeoff again as
    // ReloadData does. Sorting, grouping and summaries can depend on a changed value, so the
    // records are arranged afterwards.
    TqvcxTreeListNode* focused = cxGrid1->FocusedNode();
    const int column = cxGrid1->currentIndex().column();
    TqvTreeListModel* m = cxGrid1->Model();
    cxGrid1->MyBeginUpdate();
    withFinally(
        [&] {
            for (TqvcxTreeListNode* n : m->Records())
                if (GetObjectOfNode(n))
                    n->UpdateValues();
            cxGrid1->ArrangeRecords();
        },
        [&] { cxGrid1->MyEndUpdate(); });
    if (focused && focused->Kind() == nkData) {
        // The current column is -1 when nothing was current, and is raised to 0 to get a usable
        // index.
        const QModelIndex i = cxGrid1->IndexOfNode(focused, std::max(0, column));
        if (i.isValid())
            cxGrid1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect
                                                              | QItemSelectionModel::Rows);
    }
}

QString TReportsForm::GetDisplayText(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode*, const QVariant& AValue)
{
    // The order of the tests matters: units are returned as they are, before a number format can
    // be applied, and a format wins over the plain conversion of a double.
    if (!AValue.isValid())
        return QString();
    const TqvcxGridColumn* g = AsGridColumn(AColumn);
    if (g && g->IsUnitsColumn)
        return AValue.toString();
    if (AColumn->IsNumeric() && !AColumn->FooterFormat.isEmpty()) {
        double d = 0;
        bool ok = false;
        // Numeric columns can hold their value as text, so that is parsed first: " 12.5 " is
        // trimmed and read as 12.5. Text that is no number falls through and is shown unchanged.
        if (AValue.typeId() == QMetaType::QString)
            ok = TryStrToFloat(AValue.toString().trimmed(), d);
        else
            d = AValue.toDouble(&ok);
        if (ok)
            return FormatFloat(AColumn->FooterFormat, d);
    }
    if (AValue.typeId() == QMetaType::Double)
        return FloatToStr(AValue.toDouble());
    return AValue.toString();
}

TqvEditProperties* TReportsForm::GetPropertiesForEdit(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode)
{
    const TqvcxGridColumn* g = AsGridColumn(AColumn);
    // Null means the cell gets no editor. Units and formula columns are computed, so there is no
    // single property behind them to write to.
    if (!g || g->IsUnitsColumn || !g->Formula.isEmpty())
        return nullptr;
    TqvTreeObject* o = GetObjectOfNode(ANode);
    // The column's caption is the name of the property. An object without that property, or with a
    // locked one, cannot be edited in this column.
    TqvProperty* p = o ? o->Properties()->ByName(AColumn->Caption) : nullptr;
    if (!p || p->UserLocked() || p->SystemLocked())
        return nullptr;
    if (p->IsInherited()) {
        if (DialogService()->MessageDlgEx(
                QStringLiteral("Editing this property will cause it to no longer be inherited.\nDo you want to continue?"),
                mtWarning, mbYes | mbNo, mbYes)
            != mrYes)
            return nullptr;
        // Made the item's own inside the edit's group.
        if (FEditGroup)
            CancelChangeGroup(FEditGroup);
        // The group is opened when the editor starts, before anything is typed. CellEdited takes
        // it over if a value is written; otherwise the closeEditor handler cancels it, and the
        // property is inherited again.
        FEditGroup = NewChangeGroup(cgsPropertyChange);
        p->SetIsInherited(false);
    }
    return p->GetFormulaEditProperties();
}

void TReportsForm::CellEdited(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QString& AText)
{
    TqvTreeObject* o = GetObjectOfNode(ANode);
    if (!o)
        return;
    // An edit of an inherited property already has its group open, and the new value joins it, so
    // that one undo restores both the value and the inheritance. Other edits get a group here.
    if (!IsOpenChangeGroup(FEditGroup))
        NewChangeGroup(cgsPropertyChange);
    // Given up before the value is written, so that the closeEditor signal which follows does not
    // cancel the group being posted.
    FEditGroup = 0;
    withFinally([&] { o->Properties()->SetValue(AColumn->Caption, Value(AText)); }, [&] { PostChanges(); });
    // Recomputed after the editor has closed (the rows are placed again).
    QMetaObject::invokeMethod(this, [this] { RefreshReportData(); }, Qt::QueuedConnection);
}

void TReportsForm::GridDoubleClicked(const QModelIndex& AIndex)
{
    TqvTreeObject* o = GetObjectOfNode(cxGrid1->Model()->NodeOfIndex(AIndex));
    if (!o)
        return;
    // Model notifications while the object is edited leave the grid alone.
    const QScopedValueRollback<bool> clicked(FGridDoubleClicked, true);
    o->DoEdit(QStringLiteral("Reports"));
}

TqvcxGridColumn* TReportsForm::ShowOrAddUnitsColumn(const QString& AName)
{
    TqvcxGridColumn* units = nullptr;
    // Units columns keep the name of their property in Formula, compared without regard to case.
    // One that is already there is used again, even if it is hidden, so a property gets no second
    // one.
    for (int i = 0; i < cxGrid1->ColumnCount() && !units; ++i)
        if (auto* g = AsGridColumn(cxGrid1->Column(i));
            g && g->IsUnitsColumn && g->Formula.compare(AName, Qt::CaseInsensitive) == 0)
            units = g;
    if (!units) {
        units = NewGridColumn(QStringLiteral("GridUntsColumn"), QStringLiteral("Units"));
        units->IsUnitsColumn = true;
        units->Formula = AName;
        units->SetValueTypeName(QStringLiteral("String"));
        // The new column has missed the last fill, so the rows already there get their values now
        // without a full reload.
        for (TqvcxTreeListNode* n : cxGrid1->Model()->Records())
            if (GetObjectOfNode(n))
                n->SetValues(cxGrid1->Model()->ColumnIndex(units), units->CellValue(n->GetTreeObject()));
    }
    QHeaderView* h = cxGrid1->header();
    const int u = cxGrid1->Model()->ColumnIndex(units);
    for (int i = 0; i < cxGrid1->ColumnCount(); ++i) {
        const auto* g = AsGridColumn(cxGrid1->Column(i));
        if (i != u && !(g && g->IsUnitsColumn) && cxGrid1->Column(i)->Caption.compare(AName, Qt::CaseInsensitive) == 0) {
            // Places the units directly to the right of their column. Taking a section out shifts
            // those after it, which the added 1 allows for: with the column at 2 and the units at
            // 5 the target is 3; with the units at 0 it is 2, as the column itself slides to 1.
            const int target = h->visualIndex(i) + (h->visualIndex(u) > h->visualIndex(i) ? 1 : 0);
            if (h->visualIndex(u) != target)
                h->moveSection(h->visualIndex(u), target);
            break;
        }
    }
    cxGrid1->setColumnHidden(u, false);
    // Reported by hand, because showing an existing column in its old place may move nothing.
    cxGrid1->SetLayoutDidChange();
    return units;
}

void TReportsForm::DeleteUnitsColumn(const QString& AName)
{
    for (int i = 0; i < cxGrid1->ColumnCount(); ++i)
        if (auto* g = AsGridColumn(cxGrid1->Column(i));
            g && g->IsUnitsColumn && g->Formula.compare(AName, Qt::CaseInsensitive) == 0) {
            cxGrid1->DeleteColumn(g);
            // Returns at once, since the deletion shifts the indexes the loop runs on.
            return;
        }
}

void TReportsForm::ShowColumnInGroupSummary(TqvcxTreeListColumn* AColumn, TqvFooterKind AKind)
{
    if (!AColumn)
        return;
    // One group-row summary per column; a kind the column cannot give is none.
    if (AKind != fsNone && AKind != fsCount && !AColumn->IsNumeric()
        && !(AColumn->ValueType == QMetaType::QDateTime && (AKind == fsMin || AKind == fsMax)))
        AKind = fsNone;
    AColumn->GroupSummary.Kind = AKind;
    if (AKind == fsNone)
        AColumn->GroupSummary.Format.clear();
    cxGrid1->ArrangeRecords();
    cxGrid1->SetLayoutDidChange();
}

void TReportsForm::ToggleFooterSummary(int AColumn, TqvFooterKind AKind)
{
    // A column has a first summary in FooterKind and further ones in MoreFooterSummaries. The code
    // keeps the list empty while FooterKind is fsNone, so the first place is filled before the
    // list is used.
    TqvcxTreeListColumn* c = cxGrid1->Column(AColumn);
    if (!c || !c->Customizable)
        return;
    if (AKind == fsNone) {
        c->FooterKind = fsNone;
        c->MoreFooterSummaries.clear();
    } else if (c->FooterKind == AKind) {
        // The first summary goes; the next one moves up.
        if (c->MoreFooterSummaries.isEmpty()) {
            c->FooterKind = fsNone;
        } else {
            c->FooterKind = c->MoreFooterSummaries.first().Kind;
            c->MoreFooterSummaries.removeFirst();
        }
    } else {
        qsizetype found = -1;
        for (qsizetype i = 0; i < c->MoreFooterSummaries.size(); ++i)
            if (c->MoreFooterSummaries[i].Kind == AKind)
                found = i;
        if (found >= 0)
            c->MoreFooterSummaries.removeAt(found);
        else if (c->FooterKind == fsNone)
            c->FooterKind = AKind;
        else
            c->MoreFooterSummaries << TqvSummaryItem{AKind, c->FooterFormat};
    }
    cxGrid1->UpdateFooter();
    cxGrid1->SetLayoutDidChange();
}

void TReportsForm::ShowFooterPopup(int AColumn, const QPoint& AGlobalPos)
{
    TqvcxTreeListColumn* c = cxGrid1->Column(AColumn);
    if (!c)
        return;
    // The menu is rebuilt each time, because the check marks and the enabled entries depend on the
    // column that was clicked.
    FooterPopup->clear();
    const struct
    {
        const char* Name;
        TqvFooterKind Kind;
    } items[] = {{"Sum", fsSum}, {"Min", fsMin}, {"Max", fsMax}, {"Count", fsCount}, {"Average", fsAverage}};
    for (const auto& i : items) {
        const bool numeric = c->IsNumeric() || i.Kind == fsCount;
        QAction* a = FooterPopup->addAction(QString::fromLatin1(i.Name));
        a->setObjectName(QString::fromLatin1(i.Name));
        a->setCheckable(true);
        // A kind is ticked whether it is the first summary or one of the further ones, which
        // matches what ToggleFooterSummary would switch off.
        bool on = c->FooterKind == i.Kind;
        for (const TqvSummaryItem& m : c->MoreFooterSummaries)
            on = on || m.Kind == i.Kind;
        a->setChecked(on);
        a->setEnabled(numeric);
        const TqvFooterKind kind = i.Kind;
        connect(a, &QAction::triggered, this, [this, AColumn, kind] { ToggleFooterSummary(AColumn, kind); });
    }
    FooterPopup->addSeparator();
    QAction* none = FooterPopup->addAction(QStringLiteral("None"));
    none->setObjectName(QStringLiteral("None"));
    connect(none, &QAction::triggered, this, [this, AColumn] { ToggleFooterSummary(AColumn, fsNone); });
    FooterPopup->popup(AGlobalPos);
}

// ---- Notifications ----------------------------------------------------------------------------------

void TReportsForm::ObjectAdded(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    // While the data is not valid the tree is to be rebuilt anyway. During a double-click edit and
    // during ReloadViewTree the notification is ignored too.
    if (!o || !FDataValid || FGridDoubleClicked || FIgnoreObjectAdded)
        return;
    TqvTreeObject* folder = ReportsFolder(false);
    // Only objects below the Reports folder belong in this tree; takeoff items added elsewhere do
    // not appear in the grid until it is filled again.
    if (!folder || !o->HasAsParent(folder))
        return;
    {
        // Nodes made again around the focused one move no focus to a view.
        const QScopedValueRollback<bool> off(FFocusHandlerAttached, false);
        TqvTreeObject* focused = tlReport->GetFocusedTreeObject();
        tlReport->TreeObjectAdded(o, folder);
        if (focused && tlReport->GetFocusedTreeObject() != focused)
            tlReport->SetFocusedTreeObject(focused);
    }
    // Added nodes show their names.
    QList<TqvcxTreeListNode*> nodes;
    tlReport->Model()->GetAllWithTreeObject(o, nodes);
    for (TqvcxTreeListNode* n : nodes)
        n->Traverse([&](TqvcxTreeListNode* ANode) {
            // Takes the added node and the nodes below it, but passes over any other node with the
            // same parent, whose name is already shown.
            if (ANode->GetTreeObject() && (ANode == n || ANode->Parent() != n->Parent()))
                ANode->SetValues(0, ANode->GetTreeObject()->GetName());
        });
}

void TReportsForm::ObjectRemoved(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    // Covers the loaded view itself and any folder above it. This comes before the validity test,
    // because the save target must be let go even when the tree is out of date.
    if (o == FLoadedLayoutItem.Get() || (FLoadedLayoutItem.Get() && FLoadedLayoutItem.Get()->HasAsParent(o))) {
        FLoadedLayoutItem = nullptr;
        SetLoaded(nullptr);
        // The grid keeps its layout though its view is gone, so the user can still save it under a
        // new name.
        btnSaveReport->setEnabled(true);
    }
    if (!FDataValid || FGridDoubleClicked)
        return;
    {
        // Removing the focused node moves the focus to another one, which must not load that view.
        const QScopedValueRollback<bool> off(FFocusHandlerAttached, false);
        tlReport->TreeObjectRemoved(o);
    }
    // The object's records go, the last first.
    bool removed = false;
    // Looks first whether the object has a record at all, so the records are not arranged again
    // for objects the grid does not show.
    for (TqvcxTreeListNode* n : cxGrid1->Model()->Records())
        if (n->GetTreeObject() == o) {
            removed = true;
            break;
        }
    if (removed) {
        cxGrid1->TreeObjectRemoved(o);
        cxGrid1->ArrangeRecords();
    }
}

void TReportsForm::ObjectChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o || !FDataValid || FGridDoubleClicked)
        return;
    QList<TqvcxTreeListNode*> nodes;
    tlReport->Model()->GetAllWithTreeObject(o, nodes);
    // Only the name in the tree is refreshed. Values in the grid's rows follow through
    // RefreshReportData or a new fill.
    for (TqvcxTreeListNode* n : nodes)
        n->SetValues(0, o->GetName());
    if (!nodes.isEmpty())
        tlReport->viewport()->update();
}

void TReportsForm::ObjectOrderChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o || !FDataValid || FGridDoubleClicked)
        return;
    tlReport->TreeObjectOrderChanged(o);
}

void TReportsForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    // Keys are handled only while this is the active form, so the same key pressed in another
    // window is left to that one.
    if (TqvFormList::ActiveForm() != this)
        return;
    // Reduced to the three modifier keys and compared as a whole, so Ctrl+Shift+P is not taken for
    // Ctrl+P.
    const TShiftState modifiers = AShift & (ssShift | ssAlt | ssCtrl);
    if (AKey == 'P' && modifiers == ssCtrl) {
        AddToActionLog(QStringLiteral("Ctrl-P pressed in Report Form"));
        Handled = true;
        // Delete works only with the focus in the view tree. Pressed in the grid or the filter
        // box, it must not remove a report view.
        btnPrintClick(false);
    } else if (AKey == qvKeys::VK_DELETE && modifiers == 0 && tlReport->hasFocus()) {
        btnDeleteReportClick();
        Handled = true;
    }
}

bool TReportsForm::GetSelectedObject(TqvTreeObject*& AObject)
{
    // The result is true even when no object is selected; callers have to look at AObject, which
    // is null for a group row or while the data is not valid.
    AObject = FDataValid ? GetObjectOfNode(cxGrid1->FocusedNode()) : nullptr;
    return true;
}

// ---- Registration -----------------------------------------------------------------------------------

void RegisterReportsForm()
{
    static bool registered = false;
    // A second call returns here, so the form is not registered twice.
    if (registered)
        return;
    registered = true;
    AddDockFormRegistrar([] { RegisterDockForm(&ReportsForm, dlHomeScreen, 80); });
}
