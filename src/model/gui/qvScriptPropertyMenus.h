#pragma once
// Menu items and tool buttons that run script properties: captioned with the
// property's name, pictured with its "<name>_Icon" sibling, and running the
// script once the click has been handled and the program is idle.
#include <QAction>

class QMenu;
class QToolButton;
class QWidget;
class TqvScriptProperty;

// A menu item of a script property; it keeps a guarded reference, so a click
// after the property is gone does nothing.
class TqvScriptMenuItem : public QAction
{
public:
    TqvScriptMenuItem(TqvScriptProperty* AProperty, QObject* AParent);
};

// Appends a new item for the property to the menu and returns it.
TqvScriptMenuItem* CreateMenuItem(TqvScriptProperty* AProperty, QMenu* APopupMenu);
// A new tool button owned by AOwner for the property.
QToolButton* CreateToolButton(TqvScriptProperty* AProperty, QWidget* AOwner);
