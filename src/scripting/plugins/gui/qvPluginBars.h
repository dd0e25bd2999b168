#pragma once
// The windows of the plugins: a plugin's large button on the ribbon of one
// of the main window's work areas and its entry in the plan view's
// right-click menu. RIBBONTAB names the main window's tab button (case
// ignored), whose work area's ribbon takes the button on its only tab or on
// the tab of that exact caption; RIBBONGROUP names the group (exact case),
// made when missing and freed when its last button goes.
#include "scripting/plugins/qvPlugins.h"

#include <QAction>
#include <QIcon>

class QMenu;

// A plan-view menu entry that belongs to a plugin: the menu's next opening
// finds and frees it.
class TqvPluginMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
};

class TqvPluginBars : public IqvPluginBars
{
public:
    void CreateToolbarButton(TqvPlugin* APlugin) override;
    void RemoveToolbarButton(QAction* AButton) override;
    void UpdateCaption(TqvPlugin* APlugin) override;
    void UpdateGlyphs(TqvPlugin* APlugin) override;
    void ClearMenuItems(QObject* AMenu) override;
    void AddMenuItem(TqvTreeObject* APlugin, QObject* AMenu) override;
};

// The category every plugin button carries (the action's "category").
extern const char* const cPluginCategory;
// The button's caption: the name with every "&" doubled.
QString PluginButtonCaption(const QString& AName);
// The plugin's small icon, and its large one (LARGEICON when that is a
// picture, else the small icon); empty without a picture.
QIcon PluginSmallIcon(TqvTreeObject* APlugin);
QIcon PluginLargeIcon(TqvTreeObject* APlugin);

// Installs TqvPluginBars (start-up).
void InstallPluginBars();
