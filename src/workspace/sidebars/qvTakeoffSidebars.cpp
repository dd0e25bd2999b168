/*
 * Sets two navigation bars around a centre widget in one splitter and arranges dockable panels in
 * the bars' groups. ApplyCurrentLayout reads the stored layout, gives the panels a bar and a group
 * and has UpdateNavGroup build each group, whose geometry AlignGroup sets. User actions run the
 * other way: handlers store widths, heights, order and collapsed state. FGroupForms maps a group's
 * control to its docked panels in order, and placing, dragging and saving work from it. FApplying
 * and FLockNavbarUpdate keep a running apply from storing or laying out half-done states.
 */
#include "workspace/sidebars/qvTakeoffSidebars.h"

#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvColors.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvForm.h"
#include "shell/forms/qvNavBar.h"
#include "workspace/sidebars/qvGradientSplitter.h"
#include "workspace/sidebars/qvGroupSplitter.h"

#include <QEvent>
#include <QLayout>
#include <algorithm>
#include <QMenu>
#include <QSplitter>
#include <memory>

namespace {
// The names without "Sidebar" are endings put after a panel's object name or a group's caption.
// Some begin with a space and some do not: a panel P is stored under "PDockSide" but "P DockWith".
// Changing a text loses the values stored under it.
const QString cDockSide = QStringLiteral("DockSide");
const QString cDockState = QStringLiteral("DockState");
const QString cDockWith = QStringLiteral(" DockWith");
const QString cDockWithIndex = QStringLiteral(" DockWithIndex");
const QString cDockedHeight = QStringLiteral(" DockedHeight");
const QString cNavButtonOrder = QStringLiteral(" NavButtonOrder");
// Written under these names but read elsewhere in the flat form, such as "LEFTSIDEBARWIDTH", so
// both spellings have to change together.
const QString cLeftWidth = QStringLiteral("Left Sidebar Width");
const QString cRightWidth = QStringLiteral("Right Sidebar Width");
const QString cLeftCollapsed = QStringLiteral("Left Sidebar Collapsed");
const QString cRightCollapsed = QStringLiteral("Right Sidebar Collapsed");
const QString cLeftVisibleGroups = QStringLiteral("Left Sidebar Visible Groups");
const QString cRightVisibleGroups = QStringLiteral("Right Sidebar Visible Groups");
// The height a panel keeps at least while a splitter is dragged.
constexpr int cMinPanelHeight = 20;
// A panel's height marked as its share of the group.
constexpr int cShareHeight = -1;


// Takes the text by value, so the caller's caption keeps its ampersands.
QString withoutAmpersands(QString AText) { return AText.remove(QLatin1Char('&')); }
}

TqvTakeoffSidebars::TqvTakeoffSidebars(TqvForm* AOwner, QWidget* ACenter) : QObject(AOwner), FOwner(AOwner)
{
    // The order of adding fixes the indexes used later: 0 left bar, 1 centre, 2 right bar.
    // ApplyWidth, SplitterMoved and the two handle getters rely on it.
    FSplitter = new TqvGradientSplitter(Qt::Horizontal, AOwner);
    FSplitter->setChildrenCollapsible(false);
    FNavBarLeft = new TqvNavBar(FSplitter);
    FNavBarLeft->setObjectName(QStringLiteral("NavBarLeft"));
    FSplitter->addWidget(FNavBarLeft);
    FSplitter->addWidget(ACenter);
    FNavBarRight = new TqvNavBar(FSplitter);
    FNavBarRight->setObjectName(QStringLiteral("NavBarRight"));
    FSplitter->addWidget(FNavBarRight);
    // The centre alone gets a stretch factor, so resizing the window goes to it and the bars keep
    // their widths.
    FSplitter->setStretchFactor(1, 1);
    FNavBarRight->SetSide(TqvNavBar::sdRight);
    for (TqvNavBar* bar : {FNavBarLeft, FNavBarRight}) {
        bar->SetCollapsible(true);
        // A bar's request for an update counts as a change by the user, not as loading, so
        // UpdateNavGroup stores the positions it finds.
        bar->OnUpdateGroup = [this](TqvNavBarGroup* AGroup, bool) { UpdateNavGroup(AGroup, false); };
        connect(bar, &TqvNavBar::BarMouseDown, this,
                [this, bar](Qt::MouseButton AButton, const QPoint& APos) { NavBarMouseDown(bar, AButton, APos); });
        connect(bar, &TqvNavBar::GroupsDragDropped, this, [this, bar] { GroupsDragDropped(bar); });
        connect(bar, &TqvNavBar::NavigationPaneCollapsed, this, [this, bar] { PaneCollapsedChanged(bar); });
        connect(bar, &TqvNavBar::NavigationPaneExpanded, this, [this, bar] { PaneCollapsedChanged(bar); });
    }
    connect(FSplitter, &QSplitter::splitterMoved, this, [this](int, int AIndex) { SplitterMoved(AIndex); });
    FMenu = new QMenu(AOwner);
    FMenu->setObjectName(QStringLiteral("pmSidebarPopup"));
    // Built anew at each opening, because the entries depend on the groups and panels there are at
    // that moment.
    connect(FMenu, &QMenu::aboutToShow, this, [this] { BuildMenu(); });
}

