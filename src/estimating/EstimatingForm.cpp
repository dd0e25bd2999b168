/*
 * Runs the estimating tab: a list of saved column layouts, a grid of the job's takeoff rows, and
 * side bars around them. Showing the form reads the side bar settings, fills the layout list and
 * focuses a layout; that focus loads its columns, and LoadData then rebuilds the rows. While
 * FDataValid is true, object notifications patch both trees in place; a hidden form ignores most
 * of them and rebuilds when shown. FLayoutHandlerAttached, FLoadingData and FApplyingSidebars mute
 * the handlers while code, not the user, changes focus, expansion or side bars. Column changes are
 * saved back into the loaded layout.
 */
#include "estimating/EstimatingForm.h"

#include "estimating/EstimatingColumnsForm.h"
#include "estimating/qvTreeListActions.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvFormatFloat.h"
#include "base/qvLocalize.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvEditProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTextProperty.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "shell/qvImageLists.h"
#include "shell/qvColumnFit.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvRibbon.h"
#include "workspace/sidebars/InputsForm.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"
#include "workspace/sidebars/TreeListColumnsForm.h"
#include "workspace/sidebars/qvGradientSplitter.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QHideEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QVBoxLayout>

// The destructor resets this pointer, so it does not outlive the form it names.
TEstimatingForm* EstimatingForm = nullptr;

namespace {
const QString cLayoutType = QStringLiteral("Estimating Layout");
const QString cEstimatingLastLayout = QStringLiteral("Estimating\\LastLoadedLayout");
// RowExpandedChanged writes under this name, while LoadData and ObjectAdded read it in the flat
// spelling ESTIMATINGWINDOW_EXPANDED. Change all of them together, or the stored expansion is no
// longer found.
const QString cExpandedProperty = QStringLiteral("EstimatingWindow_Expanded");

// Accepts null, so callers can pass a focused or looked-up object without testing it first.
bool IsLayout(const TqvTreeObject* AObject) { return AObject && AObject->IsType(cLayoutType); }

// The cells take the grid style of the property they show: its background,
// its weight and size; a result of a formula is written in blue.
class TEstimatingCellPainter : public TqvWorkAreaCellPainter
{
public:
    using TqvWorkAreaCellPainter::TqvWorkAreaCellPainter;

protected:
    void StyleCell(QStyleOptionViewItem* AOption, const QModelIndex& AIndex, TqvProperty* AProperty) const override
    {
        if (AProperty->HasFormula())
            AOption->palette.setColor(QPalette::Text, Qt::blue);
        // The blue of a formula is set before this point, so it applies to properties without a
        // style too. Those return here and skip the base class styling.
        const TqvRowStyle* style = AProperty->GetStyle();
        if (!style)
            return;
        if (style->Bold)
            AOption->font.setBold(true);
        // A size of zero or less means the style sets none, and the cell keeps the font size it
        // already has.
        if (style->FontSize > 0)
            AOption->font.setPointSize(style->FontSize);
        TqvWorkAreaCellPainter::StyleCell(AOption, AIndex, AProperty);
    }
};

// The last picked layout is a setting of the user's, outside the undo history.
TqvTreeObject* ForceChild(TqvTreeObject* AParent, const QString& AName, TqvClass AClass)
{
    // Looks the child up by name before making it, so repeated calls give back the same object
    // rather than a second one of that name.
    return AParent->Items()->FindOrNew(AName, AClass);
}
}

// Finds the folder that holds the layouts and makes it when it is missing, so even a plain lookup
// can add to the tree. The result is null only when there is no root object.
TqvTreeObject* EstimatingLayoutsFolder()
{
    TqvTreeObject* root = RootObject();
    if (!root)
        return nullptr;
    if (TqvTreeObject* f = root->Items()->ByName(QStringLiteral("Estimating")))
        return f;
    return TqvTreeObject::New<TqvFolder>(root, false, QStringLiteral("Folder"), QStringLiteral("Estimating"));
}

TqvTreeObject* DefaultEstimatingLayout()
{
    TqvTreeObject* folder = EstimatingLayoutsFolder();
    if (!folder)
        return nullptr;
    TqvTreeObject* d = ForceChild(folder, QStringLiteral("Default"), TqvItem::StaticClass());
    // The type is written only when it differs, so calling this for an existing Default layout
    // changes nothing.
    if (!d->IsType(cLayoutType))
        d->SetType(cLayoutType);
    return d;
}

// ---- Construction ---------------------------------------------------------------------------

