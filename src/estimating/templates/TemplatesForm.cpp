/*
 * Shows templates as a strip of tabs over a tree grid and writes what the user does there back to
 * the object model. ReloadTabs fills the strip, each tab holding a guarded reference to its
 * object, and LoadSelectedTab then rebuilds the columns and nodes for the current tab. Model
 * notifications patch tabs and nodes in place once FDataValid is set. The flags FUpdatingTabs,
 * FLoadingTabs, FLoadingSelectedTab and FApplyingSidebar mark the form's own changes, so that
 * handlers of Qt signals do not take them for the user's. A rebuild asked for while the form is
 * hidden waits for FormShow.
 */
#include "estimating/templates/TemplatesForm.h"

#include "estimating/templates/qvCustomDrawImageList.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvFormatFloat.h"
#include "base/qvLocalize.h"
#include "base/qvNumberFormat.h"
#include "base/qvWindows.h"
#include "estimating/templates/qvTemplateTabs.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvEditProperties.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvGraphic.h"
#include "shell/qvColumnFit.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvRibbon.h"
#include "shell/qvCommandFailure.h"
#include "storage/qvStorage.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"
#include "workspace/sidebars/qvGradientSplitter.h"
#include "pages/qvColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

// RegisterTemplatesForm hands out the address of this pointer. The destructor resets it only when
// it still points to the form being destroyed, so a newer form stays reachable.
TTemplatesForm* TemplatesForm = nullptr;

namespace {
const QString cHiddenTabs = QStringLiteral("Templates\\Hidden Tabs");
const QString cHideTypesTab = QStringLiteral("Hide Types Tab");
const QString cCollapsed = QStringLiteral("Templates Right Sidebar Collapsed");
// Means "no colour" in TabColor, both as the default for a storage without the property and as a
// stored value. Either way the tab gets an invalid QColor and is painted by the style alone.
constexpr int32_t cColorNone = 0x1FFFFFFF;

using TTabRef = TqvGuardedRef<TqvTreeObject>;

// Without settings, or without a stored value, the answer is true, so the Types tab appears only
// when the setting is explicitly off.
bool HideTypesTabSetting()
{
    return !Settings() || Settings()->GetSettingAsBoolean(cHideTypesTab, true);
}

TqvTreeObject* TypesFolder()
{
    TqvTreeObject* root = RootObject();
    return root ? root->Items()->ByName(QStringLiteral("Types")) : nullptr;
}

// Supplies the layout when no tab is selected. Its mere presence also keeps LoadGridLayout from
// creating the built-in columns.
TqvTreeObject* DefaultLayoutObject()
{
    TqvTreeObject* root = RootObject();
    TqvTreeObject* templates = root ? root->Items()->ByName(QStringLiteral("Templates")) : nullptr;
    return templates ? templates->Items()->ByName(QStringLiteral("_Default")) : nullptr;
}
}

// ---- TTemplatesTabBar --------------------------------------------------------------------------------

TTemplatesTabBar::TTemplatesTabBar(TTemplatesForm* AForm) : QTabBar(AForm), FForm(AForm)
{
    setMovable(true);
    setExpanding(false);
    setDrawBase(true);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
}

QSize TTemplatesTabBar::tabSizeHint(int AIndex) const
{
    // Room for the bold caption of the current tab.
    QSize s = QTabBar::tabSizeHint(AIndex);
    QFont bold = font();
    bold.setBold(true);
    const int extra = QFontMetrics(bold).horizontalAdvance(tabText(AIndex))
                      - fontMetrics().horizontalAdvance(tabText(AIndex));
    // Every tab gets the bold width, current or not, so the strip does not shift when another tab
    // is selected. With a hint of 80, a caption 50 wide in the normal font and 56 in bold, the
    // result is 80 + 6 + 4 = 90. The max keeps a bold caption that measures narrower from
    // shrinking the tab.
    s.rwidth() += std::max(0, extra) + 4;
    return s;
}

void TTemplatesTabBar::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    const int current = currentIndex();
    const auto paintTab = [&](int i) {
        if (!isTabVisible(i))
            return;
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        const QColor fill = FForm->TabColor(i);
        if (i == FForm->TypesTab())
            opt.palette.setColor(QPalette::WindowText, QColor(255, 165, 0));
        QFont f = font();
        f.setBold(i == current);
        p.setFont(f);
        if (fill.isValid()) {
            // A coloured tab draws only its label, because the full tab control would paint its
            // own shape over the fill. The adjusted rectangle leaves one pixel free at the left,
            // top and right, which separates neighbouring colours.
            p.fillRect(opt.rect.adjusted(1, 1, -1, 0), fill);
            p.drawControl(QStyle::CE_TabBarTabLabel, opt);
        } else {
            p.drawControl(QStyle::CE_TabBarTab, opt);
        }
    };
    // The current tab is painted last so that it lies over the edges of its neighbours.
    for (int i = 0; i < count(); ++i)
        if (i != current)
            paintTab(i);
    if (current >= 0)
        paintTab(current);
}