TqvTakeoffSidebars::~TqvTakeoffSidebars() = default;

QSplitter* TqvTakeoffSidebars::Splitter() const { return FSplitter; }
// Handle n of a QSplitter lies before widget n, so 1 is between the left bar and the centre and 2
// between the centre and the right bar.
TqvGradientSplitterHandle* TqvTakeoffSidebars::SplitterLeft() const { return FSplitter->GradientHandle(1); }
TqvGradientSplitterHandle* TqvTakeoffSidebars::SplitterRight() const { return FSplitter->GradientHandle(2); }

// ---- Layout storage --------------------------------------------------------------------------

TqvPropertyList* TqvTakeoffSidebars::Layout()
{
    // Null without settings, so callers test the result before they use it.
    TqvSettings* s = Settings();
    if (!s)
        return nullptr;
    // Finding the layout may create it: that is no user change.
    BeginNotUndoable();
    TqvPropertyList* r = nullptr;
    // The end call runs even when the lookup throws; otherwise later user edits would stay out of
    // undo.
    withFinally([&] { r = s->DockingLayoutProperties(); }, [] { EndNotUndoable(); });
    return r;
}

void TqvTakeoffSidebars::WriteLayout(const QString& AName, const Value& AValue, bool ANumber)
{
    // Without a layout the value is dropped. ANumber asks for the entry to be a TqvNumberProperty,
    // as the bar widths are; otherwise no class is given.
    TqvPropertyList* layout = Layout();
    if (!layout)
        return;
    // Arranging the panels is no edit to undo (as the dock forms' state).
    BeginNotUndoable();
    withFinally([&] { layout->SetValue(AName, AValue, ANumber ? TqvNumberProperty::StaticClass() : nullptr); },
                [] { EndNotUndoable(); });
}

QList<TqvSidebarDockForm*> TqvTakeoffSidebars::SidebarForms() const
{
    QList<TqvSidebarDockForm*> r;
    std::unique_ptr<TqvSimpleFormList> list(GetAllFormsWithLocation(dlHomeSidebar));
    for (int i = 0; i < list->Count(); ++i)
        if (auto* f = qobject_cast<TqvSidebarDockForm*>(list->GetItem(i)))
            // Only the panels of these bars (the estimating and templates
            // areas have their own).
            if (f->NavBar() == FNavBarLeft || f->NavBar() == FNavBarRight)
                r << f;
    return r;
}

bool TqvTakeoffSidebars::OwnerDocked() const
{
    // An owner that is no dock form, or that is already gone, counts as docked.
    auto* dock = qobject_cast<TqvDockForm*>(FOwner.data());
    return !dock || dock->Docked();
}

// ---- Applying the layout -----------------------------------------------------------------------

void TqvTakeoffSidebars::ApplyWidth(TqvNavBar* ABar, int AWidth)
{
    // The centre pays for the change: 200, 800, 200 with the left bar set to 300 becomes 300, 700,
    // 200. It does not go below 0, and a width of 0 or less is ignored.
    QList<int> sizes = FSplitter->sizes();
    if (sizes.size() != 3 || AWidth <= 0)
        return;
    const int index = ABar == FNavBarLeft ? 0 : 2;
    const int total = sizes[0] + sizes[1] + sizes[2];
    sizes[index] = AWidth;
    sizes[1] = qMax(0, total - sizes[0] - sizes[2]);
    FSplitter->setSizes(sizes);
}

