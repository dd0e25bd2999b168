#pragma once
// The navigation bar: an accordion of groups, each a header button over a
// control container that holds the side panels docked in the group.
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QFrame;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;
class TqvNavBar;

class TqvNavBarGroup : public QWidget
{
    Q_OBJECT
public:
    explicit TqvNavBarGroup(TqvNavBar* ANavBar);
    ~TqvNavBarGroup() override;

    TqvNavBar* NavBar() const { return FNavBar; }
    // Where the group's panels dock.
    QWidget* Control() const { return FControl; }
    QString Caption() const;
    void SetCaption(const QString& ACaption);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool AValue);
    // Whether the group shows its control (off: a header only).
    bool ShowControl() const { return FShowControl; }
    void SetShowControl(bool AValue);
    int SmallImageIndex() const { return FSmallImageIndex; }
    void SetSmallImageIndex(int AIndex);
    int LargeImageIndex() const { return FLargeImageIndex; }
    void SetLargeImageIndex(int AIndex) { FLargeImageIndex = AIndex; }

signals:
    void GroupExpanded();
    void GroupCollapsed();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TqvNavBar;
    void UpdateControl();
    // Puts the control back under the header after a popup held it.
    void RestoreControl();
    TqvNavBar* FNavBar = nullptr;
    QToolButton* FHeader = nullptr;
    QWidget* FControl = nullptr;
    bool FExpanded = true;
    bool FShowControl = false;
    int FSmallImageIndex = -1;
    int FLargeImageIndex = -1;
    QPoint FPressPos;
    bool FPressed = false;
};

class TqvNavBar : public QWidget
{
    Q_OBJECT
public:
    explicit TqvNavBar(QWidget* AParent = nullptr);
    ~TqvNavBar() override;

    TqvNavBarGroup* AddGroup();
    int GroupCount() const { return int(FGroups.size()); }
    TqvNavBarGroup* Group(int AIndex) const { return FGroups.value(AIndex); }
    int IndexOf(const TqvNavBarGroup* AGroup) const;
    // The active group is expanded and the others collapse (an accordion).
    TqvNavBarGroup* ActiveGroup() const { return FActive; }
    void SetActiveGroup(TqvNavBarGroup* AGroup);
    // The small images the group headers show; returns the new index.
    int AddSmallImage(const QIcon& AIcon);
    QIcon SmallImage(int AIndex) const { return FSmallImages.value(AIndex); }
    int SmallImageCount() const { return int(FSmallImages.size()); }

    // Re-lays out a group after its panels changed; the work area that owns
    // the bar sets the handler. Without one, a group shows exactly when one
    // of its panels is shown.
    std::function<void(TqvNavBarGroup*, bool)> OnUpdateGroup;
    void UpdateGroup(TqvNavBarGroup* AGroup, bool AForce = false);

    // Moves a group to another position among the bar's groups.
    void MoveGroup(TqvNavBarGroup* AGroup, int AIndex);
    // The group whose caption is at APos (bar coordinates), nil elsewhere.
    TqvNavBarGroup* GroupCaptionAt(const QPoint& APos) const;

    // Group captions and the overflow panel (small buttons for the groups
    // past the maximum number of visible groups); both shown by default.
    bool ShowGroupCaptions() const { return FShowGroupCaptions; }
    void SetShowGroupCaptions(bool AValue);
    bool ShowOverflowPanel() const { return FShowOverflowPanel; }
    void SetShowOverflowPanel(bool AValue);
    // -1: every group shows its caption.
    int MaxVisibleGroups() const { return FMaxVisibleGroups; }
    void SetMaxVisibleGroups(int AValue);
    // The groups whose caption buttons are in the overflow panel.
    QList<TqvNavBarGroup*> OverflowGroups() const;
    QWidget* OverflowPanel() const { return FOverflowPanel; }

    // The navigation pane: a header with a collapse button; collapsed, the
    // bar shrinks to a strip whose button shows the active group in a popup
    // beside the bar (towards the page area for the right bar).
    enum TSide { sdLeft, sdRight };
    TSide Side() const { return FSide; }
    void SetSide(TSide AValue);
    bool Collapsible() const { return FCollapsible; }
    void SetCollapsible(bool AValue);
    bool Collapsed() const { return FCollapsed; }
    void SetCollapsed(bool AValue);
    QToolButton* CollapseButton() const { return FCollapseButton; }
    // Shows the group (the active one when nil) in the popup.
    void ShowPopup(TqvNavBarGroup* AGroup = nullptr);
    QFrame* Popup() const { return FPopup; }
    void ClosePopup();
    static constexpr int cCollapsedWidth = 28;
    // The width a bar opens at, so that the panels' trees and tool bars
    // read; never narrower than its group captions, which are never cut.
    static constexpr int cDefaultWidth = 260;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QString ColorScheme() const { return FColorScheme; }
    void SetColorScheme(const QString& AValue) { FColorScheme = AValue; update(); }

signals:
    void NavigationPaneCollapsed();
    void NavigationPaneExpanded();
    // The user dragged a group caption onto another one; the groups have
    // their new order.
    void GroupsDragDropped();
    // A mouse button went down on the bar or a group caption (bar
    // coordinates).
    void BarMouseDown(Qt::MouseButton AButton, const QPoint& APos);

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TqvNavBarGroup;
    void RemoveGroup(TqvNavBarGroup* AGroup);
    void UpdateCaptions();
    void UpdateCollapseSign();
    void GroupDragged(TqvNavBarGroup* AGroup, const QPoint& AGlobalPos);
    QVBoxLayout* FLayout = nullptr;
    QWidget* FPaneHeader = nullptr;
    QToolButton* FCollapseButton = nullptr;
    QWidget* FGroupsArea = nullptr;
    QVBoxLayout* FGroupsLayout = nullptr;
    QWidget* FStrip = nullptr;
    QToolButton* FStripButton = nullptr;
    QWidget* FOverflowPanel = nullptr;
    QHBoxLayout* FOverflowLayout = nullptr;
    QFrame* FPopup = nullptr;
    TqvNavBarGroup* FPopupGroup = nullptr;
    bool FShowGroupCaptions = true;
    bool FShowOverflowPanel = true;
    int FMaxVisibleGroups = -1;
    TSide FSide = sdLeft;
    bool FCollapsible = false;
    bool FCollapsed = false;
    QString FColorScheme;
    QList<TqvNavBarGroup*> FGroups;
    QList<QIcon> FSmallImages;
    TqvNavBarGroup* FActive = nullptr;
    bool FDestroying = false;
};