void TTemplatesTabBar::mousePressEvent(QMouseEvent* AEvent)
{
    // A right click never reaches the base class, so it opens the menu without selecting the tab
    // under the mouse. Beside the tabs it does nothing.
    if (AEvent->button() == Qt::RightButton) {
        if (tabAt(AEvent->position().toPoint()) >= 0)
            FForm->pmTabsMenu->popup(AEvent->globalPosition().toPoint());
        return;
    }
    QTabBar::mousePressEvent(AEvent);
}

void TTemplatesTabBar::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // The base class ends the drag first, so StoreTabOrder reads the final places. TabMoved sets
    // FTabsMoved during the drag and StoreTabOrder clears it, so a plain click stores nothing.
    QTabBar::mouseReleaseEvent(AEvent);
    if (FForm->FTabsMoved)
        FForm->Guarded([this] { FForm->StoreTabOrder(); });
}

// ---- Construction ------------------------------------------------------------------------------------

TTemplatesForm::TTemplatesForm(QWidget* AMainForm) : TqvWorkAreaForm(AMainForm, 60)
{
    setWindowTitle(QStringLiteral("Templates"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    JvOutlookSplitter2 = new TqvGradientSplitter(Qt::Horizontal, this);
    JvOutlookSplitter2->setObjectName(QStringLiteral("JvOutlookSplitter2"));
    JvOutlookSplitter2->setChildrenCollapsible(false);

    // Centre: the tab strip over the tree.
    auto* centre = new QWidget(JvOutlookSplitter2);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    // The constructor takes the form because the bar calls back into it for colours, the menu and
    // the tab order. The widget itself belongs in the centre panel, hence the new parent right
    // after.
    Tabs = new TTemplatesTabBar(this);
    Tabs->setParent(centre);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    TabImages = new TqvCustomDrawImageList(this);
    TabImages->OnDraw = [this](int AIndex, QPainter* ACanvas, int X, int Y) { DrawTabImage(AIndex, ACanvas, X, Y); };
    Tabs->setIconSize(TabImages->ImageSize());
    strip->addWidget(Tabs, 1);
    SpeedButton1 = new QToolButton(centre);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setArrowType(Qt::DownArrow);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(QStringLiteral("Tabs"));
    strip->addWidget(SpeedButton1);
    centreLayout->addLayout(strip);
    // currentChanged also fires when code inserts or removes tabs; TabChanged drops those cases by
    // looking at FUpdatingTabs.
    connect(Tabs, &QTabBar::currentChanged, this, [this] { Guarded([this] { TabChanged(); }); });
    connect(Tabs, &QTabBar::tabMoved, this, [this] { TabMoved(); });

    cxTreeList1 = new TqvcxEstimatingTreeList(centre);
    // Each template dropped changes the target in an undoable step of its own.
    SetWorkTree(cxTreeList1, TqvMismatchedCell::Empty, TqvTemplateDropSteps::OneEach);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setItemDelegate(new TqvWorkAreaCellPainter(cxTreeList1));
    cxTreeList1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxTreeList1->setSortingEnabled(false);
    cxTreeList1->setExpandsOnDoubleClick(false);
    cxTreeList1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    cxTreeList1->header()->setStretchLastSection(false);
    cxTreeList1->OnLayoutChanged = [this](TqvcxTreeList*) { GridLayoutChanged(); };
    connect(cxTreeList1, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) {
        Guarded([this, AIndex] { NodeExpanded(cxTreeList1->Model()->NodeOfIndex(AIndex)); });
    });
    connect(cxTreeList1, &QTreeView::collapsed, this,
            [this](const QModelIndex& AIndex) { NodeCollapsed(cxTreeList1->Model()->NodeOfIndex(AIndex)); });
    // This connects to the selection model the view has now. Qt gives a view a new selection model
    // on setModel, so a model set after this line would leave TreeSelectionChanged unconnected.
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TreeSelectionChanged(); });
    CancelEditGroupOnEditorClose(cxTreeList1);
    centreLayout->addWidget(cxTreeList1, 1);
    JvOutlookSplitter2->addWidget(centre);

    // Right: the templates panel that templates are dragged from.
    NavBarRight = AddRightSidebar(JvOutlookSplitter2);
    SetSchemeTargets({NavBarRight}, JvOutlookSplitter2);
    // Index 0 is the centre panel: it takes the extra width when the window grows, while the
    // sidebar keeps its own.
    JvOutlookSplitter2->setStretchFactor(0, 1);
    ColorSplitterHandles(JvOutlookSplitter2);
    connect(NavBarRight, &TqvNavBar::NavigationPaneCollapsed, this,
            [this] { Guarded([this] { SidebarCollapsedChanged(true); }); });
    connect(NavBarRight, &TqvNavBar::NavigationPaneExpanded, this,
            [this] { Guarded([this] { SidebarCollapsedChanged(false); }); });

    outer->addWidget(JvOutlookSplitter2, 1);
    // dxRibbon1 is null until BuildRibbon has run, so the insertion has to follow it. Position 0
    // puts the ribbon above the splitter that was added before.
    BuildRibbon();
    outer->insertWidget(0, dxRibbon1);
    BuildMenus();

    LoadSidebarPanels(NavBarRight, dlTemplatesSidebar);
}