void TqvTakeoffSidebars::ApplyCurrentLayout()
{
    TqvPropertyList* layout = Layout();
    if (!layout) {
        // Without settings the panels stay where they were loaded.
        UpdateSidebarVisibility();
        return;
    }
    // While set, PaneCollapsedChanged neither restores a width nor stores a state, so the
    // SetCollapsed calls below do not write back what was just read.
    FApplying = true;
    // Guarded pointers, since a panel may be destroyed while others are docked; the steps below
    // test each one.
    QList<QPointer<TqvSidebarDockForm>> forms;
    withFinally(
        [&] {
            // 1. No active groups; widths and collapsed states.
            FNavBarLeft->SetActiveGroup(nullptr);
            FNavBarRight->SetActiveGroup(nullptr);
            // The present widths serve as the default where none is stored.
            const QList<int> sizes = FSplitter->sizes();
            ApplyWidth(FNavBarLeft, layout->GetValueIntFlat(QStringLiteral("LEFTSIDEBARWIDTH"), sizes.value(0)));
            ApplyWidth(FNavBarRight, layout->GetValueIntFlat(QStringLiteral("RIGHTSIDEBARWIDTH"), sizes.value(2)));
            FNavBarLeft->SetCollapsed(layout->GetValueBoolFlat(QStringLiteral("LEFTSIDEBARCOLLAPSED"), false));
            FNavBarRight->SetCollapsed(layout->GetValueBoolFlat(QStringLiteral("RIGHTSIDEBARCOLLAPSED"), false));

            // 2. The side panels; no re-layout while they move.
            for (TqvSidebarDockForm* f : SidebarForms())
                forms << f;
            // Painting stays off until the closing step, so the panels are not seen jumping
            // between bars.
            FNavBarLeft->setUpdatesEnabled(false);
            FNavBarRight->setUpdatesEnabled(false);
            for (TqvSidebarDockForm* f : forms)
                f->SetDisableShowingChanged(true);
            // Makes UpdateNavGroup return at once. Groups asked to update during steps 3 to 5
            // would otherwise be built, stored or deleted before all panels have their place.
            FLockNavbarUpdate = true;

            // 3. Bar and dock state of each panel.
            for (TqvSidebarDockForm* f : forms) {
                if (!f)
                    continue;
                if (f->NavBar() == FNavBarLeft && f->Docked())
                    f->show();
                // The object name is the panel's key in the layout, so it has to be unique among
                // the panels and stay the same from run to run.
                const QString name = f->objectName();
                // Nothing stored means left; a value other than the two leaves the panel on the
                // bar it has.
                const QString side = layout->GetValueString(name + cDockSide, QStringLiteral("Left"));
                if (side == QLatin1String("Left"))
                    f->SetNavBar(FNavBarLeft);
                else if (side == QLatin1String("Right"))
                    f->SetNavBar(FNavBarRight);
                const QString state = layout->GetValueString(name + cDockState, QString());
                // Each panel goes through undocked to docked, including one stored as "Undocked",
                // which is taken out again just afterwards.
                f->Undock(false);
                f->Dock();
                if (state == QLatin1String("Undocked"))
                    f->Undock(true);
            }
            // 4. A group of its own for each.
            for (TqvSidebarDockForm* f : forms)
                if (f && f->NavBar())
                    f->SetNavBarGroup(f->NavBar()->AddGroup());
            // 5. Panels sharing a group join the group of its first panel.
            for (TqvSidebarDockForm* f : forms) {
                if (!f)
                    continue;
                // The panels of a group all store the name of its first panel, the first one its
                // own. With P and Q together both hold P: P is skipped here and Q moves into P's
                // group. The group step 4 made for Q is left empty and goes in step 6.
                const QString with = layout->GetValueString(f->objectName() + cDockWith, QString());
                if (with.isEmpty() || with == f->objectName())
                    continue;
                for (TqvSidebarDockForm* target : forms)
                    if (target && target != f && target->objectName() == with) {
                        f->SetNavBarGroup(target->NavBarGroup());
                        break;
                    }
            }
            // 6. Lay out every group (a group may go while this runs).
            FLockNavbarUpdate = false;
            // Gathered before the updates, because a deleted group would shift the indexes of a
            // loop over the bar.
            QList<QPointer<TqvNavBarGroup>> groups;
            for (TqvNavBar* bar : {FNavBarLeft, FNavBarRight})
                for (int i = 0; i < bar->GroupCount(); ++i)
                    groups << bar->Group(i);
            // Passing true makes UpdateNavGroup read the stored heights and write no positions.
            for (const QPointer<TqvNavBarGroup>& g : groups)
                if (g)
                    UpdateNavGroup(g, true);
        },
        [&] {
            // 7. Always.
            FLockNavbarUpdate = false;
            // The order counts from here: visibility is taken from the group count after empty
            // groups have gone, sorting needs the captions step 6 has set, and the first group can
            // be made active after the sorting.
            UpdateSidebarVisibility();
            SortNavBarButton(FNavBarLeft);
            SortNavBarButton(FNavBarRight);
            FNavBarLeft->SetActiveGroup(FNavBarLeft->Group(0));
            FNavBarRight->SetActiveGroup(FNavBarRight->Group(0));
            FNavBarLeft->setUpdatesEnabled(true);
            FNavBarRight->setUpdatesEnabled(true);
            // Fetched again instead of using the pointer from the start; -1 is the default when no
            // number of visible groups is stored.
            if (TqvPropertyList* l = Layout()) {
                FNavBarLeft->SetMaxVisibleGroups(l->GetValueInt(cLeftVisibleGroups, -1));
                FNavBarRight->SetMaxVisibleGroups(l->GetValueInt(cRightVisibleGroups, -1));
            }
            if (FOwner)
                FOwner->update();
            for (TqvSidebarDockForm* f : forms)
                if (f)
                    f->SetDisableShowingChanged(false);
            // Cleared last, so the changes made in this closing step still count as part of
            // applying.
            FApplying = false;
        });
}

