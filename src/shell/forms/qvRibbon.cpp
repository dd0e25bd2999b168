#include "shell/forms/qvRibbon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
struct TSchemeColors
{
    QColor Background, Text, Button;
};

TSchemeColors schemeColors(const QString& AName)
{
    if (AName == QLatin1String("Blue"))
        return {QColor(0xD5, 0xE4, 0xF3), QColor(0x15, 0x42, 0x8B), QColor(0xE9, 0xF1, 0xFA)};
    if (AName == QLatin1String("Silver"))
        return {QColor(0xE8, 0xEA, 0xEE), QColor(0x1E, 0x1E, 0x1E), QColor(0xF4, 0xF5, 0xF7)};
    return {QColor(0x3B, 0x3B, 0x3B), QColor(0xF0, 0xF0, 0xF0), QColor(0x55, 0x55, 0x55)};
}
}

// ---- Group ---------------------------------------------------------------------

TqvRibbonGroup::TqvRibbonGroup(const QString& ACaption, QWidget* AParent) : QWidget(AParent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    FButtons = new QHBoxLayout;
    FButtons->setSpacing(2);
    layout->addLayout(FButtons, 1);
    FCaption = new QLabel(ACaption, this);
    FCaption->setAlignment(Qt::AlignCenter);
    layout->addWidget(FCaption);
}

QString TqvRibbonGroup::Caption() const { return FCaption->text(); }
void TqvRibbonGroup::SetCaption(const QString& ACaption) { FCaption->setText(ACaption); }

QToolButton* TqvRibbonGroup::AddAction(QAction* AAction)
{
    auto* button = new QToolButton(this);
    button->setDefaultAction(AAction);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    FButtons->addWidget(button);
    FActions.append(AAction);
    return button;
}

// ---- Tab -----------------------------------------------------------------------

TqvRibbonTab::TqvRibbonTab(QWidget* AParent) : QWidget(AParent)
{
    FLayout = new QHBoxLayout(this);
    FLayout->setContentsMargins(2, 2, 2, 2);
    FLayout->setSpacing(6);
    FLayout->addStretch(1);
}

TqvRibbonGroup* TqvRibbonTab::AddGroup(const QString& ACaption)
{
    auto* group = new TqvRibbonGroup(ACaption, this);
    // Groups line up from the left, before the closing stretch.
    FLayout->insertWidget(FLayout->count() - 1, group);
    FGroups.append(group);
    return group;
}

// ---- Ribbon --------------------------------------------------------------------

TqvRibbon::TqvRibbon(QWidget* AParent) : QWidget(AParent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FTabBar = new QTabBar(this);
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    FPages = new QStackedWidget(this);
    layout->addWidget(FTabBar);
    layout->addWidget(FPages, 1);
    connect(FTabBar, &QTabBar::currentChanged, FPages, &QStackedWidget::setCurrentIndex);
    setAutoFillBackground(true);
    SetColorSchemeName(QStringLiteral("Black"));
}

TqvRibbonTab* TqvRibbon::AddTab(const QString& ACaption)
{
    // Each page scrolls sideways, so a ribbon wider than the window does not
    // make the window wider than the screen.
    auto* scroller = new QScrollArea(FPages);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* tab = new TqvRibbonTab(scroller);
    scroller->setWidget(tab);
    scroller->viewport()->setAutoFillBackground(false);
    tab->setAutoFillBackground(false);
    // Tall enough for the groups and a scroll bar under them.
    tab->installEventFilter(this);
    FPages->addWidget(scroller);
    FitPageHeight(scroller);
    FTabBar->addTab(ACaption);
    return tab;
}

int TqvRibbon::TabCount() const { return FTabBar->count(); }

TqvRibbonTab* TqvRibbon::Tab(int AIndex) const
{
    auto* scroller = qobject_cast<QScrollArea*>(FPages->widget(AIndex));
    return scroller ? qobject_cast<TqvRibbonTab*>(scroller->widget()) : nullptr;
}

void TqvRibbon::FitPageHeight(QScrollArea* AScroller)
{
    const int bar = AScroller->horizontalScrollBar()->sizeHint().height();
    AScroller->setMinimumHeight(AScroller->widget()->minimumSizeHint().height() + bar);
}

bool TqvRibbon::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::LayoutRequest)
        if (auto* tab = qobject_cast<TqvRibbonTab*>(AObject))
            if (auto* scroller = qobject_cast<QScrollArea*>(tab->parentWidget() ? tab->parentWidget()->parentWidget() : nullptr))
                FitPageHeight(scroller);
    return QWidget::eventFilter(AObject, AEvent);
}

QString TqvRibbon::TabCaption(int AIndex) const { return FTabBar->tabText(AIndex); }

void TqvRibbon::SetTabCaption(int AIndex, const QString& ACaption)
{
    if (FTabBar->tabText(AIndex) == ACaption)
        return;
    FTabBar->setTabText(AIndex, ACaption);
    emit TabsChanged();
}

bool TqvRibbon::TabVisible(int AIndex) const { return FTabBar->isTabVisible(AIndex); }

void TqvRibbon::SetTabVisible(int AIndex, bool AVisible)
{
    if (AIndex < 0 || AIndex >= TabCount() || FTabBar->isTabVisible(AIndex) == AVisible)
        return;
    FTabBar->setTabVisible(AIndex, AVisible);
    emit TabsChanged();
}

int TqvRibbon::IndexOfTab(const TqvRibbonTab* ATab) const
{
    for (int i = 0; i < TabCount(); ++i)
        if (Tab(i) == ATab)
            return i;
    return -1;
}

int TqvRibbon::ActiveTabIndex() const { return FTabBar->currentIndex(); }

TqvRibbonTab* TqvRibbon::ActiveTab() const { return Tab(ActiveTabIndex()); }

void TqvRibbon::SetActiveTab(int AIndex)
{
    if (AIndex >= 0 && AIndex < TabCount())
        FTabBar->setCurrentIndex(AIndex);
}

void TqvRibbon::SetActiveTab(TqvRibbonTab* ATab) { SetActiveTab(IndexOfTab(ATab)); }

bool TqvRibbon::ShowTabs() const { return !FTabBar->isHidden(); }

void TqvRibbon::SetShowTabs(bool AShow) { FTabBar->setHidden(!AShow); }

QList<QAction*> TqvRibbon::AllActions() const
{
    QList<QAction*> r;
    for (int i = 0; i < TabCount(); ++i)
        for (TqvRibbonGroup* g : Tab(i)->Groups())
            r += g->Actions();
    return r;
}

void TqvRibbon::SetColorSchemeName(const QString& AName)
{
    FColorSchemeName = AName;
    ApplyScheme();
}

QColor TqvRibbon::SchemeBackground(const QString& AName) { return schemeColors(AName).Background; }

void TqvRibbon::ApplyScheme()
{
    const TSchemeColors c = schemeColors(FColorSchemeName);
    QPalette p = palette();
    p.setColor(QPalette::Window, c.Background);
    p.setColor(QPalette::WindowText, c.Text);
    p.setColor(QPalette::Button, c.Button);
    p.setColor(QPalette::ButtonText, c.Text);
    p.setColor(QPalette::Text, c.Text);
    setPalette(p);
}