TEstimatingForm::TEstimatingForm(QWidget* AMainForm) : TqvWorkAreaForm(AMainForm, 30)
{
    setWindowTitle(QStringLiteral("Estimating"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* splitter = new TqvGradientSplitter(Qt::Horizontal, this);
    Splitter = splitter;
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);

    // Left: the layouts.
    NavBarLeft = new TqvNavBar(splitter);
    NavBarLeft->setObjectName(QStringLiteral("NavBarLeft"));
    NavBarLeft->SetCollapsible(true);
    TqvNavBarGroup* left = NavBarLeft->AddGroup();
    left->setObjectName(QStringLiteral("NavBarLeftGroup"));
    left->SetCaption(QStringLiteral("Estimating Layouts"));
    QVBoxLayout* leftLayout = AddGroupPanel(left, QStringLiteral("LayoutsPanel"));
    QWidget* leftPanel = leftLayout->parentWidget();
    Toolbar = new QToolBar(leftPanel);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    // Every button of the bar is made here. The lambda drops the checked flag that triggered
    // carries, because the handlers take no arguments, and the object name repeats the member's
    // name.
    const auto action = [this](const char* AName, const QString& ACaption, void (TEstimatingForm::*AHandler)()) {
        QAction* a = Toolbar->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, [this, AHandler] { (this->*AHandler)(); });
        return a;
    };
    tbNewFolder = action("tbNewFolder", QStringLiteral("New Folder"), &TEstimatingForm::tbNewFolderClick);
    btnSaveLayout = action("btnSaveLayout", QStringLiteral("Save Layout"), &TEstimatingForm::btnSaveLayoutClick);
    btnAddLayout = action("btnAddLayout", QStringLiteral("Add Layout"), &TEstimatingForm::btnAddLayoutClick);
    btnDeleteLayout = action("btnDeleteLayout", QStringLiteral("Delete Layout"),
                             &TEstimatingForm::btnDeleteLayoutClick);
    btnRefreshLayout = action("btnRefreshLayout", QStringLiteral("Refresh Layout"),
                              &TEstimatingForm::btnRefreshLayoutClick);
    btnLayoutProperties = action("btnLayoutProperties", QStringLiteral("Properties"),
                                 &TEstimatingForm::btnLayoutPropertiesClick);
    btnShowSections = action("btnShowSections", QStringLiteral("Sections"), &TEstimatingForm::btnShowSectionsClick);
    // A checkable button flips its own mark on a click, before the handler runs.
    // btnShowSectionsClick therefore works from FSectionsChecked and sets the mark again itself.
    btnShowSections->setCheckable(true);
    btnColumns = action("btnColumns", QStringLiteral("Columns"), &TEstimatingForm::btnColumnsClick);
    // The narrow layout panel shows pictures, so every command stays in view.
    ShowToolBarIcons(Toolbar, 16, false);
    // The panel starts wide enough for every button of its bar.
    leftPanel->setMinimumWidth(Toolbar->sizeHint().width());
    leftLayout->addWidget(Toolbar);
    tlLayout = new TqvcxTreeList(leftPanel);
    tlLayout->setObjectName(QStringLiteral("tlLayout"));
    TqvcxTreeListColumn* layoutName = tlLayout->AddColumn(QStringLiteral("Name"));
    layoutName->Name = QStringLiteral("cxColumnLayoutName");
    layoutName->Tag = 1; // filled with the object names here
    tlLayout->setHeaderHidden(true);
    tlLayout->SetAllowDragMove(false);
    leftLayout->addWidget(tlLayout);
    // Focus also moves when code rebuilds the list or restores a row. Those moves run with
    // FLayoutHandlerAttached false and must not load a layout.
    connect(tlLayout->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (FLayoutHandlerAttached)
            LayoutFocusedChanged();
    });
    connect(tlLayout, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) {
        if (TqvcxTreeListNode* n = tlLayout->Model()->NodeOfIndex(AIndex))
            if (TqvTreeObject* o = n->GetTreeObject())
                o->ChildListNeeded();
    });
    splitter->addWidget(NavBarLeft);

    // Centre: the loaded layout's path over the grid.
    auto* centre = new QWidget(splitter);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(cLayoutNotSaved, centre);
    Label1->setObjectName(QStringLiteral("Label1"));
    centreLayout->addWidget(Label1);
    tlEstimating = new TqvcxEstimatingTreeList(centre);
    SetWorkTree(tlEstimating, TqvMismatchedCell::ZeroInNumericColumn, TqvTemplateDropSteps::InCallersStep);
    tlEstimating->setObjectName(QStringLiteral("tlEstimating"));
    tlEstimating->setItemDelegate(new TEstimatingCellPainter(tlEstimating));
    tlEstimating->SetShowFooter(true);
    // Column widths change only by the user (each change saves the layout).
    tlEstimating->header()->setStretchLastSection(false);
    tlEstimating->SetShowPlusIfTreeObjectHasChildren(false);
    tlEstimating->SetAllowDragMove(false);
    tlEstimating->setSortingEnabled(false);
    tlEstimating->setExpandsOnDoubleClick(false);
    tlEstimating->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                  | QAbstractItemView::SelectedClicked);
    // This is how the user's column changes reach the layout: GridLayoutChanged saves them without
    // a click on Save Layout.
    tlEstimating->OnLayoutChanged = [this](TqvcxTreeList*) { GridLayoutChanged(); };
    tlEstimating->OnFooterContextMenu = [this](TqvcxTreeList*, int AColumn, const QPoint& APos) {
        ShowFooterPopup(AColumn, APos);
    };
    tlEstimating->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlEstimating->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { ShowColumnsMenu(tlEstimating->header()->mapToGlobal(APos)); });
    // Both directions end in one handler that stores the row's state. The expansions LoadData
    // makes itself arrive here too and are ignored through FLoadingData.
    connect(tlEstimating, &QTreeView::expanded, this,
            [this](const QModelIndex& AIndex) { RowExpandedChanged(AIndex, true); });
    connect(tlEstimating, &QTreeView::collapsed, this,
            [this](const QModelIndex& AIndex) { RowExpandedChanged(AIndex, false); });
    CancelEditGroupOnEditorClose(tlEstimating);
    centreLayout->addWidget(tlEstimating, 1);
    centreLayout->addWidget(tlEstimating->Footer());
    splitter->addWidget(centre);

    // Right: the templates and inputs panels of this tab.
    NavBarRight = AddRightSidebar(splitter);
    SetSchemeTargets({NavBarLeft, NavBarRight}, splitter);
    splitter->setStretchFactor(1, 1);
    ColorSplitterHandles(splitter);
    for (TqvNavBar* bar : {NavBarLeft, NavBarRight}) {
        connect(bar, &TqvNavBar::NavigationPaneCollapsed, this, [this, bar] { SidebarCollapsedChanged(bar, true); });
        connect(bar, &TqvNavBar::NavigationPaneExpanded, this, [this, bar] { SidebarCollapsedChanged(bar, false); });
    }

    // The item commands' ribbon above the work area, and the row popup.
    BuildRibbon();
    // The splitter is already in the outer layout, so the ribbon goes in at index 0 to stand above
    // it.
    outer->insertWidget(0, dxRibbon1);
    BuildPopup();

    ColumnsMenu = new QMenu(this);
    ColumnsMenu->setObjectName(QStringLiteral("ColumnsMenu"));
    FooterPopup = new QMenu(this);
    FooterPopup->setObjectName(QStringLiteral("FooterPopup"));

    // The right bar's panels are placed in their groups by the same group
    // layout as the takeoff side bars.
    LoadSidebarPanels(NavBarRight, dlEstimatingSidebar);
    // The panel pointers are tested only after LoadSidebarPanels, and either may be null. When
    // both panels exist and the templates panel has a group, the inputs panel joins that group.
    if (InputsSidebarFormInEstimating) {
        InputsSidebarFormInEstimating->RespondToSelectedObjectChanged = false;
        if (TemplatesSidebarForm2 && TemplatesSidebarForm2->NavBarGroup())
            InputsSidebarFormInEstimating->SetNavBarGroup(TemplatesSidebarForm2->NavBarGroup());
    }
    // The flag marks this collapse as made by code. Without it SidebarCollapsedChanged would store
    // it in the Default layout as if the user had closed the bar.
    FApplyingSidebars = true;
    NavBarLeft->SetCollapsed(true);
    FApplyingSidebars = false;
    // With no job linked yet the grid stays without a root, and AliasLinked sets it later.
    if (TqvAlias::GetLinkedObject(Job()))
        tlEstimating->SetRootObject(TakeoffFolder(true));
}