// ---- One group ------------------------------------------------------------------------------------

QList<QWidget*> TqvTakeoffSidebars::GetSlidersList(TqvNavBarGroup* AGroup) const
{
    // The position in the result matters: entry i is the splitter above panel i + 1. A null group
    // gives an empty list.
    QList<QWidget*> r;
    if (!AGroup)
        return r;
    for (QObject* o : AGroup->Control()->children())
        if (auto* s = qobject_cast<TqvGroupSplitter*>(o))
            r << s;
    return r;
}

QList<TqvSidebarDockForm*> TqvTakeoffSidebars::DockedForms(TqvNavBarGroup* AGroup) const
{
    QList<TqvSidebarDockForm*> r;
    if (!AGroup)
        return r;
    // The stored list can be older than the panels' state, so each is checked again for being
    // docked in this very group.
    for (const QPointer<TqvSidebarDockForm>& f : FGroupForms.value(AGroup->Control()))
        if (f && f->DockParent() == AGroup->Control() && f->Docked())
            r << f;
    return r;
}

void TqvTakeoffSidebars::UpdateNavGroup(TqvNavBarGroup* AGroup, bool ACreating)
{
    if (FLockNavbarUpdate || !AGroup)
        return;
    QWidget* control = AGroup->Control();
    // The panels are placed here, not by a layout.
    if (QLayout* l = control->layout())
        delete l;
    // A key in FGroupForms marks a control that is already hooked up. The destroyed handler uses
    // the pointer as a key and does not touch the dying widget.
    if (!FGroupForms.contains(control)) {
        control->installEventFilter(this);
        connect(control, &QObject::destroyed, this, [this, control] { FGroupForms.remove(control); });
    }

    // 1. The panels of the group; a group without any goes.
    QList<TqvSidebarDockForm*> forms;
    std::unique_ptr<TqvSimpleFormList> list(GetAllFormsInDockParent(control));
    for (int i = 0; i < list->Count(); ++i)
        if (auto* f = qobject_cast<TqvSidebarDockForm*>(list->GetItem(i)))
            forms << f;
    // Deletes AGroup, so a caller that goes on working with it must hold a QPointer, as
    // ApplyCurrentLayout and DockWith do.
    if (forms.isEmpty()) {
        FGroupForms.remove(control);
        delete AGroup;
        return;
    }
    // 2. Only the docked ones are laid out.
    forms.erase(std::remove_if(forms.begin(), forms.end(), [](TqvSidebarDockForm* f) { return !f->Docked(); }),
                forms.end());
    // Panels belong to the group but all are undocked: the group is hidden and not deleted, so
    // that they still have a place to return to. The emptied entry makes AlignGroup do nothing.
    if (forms.isEmpty()) {
        FGroupForms[control].clear();
        for (QWidget* s : GetSlidersList(AGroup))
            delete s;
        AGroup->hide();
        return;
    }
    AGroup->show();

    // 3. One splitter between each two panels.
    QList<QWidget*> sliders = GetSlidersList(AGroup);
    // Existing splitters are reused and just the difference is removed or made: three panels need
    // two.
    while (sliders.size() > forms.size() - 1)
        delete sliders.takeLast();
    while (sliders.size() < forms.size() - 1) {
        auto* s = new TqvGroupSplitter(control);
        if (TqvGradientSplitterHandle* h = SplitterLeft())
            s->SetColors(h->StartColor(), h->EndColor());
        connect(s, &TqvGroupSplitter::Dragged, this, [this, s](int ADelta) { GroupSplitterDragged(s, ADelta); });
        connect(s, &TqvGroupSplitter::Released, this, [this, s] { DockWithSplitterMoved(s); });
        s->show();
        sliders << s;
    }

    // 4. Ordered by their stored positions.
    TqvPropertyList* layout = Layout();
    // A panel without a stored position counts as 0. DockWith stores 9999 for a newcomer, so 0, 1,
    // 9999 sorts it last, and the numbering below turns that into 0, 1, 2.
    auto indexOf = [layout](TqvSidebarDockForm* f) {
        return layout ? layout->GetValueInt(f->objectName() + cDockWithIndex, 0) : 0;
    };
    // Moving the smaller one forward instead of swapping keeps panels with equal positions in the
    // order they came in.
    for (int i = 0; i < forms.size(); ++i)
        for (int j = i + 1; j < forms.size(); ++j)
            if (indexOf(forms[j]) < indexOf(forms[i]))
                forms.move(j, i);

    // 5. Positions, heights and the joined captions.
    const int n = int(forms.size());
    QStringList captions;
    for (int i = 0; i < n; ++i) {
        TqvSidebarDockForm* f = forms[i];
        const QString name = f->objectName();
        // While loading, the stored values are the source and stay as they are. Otherwise the
        // order just found becomes the stored one, with the first panel's name as the mark that
        // step 5 of ApplyCurrentLayout looks for.
        if (!ACreating) {
            WriteLayout(name + cDockWithIndex, Value(int32_t(i)));
            WriteLayout(name + cDockWith, Value(forms[0]->objectName()));
        }
        // Without a stored height the panel takes its share of the group's
        // height, worked out when placed (the control may not have its
        // final size yet).
        const int h = ACreating && layout ? layout->GetValueInt(name + cDockedHeight, cShareHeight) : cShareHeight;
        // Kept on the panel itself, where AlignGroup reads it and GroupSplitterDragged changes it.
        // Outside loading it is the share mark, so a change of members spreads the height evenly
        // again.
        f->setProperty("qvDockedHeight", h);
        f->show();
        captions << f->windowTitle();
    }
    // Has to be filled before AlignGroup runs, which takes the panels and their order from here.
    FGroupForms[control] = {};
    for (TqvSidebarDockForm* f : forms)
        FGroupForms[control] << f;

    // 6. Caption, image and the placement.
    AGroup->SetCaption(captions.join(QStringLiteral(", ")));
    // The joined caption is also the key SortNavBarButton and GroupsDragDropped use, so a group
    // whose members change gets a different stored order.
    AGroup->SetSmallImageIndex(forms[0]->ImageListIndex);
    AlignGroup(control);
}