TTemplatesForm::~TTemplatesForm()
{
    if (TemplatesForm == this)
        TemplatesForm = nullptr;
}

void TTemplatesForm::Guarded(const std::function<void()>& ACommand)
{
    RunShowingFailure(ACommand);
}

// ---- Showing ---------------------------------------------------------------------------------------------

void TTemplatesForm::showEvent(QShowEvent* AEvent)
{
    TqvFormDockForm::showEvent(AEvent);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Nothing has to be reloaded then, so only shows made by the program run FormShow.
    if (!AEvent->spontaneous())
        Guarded([this] { FormShow(); });
}

void TTemplatesForm::FormShow()
{
    if (FFirstShow) {
        FFirstShow = false;
        PlaceSidebarGroups(NavBarRight);
    }
    if (Settings()) {
        // While the flag is up, SidebarCollapsedChanged ignores the signals that SetCollapsed
        // raises. Otherwise reading the stored state would write it back as a change group of its
        // own.
        FApplyingSidebar = true;
        // Reads the property that SidebarCollapsedChanged writes under cCollapsed. The flat key is
        // that same name in capitals and without spaces, so a renamed property needs both strings
        // changed.
        NavBarRight->SetCollapsed(Settings()->DockingLayoutProperties()->GetValueBoolFlat(
            QStringLiteral("TEMPLATESRIGHTSIDEBARCOLLAPSED"), false));
        FApplyingSidebar = false;
    }
    if (Tabs->currentIndex() < 0 && Tabs->count() > 0)
        Tabs->setCurrentIndex(0);
    // FDataValid is false when ReloadTabs was called while the form was hidden; this is where that
    // postponed rebuild is made.
    if (!FDataValid || Tabs->count() == 0)
        ReloadTabs();
}

void TTemplatesForm::SidebarCollapsedChanged(bool ACollapsed)
{
    if (FApplyingSidebar || !Settings())
        return;
    NewChangeGroup(ACollapsed ? QStringLiteral("Templates Right Sidebar Collapse")
                              : QStringLiteral("Templates Right Sidebar Expand"));
    // PostChanges runs even if SetValue throws, so the group opened above does not stay open and
    // collect later changes.
    withFinally(
        [&] {
            Settings()->DockingLayoutProperties()->SetValue(cCollapsed, Value(ACollapsed),
                                                            TqvCheckBoxProperty::StaticClass());
        },
        [&] { PostChanges(); });
}

// ---- Tabs ------------------------------------------------------------------------------------------------

TqvTreeObject* TTemplatesForm::TabObject(int ATab) const
{
    // SelectedTabObject passes currentIndex() in unchecked, and that is -1 when no tab is current.
    if (ATab < 0 || ATab >= Tabs->count())
        return nullptr;
    return Tabs->tabData(ATab).value<TTabRef>().Get();
}

int TTemplatesForm::TabOfObject(const TqvTreeObject* AObject) const
{
    // The test of AObject sits in the loop condition for a reason: a tab whose object is gone
    // yields null, and a null argument would otherwise match that tab instead of giving -1.
    for (int i = 0; AObject && i < Tabs->count(); ++i)
        if (TabObject(i) == AObject)
            return i;
    return -1;
}

int TTemplatesForm::TypesTab() const
{
    return FTypesObject.Get() ? TabOfObject(FTypesObject.Get()) : -1;
}