TEstimatingForm::~TEstimatingForm()
{
    // The pointer is cleared only if it names this form, so destroying another instance leaves it
    // alone.
    if (EstimatingForm == this)
        EstimatingForm = nullptr;
}

// Gives the job's Takeoff folder. With ACreate the folder is made when missing; without it the
// result may be null. No linked job gives null either way.
TqvTreeObject* TEstimatingForm::TakeoffFolder(bool ACreate) const
{
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    if (!job)
        return nullptr;
    return ACreate ? ForceChild(job, QStringLiteral("Takeoff"), TqvFolder::StaticClass())
                   : job->Items()->ByName(QStringLiteral("Takeoff"));
}

// ---- Showing -----------------------------------------------------------------------------------

void TEstimatingForm::showEvent(QShowEvent* AEvent)
{
    TqvFormDockForm::showEvent(AEvent);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program reloads the form.
    if (!AEvent->spontaneous())
        FormShow();
}

void TEstimatingForm::hideEvent(QHideEvent* AEvent)
{
    TqvFormDockForm::hideEvent(AEvent);
    // Once hidden by the program the rows count as stale: notifications stop patching them, and
    // the next FormShow rebuilds them. Minimising is spontaneous and keeps them current.
    if (!AEvent->spontaneous())
        FDataValid = false;
}

void TEstimatingForm::closeEvent(QCloseEvent* AEvent)
{
    AddToActionLog(QStringLiteral("Estimating Form Closed"));
    TqvFormDockForm::closeEvent(AEvent);
}

// Picks a layout in three steps: the last one loaded, found by its GUID; else one named Default;
// else the first layout in the list. Folders can bear any of these names, so each step also tests
// the type.
void TEstimatingForm::FormShow()
{
    AddToActionLog(QStringLiteral("Estimating Form Shown"));
    // The settings come first because LoadSettings may create the Default layout, which the list
    // filled next should already contain.
    LoadSettings();
    LoadLayoutList();
    const QString guid = Settings() ? Settings()->GetSettingAsString(cEstimatingLastLayout, QString()) : QString();
    TqvTreeObject* last = guid.isEmpty() ? nullptr : GUIDIndex()->Get(guid);
    TqvcxTreeListNode* node = IsLayout(last) ? tlLayout->Model()->FindTreeObject(last) : nullptr;
    if (!node) {
        for (TqvcxTreeListNode* n = tlLayout->Root()->GetNext(); n && !node; n = n->GetNext())
            if (n->Values(0).toString() == QLatin1String("Default") && IsLayout(n->GetTreeObject()))
                node = n;
    }
    if (!node) {
        for (TqvcxTreeListNode* n = tlLayout->Root()->GetNext(); n && !node; n = n->GetNext())
            if (IsLayout(n->GetTreeObject()))
                node = n;
    }
    if (node) {
        // Focusing a row that already has the focus raises no change signal, so the handler is
        // called directly; otherwise the layout would not load.
        if (tlLayout->FocusedNode() == node)
            LayoutFocusedChanged();
        else
            tlLayout->SetFocusedNode(node);
    }
    // The groups are placed on the first show only, so later shows leave the right bar's
    // arrangement as it is.
    if (FFirstShow) {
        FFirstShow = false;
        PlaceSidebarGroups(NavBarRight);
    }
    if (!FDataValid)
        LoadLayoutList();
    // Needed even if no layout was found: the call fills the rows with whatever columns there are
    // and sets FDataValid, which lets the notifications through.
    LoadData();
}

void TEstimatingForm::LoadSettings()
{
    // Looks the layout up without creating it, so a change group is opened only when Default
    // really has to be made. DefaultEstimatingLayout would create it outside that group.
    TqvTreeObject* folder = RootObject() ? RootObject()->Items()->ByName(QStringLiteral("Estimating")) : nullptr;
    TqvTreeObject* d = folder ? folder->Items()->ByName(QStringLiteral("Default")) : nullptr;
    if (!d) {
        NewChangeGroup(QStringLiteral("Estimating Layout Create"));
        d = DefaultEstimatingLayout();
        if (d) {
            // A new Default stores false for both sides. The left bar, collapsed by the
            // constructor, therefore opens on the very first show.
            d->Properties()->SetValue(QStringLiteral("Left Sidebar Collapsed"), Value(false),
                                      TqvCheckBoxProperty::StaticClass());
            d->Properties()->SetValue(QStringLiteral("Right Sidebar Collapsed"), Value(false),
                                      TqvCheckBoxProperty::StaticClass());
        }
        PostChanges();
    }
    if (!d)
        return;
    // Applying the stored states raises the same signals as a user's click. The flag stops them
    // from being written back as new changes.
    FApplyingSidebars = true;
    NavBarLeft->SetCollapsed(d->Properties()->GetValueBoolFlat(QStringLiteral("LEFTSIDEBARCOLLAPSED"), false));
    NavBarRight->SetCollapsed(d->Properties()->GetValueBoolFlat(QStringLiteral("RIGHTSIDEBARCOLLAPSED"), false));
    FApplyingSidebars = false;
}