void TqvTakeoffSidebars::AlignGroup(QWidget* AControl)
{
    const QList<QPointer<TqvSidebarDockForm>> forms = FGroupForms.value(AControl);
    if (forms.isEmpty())
        return;
    QList<QWidget*> sliders;
    for (QObject* o : AControl->children())
        if (auto* s = qobject_cast<TqvGroupSplitter*>(o))
            sliders << s;
    const int w = AControl->width();
    int bottom = AControl->height();
    // With a height of 400 and two panels the share is 200: the second panel takes y 200 to 400,
    // the splitter sits right above it, and the first panel gets 200 less the splitter's height.
    const int share = AControl->height() / int(forms.size());
    // From the bottom up: each later panel at its height, the splitter
    // above it; the first panel fills the rest.
    for (int i = int(forms.size()) - 1; i >= 1; --i) {
        TqvSidebarDockForm* f = forms[i];
        if (!f)
            continue;
        // The mark is resolved at each placement, so a panel without a fixed height grows and
        // shrinks with the group.
        const int stored = f->property("qvDockedHeight").toInt();
        const int h = qMax(0, stored == cShareHeight ? share : stored);
        f->setGeometry(0, bottom - h, w, h);
        bottom -= h;
        // There may be fewer splitters than gaps; value() then gives null and the panels meet
        // directly.
        if (QWidget* s = sliders.value(i - 1)) {
            s->setGeometry(0, bottom - TqvGroupSplitter::cHeight, w, TqvGroupSplitter::cHeight);
            bottom -= TqvGroupSplitter::cHeight;
        }
    }
    // When the later panels need more than the group has, bottom turns negative and the first
    // panel gets height 0.
    if (TqvSidebarDockForm* first = forms[0])
        first->setGeometry(0, 0, w, qMax(0, bottom));
}

bool TqvTakeoffSidebars::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Placement without a layout object has to follow the control's size by itself. The event is
    // passed on, so the control still handles it.
    if (AEvent->type() == QEvent::Resize)
        if (auto* w = qobject_cast<QWidget*>(AWatched); w && FGroupForms.contains(w))
            AlignGroup(w);
    return QObject::eventFilter(AWatched, AEvent);
}

