/*
 * Builds a ribbon in which a command is a QAction and its buttons are views of it. TqvRibbon pairs
 * each header in its tab bar with a scrolling page at the same index of a stack; the page holds a
 * tab, the tab its groups, and a group the buttons and the list of actions behind them. When a
 * group's contents change, the tab's layout request reaches the ribbon's event filter, which
 * refits the page's height, while changes of the scroll range show or hide the arrows. The colour
 * scheme is a palette set on the ribbon and inherited by its children.
 */
#include "shell/forms/qvRibbon.h"

#include "shell/qvImageLists.h"

#include <QAction>
#include <QActionEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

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

// ---- Button --------------------------------------------------------------------

namespace {
// A ribbon button shows a long caption of several words on two lines, split
// where the longer line is shortest, so that the buttons stay narrow; the
// action keeps its one-line text.
class TqvRibbonButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    // Replaces the text the button took from its default action. The result depends on the button
    // style and the icon size, so both are set before this is called.
    void ShowCaption()
    {
        // A small button keeps its caption on one line beside its picture.
        if (QAction* a = defaultAction())
            setText(toolButtonStyle() == Qt::ToolButtonTextBesideIcon ? a->iconText() : TwoLines(a->iconText()));
    }

protected:
    void actionEvent(QActionEvent* AEvent) override
    {
        // The base class copies the changed action's text back onto the button, which undoes the
        // line break; the caption is therefore set again afterwards.
        QToolButton::actionEvent(AEvent);
        if (AEvent->type() == QEvent::ActionChanged && AEvent->action() == defaultAction())
            ShowCaption();
    }

private:
    // Tries a break at each space and keeps the one whose wider line is narrowest; on a tie the
    // earlier break stays. If the words of "Add New Section" measure 20, 24 and 42 pixels and a
    // space 4, the whole is 94 wide, a break after "Add" gives 70 and one after "New" gives 48, so
    // the second break is used.
    QString TwoLines(const QString& AText) const
    {
        const QFontMetrics fm(font());
        // A caption of up to one and a half icon widths stays whole: 48 pixels for a 32-pixel
        // icon.
        if (fm.horizontalAdvance(AText) <= iconSize().width() * 3 / 2)
            return AText;
        QString best = AText;
        int bestWidth = fm.horizontalAdvance(AText);
        for (qsizetype i = AText.indexOf(QLatin1Char(' ')); i > 0; i = AText.indexOf(QLatin1Char(' '), i + 1)) {
            const QString a = AText.left(i), b = AText.mid(i + 1);
            const int w = std::max(fm.horizontalAdvance(a), fm.horizontalAdvance(b));
            if (w < bestWidth) {
                bestWidth = w;
                best = a + QLatin1Char('\n') + b;
            }
        }
        return best;
    }
};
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
    // The picture is stored on the action itself, so other views of the action show it too. It is
    // looked up by object name, which must be set before the action is added.
    if (AAction->icon().isNull())
        AAction->setIcon(CommandIcon(AAction->objectName()));
    auto* button = new TqvRibbonButton(this);
    button->setDefaultAction(AAction);
    button->setAutoRaise(true);
    if (FSmall) {
        button->setToolButtonStyle(FSmallCaptions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(16, 16));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Three buttons fill a column and the fourth opens the next, so seven small actions in a
        // row make columns of 3, 3 and 1.
        if (!FSmallColumn || FSmallColumn->count() >= 3) {
            FSmallColumn = new QVBoxLayout;
            FSmallColumn->setSpacing(0);
            FButtons->addLayout(FSmallColumn);
        }
        FSmallColumn->addWidget(button);
        button->ShowCaption();
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(cIconSize, cIconSize));
        button->ShowCaption();
        FButtons->addWidget(button);
        // Ends the open column: a small button added later starts a new one to the right of this
        // large button instead of filling up the column on its left.
        FSmallColumn = nullptr;
    }
    FActions.append(AAction);
    // An action freed elsewhere leaves the list (only its address is compared).
    connect(AAction, &QObject::destroyed, this, [this](QObject* AObject) {
        FActions.removeAll(static_cast<QAction*>(AObject));
    });
    return button;
}

QToolButton* TqvRibbonGroup::ButtonOf(const QAction* AAction) const
{
    for (QToolButton* b : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->defaultAction() == AAction)
            return b;
    return nullptr;
}