void TEstimatingForm::SidebarCollapsedChanged(TqvNavBar* ABar, bool ACollapsed)
{
    if (FApplyingSidebars)
        return;
    // The side name builds both the undo caption and the property name. Closing the right bar sets
    // Right Sidebar Collapsed to true; opening it sets the same property to false under the
    // caption Right Sidebar Expanded. LoadSettings reads it as RIGHTSIDEBARCOLLAPSED, so the names
    // must stay in step.
    const QString side = ABar == NavBarRight ? QStringLiteral("Right") : QStringLiteral("Left");
    NewChangeGroup(side + QStringLiteral(" Sidebar ") + (ACollapsed ? QStringLiteral("Collapsed")
                                                                     : QStringLiteral("Expanded")));
    // PostChanges stands in the closing block so that the change group opened above is ended even
    // if writing the property throws.
    withFinally(
        [&] {
            if (TqvTreeObject* d = DefaultEstimatingLayout())
                d->Properties()->SetValue(side + QStringLiteral(" Sidebar Collapsed"), Value(ACollapsed),
                                          TqvCheckBoxProperty::StaticClass());
        },
        [&] { PostChanges(); });
}

// ---- The layout list ------------------------------------------------------------------------------

void TEstimatingForm::LoadLayoutList()
{
    // A hidden form does no work here. Clearing FDataValid leaves the filling to the next show.
    if (!isVisible()) {
        FDataValid = false;
        return;
    }
    // Clearing the list and putting the focus back both move the current row. With the handler off
    // until return, a refill never reloads a layout.
    const QScopedValueRollback<bool> off(FLayoutHandlerAttached, false);
    // The object is remembered rather than its node, because Clear throws the nodes away. The new
    // node is looked up from the object after the fill.
    TqvTreeObject* focused = tlLayout->GetFocusedTreeObject();
    tlLayout->Model()->Clear();
    TqvTreeObject* folder = EstimatingLayoutsFolder();
    if (!folder)
        return;
    // Comes before the rows are made, because AddLayoutNodes follows the child lists all the way
    // down.
    folder->LoadTree();
    tlLayout->MyBeginUpdate();
    // The bulk update is ended in the closing block, so an exception while adding rows does not
    // leave the list stuck in it.
    withFinally(
        [&] {
            TqvTreeObjectList* items = folder->Items();
            for (int i = 0; i < items->Count(); ++i)
                AddLayoutNodes(nullptr, items->GetItem(i));
        },
        [&] { tlLayout->MyEndUpdate(); });
    if (TqvcxTreeListNode* n = tlLayout->Model()->FindTreeObject(focused)) {
        tlLayout->ExpandTo(n);
        tlLayout->SetFocusedNode(n);
    }
}

// Adds the object and then everything below it, parents before children; a null AParent puts it at
// the top level. Folders and other types get rows too, which is why the focus handler tests for a
// layout.
void TEstimatingForm::AddLayoutNodes(TqvcxTreeListNode* AParent, TqvTreeObject* AObject)
{
    TqvcxTreeListNode* n = tlLayout->Model()->AddNode(AParent, AObject);
    n->SetValues(0, AObject->GetName());
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i)
        AddLayoutNodes(n, items->GetItem(i));
}

// Focuses the layout's row and so loads it. An object without a row is ignored, so a new layout
// needs LoadLayoutList or ObjectAdded to have run first.
void TEstimatingForm::PickLayout(TqvTreeObject* ALayout)
{
    if (TqvcxTreeListNode* n = tlLayout->Model()->FindTreeObject(ALayout)) {
        tlLayout->ExpandTo(n);
        if (tlLayout->FocusedNode() == n)
            LayoutFocusedChanged();
        else
            tlLayout->SetFocusedNode(n);
    }
}

void TEstimatingForm::LayoutFocusedChanged()
{
    // Blocks re-entry while the layout loads. The rollback restores the earlier value instead of
    // setting true, so a caller that had switched the handler off keeps it off.
    const QScopedValueRollback<bool> off(FLayoutHandlerAttached, false);
    AddToActionLog(QStringLiteral("Estimating Screen: Layout clicked in layout list."));
    TqvTreeObject* o = tlLayout->GetFocusedTreeObject();
    // Focusing a folder leaves the loaded layout and its columns in place.
    if (!IsLayout(o))
        return;
    LoadLayout(o);
}

void TEstimatingForm::LoadLayout(TqvTreeObject* ALayout)
{
    // Set before anything else, because LoadData at the end reads Show Sections from the loaded
    // layout.
    FLoadedLayoutItem = ALayout;
    // The GUID is stored rather than the name, so the next show finds the layout even after it has
    // been renamed or moved to another folder.
    WriteWorkAreaSetting(cEstimatingLastLayout, ALayout->GetGUID());
    SetSectionsChecked(ALayout->Properties()->GetValueBoolFlat(QStringLiteral("SHOWSECTIONS"), false));
    TqvTreeObject* folder = EstimatingLayoutsFolder();
    // The label shows where the layout sits inside the layouts folder. Leading backslashes are
    // removed, so \Bids\Short becomes Bids\Short; an empty path falls back to the plain name.
    QString path = folder ? ALayout->RelativePath(folder->FullPath()) : QString();
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    Label1->setText(path.isEmpty() ? ALayout->GetName() : path);
    tlEstimating->LoadGridLayout(ALayout);
    if (tlEstimating->ColumnCount() == 0) {
        // No columns: the five defaults, written into Default (the picked
        // layout stays loaded).
        // Wide enough for the names and descriptions of typical items.
        const struct
        {
            const char* Caption;
            bool Number;
            int Width;
        } defaults[] = {{"Name", false, 220}, {"Description", false, 240}, {"Qty", true, 90},
                        {"Price Each", true, 100}, {"Price Total", true, 100}};
        // Made on a grid of their own and loaded from Default, so that no
        // layout change of the user's is reported for them.
        TqvcxEstimatingTreeList made;
        // Each name is added to this list before the next is made, so the five columns cannot get
        // the same internal name.
        QStringList taken;
        for (const auto& d : defaults) {
            TqvcxTreeListColumn* c = made.AddColumn(QString::fromLatin1(d.Caption));
            c->Name = UniqueColumnName(QStringLiteral("Column"), taken);
            taken << c->Name;
            // Qty, Price Each and Price Total are typed as numbers and aligned right; Name and
            // Description keep the column's defaults.
            if (d.Number) {
                c->ValueType = QMetaType::Double;
                c->Alignment = Qt::AlignRight;
            }
            // The column just added is the last one, so its index is the count minus one: 0 for
            // Name, 4 for Price Total.
            const int column = made.ColumnCount() - 1;
            SetDefaultColumnWidth(&made, column, d.Width);
        }
        TqvTreeObject* def = DefaultEstimatingLayout();
        made.SaveGridLayout(def);
        // FLoadedLayoutItem still names the picked layout, so column changes the user makes from
        // here on are saved there and not into Default.
        tlEstimating->LoadGridLayout(def);
    }
    // The handlers sit on the column objects, so they can be attached only after the layout has
    // put its columns in the grid.
    AttachColumnEvents();
    LoadData();
}