QColor TTemplatesForm::TabColor(int ATab) const
{
    TqvTreeObject* o = TabObject(ATab);
    if (!o)
        return QColor();
    TqvTreeObject* storage = TqvStorage::NearestStorage(o, false);
    // When the nearest storage is the root itself, an object below \Storages\Local takes the
    // colour of Local, and anything else keeps the root's. Without this step local templates would
    // show the root's colour.
    if (storage && storage == RootObject()) {
        if (TqvTreeObject* local = RootObject()->FindObject(QStringLiteral("\\Storages\\Local")))
            if (o->HasAsParent(local))
                storage = local;
    }
    if (!storage)
        return QColor();
    const int32_t c = storage->Properties()->GetValueIntFlat(QStringLiteral("COLOR"), cColorNone);
    return c == cColorNone ? QColor() : ColorFromBGR(c);
}

QStringList TTemplatesForm::HiddenTabGUIDs() const
{
    const QString text = Settings() ? Settings()->GetSettingAsString(cHiddenTabs, QString()) : QString();
    // The pair \r\n stands first in the pattern so that it counts as one break. Blank lines are
    // dropped afterwards: "A\r\n\r\nB" gives A and B, and an empty setting gives an empty list
    // rather than one empty GUID.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    lines.removeAll(QString());
    return lines;
}

void TTemplatesForm::ClearTabs()
{
    // The rollback restores the previous value rather than false. ReloadTabs calls this with the
    // flag already set, and it must still be set after the return.
    const QScopedValueRollback<bool> updating(FUpdatingTabs, true);
    Tabs->setCurrentIndex(-1);
    for (int i = Tabs->count() - 1; i >= 0; --i)
        Tabs->removeTab(i);
    FTypesObject.Clear();
}

int TTemplatesForm::ImageIndexOf(TqvTreeObject* AItem)
{
    bool hasIcon = false;
    // An icon that fails to load counts as no icon, so the tab is still added, only without a
    // picture.
    try {
        hasIcon = AItem->Icon() != nullptr;
    } catch (const std::exception&) {
        hasIcon = false;
    }
    if (!hasIcon)
        return -1;
    // A new key starts at 0, which is never handed out because numbering begins at 1. The key is a
    // bare address that a later object may reuse after the first is freed, so the guarded
    // reference is checked too. If the object numbered 3 is gone and another sits at its address,
    // entry 3 no longer yields AItem and a new number is assigned.
    int& index = FImageIndexes[AItem];
    if (index == 0 || FImageObjects.value(index).Get() != AItem) {
        index = FNextImageIndex++;
        FImageObjects.insert(index, TTabRef(AItem));
    }
    return index;
}

void TTemplatesForm::DrawTabImage(int AIndex, QPainter* ACanvas, int X, int Y)
{
    if (AIndex <= 0)
        return;
    TqvTreeObject* o = FImageObjects.value(AIndex).Get();
    if (!o)
        return;
    try {
        if (TqvGraphic* icon = o->Icon())
            icon->Draw(*ACanvas, QRectF(X, Y, 16, 16));
    } catch (const std::exception&) {
        // A picture that cannot be drawn leaves the place empty.
    }
}

void TTemplatesForm::BindTab(int ATab, TqvTreeObject* AItem)
{
    QString caption = AItem->GetName();
    // QTabBar reads a single & as the mark of a shortcut letter. Doubled, it is shown as itself:
    // "Nuts & Bolts" is stored as "Nuts && Bolts" and appears as typed.
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    Tabs->setTabText(ATab, QLatin1Char(' ') + caption + QLatin1Char(' '));
    Tabs->setTabData(ATab, QVariant::fromValue(TTabRef(AItem)));
    Tabs->setTabIcon(ATab, TabImages->Icon(ImageIndexOf(AItem)));
}

int TTemplatesForm::AddTab(TqvTreeObject* AItem)
{
    if (!AItem)
        return -1;
    // Taking out the old tab and inserting the new one can move the current index; the flag keeps
    // TabChanged from reloading the tree at each of these steps.
    const QScopedValueRollback<bool> updating(FUpdatingTabs, true);
    for (int i = Tabs->count() - 1; i >= 0; --i)
        if (TabObject(i) == AItem)
            Tabs->removeTab(i);
    TqvPropertyList* props = AItem->Properties();
    if (props->GetValueIntFlat(QStringLiteral("TABORDERINDEX"), -1) == -1) {
        // The first place a tab gets is kept with it, but is no change of
        // the user's to undo (the templates panel places its entries alike).
        BeginNotUndoable();
        withFinally([&] { props->SetValue(QStringLiteral("TabOrderIndex"), Value(int32_t(Tabs->count()))); },
                    [&] { EndNotUndoable(); });
    }
    const int32_t order = props->GetValueIntFlat(QStringLiteral("TABORDERINDEX"), 0);
    // The tab goes before the first one with a greater number, so equal numbers keep the order in
    // which they arrive. With 0, 2, 2, 5 in the strip, a new 2 lands at index 3. A tab whose
    // object is gone also ends the search.
    int at = Tabs->count();
    for (int i = 0; i < Tabs->count(); ++i) {
        TqvTreeObject* other = TabObject(i);
        if (!other || other->Properties()->GetValueIntFlat(QStringLiteral("TABORDERINDEX"), 0) > order) {
            at = i;
            break;
        }
    }
    at = Tabs->insertTab(at, QString());
    BindTab(at, AItem);
    // A hidden tab stays in the strip and is only made invisible. It therefore keeps an index,
    // counts in StoreTabOrder and can be shown again without a rebuild.
    if (HiddenTabGUIDs().contains(AItem->GetGUID()))
        Tabs->setTabVisible(at, false);
    return at;
}