void TqvTakeoffSidebars::GroupSplitterDragged(TqvGroupSplitter* ASplitter, int ADelta)
{
    QWidget* control = ASplitter->parentWidget();
    const QList<QPointer<TqvSidebarDockForm>> forms = FGroupForms.value(control);
    QList<QWidget*> sliders;
    for (QObject* o : control->children())
        if (auto* s = qobject_cast<TqvGroupSplitter*>(o))
            sliders << s;
    // Splitter i lies above panel i + 1, the same pairing AlignGroup uses. A splitter not found,
    // or a panel that has gone, ends the drag step.
    const int index = int(sliders.indexOf(ASplitter));
    // The splitter resizes the panel below it; the first panel gives or
    // takes the difference.
    TqvSidebarDockForm* below = forms.value(index + 1);
    TqvSidebarDockForm* first = forms.value(0);
    if (index < 0 || !below || !first)
        return;
    const int h = below->height();
    // A positive delta moves the splitter down and makes the lower panel smaller. With 100 below
    // and 150 in the first panel, a delta of -200 asks for 300 but gets 230, which leaves the
    // first panel 20; a delta of 90 asks for 10 and gets 20.
    int next = h - ADelta;
    next = qMax(cMinPanelHeight, qMin(next, h + first->height() - cMinPanelHeight));
    // Held on the panel during the drag; the layout is written once on release, by
    // DockWithSplitterMoved.
    below->setProperty("qvDockedHeight", next);
    AlignGroup(control);
}

void TqvTakeoffSidebars::DockWithSplitterMoved(TqvGroupSplitter* ASplitter)
{
    // A floating work area keeps the heights it had docked.
    if (!OwnerDocked())
        return;
    // Stores the real heights of the group's panels, also of those that stood at their share, so
    // the next apply reads fixed heights for them.
    for (const QPointer<TqvSidebarDockForm>& f : FGroupForms.value(ASplitter->parentWidget()))
        if (f)
            WriteLayout(f->objectName() + cDockedHeight, Value(int32_t(f->height())));
}

// ---- The bars ----------------------------------------------------------------------------------------

void TqvTakeoffSidebars::UpdateSidebarVisibility()
{
    for (TqvNavBar* bar : {FNavBarLeft, FNavBarRight}) {
        // A bar without groups is hidden. With a single group there is nothing to choose between,
        // so captions and overflow panel appear from two groups on.
        const int count = bar->GroupCount();
        bar->setVisible(count > 0);
        bar->SetShowOverflowPanel(count > 1);
        bar->SetShowGroupCaptions(count > 1);
    }
}

void TqvTakeoffSidebars::SortNavBarButton(TqvNavBar* ABar)
{
    TqvPropertyList* layout = Layout();
    if (!ABar || !layout)
        return;
    // Orders are stored by caption, so the captions must be set before sorting. A group without a
    // stored order counts as 0 and comes to the front.
    auto order = [layout](TqvNavBarGroup* g) { return layout->GetValueInt(g->Caption() + cNavButtonOrder, 0); };
    // The same moving sort as for the panels of a group: equal orders stay as they were.
    for (int i = 0; i < ABar->GroupCount(); ++i)
        for (int j = i + 1; j < ABar->GroupCount(); ++j)
            if (order(ABar->Group(j)) < order(ABar->Group(i)))
                ABar->MoveGroup(ABar->Group(j), i);
}

void TqvTakeoffSidebars::GroupsDragDropped(TqvNavBar* ABar)
{
    // All groups are written, since dragging one shifts the positions of others.
    for (int i = 0; i < ABar->GroupCount(); ++i)
        WriteLayout(ABar->Group(i)->Caption() + cNavButtonOrder, Value(int32_t(i)));
}

void TqvTakeoffSidebars::SplitterMoved(int AIndex)
{
    const QList<int> sizes = FSplitter->sizes();
    // AIndex is the handle moved: 1 borders the left bar, 2 the right one. A collapsed bar's width
    // is not stored, so the width to return to on expanding is kept.
    if (AIndex == 1 && !FNavBarLeft->Collapsed())
        WriteLayout(cLeftWidth, Value(int32_t(sizes.value(0))), true);
    else if (AIndex == 2 && !FNavBarRight->Collapsed())
        WriteLayout(cRightWidth, Value(int32_t(sizes.value(2))), true);
}