void TEstimatingForm::AttachColumnEvents()
{
    // The handlers are assigned, not added, so running this again replaces them instead of
    // doubling them. btnColumnsClick relies on that when it calls back for a column. Each lambda
    // holds its own column, which tells the shared methods which one is meant.
    for (int i = 0; i < tlEstimating->ColumnCount(); ++i) {
        TqvcxTreeListColumn* c = tlEstimating->Column(i);
        c->GetPropertiesForEdit = [this, c](TqvcxTreeListNode* ANode) { return GetPropertiesForEdit(c, ANode); };
        c->GetEditorKind = [c](TqvcxTreeListNode* ANode) { return EstimatingCellEditorKind(c, ANode); };
        c->GetDisplayText = [this, c](TqvcxTreeListNode* ANode, const QVariant& AValue) {
            return GetDisplayText(c, ANode, AValue);
        };
        c->OnEdited = [this, c](TqvcxTreeListNode* ANode, const QString& AText) { CellEdited(c, ANode, AText); };
    }
}

// ---- Rows ------------------------------------------------------------------------------------------

void TEstimatingForm::LoadData()
{
    // Validity follows visibility: a hidden form leaves its rows alone and stays marked stale, so
    // calling this at any time costs little.
    FDataValid = isVisible();
    if (!FDataValid)
        return;
    // Only the group an editor of this grid opened is undone, never another.
    if (FEditGroup)
        CancelChangeGroup(std::exchange(FEditGroup, 0));
    // An editor must go before the row it stands on is thrown away below.
    tlEstimating->closePersistentEditor(tlEstimating->currentIndex());
    TqvTreeObject* layout = FLoadedLayoutItem.Get();
    // The loaded layout decides whether sections are shown. With none loaded, the state kept by
    // the form's button is used.
    const bool showSections = layout ? layout->Properties()->GetValueBoolFlat(QStringLiteral("SHOWSECTIONS"), false)
                                     : SectionsChecked();
    // The row at the pixel just inside the top left corner is the first visible one. Its object is
    // kept, since the nodes do not survive the rebuild, and the view is scrolled back to it at the
    // end.
    TqvcxTreeListNode* topNode = tlEstimating->NodeAt(QPoint(1, 1));
    TqvGuardedRef<TqvTreeObject> top(topNode ? topNode->GetTreeObject() : nullptr);
    TqvSimpleTreeObjectList selectedList;
    TqvGuardedRef<TqvTreeObject> focused(tlEstimating->GetSelectedTreeObjects(&selectedList));
    QList<TqvTreeObject*> selected;
    for (int i = 0; i < selectedList.Count(); ++i)
        selected << selectedList.GetItem(i);
    // Stays set until the stored expansion has been applied. Otherwise each expand call below
    // would make RowExpandedChanged write the state it was just read from.
    FLoadingData = true;
    // The old selection goes before its rows: the rows are rebuilt inside a
    // bulk update, and a selection left over would still point at them.
    tlEstimating->selectionModel()->clear();
    tlEstimating->MyBeginUpdate();
    QList<TqvcxTreeListNode*> expand;
    // A failure while the rows are made must still end the bulk update and clear FLoadingData, or
    // the grid would stay frozen and ignore the user's expanding. The exception is then passed on.
    try {
        tlEstimating->Model()->Clear();
        // Without a linked job this is null, and the grid simply stays empty after the Clear.
        if (TqvTreeObject* takeoff = TakeoffFolder(true)) {
            tlEstimating->SetRootObject(takeoff);
            // The ordered list is a fresh one that belongs to the caller, so the unique_ptr frees
            // it.
            std::unique_ptr<TqvSimpleObjectList> children(takeoff->Items()->AsListOrdered());
            for (TqvObject* c : *children)
                if (auto* o = AsTreeObject(c))
                    AddDataRow(nullptr, o, showSections, selected);
        }
    } catch (...) {
        tlEstimating->MyEndUpdate();
        FLoadingData = false;
        throw;
    }
    tlEstimating->MyEndUpdate();
    // Expansion after the rows exist in the view.
    for (TqvcxTreeListNode* n = tlEstimating->Root()->GetNext(); n; n = n->GetNext())
        if (TqvTreeObject* o = n->GetTreeObject())
            if (n->Count() > 0 && o->Properties()->GetValueBoolFlat(QStringLiteral("ESTIMATINGWINDOW_EXPANDED"), false))
                tlEstimating->expand(tlEstimating->IndexOfNode(n));
    // Scrolling waits until the expansion is done, because opened rows above would push the
    // remembered row down again.
    if (TqvcxTreeListNode* n = tlEstimating->Model()->FindTreeObject(top.Get()))
        tlEstimating->scrollTo(tlEstimating->IndexOfNode(n), QAbstractItemView::PositionAtTop);
    // NoUpdate moves only the current cell. The selection that AddDataRow restored row by row
    // would be lost with a selecting flag.
    if (TqvcxTreeListNode* n = tlEstimating->Model()->FindTreeObject(focused.Get()))
        tlEstimating->selectionModel()->setCurrentIndex(tlEstimating->IndexOfNode(n), QItemSelectionModel::NoUpdate);
    FLoadingData = false;
    // The footer is worked out once here, after all rows exist.
    tlEstimating->UpdateFooter();
    tlEstimating->viewport()->update();
}

