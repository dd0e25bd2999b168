#pragma once
// The Takeoff tab's two side bars: a navigation bar on each side of the
// image tabs, each holding the side panels in groups. Panels sharing a group
// are stacked with splitters and the group's caption lists their captions.
// Where each panel sits, its height, the group order, the bars' widths and
// collapsed states live in the settings' docking layout and are restored on
// the work area's first show.
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QPoint;
class QSplitter;
class QWidget;
class TqvForm;
class TqvGradientSplitter;
class TqvGradientSplitterHandle;
class TqvGroupSplitter;
class TqvNavBar;
class TqvNavBarGroup;
class TqvPropertyList;
class TqvSidebarDockForm;
class Value;

class TqvTakeoffSidebars : public QObject
{
    Q_OBJECT
public:
    // Builds the splitter [left bar | ACenter | right bar] as a child of
    // AOwner (the work area); the owner puts Splitter() into its layout.
    TqvTakeoffSidebars(TqvForm* AOwner, QWidget* ACenter);
    ~TqvTakeoffSidebars() override;

    QSplitter* Splitter() const;
    TqvNavBar* NavBarLeft() const { return FNavBarLeft; }
    TqvNavBar* NavBarRight() const { return FNavBarRight; }
    // The splitters between the bars and the page area.
    TqvGradientSplitterHandle* SplitterLeft() const;
    TqvGradientSplitterHandle* SplitterRight() const;

    // True while the bars are being built; UpdateNavGroup does nothing then.
    bool FLockNavbarUpdate = false;

    // Builds both bars from the docking layout.
    void ApplyCurrentLayout();
    // Lays out the panels of one group; ACreating takes the stored heights,
    // otherwise the panels share the height and their order is stored.
    void UpdateNavGroup(TqvNavBarGroup* AGroup, bool ACreating);
    void UpdateSidebarVisibility();
    void SortNavBarButton(TqvNavBar* ABar);
    // The splitters between the panels of a group, top to bottom.
    QList<QWidget*> GetSlidersList(TqvNavBarGroup* AGroup) const;
    // Stores the bars' maximum numbers of visible groups.
    void AppClosing();
    // Passes the colour scheme to both bars and recolours the splitters.
    void SetColorScheme(const QString& AScheme);

    // The bar's context menu, rebuilt for a group's panels each time it opens.
    QMenu* SidebarMenu() const { return FMenu; }
    void PopupSidebarMenu(TqvNavBarGroup* AGroup, const QPoint& AGlobalPos);
    TqvNavBarGroup* MenuGroup() const { return FMenuGroup; }

private:
    void NavBarMouseDown(TqvNavBar* ABar, Qt::MouseButton AButton, const QPoint& APos);
    void BuildMenu();
    void DockToBar(TqvSidebarDockForm* AForm, TqvNavBar* ABar);
    void DockWith(TqvSidebarDockForm* AForm, TqvNavBarGroup* ATarget);
    void ResetLayout();
    void SplitterMoved(int AIndex);
    void PaneCollapsedChanged(TqvNavBar* ABar);
    void DockWithSplitterMoved(TqvGroupSplitter* ASplitter);
    void GroupSplitterDragged(TqvGroupSplitter* ASplitter, int ADelta);
    void GroupsDragDropped(TqvNavBar* ABar);
    // The docked panels of a group in their order top to bottom.
    QList<TqvSidebarDockForm*> DockedForms(TqvNavBarGroup* AGroup) const;
    // Places the panels and splitters of a group: the first panel takes what
    // the others (at their heights, from the bottom up) leave.
    void AlignGroup(QWidget* AControl);
    void ApplyWidth(TqvNavBar* ABar, int AWidth);
    QList<TqvSidebarDockForm*> SidebarForms() const;
    bool OwnerDocked() const;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    static TqvPropertyList* Layout();
    // Writes a layout value outside the undo history.
    static void WriteLayout(const QString& AName, const Value& AValue, bool ANumber = false);

    QPointer<TqvForm> FOwner;
    TqvGradientSplitter* FSplitter = nullptr;
    TqvNavBar* FNavBarLeft = nullptr;
    TqvNavBar* FNavBarRight = nullptr;
    QMenu* FMenu = nullptr;
    QPointer<TqvNavBarGroup> FMenuGroup;
    // Per group control: its panels top to bottom.
    QHash<QWidget*, QList<QPointer<TqvSidebarDockForm>>> FGroupForms;
    bool FApplying = false;
};
