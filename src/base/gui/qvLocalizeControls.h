#pragma once
// Localizing the texts of Qt widgets through rs: one LocalizeControl per
// control family. Every caption-like text is looked up with the control's
// present text as the built-in text; an id of -1 leaves a text as it is.
#include "base/qvLocalize.h"

class QAbstractButton;
class QAbstractItemView;
class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QObject;
class QStatusBar;
class QTabBar;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class QWizard;
class QWizardPage;

// The object's name path: each object's name and "." from the outermost
// parent inwards; empty for nil.
QString ControlOrigin(const QObject* AControl);

// Menu, tool-bar and ribbon items: text with the mod set, tool tip.
void LocalizeControl(QAction* AAction, int CaptionID, int HintID = -1, TLocalizeModSet ModSet = 0);
// Any widget: its text (button, label, group box title, line edit
// placeholder, or the window title of others) with the mod set; tool tip.
// A widget with a Localize() slot (the measurement-entry frame) localizes
// itself instead.
void LocalizeControl(QWidget* AControl, int CaptionID, int HintID = -1, TLocalizeModSet ModSet = 0);
// A column title of a tree or table widget.
void LocalizeControl(QTreeWidget* ATree, int AColumn, int CaptionID);
void LocalizeControl(QTableWidget* ATable, int AColumn, int CaptionID);
// A tab (ribbon tab).
void LocalizeControl(QTabBar* ATabBar, int AIndex, int CaptionID);
// A tree node's text.
void LocalizeControl(QTreeWidgetItem* ANode, int CaptionID);
// A wizard page: title (HeaderTitleID, or TitleID when -1) and subtitle
// (HeaderSubtitleID, or SubtitleID when -1); the caption and hint go to
// the page widget.
void LocalizeControl(QWizardPage* APage, int CaptionID, int TitleID, int HintID, int HeaderSubtitleID,
                     int HeaderTitleID, int SubtitleID);
// A wizard's buttons; Start and Last are its first two custom buttons.
void LocalizeControl(QWizard* AWizard, int BackID, int CancelID, int HintID, int StartID, int NextID, int LastID,
                     int HelpID, int FinishID);
// A labelled edit: the label text, and the hint on the label's buddy.
void LocalizeControl(QLabel* ALabel, QWidget* AEdit, int CaptionID, int HintID);
// A radio group: all button texts as one text of lines, and the caption.
void LocalizeControl(QGroupBox* AGroup, QButtonGroup* AButtons, int ItemsID, int CaptionID);
// A value list editor: its column titles as one text of lines, hint.
void LocalizeValueList(QTableWidget* ATable, int TitleCaptionID, int HintID);
// A grid's "no data", new-row and filter-row texts, kept as the view's
// dynamic properties "NoDataText", "NewRowText" and "FilterRowText".
void LocalizeGridView(QAbstractItemView* AView, int NoDataID, int NewRowID, int FilterRowID);

// Sizes and labels a "Show Me How" button for the current language.
void LocalizeShowMeHow(QAbstractButton* AButton);
