/*
 * Builds an accordion side bar whose groups open one at a time, and which can shrink to a narrow
 * strip that shows a group in a popup. A header click goes from the group to the bar, which
 * expands that group and collapses the others; a header drag goes the same way and reorders them.
 * FGroups sets the order, the groups' layout mirrors it index for index, and UpdateCaptions
 * rebuilds the overflow buttons from it. The popup borrows a group's control by reparenting it, so
 * each way of closing the popup must end in RestoreControl.
 */
#include "shell/forms/qvNavBar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// ---- TqvNavBarGroup --------------------------------------------------------------

TqvNavBarGroup::TqvNavBarGroup(TqvNavBar* ANavBar) : QWidget(ANavBar), FNavBar(ANavBar)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FHeader = new QToolButton(this);
    FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FHeader->setAutoRaise(true);
    FHeader->setFocusPolicy(Qt::NoFocus);
    FHeader->installEventFilter(this);
    layout->addWidget(FHeader);
    FControl = new QWidget(this);
    auto* panels = new QVBoxLayout(FControl);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(2);
    layout->addWidget(FControl, 1);
    // Clicking a collapsed header makes its group the active one, while clicking an expanded
    // header only collapses it. The bar's FActive stays set in that case, so all groups can be
    // collapsed while one still counts as active and is the one the strip's popup shows.
    connect(FHeader, &QToolButton::clicked, this, [this] {
        if (FNavBar && !FExpanded)
            FNavBar->SetActiveGroup(this);
        else
            SetExpanded(!FExpanded);
    });
    UpdateControl();
}

// FNavBar is nil here when the bar is being destroyed first; the bar's destructor clears it so
// that this call never reaches a half-destroyed bar.
TqvNavBarGroup::~TqvNavBarGroup()
{
    if (FNavBar)
        FNavBar->RemoveGroup(this);
}