void TqvTakeoffSidebars::PaneCollapsedChanged(TqvNavBar* ABar)
{
    const bool collapsed = ABar->Collapsed();
    TqvPropertyList* layout = Layout();
    if (!collapsed && layout && !FApplying) {
        // Expanded again: back to the stored width.
        const QString flat = ABar == FNavBarLeft ? QStringLiteral("LEFTSIDEBARWIDTH") : QStringLiteral("RIGHTSIDEBARWIDTH");
        // 200 is used when no width has been stored yet.
        ApplyWidth(ABar, layout->GetValueIntFlat(flat, 200));
    }
    // The states set by ApplyCurrentLayout come from the layout, so storing them again would be
    // pointless.
    if (FApplying)
        return;
    if (ABar == FNavBarLeft) {
        WriteLayout(cLeftCollapsed, Value(collapsed));
        return;
    }
    // The right bar's state goes into a change group of its own and is set directly on the layout,
    // whereas the left one goes through WriteLayout and stays out of undo.
    NewChangeGroup(collapsed ? cgsRightSidebarCollapse : cgsRightSidebarExpand);
    if (layout)
        layout->SetValue(cRightCollapsed, Value(collapsed));
    PostChanges();
}

void TqvTakeoffSidebars::AppClosing()
{
    // No handler here stores these numbers when they change, so they are taken from the bars once
    // at closing.
    WriteLayout(cLeftVisibleGroups, Value(int32_t(FNavBarLeft->MaxVisibleGroups())));
    WriteLayout(cRightVisibleGroups, Value(int32_t(FNavBarRight->MaxVisibleGroups())));
}

void TqvTakeoffSidebars::SetColorScheme(const QString& AScheme)
{
    FNavBarLeft->SetColorScheme(AScheme);
    FNavBarRight->SetColorScheme(AScheme);
    TqvGradientSplitterHandle* left = SplitterLeft();
    TqvGradientSplitterHandle* right = SplitterRight();
    if (!left || !right)
        return;
    // A scheme other than "Black" and "Blue" keeps the end colour in use.
    QColor end = left->EndColor();
    if (AScheme == QLatin1String("Black"))
        end = ColorToQColor(TColor(0xCFC9C4));
    else if (AScheme == QLatin1String("Blue"))
        end = ColorToQColor(TColor(0xFFD7B7));
    left->SetColors(left->StartColor(), end);
    // The right handle gets the two colours swapped, so the pair mirrors each other around the
    // centre.
    right->SetColors(end, left->StartColor());
    // The splitters inside the groups look like the left one.
    for (QWidget* control : FGroupForms.keys())
        for (QObject* o : control->children())
            if (auto* s = qobject_cast<TqvGroupSplitter*>(o))
                s->SetColors(left->StartColor(), end);
}

// ---- The context menu ------------------------------------------------------------------------------

void TqvTakeoffSidebars::NavBarMouseDown(TqvNavBar* ABar, Qt::MouseButton AButton, const QPoint& APos)
{
    if (AButton != Qt::RightButton)
        return;
    // A right click on a caption also makes that group active. Elsewhere just the top 50 pixels
    // count, standing for the active group: y 49 opens the menu, y 50 does not.
    TqvNavBarGroup* group = ABar->GroupCaptionAt(APos);
    if (group)
        ABar->SetActiveGroup(group);
    else if (APos.y() < 50)
        group = ABar->ActiveGroup();
    if (group)
        PopupSidebarMenu(group, ABar->mapToGlobal(APos));
}

void TqvTakeoffSidebars::PopupSidebarMenu(TqvNavBarGroup* AGroup, const QPoint& AGlobalPos)
{
    // Set before popup, which triggers aboutToShow and with it BuildMenu, the reader of this
    // field.
    FMenuGroup = AGroup;
    FMenu->popup(AGlobalPos);
}