void TEstimatingForm::AddDataRow(TqvcxTreeListNode* AParent, TqvTreeObject* AObject, bool AShowSections,
                                 const QList<TqvTreeObject*>& ASelected)
{
    // Returning before the recursion leaves out a hidden section together with everything below
    // it.
    if (AsSection(AObject) && !AShowSections)
        return;
    TqvcxTreeListNode* n = tlEstimating->Model()->AddNode(AParent, AObject);
    // The selection is restored as each row is made, by object, because the old nodes no longer
    // exist.
    if (ASelected.contains(AObject))
        tlEstimating->SetNodeSelected(n, true);
    std::unique_ptr<TqvSimpleObjectList> children(AObject->Items()->AsListOrdered());
    for (TqvObject* c : *children)
        if (auto* o = AsTreeObject(c))
            AddDataRow(n, o, AShowSections, ASelected);
}

// Re-reads the values of each row that shows the object. The footer is recalculated only if there
// was such a row, so changes to unrelated objects cost a lookup and no more.
void TEstimatingForm::RefillRows(TqvTreeObject* AObject)
{
    QList<TqvcxTreeListNode*> nodes;
    tlEstimating->Model()->GetAllWithTreeObject(AObject, nodes);
    for (TqvcxTreeListNode* n : nodes)
        tlEstimating->UpdateNodeValues(n);
    if (!nodes.isEmpty())
        tlEstimating->UpdateFooter();
}

void TEstimatingForm::RowExpandedChanged(const QModelIndex& AIndex, bool AExpanded)
{
    if (FLoadingData)
        return;
    TqvcxTreeListNode* n = tlEstimating->Model()->NodeOfIndex(AIndex);
    TqvTreeObject* o = n ? n->GetTreeObject() : nullptr;
    if (!o)
        return;
    // Not undoable: the row's state is no change of the takeoff.
    BeginNotUndoable();
    // The closing block ends the not undoable stretch even if the write throws; left open, later
    // edits would fall into it as well.
    withFinally(
        [&] {
            TqvProperty* p = o->Properties()->SetValue(cExpandedProperty, Value(AExpanded),
                                                       TqvCheckBoxProperty::StaticClass(), QString(), false);
            // The property is kept on the takeoff object itself but belongs to this window, so it
            // is marked hidden and locked there. SetValue may give back null, hence the test.
            if (p) {
                p->SetSystemHidden(true);
                p->SetSystemLocked(true);
            }
        },
        [&] { EndNotUndoable(); });
}

// ---- Notifications ----------------------------------------------------------------------------------

void TEstimatingForm::ObjectAdded(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    // A stale form skips the news, since the next show rebuilds both trees from the objects.
    if (!FDataValid || !o)
        return;
    TqvTreeObject* folder = RootObject() ? RootObject()->Items()->ByName(QStringLiteral("Estimating")) : nullptr;
    if (folder && o->HasAsParent(folder)) {
        // A layout object goes to the top level when its parent is the layouts folder itself, and
        // otherwise below its parent's row. If the parent has no row, nothing is added.
        TqvcxTreeListNode* parent = tlLayout->Model()->FindTreeObject(o->Parent());
        if (o->Parent() == folder || parent)
            AddLayoutNodes(o->Parent() == folder ? nullptr : parent, o);
    }
    if (AsSection(o))
        return;
    TqvTreeObject* root = tlEstimating->RootObject();
    // Only objects below the grid's takeoff folder concern the rows; additions elsewhere in the
    // tree end here.
    if (!root || !o->HasAsParent(root))
        return;
    if (TqvcxTreeListNode* n = tlEstimating->TreeObjectAdded(o, root)) {
        tlEstimating->SetNodeSelected(n, o->GetSelected());
        // A parent that had no children could not be open, so its stored state is applied now that
        // it has one. With nothing stored it stays closed. The root is left out because it is no
        // row.
        if (n->Parent() && !n->Parent()->IsRoot())
            if (TqvTreeObject* p = n->Parent()->GetTreeObject())
                tlEstimating->setExpanded(tlEstimating->IndexOfNode(n->Parent()),
                                          p->Properties()->GetValueBoolFlat(QStringLiteral("ESTIMATINGWINDOW_EXPANDED"),
                                                                            false));
    }
    tlEstimating->UpdateFooter();
}

void TEstimatingForm::ObjectChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!FDataValid || !o)
        return;
    // The layout list shows only names, so a changed object there needs just its caption set
    // again.
    QList<TqvcxTreeListNode*> layouts;
    tlLayout->Model()->GetAllWithTreeObject(o, layouts);
    for (TqvcxTreeListNode* n : layouts)
        n->SetValues(0, o->GetName());
    RefillRows(o);
    // A changed section also refills the rows of its takeoff item. This matters most when sections
    // are not shown and the section has no row of its own.
    if (TqvSection* s = AsSection(o))
        if (TqvTreeObject* item = s->ParentTakeoffItem())
            RefillRows(item);
}

void TEstimatingForm::ObjectRemoved(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    // Tested before FDataValid, so a hidden form also lets go of a removed layout. The second half
    // covers removing a folder that holds the layout at any depth.
    if (o == FLoadedLayoutItem.Get() || (FLoadedLayoutItem.Get() && FLoadedLayoutItem.Get()->HasAsParent(o))) {
        FLoadedLayoutItem = nullptr;
        SetSectionsChecked(false);
        // The stored GUID is emptied too, so the next show does not look for a layout that is gone
        // and falls back to Default.
        WriteWorkAreaSetting(cEstimatingLastLayout, QString());
        Label1->setText(cLayoutNotSaved);
        btnSaveLayout->setEnabled(true);
    }
    if (!FDataValid)
        return;
    {
        // The focus moving off a removed node picks nothing.
        const QScopedValueRollback<bool> off(FLayoutHandlerAttached, false);
        tlLayout->TreeObjectRemoved(o);
    }
    tlEstimating->TreeObjectRemoved(o);
    // By now the section has left its item, so the former parent is asked for, unlike in
    // ObjectChanged. That item's rows are refilled without the section.
    if (TqvSection* s = AsSection(o))
        if (TqvTreeObject* item = s->PreviousParentTakeoffItem())
            RefillRows(item);
    tlEstimating->UpdateFooter();
}