bool TqvNavBarGroup::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FHeader && FNavBar) {
        if (AEvent->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(AEvent);
            FPressed = e->button() == Qt::LeftButton;
            // Kept in global coordinates because the release is measured the same way. Qt sends
            // the release to the header that took the press, even with the cursor over another
            // caption, so the bar has to look up the drop target by position.
            FPressPos = e->globalPosition().toPoint();
            emit FNavBar->BarMouseDown(e->button(), FNavBar->mapFromGlobal(e->globalPosition().toPoint()));
        } else if (AEvent->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(AEvent);
            const QPoint pos = e->globalPosition().toPoint();
            // A caption dragged far enough and dropped onto another caption
            // moves the group there.
            if (FPressed && e->button() == Qt::LeftButton &&
                (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance())
                FNavBar->GroupDragged(this, pos);
            // Cleared on the release of any button, so each drag needs a new left press.
            FPressed = false;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

// Does nothing when the control is already home. Otherwise UpdateControl runs last, because while
// the popup held the control, changes to FExpanded and FShowControl were stored but not applied to
// its visibility.
void TqvNavBarGroup::RestoreControl()
{
    if (FControl->parentWidget() == this)
        return;
    FControl->hide();
    FControl->setParent(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(FControl, 1);
    UpdateControl();
}

QString TqvNavBarGroup::Caption() const { return FHeader->text(); }

void TqvNavBarGroup::SetCaption(const QString& ACaption)
{
    FHeader->setText(ACaption);
    // The caption's width is part of the bar's minimumSizeHint, so the surrounding layout has to
    // ask again.
    if (FNavBar)
        FNavBar->updateGeometry();
}

void TqvNavBarGroup::SetExpanded(bool AValue)
{
    // The signals report real changes only: SetActiveGroup calls this for every group, and those
    // already in the right state stay silent.
    if (FExpanded == AValue)
        return;
    FExpanded = AValue;
    UpdateControl();
    if (AValue)
        emit GroupExpanded();
    else
        emit GroupCollapsed();
}

void TqvNavBarGroup::SetShowControl(bool AValue)
{
    FShowControl = AValue;
    UpdateControl();
}

void TqvNavBarGroup::SetSmallImageIndex(int AIndex)
{
    FSmallImageIndex = AIndex;
    // The icon is fetched now, so it must have been added with AddSmallImage before its index is
    // set. An index outside the list, such as the initial -1, gives an empty icon.
    FHeader->setIcon(FNavBar ? FNavBar->SmallImage(AIndex) : QIcon());
    if (FNavBar) {
        FNavBar->UpdateCaptions();
        FNavBar->updateGeometry();
    }
}

// FShowControl starts off, so a new group is a bare header until SetShowControl(true), even when
// it is expanded.
void TqvNavBarGroup::UpdateControl()
{
    // The popup of a collapsed pane holds the control for the time being.
    if (FControl->parentWidget() == this)
        FControl->setVisible(FShowControl && FExpanded);
    // A collapsed group keeps only its header's height.
    setSizePolicy(QSizePolicy::Preferred, FExpanded && FShowControl ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

// ---- TqvNavBar ---------------------------------------------------------------------

TqvNavBar::TqvNavBar(QWidget* AParent) : QWidget(AParent)
{
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(1);

    FPaneHeader = new QWidget(this);
    auto* header = new QHBoxLayout(FPaneHeader);
    header->setContentsMargins(0, 0, 0, 0);
    FCollapseButton = new QToolButton(FPaneHeader);
    FCollapseButton->setAutoRaise(true);
    FCollapseButton->setFocusPolicy(Qt::NoFocus);
    connect(FCollapseButton, &QToolButton::clicked, this, [this] { SetCollapsed(!FCollapsed); });
    header->addStretch(1);
    header->addWidget(FCollapseButton);
    FPaneHeader->hide();
    FLayout->addWidget(FPaneHeader);

    FGroupsArea = new QWidget(this);
    FGroupsLayout = new QVBoxLayout(FGroupsArea);
    FGroupsLayout->setContentsMargins(0, 0, 0, 0);
    FGroupsLayout->setSpacing(1);
    // This stretch stays last and keeps the headers at the top when every group is collapsed.
    // AddGroup inserts ahead of it.
    FGroupsLayout->addStretch(0);
    FLayout->addWidget(FGroupsArea, 1);

    FStrip = new QWidget(this);
    auto* strip = new QVBoxLayout(FStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    FStripButton = new QToolButton(FStrip);
    FStripButton->setAutoRaise(true);
    FStripButton->setFocusPolicy(Qt::NoFocus);
    FStripButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(FStripButton, &QToolButton::clicked, this, [this] { ShowPopup(); });
    strip->addWidget(FStripButton, 1);
    FStrip->hide();
    FLayout->addWidget(FStrip, 1);

    FOverflowPanel = new QWidget(this);
    FOverflowLayout = new QHBoxLayout(FOverflowPanel);
    FOverflowLayout->setContentsMargins(2, 2, 2, 2);
    FOverflowLayout->setSpacing(1);
    FOverflowPanel->hide();
    FLayout->addWidget(FOverflowPanel);
    UpdateCollapseSign();
}

TqvNavBar::~TqvNavBar()
{
    FDestroying = true;
    // The groups are child widgets and are deleted only after this body, by the base destructor.
    // Cutting their back pointers here keeps them from calling RemoveGroup on members that no
    // longer exist.
    for (TqvNavBarGroup* g : FGroups)
        g->FNavBar = nullptr;
    FGroups.clear();
}

TqvNavBarGroup* TqvNavBar::AddGroup()
{
    auto* group = new TqvNavBarGroup(this);
    FGroups.append(group);
    // Inserts before the trailing stretch: with two groups the layout counts 3 items, so the new
    // one goes to index 2, its index in FGroups as well.
    FGroupsLayout->insertWidget(FGroupsLayout->count() - 1, group);
    // The first group becomes active, as does the first one added after the active group was
    // removed. Any other starts collapsed.
    if (!FActive)
        SetActiveGroup(group);
    else
        group->SetExpanded(false);
    UpdateCaptions();
    return group;
}

int TqvNavBar::IndexOf(const TqvNavBarGroup* AGroup) const
{
    for (int i = 0; i < FGroups.size(); ++i)
        if (FGroups[i] == AGroup)
            return i;
    return -1;
}

// Nil collapses every group; a group of another bar is ignored. FActive is set before the loop, so
// handlers of GroupExpanded and GroupCollapsed already see the new one. They run inside this loop
// over FGroups and must not add, move or remove groups.
void TqvNavBar::SetActiveGroup(TqvNavBarGroup* AGroup)
{
    if (AGroup && IndexOf(AGroup) < 0)
        return;
    FActive = AGroup;
    for (TqvNavBarGroup* g : FGroups)
        g->SetExpanded(g == AGroup);
}

int TqvNavBar::AddSmallImage(const QIcon& AIcon)
{
    FSmallImages.append(AIcon);
    return int(FSmallImages.size()) - 1;
}

void TqvNavBar::UpdateGroup(TqvNavBarGroup* AGroup, bool AForce)
{
    if (!AGroup)
        return;
    if (OnUpdateGroup) {
        OnUpdateGroup(AGroup, AForce);
        return;
    }
    bool shown = false;
    // Tests isHidden rather than isVisible: panels in a collapsed group are not visible but not
    // hidden either, and the group's header must stay for them.
    for (QObject* o : AGroup->Control()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden())
            shown = true;
    AGroup->setVisible(shown);
}

void TqvNavBar::RemoveGroup(TqvNavBarGroup* AGroup)
{
    if (FDestroying)
        return;
    if (FPopupGroup == AGroup) {
        // Cleared before the popup hides, or the Hide event would make eventFilter call
        // RestoreControl on a group that is being destroyed.
        FPopupGroup = nullptr;
        if (FPopup)
            FPopup->hide();
    }
    FGroups.removeOne(AGroup);
    // No other group takes over; until one is activated, ShowPopup without an argument does
    // nothing.
    if (FActive == AGroup)
        FActive = nullptr;
    UpdateCaptions();
}

void TqvNavBar::MoveGroup(TqvNavBarGroup* AGroup, int AIndex)
{
    const int from = IndexOf(AGroup);
    if (from < 0)
        return;
    AIndex = qBound(0, AIndex, int(FGroups.size()) - 1);
    if (from == AIndex)
        return;
    // List and layout must change alike. Moving A to 2 in A, B, C gives B, C, A; the layout
    // without A is B, C, stretch, and inserting at 2 gives the same order with the stretch still
    // last.
    FGroups.move(from, AIndex);
    FGroupsLayout->removeWidget(AGroup);
    FGroupsLayout->insertWidget(AIndex, AGroup);
    UpdateCaptions();
}

TqvNavBarGroup* TqvNavBar::GroupCaptionAt(const QPoint& APos) const
{
    // isVisibleTo ignores whether the bar itself is on screen, but skips captions hidden by
    // UpdateCaptions and, in a collapsed pane, all of them.
    for (TqvNavBarGroup* g : FGroups)
        if (g->FHeader->isVisibleTo(this) &&
            QRect(g->FHeader->mapTo(this, QPoint(0, 0)), g->FHeader->size()).contains(APos))
            return g;
    return nullptr;
}

void TqvNavBar::GroupDragged(TqvNavBarGroup* AGroup, const QPoint& AGlobalPos)
{
    TqvNavBarGroup* target = GroupCaptionAt(mapFromGlobal(AGlobalPos));
    if (!target || target == AGroup)
        return;
    // The group takes the target's index, so dragging down lands after the target and dragging up
    // lands before it: in A, B, C, A dropped on C gives B, C, A, and C dropped on A gives C, A, B.
    MoveGroup(AGroup, IndexOf(target));
    emit GroupsDragDropped();
}

void TqvNavBar::SetShowGroupCaptions(bool AValue)
{
    FShowGroupCaptions = AValue;
    UpdateCaptions();
}

void TqvNavBar::SetShowOverflowPanel(bool AValue)
{
    FShowOverflowPanel = AValue;
    UpdateCaptions();
}

void TqvNavBar::SetMaxVisibleGroups(int AValue)
{
    // Any negative value means no limit, while 0 sends every group to the overflow panel.
    FMaxVisibleGroups = AValue < 0 ? -1 : AValue;
    UpdateCaptions();
}

QList<TqvNavBarGroup*> TqvNavBar::OverflowGroups() const
{
    if (FMaxVisibleGroups < 0)
        return {};
    // With a maximum of 2 and five groups, the last three overflow; with a maximum of 5 or more,
    // none do.
    return FGroups.mid(FMaxVisibleGroups);
}

// Must run after any change to the groups' order, number or icons, since the overflow buttons are
// built anew from these and not kept in step otherwise.
void TqvNavBar::UpdateCaptions()
{
    if (FDestroying)
        return;
    const QList<TqvNavBarGroup*> overflow = OverflowGroups();
    // Only the header of an overflowing group is hidden. The group stays in the layout, so its
    // control still appears when its overflow button activates it.
    for (TqvNavBarGroup* g : FGroups)
        g->FHeader->setVisible(FShowGroupCaptions && !overflow.contains(g));
    // Also takes out the stretch added at the end of the last run; it has no widget, and deleting
    // nil is harmless.
    while (QLayoutItem* item = FOverflowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (TqvNavBarGroup* g : overflow) {
        auto* button = new QToolButton(FOverflowPanel);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(g->Caption());
        const QIcon icon = SmallImage(g->SmallImageIndex());
        if (icon.isNull())
            button->setText(g->Caption().left(1));
        else
            button->setIcon(icon);
        connect(button, &QToolButton::clicked, this, [this, g] { SetActiveGroup(g); });
        FOverflowLayout->addWidget(button);
    }
    FOverflowLayout->addStretch(1);
    FOverflowPanel->setVisible(FShowOverflowPanel && !FCollapsed && !overflow.isEmpty());
    updateGeometry();
}

QSize TqvNavBar::minimumSizeHint() const
{
    QSize r = QWidget::minimumSizeHint();
    if (FCollapsed)
        return QSize(cCollapsedWidth, r.height());
    // Uses isHidden so that captions count before the bar is first shown, when none is visible
    // yet.
    for (TqvNavBarGroup* g : FGroups)
        if (!g->FHeader->isHidden())
            r.setWidth(std::max(r.width(), g->FHeader->sizeHint().width()));
    return r;
}

QSize TqvNavBar::sizeHint() const
{
    QSize r = QWidget::sizeHint();
    if (FCollapsed)
        return QSize(cCollapsedWidth, r.height());
    // A caption that needs 300 makes the bar open at 300 instead of cDefaultWidth.
    r.setWidth(std::max(cDefaultWidth, minimumSizeHint().width()));
    return r;
}

void TqvNavBar::SetSide(TSide AValue)
{
    FSide = AValue;
    UpdateCollapseSign();
}

// Only shows or hides the header with the button; a pane that is collapsed stays so.
void TqvNavBar::SetCollapsible(bool AValue)
{
    FCollapsible = AValue;
    FPaneHeader->setVisible(AValue);
}

void TqvNavBar::UpdateCollapseSign()
{
    // The sign points where the pane goes: the left pane collapses to the
    // left, the right one to the right.
    const bool towardsLeft = (FSide == sdLeft) != FCollapsed;
    FCollapseButton->setArrowType(towardsLeft ? Qt::LeftArrow : Qt::RightArrow);
}

void TqvNavBar::SetCollapsed(bool AValue)
{
    if (FCollapsed == AValue)
        return;
    FCollapsed = AValue;
    // The control must be back in its group before the groups' area shows again.
    if (!AValue)
        ClosePopup();
    FGroupsArea->setVisible(!AValue);
    FStrip->setVisible(AValue);
    setMaximumWidth(AValue ? cCollapsedWidth : QWIDGETSIZE_MAX);
    updateGeometry();
    UpdateCollapseSign();
    UpdateCaptions();
    if (AValue)
        emit NavigationPaneCollapsed();
    else
        emit NavigationPaneExpanded();
}

void TqvNavBar::ShowPopup(TqvNavBarGroup* AGroup)
{
    if (!AGroup)
        AGroup = FActive;
    if (!AGroup || IndexOf(AGroup) < 0)
        return;
    // Gives back the control of a group already in the popup before FPopupGroup is overwritten.
    ClosePopup();
    if (!FPopup) {
        FPopup = new QFrame(this, Qt::Popup);
        FPopup->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(FPopup);
        layout->setContentsMargins(1, 1, 1, 1);
        FPopup->installEventFilter(this);
    }
    FPopupGroup = AGroup;
    QWidget* control = AGroup->FControl;
    control->setParent(FPopup);
    FPopup->layout()->addWidget(control);
    // Reparenting hides a widget, and UpdateControl leaves the control alone while it is in the
    // popup, so it is shown here, whatever FShowControl and FExpanded say.
    control->show();
    // The popup spans the height of the panel holding the bar and opens
    // beside the bar, towards the page area.
    QWidget* panel = parentWidget() ? parentWidget() : this;
    const int top = panel->mapToGlobal(QPoint(0, 0)).y();
    const int h = panel->height();
    const int w = cDefaultWidth;
    // For a right bar whose left edge is at 1000, the popup starts at 740 and ends at the bar; for
    // a left bar it starts at the bar's right edge.
    const int x = FSide == sdRight ? mapToGlobal(QPoint(0, 0)).x() - w : mapToGlobal(QPoint(width(), 0)).x();
    FPopup->setMaximumHeight(h);
    FPopup->setGeometry(x, top, w, h);
    FPopup->show();
}

void TqvNavBar::ClosePopup()
{
    if (FPopup && FPopup->isVisible())
        FPopup->hide();
    // Hiding a visible popup has already restored the control through eventFilter and cleared
    // FPopupGroup. This covers a popup that was not visible.
    if (FPopupGroup) {
        TqvNavBarGroup* g = FPopupGroup;
        FPopupGroup = nullptr;
        g->RestoreControl();
    }
}

bool TqvNavBar::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A Qt::Popup window also closes by itself when the user clicks outside it, without
    // ClosePopup, so the control is returned on the Hide event. FPopupGroup is cleared first so
    // that the return happens once.
    if (AWatched == FPopup && AEvent->type() == QEvent::Hide && FPopupGroup) {
        TqvNavBarGroup* g = FPopupGroup;
        FPopupGroup = nullptr;
        g->RestoreControl();
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TqvNavBar::mousePressEvent(QMouseEvent* AEvent)
{
    emit BarMouseDown(AEvent->button(), AEvent->position().toPoint());
    QWidget::mousePressEvent(AEvent);
}