void TTemplatesForm::HideShowTab(int ATab, bool AShow)
{
    TqvTreeObject* o = TabObject(ATab);
    if (!o)
        return;
    QStringList lines = HiddenTabGUIDs();
    // Hiding appends the GUID without looking for an earlier entry, so showing has to remove every
    // line that carries it.
    if (AShow)
        lines.removeAll(o->GetGUID());
    else
        lines << o->GetGUID();
    Tabs->setTabVisible(ATab, AShow);
    if (Settings())
        Settings()->SetSetting(cHiddenTabs, Value(lines.join(QStringLiteral("\r\n"))), false);
}

void TTemplatesForm::ReloadTabs()
{
    if (FLoadingTabs)
        return;
    if (!isVisible()) {
        FDataValid = false;
        return;
    }
    FLoadingTabs = true;
    // The object is remembered instead of the index, since indexes change with the rebuild. The
    // reference is guarded because the object may disappear meanwhile; the first tab is then
    // selected.
    const TTabRef remembered(SelectedTabObject());
    try {
        const QScopedValueRollback<bool> updating(FUpdatingTabs, true);
        ClearTabs();
        TqvTreeObject* root = RootObject();
        TqvTreeObject* storages = root ? root->Items()->ByName(QStringLiteral("Storages")) : nullptr;
        ForEachTemplateTab(storages, true, [this](TqvTreeObject* ATab) { AddTab(ATab); });
        if (!HideTypesTabSetting())
            if (TqvTreeObject* types = TypesFolder()) {
                AddTab(types);
                FTypesObject = types;
            }
        int selected = TabOfObject(remembered.Get());
        if (selected < 0 && Tabs->count() > 0)
            selected = 0;
        // FUpdatingTabs is still set, so this does not load the tree. LoadSelectedTab at the end
        // does it once, after the flags are back in order.
        Tabs->setCurrentIndex(selected);
    } catch (...) {
        // If the flag stayed up, the next ReloadTabs would return at once and notifications would
        // be ignored from then on.
        FLoadingTabs = false;
        throw;
    }
    FLoadingTabs = false;
    FDataValid = true;
    Tabs->update();
    LoadSelectedTab();
}

void TTemplatesForm::TabChanged()
{
    if (FUpdatingTabs)
        return;
    LoadSelectedTab();
}

void TTemplatesForm::TabMoved()
{
    if (FUpdatingTabs)
        return;
    // A drag with the mouse stores the order once, on release.
    if (QApplication::mouseButtons() & Qt::LeftButton)
        FTabsMoved = true;
    else
        Guarded([this] { StoreTabOrder(); });
}

void TTemplatesForm::StoreTabOrder()
{
    FTabsMoved = false;
    // One group around the loop makes the whole reordering a single named change, however many
    // tabs get a new number.
    InCommandGroup(QStringLiteral("Tab Order Change"), [this] {
        for (int i = Tabs->count() - 1; i >= 0; --i) {
            TqvTreeObject* o = TabObject(i);
            if (!o)
                continue;
            TqvProperty* p = o->Properties()->FindOrNew(QStringLiteral("TabOrderIndex"),
                                                       TqvNumberProperty::StaticClass(), QString());
            // The tab's index becomes its number, hidden tabs included: with A, B, C and C dragged
            // to the front, C gets 0, A gets 1 and B gets 2. A skipped tab only leaves a gap,
            // which does no harm because AddTab compares the numbers and does not need them
            // consecutive.
            p->SetFormula(QString::number(i));
            p->SetSystemHidden(true);
            p->SetSystemLocked(true);
        }
    });
}

// ---- The tree ----------------------------------------------------------------------------------------

