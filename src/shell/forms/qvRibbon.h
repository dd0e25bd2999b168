#pragma once
// The forms' ribbon: a tab bar over pages of grouped tool buttons. Each
// button is backed by a QAction, so the actions double as the quick search's
// list of commands; a command that brings no icon of its own shows the
// program's picture for its name. A page wider than the ribbon scrolls
// sideways with an arrow button at each end. The colour scheme ("Black",
// "Blue", "Silver") sets the ribbon's palette.
#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

class TqvRibbonGroup : public QWidget
{
    Q_OBJECT
public:
    // The size of the buttons' pictures.
    static constexpr int cIconSize = 32;

    explicit TqvRibbonGroup(const QString& ACaption, QWidget* AParent = nullptr);
    QString Caption() const;
    void SetCaption(const QString& ACaption);
    // Adds a tool button for the action (the group does not own the action);
    // an action without an icon gets its command's picture (CommandIcon).
    QToolButton* AddAction(QAction* AAction);
    // Small buttons: the actions added from then on show a small picture,
    // with the caption beside it or (ACaptions false) as the tip only,
    // three to a column, so that a group of secondary commands takes little
    // of the ribbon's width.
    void SetSmallButtons(bool AValue, bool ACaptions = true)
    {
        FSmall = AValue;
        FSmallCaptions = ACaptions;
    }
    // Drops the action's buttons (freed once control returns to the event
    // loop, so that a button may remove itself from its own click).
    void RemoveAction(QAction* AAction);
    QList<QAction*> Actions() const { return FActions; }
    // The tool button showing the action in this group, nil when none.
    QToolButton* ButtonOf(const QAction* AAction) const;

private:
    QHBoxLayout* FButtons = nullptr;
    class QVBoxLayout* FSmallColumn = nullptr;
    bool FSmall = false;
    bool FSmallCaptions = true;
    QLabel* FCaption = nullptr;
    QList<QAction*> FActions;
};

class TqvRibbonTab : public QWidget
{
    Q_OBJECT
public:
    explicit TqvRibbonTab(QWidget* AParent = nullptr);
    TqvRibbonGroup* AddGroup(const QString& ACaption);
    // Takes the group off the tab and frees it (as RemoveAction frees buttons).
    void RemoveGroup(TqvRibbonGroup* AGroup);
    QList<TqvRibbonGroup*> Groups() const { return FGroups; }

private:
    QHBoxLayout* FLayout = nullptr;
    QList<TqvRibbonGroup*> FGroups;
};

// A tab's page: the groups scroll sideways when they are wider than the
// ribbon; an arrow button at each end shows while there is more to see
// that way and scrolls on while held.
class TqvRibbonPage : public QScrollArea
{
    Q_OBJECT
public:
    explicit TqvRibbonPage(QWidget* AParent = nullptr);
    QToolButton* ScrollLeftButton() const { return FLeft; }
    QToolButton* ScrollRightButton() const { return FRight; }
    // Shows each arrow exactly when the groups reach past that end.
    void UpdateArrows();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QToolButton* FLeft = nullptr;
    QToolButton* FRight = nullptr;
};

class TqvRibbon : public QWidget
{
    Q_OBJECT
public:
    explicit TqvRibbon(QWidget* AParent = nullptr);

    TqvRibbonTab* AddTab(const QString& ACaption);
    int TabCount() const;
    TqvRibbonTab* Tab(int AIndex) const;
    // The scrolling page that holds the tab's groups.
    TqvRibbonPage* Page(int AIndex) const;
    QString TabCaption(int AIndex) const;
    void SetTabCaption(int AIndex, const QString& ACaption);
    // A hidden tab keeps its page but shows no header (and no tab button).
    bool TabVisible(int AIndex) const;
    void SetTabVisible(int AIndex, bool AVisible);
    int IndexOfTab(const TqvRibbonTab* ATab) const;
    QTabBar* TabBar() const { return FTabBar; }
    // -1 when there is no tab.
    int ActiveTabIndex() const;
    TqvRibbonTab* ActiveTab() const;
    void SetActiveTab(int AIndex);
    void SetActiveTab(TqvRibbonTab* ATab);

    // The tab headers can be hidden (a ribbon of one tab shows only its groups).
    bool ShowTabs() const;
    void SetShowTabs(bool AShow);

    // Every action of every group, tab by tab.
    QList<QAction*> AllActions() const;

    QString ColorSchemeName() const { return FColorSchemeName; }
    // An unknown name keeps the name and shows the "Black" colours.
    void SetColorSchemeName(const QString& AName);
    // The background colour of a scheme.
    static QColor SchemeBackground(const QString& AName);

signals:
    // A tab's caption or visibility changed (the main window's tab buttons follow).
    void TabsChanged();

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void ApplyScheme();
    void FitPageHeight(TqvRibbonPage* APage);
    QTabBar* FTabBar = nullptr;
    QStackedWidget* FPages = nullptr;
    QString FColorSchemeName;
};

// A named action owned by AOwner, with its button in AGroup (none: the action
// alone); the button takes the action's name followed by "Button".
QAction* AddRibbonAction(QObject* AOwner, TqvRibbonGroup* AGroup, const char* AName, const QString& ACaption);
// Makes AMain's buttons on ARibbon split buttons whose drop-down (a menu
// owned by AOwner, named after AMain with "Menu") holds ASub.
void SetRibbonSubAction(TqvRibbon* ARibbon, QWidget* AOwner, QAction* AMain, QAction* ASub);