void TqvTakeoffSidebars::BuildMenu()
{
    FMenu->clear();
    TqvNavBarGroup* group = FMenuGroup;
    if (!group)
        return;
    QList<TqvSidebarDockForm*> forms;
    std::unique_ptr<TqvSimpleFormList> list(GetAllFormsInDockParent(group->Control()));
    for (int i = 0; i < list->Count(); ++i)
        if (auto* f = qobject_cast<TqvSidebarDockForm*>(list->GetItem(i)))
            forms << f;
    // Panels in their order in the group.
    const QList<TqvSidebarDockForm*> docked = DockedForms(group);
    // A panel that is not docked ranks after the docked ones: with B, A docked and C floating, the
    // ranks are 0, 1 and 2. The stable sort keeps several floating panels in the order found.
    std::stable_sort(forms.begin(), forms.end(), [&](TqvSidebarDockForm* a, TqvSidebarDockForm* b) {
        const int ia = docked.contains(a) ? int(docked.indexOf(a)) : int(docked.size());
        const int ib = docked.contains(b) ? int(docked.indexOf(b)) : int(docked.size());
        return ia < ib;
    });
    for (TqvSidebarDockForm* f : forms) {
        // A single panel has its entries directly in the menu; with several, each gets a submenu
        // under its title.
        QMenu* target = FMenu;
        if (forms.size() > 1)
            target = FMenu->addMenu(f->windowTitle());
        // The entries outlive this method, so they hold the panel guarded and do nothing when it
        // has gone by the time of the click.
        QPointer<TqvSidebarDockForm> form = f;
        target->addAction(QStringLiteral("Undock"), this, [form] {
            if (form)
                form->SetDocked(false);
        });
        target->addSeparator();
        QAction* left = target->addAction(QStringLiteral("Dock Left"));
        QAction* right = target->addAction(QStringLiteral("Dock Right"));
        // The entry is told by its caption, as the menu shows it.
        auto dockSide = [this, form, left, right](QAction* AClicked) {
            if (!form)
                return;
            const QString caption = withoutAmpersands(AClicked->text());
            if (caption == withoutAmpersands(left->text()))
                DockToBar(form, FNavBarLeft);
            else if (caption == withoutAmpersands(right->text()))
                DockToBar(form, FNavBarRight);
        };
        connect(left, &QAction::triggered, this, [dockSide, left] { dockSide(left); });
        connect(right, &QAction::triggered, this, [dockSide, right] { dockSide(right); });
        QMenu* with = target->addMenu(QStringLiteral("Dock With"));
        // A null target makes DockWith open a new group for the panel.
        with->addAction(QStringLiteral("<none>"), this, [this, form] {
            if (form)
                DockWith(form, nullptr);
        });
        if (TqvNavBar* bar = f->NavBar())
            for (int i = 0; i < bar->GroupCount(); ++i) {
                // Offers the other groups of the same bar; the panel's own group is left out, as
                // joining it would change nothing.
                QPointer<TqvNavBarGroup> other = bar->Group(i);
                if (other == f->NavBarGroup())
                    continue;
                with->addAction(other->Caption(), this, [this, form, other] {
                    if (form && other)
                        DockWith(form, other);
                });
            }
    }
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("Reset Layout"), this, [this] { ResetLayout(); });
}

void TqvTakeoffSidebars::DockToBar(TqvSidebarDockForm* AForm, TqvNavBar* ABar)
{
    AForm->SetNavBar(ABar);
    WriteLayout(AForm->objectName() + cDockSide,
                Value(ABar == FNavBarLeft ? QStringLiteral("Left") : QStringLiteral("Right")));
    // The move can empty one bar and fill the other, so both are checked again.
    UpdateSidebarVisibility();
}

void TqvTakeoffSidebars::DockWith(TqvSidebarDockForm* AForm, TqvNavBarGroup* ATarget)
{
    TqvNavBar* bar = AForm->NavBar();
    if (!bar)
        return;
    // Joining a group puts the panel last.
    WriteLayout(AForm->objectName() + cDockWithIndex, Value(int32_t(9999)));
    // Held guarded, because the old group is deleted by an update once its last panel has left.
    QPointer<TqvNavBarGroup> old = AForm->NavBarGroup();
    // A new group on the same bar is made when no target is given.
    QPointer<TqvNavBarGroup> target = ATarget ? ATarget : bar->AddGroup();
    AForm->SetNavBarGroup(target);
    // Both groups need an update: the old one closes the gap and renumbers its panels, and the new
    // one sorts the newcomer by the 9999 written above and then stores its real position.
    if (old)
        UpdateNavGroup(old, false);
    if (target)
        UpdateNavGroup(target, false);
    UpdateSidebarVisibility();
}

void TqvTakeoffSidebars::ResetLayout()
{
    // Opened before the deletion and posted after the new layout is applied, so the whole reset
    // belongs to one change group.
    NewChangeGroup(cgsResetSidebarLayout);
    // Without the current layout the next read copies the default one.
    if (TqvSettings* s = Settings())
        if (TqvTreeObject* docking = s->Items()->ByName(QStringLiteral("Docking")))
            if (TqvTreeObject* current = docking->Items()->ByName(QStringLiteral("Current")))
                current->Delete();
    // Must follow the deletion, as this is the call that reads the layout again and moves the
    // panels.
    ApplyCurrentLayout();
    PostChanges();
}