void TTemplatesForm::LoadGridLayout()
{
    TqvTreeObject* def = DefaultLayoutObject();
    TqvTreeObject* layout = SelectedTabObject();
    if (!layout)
        layout = def;
    if (!layout)
        return;
    cxTreeList1->LoadGridLayout(layout);
    // The built-in columns are used only when the loaded layout brought none and there is no
    // _Default object to define them.
    if (cxTreeList1->ColumnCount() == 0 && !def) {
        cxTreeList1->BeginLayoutLoad();
        withFinally(
            [&] {
                // Wide enough for the names and descriptions of typical
                // templates below their tab's folders.
                const struct
                {
                    const char* Caption;
                    bool Number;
                    int Width;
                } defaults[] = {{"Name", false, 220}, {"Description", false, 240}, {"Price Each", true, 100},
                                {"Color", true, 100}};
                for (const auto& d : defaults) {
                    TqvcxTreeListColumn* c = AddNewColumn(QString::fromLatin1(d.Caption));
                    if (d.Number) {
                        // AddNewColumn has set up a left-aligned text column, so number columns
                        // change both type and alignment after it returns.
                        c->ValueType = QMetaType::Double;
                        c->Alignment = Qt::AlignRight | Qt::AlignVCenter;
                    }
                    const int column = cxTreeList1->Model()->ColumnIndex(c);
                    SetDefaultColumnWidth(cxTreeList1, column, d.Width);
                }
            },
            [&] { cxTreeList1->EndLayoutLoad(); });
    }
    AttachColumnEvents();
}

TqvcxTreeListColumn* TTemplatesForm::AddNewColumn(const QString& AName)
{
    QStringList taken;
    for (int i = 0; i < cxTreeList1->ColumnCount(); ++i)
        taken << cxTreeList1->Column(i)->Name;
    int n = 1;
    // Takes the lowest free number, so a gap is filled first: with TreeListColumn1 and
    // TreeListColumn3 present the new name is TreeListColumn2. The name is the column's own
    // identifier; AName is the caption.
    while (taken.contains(QStringLiteral("TreeListColumn") + QString::number(n)))
        ++n;
    TqvcxTreeListColumn* c = cxTreeList1->AddColumn(AName);
    c->Name = QStringLiteral("TreeListColumn") + QString::number(n);
    c->ValueType = QMetaType::QString;
    if (c->EditClassName.isEmpty())
        c->EditClassName = QStringLiteral("TcxLabelProperties");
    c->Alignment = (c->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const int index = cxTreeList1->Model()->ColumnIndex(c);
    cxTreeList1->setColumnHidden(index, false);
    AttachColumnEvents();
    return c;
}

void TTemplatesForm::AttachColumnEvents()
{
    for (int i = 0; i < cxTreeList1->ColumnCount(); ++i) {
        TqvcxTreeListColumn* c = cxTreeList1->Column(i);
        // The callbacks hold a bare column pointer but are stored in that same column, so they do
        // not outlive it. Attaching again just replaces them, which lets AddNewColumn run this
        // over all columns each time.
        c->GetPropertiesForEdit = [this, c](TqvcxTreeListNode* ANode) { return GetPropertiesForEdit(c, ANode); };
        c->GetDisplayText = [this, c](TqvcxTreeListNode* ANode, const QVariant& AValue) {
            return GetDisplayText(c, ANode, AValue);
        };
        c->OnEdited = [this, c](TqvcxTreeListNode* ANode, const QString& AText) {
            Guarded([&] { CellEdited(c, ANode, AText); });
        };
    }
}

void TTemplatesForm::SaveGridLayout()
{
    // The layout goes to the selected tab only. A tab that started from the _Default columns thus
    // gets a layout of its own, and _Default is left as it was.
    if (TqvTreeObject* tab = SelectedTabObject())
        cxTreeList1->SaveGridLayout(tab);
}

void TTemplatesForm::GridLayoutChanged()
{
    // Loading a layout changes the columns as well. Without these tests, merely selecting a tab
    // would store its layout again as if the user had changed it.
    if (!cxTreeList1->LayoutDidChange() || cxTreeList1->LoadingGridLayout() || FLoadingSelectedTab)
        return;
    // A cell edit holds its group open: the layout is stored after it.
    if (!HoldSaveForEdit())
        SaveGridLayout();
}

void TTemplatesForm::EditGroupClosed()
{
    // The counterpart of HoldSaveForEdit in GridLayoutChanged: a layout change held back during a
    // cell edit is saved here, once the edit's group has ended.
    if (EndEditGroup())
        SaveGridLayout();
}

void TTemplatesForm::LoadSelectedTab()
{
    // Only the group an editor of this tree opened is undone, never another.
    if (FEditGroup)
        CancelChangeGroup(std::exchange(FEditGroup, 0));
    FLoadingSelectedTab = true;
    TqvCursorScope hourglass(crHourGlass);
    const TTabRef focused(cxTreeList1->GetFocusedTreeObject());
    QList<TqvcxTreeListNode*> expand;
    // The order matters. Nodes are expanded after the update has ended but with
    // FLoadingSelectedTab still set, so NodeExpanded does not store states that were only just
    // read. The focus is found again by object because all nodes are new; an object not in this
    // tab leaves the focus alone.
    const auto finish = [&] {
        cxTreeList1->MyEndUpdate();
        for (TqvcxTreeListNode* n : std::as_const(expand))
            cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
        FLoadingSelectedTab = false;
        if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(focused.Get()))
            cxTreeList1->SetFocusedNode(n);
    };
    cxTreeList1->selectionModel()->clear();
    try {
        LoadGridLayout();
        cxTreeList1->MyBeginUpdate();
        // The inner block covers what follows MyBeginUpdate, so a failure there still reaches
        // MyEndUpdate through finish. The outer one only resets the flag, because LoadGridLayout
        // can throw before any update has begun.
        try {
            cxTreeList1->Model()->Clear();
            TqvTreeObject* tab = SelectedTabObject();
            cxTreeList1->SetRootObject(tab);
            if (tab)
                AddTemplateNodes(cxTreeList1, nullptr, tab, expand, true);
        } catch (...) {
            finish();
            throw;
        }
    } catch (...) {
        FLoadingSelectedTab = false;
        throw;
    }
    finish();
}

