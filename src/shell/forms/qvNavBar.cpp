#include "shell/forms/qvNavBar.h"

#include <QToolButton>
#include <QVBoxLayout>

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
    layout->addWidget(FHeader);
    FControl = new QWidget(this);
    auto* panels = new QVBoxLayout(FControl);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(2);
    layout->addWidget(FControl, 1);
    connect(FHeader, &QToolButton::clicked, this, [this] {
        if (FNavBar && !FExpanded)
            FNavBar->SetActiveGroup(this);
        else
            SetExpanded(!FExpanded);
    });
    UpdateControl();
}

TqvNavBarGroup::~TqvNavBarGroup()
{
    if (FNavBar)
        FNavBar->RemoveGroup(this);
}

QString TqvNavBarGroup::Caption() const { return FHeader->text(); }
void TqvNavBarGroup::SetCaption(const QString& ACaption) { FHeader->setText(ACaption); }

void TqvNavBarGroup::SetExpanded(bool AValue)
{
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
    FHeader->setIcon(FNavBar ? FNavBar->SmallImage(AIndex) : QIcon());
}

void TqvNavBarGroup::UpdateControl()
{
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
    FLayout->addStretch(0);
}

TqvNavBar::~TqvNavBar()
{
    FDestroying = true;
    for (TqvNavBarGroup* g : FGroups)
        g->FNavBar = nullptr;
    FGroups.clear();
}

TqvNavBarGroup* TqvNavBar::AddGroup()
{
    auto* group = new TqvNavBarGroup(this);
    FGroups.append(group);
    FLayout->insertWidget(FLayout->count() - 1, group);
    if (!FActive)
        SetActiveGroup(group);
    else
        group->SetExpanded(false);
    return group;
}

int TqvNavBar::IndexOf(const TqvNavBarGroup* AGroup) const
{
    for (int i = 0; i < FGroups.size(); ++i)
        if (FGroups[i] == AGroup)
            return i;
    return -1;
}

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
    for (QObject* o : AGroup->Control()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden())
            shown = true;
    AGroup->setVisible(shown);
}

void TqvNavBar::RemoveGroup(TqvNavBarGroup* AGroup)
{
    if (FDestroying)
        return;
    FGroups.removeOne(AGroup);
    if (FActive == AGroup)
        FActive = nullptr;
}