void TqvRibbonGroup::RemoveAction(QAction* AAction)
{
    // An action that is not in this group changes nothing. One that was added twice loses both
    // entries here and both buttons below.
    if (!FActions.removeAll(AAction))
        return;
    // AddAction connects on each call, so without this an action added and removed repeatedly
    // would gather connections.
    disconnect(AAction, &QObject::destroyed, this, nullptr);
    for (QToolButton* b : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->defaultAction() == AAction) {
            FButtons->removeWidget(b);
            b->hide();
            // Neither its name nor its action is found on it any more.
            b->removeAction(AAction);
            b->setObjectName(QString());
            b->deleteLater();
        }
}

// ---- Tab -----------------------------------------------------------------------

TqvRibbonTab::TqvRibbonTab(QWidget* AParent) : QWidget(AParent)
{
    FLayout = new QHBoxLayout(this);
    FLayout->setContentsMargins(2, 2, 2, 2);
    FLayout->setSpacing(6);
    // This stretch takes up the spare width and must stay the last item, since AddGroup inserts
    // just before it: with two groups in place the count is 3 and the new group goes in at 2.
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

void TqvRibbonTab::RemoveGroup(TqvRibbonGroup* AGroup)
{
    if (!FGroups.removeAll(AGroup))
        return;
    FLayout->removeWidget(AGroup);
    AGroup->hide();
    // Its name is free again at once.
    AGroup->setObjectName(QString());
    AGroup->deleteLater();
}

// ---- Page ----------------------------------------------------------------------

namespace {
constexpr int cArrowWidth = 16;

QToolButton* newArrow(QWidget* AParent, Qt::ArrowType AType, const char* AName)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setArrowType(AType);
    // A held arrow emits clicked again and again, which keeps the page scrolling without a timer
    // of its own.
    b->setAutoRepeat(true);
    b->setAutoRaise(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    return b;
}
}

TqvRibbonPage::TqvRibbonPage(QWidget* AParent) : QScrollArea(AParent)
{
    setFrameShape(QFrame::NoFrame);
    // The tab fills the viewport while there is room. Once the viewport is narrower than the tab's
    // minimum, the tab keeps that minimum and the horizontal bar gets a range to scroll.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The arrows stand in for the scroll bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FLeft = newArrow(this, Qt::LeftArrow, "RibbonScrollLeft");
    FRight = newArrow(this, Qt::RightArrow, "RibbonScrollRight");
    QScrollBar* bar = horizontalScrollBar();
    // A click moves a quarter of the visible width but at least 40 pixels: 200 at a width of 800,
    // 40 at a width of 100. The bar itself limits the value to its range.
    const auto step = [this] { return std::max(40, viewport()->width() / 4); };
    connect(FLeft, &QToolButton::clicked, this, [bar, step] { bar->setValue(bar->value() - step()); });
    connect(FRight, &QToolButton::clicked, this, [bar, step] { bar->setValue(bar->value() + step()); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { UpdateArrows(); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { UpdateArrows(); });
}

void TqvRibbonPage::UpdateArrows()
{
    const QScrollBar* bar = horizontalScrollBar();
    // The arrows lie over the groups and are in no layout, so showing one does not narrow the
    // viewport and cannot set off another change of the scroll range.
    FLeft->setGeometry(0, 0, cArrowWidth, height());
    FRight->setGeometry(width() - cArrowWidth, 0, cArrowWidth, height());
    // With groups 1000 pixels wide in a viewport of 600 the bar runs from 0 to 400: at 0 only the
    // right arrow shows, at 150 both, at 400 only the left one.
    FLeft->setVisible(bar->value() > bar->minimum());
    FRight->setVisible(bar->value() < bar->maximum());
    FLeft->raise();
    FRight->raise();
}

void TqvRibbonPage::resizeEvent(QResizeEvent* AEvent)
{
    QScrollArea::resizeEvent(AEvent);
    UpdateArrows();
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
    // The tab's index is used directly as the page's index, so tabs and pages must be added in the
    // same order. Hiding a tab keeps its index, so the two stay lined up.
    connect(FTabBar, &QTabBar::currentChanged, FPages, &QStackedWidget::setCurrentIndex);
    setAutoFillBackground(true);
    SetColorSchemeName(QStringLiteral("Black"));
}

TqvRibbonTab* TqvRibbon::AddTab(const QString& ACaption)
{
    // Each page scrolls sideways, so a ribbon wider than the window does not
    // make the window wider than the screen.
    auto* page = new TqvRibbonPage(FPages);
    auto* tab = new TqvRibbonTab(page);
    page->setWidget(tab);
    // setWidget turns on the tab's own background fill, so it is switched off only after that
    // call; the ribbon's background then shows through the viewport and the tab.
    page->viewport()->setAutoFillBackground(false);
    tab->setAutoFillBackground(false);
    // Tall enough for the groups.
    tab->installEventFilter(this);
    // The page goes in before its header, because the first header added becomes current at once
    // and switches the stack to its index.
    FPages->addWidget(page);
    FitPageHeight(page);
    FTabBar->addTab(ACaption);
    return tab;
}

int TqvRibbon::TabCount() const { return FTabBar->count(); }

// The stack returns null for an index out of range and the cast passes it on, so Page, Tab and
// ActiveTab give null there, also for the -1 of a ribbon without tabs.
TqvRibbonPage* TqvRibbon::Page(int AIndex) const { return qobject_cast<TqvRibbonPage*>(FPages->widget(AIndex)); }

TqvRibbonTab* TqvRibbon::Tab(int AIndex) const
{
    TqvRibbonPage* page = Page(AIndex);
    return page ? qobject_cast<TqvRibbonTab*>(page->widget()) : nullptr;
}

void TqvRibbon::FitPageHeight(TqvRibbonPage* APage)
{
    // With the vertical bar off, a page lower than its tab would cut the groups off, so the tab's
    // minimum height becomes the page's.
    APage->setMinimumHeight(APage->widget()->minimumSizeHint().height());
    APage->UpdateArrows();
}

bool TqvRibbon::eventFilter(QObject* AObject, QEvent* AEvent)
{
    // The tab's layout asks for a new layout when groups or buttons come, go or change size.
    // setWidget made the tab a child of the viewport, so the page is its grandparent. The event is
    // only watched and still reaches the tab.
    if (AEvent->type() == QEvent::LayoutRequest)
        if (auto* tab = qobject_cast<TqvRibbonTab*>(AObject))
            if (auto* page = qobject_cast<TqvRibbonPage*>(tab->parentWidget() ? tab->parentWidget()->parentWidget() : nullptr))
                FitPageHeight(page);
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

// Asks for the explicit hidden state, because isVisible would also be false while the ribbon's
// window is not yet shown.
bool TqvRibbon::ShowTabs() const { return !FTabBar->isHidden(); }

void TqvRibbon::SetShowTabs(bool AShow) { FTabBar->setHidden(!AShow); }

// Hidden tabs are included, and an action that sits in two groups is listed twice.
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
    // Starting from the current palette leaves the roles that a scheme does not name as they were.
    QPalette p = palette();
    p.setColor(QPalette::Window, c.Background);
    p.setColor(QPalette::WindowText, c.Text);
    p.setColor(QPalette::Button, c.Button);
    p.setColor(QPalette::ButtonText, c.Text);
    p.setColor(QPalette::Text, c.Text);
    setPalette(p);
}

QAction* AddRibbonAction(QObject* AOwner, TqvRibbonGroup* AGroup, const char* AName, const QString& ACaption)
{
    auto* a = new QAction(ACaption, AOwner);
    // Named before AddAction, which looks up the picture by this name.
    a->setObjectName(QString::fromLatin1(AName));
    if (AGroup) {
        QToolButton* b = AGroup->AddAction(a);
        b->setObjectName(QString::fromLatin1(AName) + QStringLiteral("Button"));
    }
    return a;
}

void SetRibbonSubAction(TqvRibbon* ARibbon, QWidget* AOwner, QAction* AMain, QAction* ASub)
{
    // One menu is shared by the buttons found below. The search covers only buttons that exist
    // now, so AMain must be on the ribbon before this is called.
    auto* menu = new QMenu(AOwner);
    menu->setObjectName(AMain->objectName() + QStringLiteral("Menu"));
    menu->addAction(ASub);
    for (QToolButton* b : ARibbon->findChildren<QToolButton*>())
        if (b->defaultAction() == AMain) {
            b->setMenu(menu);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
}