void TTemplatesForm::NodeExpanded(TqvcxTreeListNode* ANode)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (FLoadingSelectedTab || !o)
        return;
    cxTreeList1->setUpdatesEnabled(false);
    withFinally(
        [&] {
            // Children may not be loaded yet, for instance after ObjectUnloaded removed their
            // nodes. They are requested first; then existing nodes are matched and missing ones
            // added.
            o->ChildListNeeded();
            std::unique_ptr<TqvSimpleTreeObjectList> children(o->Items()->AsSimpleList());
            for (int i = 0; i < children->Count(); ++i) {
                TqvTreeObject* child = children->GetItem(i);
                if (TqvcxTreeListNode* n = ANode->FindChildWithTreeObject(child, false)) {
                    // Expanding a child raises the expanded signal and so comes back here for that
                    // child. In this way a whole branch remembered as open unfolds level by level.
                    if (child->GetExpandedInTemplatesTree(cxTreeList1))
                        cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
                } else if (TqvTreeObject* tab = SelectedTabObject()) {
                    if (TqvcxTreeListNode* added = cxTreeList1->TreeObjectAdded(child, tab))
                        if (child->GetExpandedInTemplatesTree(cxTreeList1))
                            cxTreeList1->expand(cxTreeList1->IndexOfNode(added));
                }
            }
            o->SetExpandedInTemplatesTree(cxTreeList1, true);
        },
        [&] { cxTreeList1->setUpdatesEnabled(true); });
}

void TTemplatesForm::NodeCollapsed(TqvcxTreeListNode* ANode)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (FLoadingSelectedTab || !o)
        return;
    o->SetExpandedInTemplatesTree(cxTreeList1, false);
}

// ---- Notifications ----------------------------------------------------------------------------------

void TTemplatesForm::ObjectAdded(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (o && FDataValid && !FLoadingTabs && !FLoadingSelectedTab && !StartingUp) {
        if (IsTemplateTab(o)) {
            AddTab(o);
            Tabs->update();
        } else if (TqvTreeObject* tab = SelectedTabObject(); tab && o->HasAsParent(tab)) {
            // Objects below other tabs need no node now, since LoadSelectedTab builds them when
            // their tab is selected.
            if (TqvcxTreeListNode* n = cxTreeList1->TreeObjectAdded(o, tab))
                if (o->GetExpandedInTemplatesTree(cxTreeList1))
                    cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
        }
    }
    TqvFormDockForm::ObjectAdded(AObject);
}

void TTemplatesForm::ObjectRemoved(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (o && FDataValid && !FLoadingTabs && !FLoadingSelectedTab) {
        bool removedSelected = false;
        for (int i = Tabs->count() - 1; i >= 0; --i)
            if (TabObject(i) == o) {
                if (i == Tabs->currentIndex()) {
                    // The tree showed the tab: its nodes and columns go first.
                    cxTreeList1->selectionModel()->clear();
                    cxTreeList1->Model()->Clear();
                    cxTreeList1->ClearColumns();
                    cxTreeList1->SetRootObject(nullptr);
                    removedSelected = true;
                }
                const QScopedValueRollback<bool> updating(FUpdatingTabs, true);
                Tabs->removeTab(i);
            }
        if (o == FTypesObject.Get())
            FTypesObject.Clear();
        // When the selected tab itself was removed, the tree has been emptied above and holds no
        // nodes to take out.
        if (!removedSelected)
            cxTreeList1->TreeObjectRemoved(o);
    }
    TqvFormDockForm::ObjectRemoved(AObject);
}

