#pragma once
// The Takeoff tab's two side bars: a navigation bar on each side of the
// image tabs, each holding the side panels in groups. Panels sharing a group
// are stacked with splitters and the group's caption lists their captions.
// Where each panel sits, its height, the group order, the bars' widths and
// collapsed states live in the settings' docking layout and are restored on
// the work area's first show.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QSplitter;
class QWidget;
class TqvForm;
class TqvNavBar;
class TqvNavBarGroup;
class TqvSidebarDockForm;

class TqvTakeoffSidebars : public QObject
{
    Q_OBJECT
public:
    // Builds the splitter [left bar | ACenter | right bar] as a child of
    // AOwner (the work area); the owner puts Splitter() into its layout.
    TqvTakeoffSidebars(TqvForm* AOwner, QWidget* ACenter);
    ~TqvTakeoffSidebars() override;

    QSplitter* Splitter() const { return FSplitter; }
    TqvNavBar* NavBarLeft() const { return FNavBarLeft; }
    TqvNavBar* NavBarRight() const { return FNavBarRight; }

    // True while the bars are being built; UpdateNavGroup does nothing then.
    bool FLockNavbarUpdate = false;

    // Builds both bars from the docking layout.
    void ApplyCurrentLayout();
    // Lays out the panels of one group.
    void UpdateNavGroup(TqvNavBarGroup* AGroup, bool ACreating);
    void UpdateSidebarVisibility();
    void SortNavBarButton(TqvNavBar* ABar);
    // The splitters between the panels of a group, top to bottom.
    QList<QWidget*> GetSlidersList(TqvNavBarGroup* AGroup) const;
    // Stores the bars' maximum numbers of visible groups.
    void AppClosing();
    // Passes the colour scheme to both bars and recolours the splitters.
    void SetColorScheme(const QString& AScheme);

private:
    QPointer<TqvForm> FOwner;
    QSplitter* FSplitter = nullptr;
    TqvNavBar* FNavBarLeft = nullptr;
    TqvNavBar* FNavBarRight = nullptr;
};