void TEstimatingForm::ObjectOrderChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!FDataValid || !o)
        return;
    // The object may stand in either tree, so both are told.
    tlLayout->TreeObjectOrderChanged(o);
    tlEstimating->TreeObjectOrderChanged(o);
}

void TEstimatingForm::AliasLinked(TqvAlias* AAlias)
{
    TqvFormDockForm::AliasLinked(AAlias);
    // Links of aliases other than the job do not touch the grid.
    if (AAlias != Job())
        return;
    tlEstimating->Model()->Clear();
    // Set here as well as in LoadData, because LoadData returns early while the form is hidden and
    // the grid would keep the former job's root.
    tlEstimating->SetRootObject(TakeoffFolder(true));
    LoadData();
}

void TEstimatingForm::AliasUnLinked(TqvAlias* AAlias)
{
    TqvFormDockForm::AliasUnLinked(AAlias);
    if (AAlias == Job()) {
        tlEstimating->Model()->Clear();
        tlEstimating->SetRootObject(nullptr);
        // Recalculated after the rows are gone, so the footer does not go on showing the totals of
        // the unlinked job.
        tlEstimating->UpdateFooter();
    }
}

void TEstimatingForm::RefreshForm()
{
    // Refills the list without reloading the layout, so the columns stay as they are; only the
    // layout rows and the takeoff rows are read again.
    LoadLayoutList();
    LoadData();
}

// ---- Layout commands --------------------------------------------------------------------------------

void TEstimatingForm::GridLayoutChanged()
{
    // Loading a layout changes the columns too. Without the second test, such a load would be
    // saved straight back as if the user had made it.
    if (!tlEstimating->LayoutDidChange() || tlEstimating->LoadingGridLayout())
        return;
    // A cell edit holds its group open: the layout is saved after it.
    if (!HoldSaveForEdit())
        btnSaveLayoutClick();
}

void TEstimatingForm::EditGroupClosed()
{
    // Carries out the save that GridLayoutChanged held back during a cell edit. The layout test
    // matters: without a loaded layout, btnSaveLayoutClick would ask for a name right after the
    // edit.
    if (EndEditGroup() && IsLayout(FLoadedLayoutItem.Get()))
        btnSaveLayoutClick();
}

void TEstimatingForm::btnSaveLayoutClick()
{
    TqvTreeObject* layout = FLoadedLayoutItem.Get();
    // With no layout loaded, saving turns into adding a new one, which asks for a name. An
    // automatic save from GridLayoutChanged takes this way too.
    if (!IsLayout(layout)) {
        btnAddLayoutClick();
        return;
    }
    tlEstimating->SaveGridLayout(layout);
    LoadLayoutList();
    // The saved layout is focused again with the handler off, because its columns are already in
    // the grid and need no reload.
    const QScopedValueRollback<bool> off(FLayoutHandlerAttached, false);
    if (TqvcxTreeListNode* n = tlLayout->Model()->FindTreeObject(layout))
        tlLayout->SetFocusedNode(n);
}

void TEstimatingForm::btnAddLayoutClick()
{
    TqvTreeObject* location = tlLayout->GetFocusedTreeObject();
    if (!location)
        location = EstimatingLayoutsFolder();
    if (!location)
        return;
    TqvTreeObject* parent = location;
    // Climbs from the focused row to the nearest folder, which is where a name clash is looked
    // for. With the layout Short focused in the folder Bids, location stays Short and parent
    // becomes Bids.
    while (parent && !IsFolderRow(parent) && parent->Parent())
        parent = parent->Parent();
    TqvTreeObject* chosen = nullptr;
    // Answering No to overwriting asks for a name again; cancelling the name leaves the method.
    // The change group is opened only once the outcome is settled, so neither way leaves one open.
    for (;;) {
        QString name;
        if (!DialogService()->InputQuery(QStringLiteral("New Estimating Layout"),
                                         QStringLiteral("Enter a name for this layout:"), name))
            return;
        if (TqvTreeObject* existing = parent->Items()->ByName(name)) {
            const int answer = DialogService()->MessageDlgEx(
                QStringLiteral("A layout with that name already exists.\nOverwrite?"), mtConfirmation, mbYes | mbNo,
                mbYes);
            if (answer != mrYes)
                continue;
            NewChangeGroup(QStringLiteral("Estimating Layout Change"));
            chosen = existing;
        } else {
            NewChangeGroup(QStringLiteral("Estimating Layout Create"));
            // A focused folder takes the new layout as its child. A focused layout gets it as a
            // neighbour placed just above, so it lands in the same folder.
            if (IsFolderRow(location))
                chosen = TqvTreeObject::New<TqvItem>(location, false, cLayoutType, name);
            else
                chosen = TqvTreeObject::NewAt(TqvItem::StaticClass(), location, cLayoutType, name, maAbove);
        }
        break;
    }
    // Both branches of the loop opened a change group. It is ended here, also when saving the
    // columns throws.
    withFinally(
        [&] {
            tlEstimating->SaveGridLayout(chosen);
        },
        [&] { PostChanges(); });
    LoadLayoutList();
    // Works only after the list has been refilled, as the new layout needs a row to focus. Picking
    // it makes it the loaded layout, so later column changes go into it.
    PickLayout(chosen);
}

void TEstimatingForm::btnDeleteLayoutClick()
{
    AddToActionLog(QStringLiteral("Delete button clicked in Estimating Window Layout Toolbar"));
    // Nothing is reset here. If the loaded layout is among the removed objects, ObjectRemoved
    // clears the label, the stored GUID and the sections button.
    DeleteSelectedTreeObjects(tlLayout, cgsDeleteEstimatingLayout);
}

void TEstimatingForm::btnLayoutPropertiesClick()
{
    if (TqvTreeObject* o = FocusedOrFirstSelectedObject(tlLayout))
        o->DoEdit(cLayoutType);
}