void TTemplatesForm::ObjectChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (o && FDataValid && !FLoadingTabs && !FLoadingSelectedTab) {
        // A tab's object gets its caption and picture refreshed but keeps its place, as BindTab
        // does not look at the order number. The writes of StoreTabOrder therefore do not move
        // tabs around from here.
        const int tab = TabOfObject(o);
        if (tab >= 0) {
            const QScopedValueRollback<bool> updating(FUpdatingTabs, true);
            BindTab(tab, o);
        } else {
            QList<TqvcxTreeListNode*> nodes;
            cxTreeList1->Model()->GetAllWithTreeObject(o, nodes);
            for (TqvcxTreeListNode* n : nodes)
                cxTreeList1->UpdateNodeValues(n);
        }
    }
    TqvFormDockForm::ObjectChanged(AObject);
}

void TTemplatesForm::ObjectOrderChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (o && FDataValid && !FLoadingTabs && !FLoadingSelectedTab)
        cxTreeList1->TreeObjectOrderChanged(o);
}

void TTemplatesForm::ObjectUnloaded(TqvTreeObject* AObject)
{
    if (!FDataValid || !AObject)
        return;
    QList<TqvcxTreeListNode*> nodes;
    cxTreeList1->Model()->GetAllWithTreeObject(AObject, nodes);
    if (nodes.isEmpty())
        return;
    for (TqvcxTreeListNode* n : nodes) {
        // The freed children's nodes go; the node reads them again when opened.
        while (n->Count() > 0)
            cxTreeList1->Model()->DeleteNode(n->Item(n->Count() - 1));
        cxTreeList1->collapse(cxTreeList1->IndexOfNode(n));
        n->Model()->NodeChanged(n);
    }
    // The collapse above raises no signal for a node that was already closed, so the state is also
    // stored directly. NodeExpanded loads the children again when the node is next opened.
    AObject->SetExpandedInTemplatesTree(cxTreeList1, false);
}

void TTemplatesForm::SettingChanged(TqvProperty* AProp)
{
    TqvFormDockForm::SettingChanged(AProp);
    if (!AProp)
        return;
    const QString name = AProp->GetName();
    if (name.compare(cHideTypesTab, Qt::CaseInsensitive) == 0) {
        if (HideTypesTabSetting()) {
            const int types = TypesTab();
            if (types >= 0) {
                // This has to be asked before the removal, which moves the current index. The
                // removal runs with tab changes ignored, so the tree is reloaded explicitly if it
                // was showing the types.
                const bool wasSelected = types == Tabs->currentIndex();
                {
                    const QScopedValueRollback<bool> updating(FUpdatingTabs, true);
                    Tabs->removeTab(types);
                }
                FTypesObject.Clear();
                if (wasSelected && FDataValid)
                    LoadSelectedTab();
            }
        } else if (TypesTab() < 0) {
            // A full rebuild puts the Types tab at its place by order number; if the form is
            // hidden, it only marks the data as stale for the next show.
            ReloadTabs();
        }
    } else if (name.compare(QStringLiteral("Color Scheme"), Qt::CaseInsensitive) == 0) {
        TakeColorScheme(AProp->GetResultText());
    }
}


void TTemplatesForm::TreeSelectionChanged()
{
    // Only a selection made with the mouse goes to the other forms.
    if (FLoadingSelectedTab || QApplication::mouseButtons() == Qt::NoButton || !SelectedObjects())
        return;
    TqvSimpleTreeObjectList selected;
    cxTreeList1->GetSelectedTreeObjects(&selected);
    TqvSimpleObjectList list;
    for (int i = 0; i < selected.Count(); ++i)
        list.Add(selected.GetItem(i));
    // The shared selection is filled before the other forms are told, so a form that reads it in
    // answer to the notification finds the new objects.
    SelectedObjects()->SetSelectedObjects(&list);
    if (FormList())
        FormList()->ObjectSelectedChanged(cxTreeList1->GetFocusedTreeObject());
}

// ---- Registration ------------------------------------------------------------------------------------

void RegisterTemplatesForm()
{
    // A repeated call must not add a second registrar for the same form.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    AddDockFormRegistrar([] { RegisterDockForm(&TemplatesForm, dlHomeScreen, 60); });
}
