#pragma once
// What the Takeoff tab's side panels share: their tool bars drawn in the
// ribbon's colour scheme, the toolbar pictures they draw rows with, the
// moves of the selected rows, the drop-down menus of their tool buttons, and
// the column menu of the panels that show one chosen quantity per row.
#include "base/qvWindows.h"
#include "pages/qvColors.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class TqvcxTreeList;
class TqvDrawObject;

// The colour cell of a markup object's row: a colour inherited from its type
// is changed only after the user confirms; APick offers the colour and
// changes it in place when the user chooses one, which then stops being
// inherited.
void PickDrawObjectColor(TqvDrawObject* ADraw, const std::function<bool(TColor&)>& APick);

// Paints the tool bar's background as the ribbon's tab-groups area in the
// current colour scheme.
void ApplyRibbonToolbarColors(QToolBar* AToolBar);

// The main window's toolbar picture at the index; for the pictures the
// panels draw rows with (28 overlay, 36 recording, 37 record, 119 and 120
// light bulb on and off) a drawn stand-in when the program has none.
QImage SidePanelImage(int AIndex);

// The captions of a column menu; the item whose caption equals ACurrent
// (ignoring case) is checked, the others not.
void CheckColumnMenu(QMenu* AMenu, const QString& ACurrent);
// A menu of checkable items captioned as given (no accelerators, so the
// captions stay as written); AChosen gets the caption of the chosen item.
QMenu* NewColumnMenu(QWidget* AParent, const QStringList& ACaptions,
                     const std::function<void(const QString&)>& AChosen);
// Opens the menu below the button's bottom-left corner and lets the button
// up again.
void PopupBelow(QMenu* AMenu, QToolButton* AButton);

// The Move Up/Down/Left/Right buttons of the panels that list one folder:
// the selected rows move past their neighbour, out of their folder, or into
// the nearest folder above, in one change group posted at the end; a failure
// is shown.
void MoveSelectedRowsUp(TqvcxTreeList* AList);
void MoveSelectedRowsDown(TqvcxTreeList* AList);
void MoveSelectedRowsLeft(TqvcxTreeList* AList);
void MoveSelectedRowsRight(TqvcxTreeList* AList);