void TEstimatingForm::tbNewFolderClick()
{
    AddToActionLog(QStringLiteral("New Folder button clicked in Estimating Window Layout Toolbar"));
    QString name;
    if (!DialogService()->InputQuery(QStringLiteral("New Layout Folder"),
                                     QStringLiteral("Enter a name for the new folder:"), name))
        return;
    TqvTreeObject* estimating = EstimatingLayoutsFolder();
    // The new folder's place follows from the focused row, with the layouts folder as the base.
    // Its row comes through ObjectAdded, so the list is not refilled here.
    TqvTreeObject* parent = NewFolderParent(tlLayout->GetFocusedTreeObject(), estimating);
    NewChangeGroup(QStringLiteral("New Layout Folder"));
    withFinally(
        [&] {
            TqvTreeObject::New<TqvFolder>(parent, false, QStringLiteral("Folder"), name);
        },
        [&] { PostChanges(); });
}

bool TEstimatingForm::SectionsChecked() const { return FSectionsChecked; }

void TEstimatingForm::SetSectionsChecked(bool AValue)
{
    FSectionsChecked = AValue;
    // setChecked does not emit triggered, so bringing the button in line does not run
    // btnShowSectionsClick again.
    btnShowSections->setChecked(AValue);
}

void TEstimatingForm::btnShowSectionsClick()
{
    // Turned round from the form's own flag, because the button's mark has already changed by the
    // time the handler runs.
    const bool on = !FSectionsChecked;
    // With a layout loaded the choice is stored in it as an undoable change. Without one it lives
    // only in FSectionsChecked, which LoadData then reads.
    if (TqvTreeObject* layout = FLoadedLayoutItem.Get()) {
        NewChangeGroup(QStringLiteral("Show Sections"));
        withFinally(
            [&] {
                if (TqvProperty* p = layout->Properties()->SetValue(QStringLiteral("Show Sections"), Value(on),
                                                                    TqvCheckBoxProperty::StaticClass()))
                    p->Invalidate();
            },
            [&] { PostChanges(); });
    }
    SetSectionsChecked(on);
    LoadData();
}

void TEstimatingForm::btnColumnsClick()
{
    TEstimatingColumnsForm::Execute(this, tlEstimating, [this](TqvcxTreeListColumn*) { AttachColumnEvents(); },
                                    QStringLiteral("Estimating Columns"));
    // The rows are read again whatever the dialog did, so columns added there get their values.
    LoadData();
}

void TEstimatingForm::SetFooterKind(int AColumn, TqvFooterKind AKind)
{
    TqvcxTreeListColumn* c = tlEstimating->Column(AColumn);
    // The menu keeps a column index, and the column may be gone when an entry is picked, so a null
    // column ends the call.
    if (!c)
        return;
    c->FooterKind = AKind;
    tlEstimating->UpdateFooter();
    // Choosing a footer kind moves no column, so the layout is marked as changed by hand;
    // GridLayoutChanged saves only when that mark is set.
    tlEstimating->SetLayoutDidChange();
}

void TEstimatingForm::ShowFooterPopup(int AColumn, const QPoint& AGlobalPos)
{
    TqvcxTreeListColumn* c = tlEstimating->Column(AColumn);
    if (!c)
        return;
    // The menu is built anew for each column, since the check mark depends on that column's
    // present footer kind.
    FooterPopup->clear();
    auto* group = new QActionGroup(FooterPopup);
    const struct
    {
        const char* Name;
        const char* Caption;
        TqvFooterKind Kind;
    } items[] = {{"Summary1", "Sum", fsSum}, {"Average1", "Average", fsAverage}, {"Count1", "Count", fsCount},
                 {"Max1", "Max", fsMax},     {"Min1", "Min", fsMin},             {"None1", "None", fsNone}};
    for (const auto& i : items) {
        if (i.Kind == fsNone)
            FooterPopup->addSeparator();
        QAction* a = FooterPopup->addAction(QString::fromLatin1(i.Caption));
        a->setObjectName(QString::fromLatin1(i.Name));
        a->setCheckable(true);
        a->setChecked(c->FooterKind == i.Kind);
        group->addAction(a);
        // Copied for the lambda, because popup returns at once and the local table is gone by the
        // time an entry is clicked.
        const TqvFooterKind kind = i.Kind;
        connect(a, &QAction::triggered, this, [this, AColumn, kind] { SetFooterKind(AColumn, kind); });
    }
    FooterPopup->popup(AGlobalPos);
}

void TEstimatingForm::ShowColumnsMenu(const QPoint& AGlobalPos)
{
    ColumnsMenu->clear();
    for (int i = 0; i < tlEstimating->ColumnCount(); ++i) {
        QAction* a = ColumnsMenu->addAction(tlEstimating->Column(i)->Caption);
        a->setCheckable(true);
        // The mark is set before toggled is connected. The other way round, merely opening the
        // menu would count as a layout change for visible columns.
        a->setChecked(!tlEstimating->isColumnHidden(i));
        connect(a, &QAction::toggled, this, [this, i](bool AOn) {
            tlEstimating->setColumnHidden(i, !AOn);
            tlEstimating->SetLayoutDidChange();
        });
    }
    QAction* sep = ColumnsMenu->addSeparator();
    sep->setObjectName(QStringLiteral("N1"));
    QAction* fit = ColumnsMenu->addAction(QStringLiteral("Best Fit All"));
    fit->setObjectName(QStringLiteral("BestFitAll1"));
    // The columns are counted when the entry is clicked, not when the menu is built.
    connect(fit, &QAction::triggered, this, [this] {
        for (int i = 0; i < tlEstimating->ColumnCount(); ++i)
            tlEstimating->resizeColumnToContents(i);
    });
    ColumnsMenu->popup(AGlobalPos);
}

// ---- Registration -----------------------------------------------------------------------------------

void RegisterEstimatingForm()
{
    // A second call returns at once, so the registrar is added a single time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Nothing is registered at this point: the lambda is handed over and does its work when the
    // registrars are run. The form pointer goes in by address, as no form exists yet.
    AddDockFormRegistrar([] { RegisterDockForm(&EstimatingForm, dlHomeScreen, 30); });
}
