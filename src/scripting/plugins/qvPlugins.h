#pragma once
// Plugins: tree objects under "\Plugins" that carry a script "Run". A plugin
// can put a large button into the ribbon of one of the main window's work
// areas, an entry into the plan view's right-click menu, and can run when the
// program starts. An object counts as a plugin by its type "Plugin", not by
// its class. The ribbon and the menu are windows: the plugin reaches them
// through IqvPluginBars, which the program's start-up installs.
#include "model/qvTreeObjects.h"

#include <QAction>
#include <QPointer>
#include <QString>

class QObject;

// The flat names of the properties a plugin reads.
inline constexpr char cPluginOnRibbonBar[] = "ONRIBBONBAR";
inline constexpr char cPluginRibbonTab[] = "RIBBONTAB";
inline constexpr char cPluginRibbonGroup[] = "RIBBONGROUP";
inline constexpr char cPluginOnImageMenu[] = "ONIMAGEMENU";
inline constexpr char cPluginLargeIcon[] = "LARGEICON";

class TqvPlugin : public TqvTreeObject
{
    QV_CLASS(TqvPlugin)
public:
    // Takes the ribbon button with it: the button's click must never reach
    // a plugin that no longer exists (its folder unloaded, the tree freed).
    ~TqvPlugin() override;

    // Keeps the ribbon button in step with NAME, ICON, LARGEICON and the
    // three placement properties (not while starting up).
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    // Removing a placement property removes the button and places it again
    // while ONRIBBONBAR is still true (also while starting up).
    void PropertyRemoved(TqvProperty* AProperty) override;
    // A plugin holds no child objects.
    bool AllowSubItems() const override { return false; }

    // Places the ribbon button (IqvPluginBars); nothing when it cannot be
    // placed.
    void CreateToolbarButton();
    // Frees the ribbon button, and every ribbon group it leaves empty.
    void DeleteToolbarButton();
    // The button's click: runs the plugin's script property "Run" at once.
    void ExecuteEvent(QObject* Sender);
    // Appends the plugin's entry to the popup menu (a QMenu).
    void SetUpPopupMenuItem(QObject* APopupMenu);

    // The ribbon button (an action of the work area's form), nil when none;
    // cleared when the action is destroyed by anybody else.
    QAction* ToolbarItem() const { return FToolbarItem.data(); }
    void SetToolbarItem(QAction* AItem) { FToolbarItem = AItem; }
    void ToolbarItemDestroy() { FToolbarItem.clear(); }

private:
    bool PlacementProperty(const TqvProperty* AProperty) const;
    QPointer<QAction> FToolbarItem;
};

// Whether the object is taken as a plugin: its type is "Plugin".
bool IsPlugin(const TqvTreeObject* AObject);
// A plugin's boolean property by flat name; false when missing or when the
// value does not convert.
bool PluginFlag(TqvTreeObject* AObject, const QString& AFlatName);
// A property's result as text by flat name; empty when missing.
QString PluginText(TqvTreeObject* AObject, const QString& AFlatName);

// The windows a plugin reaches. The default does nothing: without windows a
// plugin gets no button and no menu entry.
class IqvPluginBars
{
public:
    virtual ~IqvPluginBars() = default;
    // Places the plugin's ribbon button (steps of CreateToolbarButton).
    virtual void CreateToolbarButton(TqvPlugin* APlugin) { Q_UNUSED(APlugin); }
    // Removes the button from every ribbon group showing it, frees the
    // groups left empty and frees the button.
    virtual void RemoveToolbarButton(QAction* AButton) { delete AButton; }
    // The button's caption after NAME changed, its pictures after ICON or
    // LARGEICON changed.
    virtual void UpdateCaption(TqvPlugin* APlugin) { Q_UNUSED(APlugin); }
    virtual void UpdateGlyphs(TqvPlugin* APlugin) { Q_UNUSED(APlugin); }
    // Frees the menu's plugin entries, and appends one for a plugin.
    virtual void ClearMenuItems(QObject* AMenu) { Q_UNUSED(AMenu); }
    // Any object of type "Plugin" may have an entry (a folder typed so too).
    virtual void AddMenuItem(TqvTreeObject* APlugin, QObject* AMenu)
    {
        Q_UNUSED(APlugin);
        Q_UNUSED(AMenu);
    }
};
// Never nil: the default does nothing.
IqvPluginBars* PluginBars();
// Nil installs the default.
void SetPluginBars(IqvPluginBars* ABars);

// The folder "Plugins" of the root (its child list loaded when needed), nil
// when there is none.
TqvTreeObject* PluginsFolder();
// Every object below "\Plugins", depth first: an object before its children,
// children in list order; the children of plugins too.
QList<TqvTreeObject*> PluginSubtree();

// The start-up pass: every plugin with ONRIBBONBAR gets its ribbon button.
void InitializePlugins();
// Runs "Run" of every plugin whose property named AEvent is true.
void FireEventPlugins(const QString& AEvent);
// Brings the plugin entries of the popup menu (a QMenu) up to date.
void SetupPluginMenuItems(QObject* APluginMenu);

// The recursive steps of the three passes: one object and its subtree.
void InitializePlugin(TqvTreeObject* AObject);
void FireEventPlugin(TqvTreeObject* AObject, const QString& AEvent);
void SetupPluginPopupMenuItem(QObject* APopupMenu, TqvTreeObject* AObject);

// Registers TqvPlugin with the class registry (once).
void RegisterPluginClass();
