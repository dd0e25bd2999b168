#include "workspace/sidebars/qvTakeoffSidebars.h"

#include "shell/forms/qvForm.h"
#include "shell/forms/qvNavBar.h"

#include <QSplitter>

TqvTakeoffSidebars::TqvTakeoffSidebars(TqvForm* AOwner, QWidget* ACenter) : QObject(AOwner), FOwner(AOwner)
{
    FSplitter = new QSplitter(Qt::Horizontal, AOwner);
    FSplitter->setChildrenCollapsible(false);
    FNavBarLeft = new TqvNavBar(FSplitter);
    FNavBarLeft->setObjectName(QStringLiteral("NavBarLeft"));
    FSplitter->addWidget(FNavBarLeft);
    FSplitter->addWidget(ACenter);
    FNavBarRight = new TqvNavBar(FSplitter);
    FNavBarRight->setObjectName(QStringLiteral("NavBarRight"));
    FSplitter->addWidget(FNavBarRight);
    FSplitter->setStretchFactor(1, 1);
    FNavBarLeft->OnUpdateGroup = [this](TqvNavBarGroup* AGroup, bool) { UpdateNavGroup(AGroup, false); };
    FNavBarRight->OnUpdateGroup = [this](TqvNavBarGroup* AGroup, bool) { UpdateNavGroup(AGroup, false); };
}

TqvTakeoffSidebars::~TqvTakeoffSidebars() = default;

void TqvTakeoffSidebars::ApplyCurrentLayout() { UpdateSidebarVisibility(); }

void TqvTakeoffSidebars::UpdateNavGroup(TqvNavBarGroup* AGroup, bool)
{
    if (FLockNavbarUpdate || !AGroup)
        return;
    bool shown = false;
    for (QObject* o : AGroup->Control()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden())
            shown = true;
    AGroup->setVisible(shown);
}

void TqvTakeoffSidebars::UpdateSidebarVisibility()
{
    FNavBarLeft->setVisible(FNavBarLeft->GroupCount() > 0);
    FNavBarRight->setVisible(FNavBarRight->GroupCount() > 0);
}

void TqvTakeoffSidebars::SortNavBarButton(TqvNavBar*) {}

QList<QWidget*> TqvTakeoffSidebars::GetSlidersList(TqvNavBarGroup*) const { return {}; }

void TqvTakeoffSidebars::AppClosing() {}

void TqvTakeoffSidebars::SetColorScheme(const QString&) {}
