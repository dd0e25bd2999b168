#pragma once
// Small helpers over Qt controls that the forms share: captions, searching
// controls by name or class, popup menus that carry a model object and open
// at a corner of a control, paging through tab pages, object-carrying tabs.
#include <QList>
#include <QPoint>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
class QTabBar;
class QTabWidget;
class QWidget;
class TqvObject;
class TqvTreeObject;

// ---- Captions and searching ----------------------------------------------------
// The control's text: a button's or label's text, a group box's title, a line
// edit's text, else the window title.
QString Caption(const QWidget* AControl);
void SetCaption(QWidget* AControl, const QString& ACaption);
// The control named AName (ignoring case): the direct children first, then
// each child's subtree in order; nil when none.
QWidget* FindControl(const QWidget* AParent, const QString& AName);
// Appends every descendant whose class name equals AClassName (ignoring
// case), in pre-order.
void FindControls(const QWidget* AParent, const QString& AClassName, QList<QWidget*>& AList);

// ---- Popup menus ---------------------------------------------------------------
enum TqvPopupLocation { plTopLeft, plTopRight, plBottomLeft, plBottomRight };

// The menu carries a tree object (never a bare number): reading it back gives
// nil once the object is gone.
void SetTagAsObject(QMenu* AMenu, TqvObject* AObject);
TqvObject* GetTagAsObject(const QMenu* AMenu);
// The screen point of a corner of the control.
QPoint PopupPoint(const QWidget* AControl, TqvPopupLocation ALocation);
void Popup(QMenu* AMenu, const QPoint& AScreenPoint);
void PopupAt(QMenu* AMenu, const QWidget* AControl, TqvPopupLocation ALocation);

// ---- Tabs ----------------------------------------------------------------------
// The next (previous) page after ASheet: past the end nil unless AWrap, then
// from the start; with ACheckVisible only pages whose tab is visible count.
// A control with one page answers that page; ASheet itself when the walk
// goes all the way round.
QWidget* GetNextPage(const QTabWidget* AControl, const QWidget* ASheet, bool AWrap, bool ACheckVisible);
QWidget* GetPrevPage(const QTabWidget* AControl, const QWidget* ASheet, bool AWrap, bool ACheckVisible);
// The caption of a tab that shows an object: the name between single
// spaces, with every "&" doubled so that it shows.
QString TabCaptionForName(const QString& AName);
// The index of the first tab carrying AObject, else -1.
int IndexOfData(const QTabBar* ATabs, const TqvTreeObject* AObject);
// The tab's object; nil when it carries none or the object is gone.
TqvTreeObject* GetDataAsTreeObject(const QTabBar* ATabs, int AIndex);
void SetDataAsTreeObject(QTabBar* ATabs, int AIndex, TqvTreeObject* AObject);

// ---- Location and name fields ----------------------------------------------------
// What an import dialog asks first: where the import goes (a list of
// locations) and under which name, with OK (the default button) and Cancel
// below.
struct TqvLocationNameFields
{
    QLabel* LocationLabel = nullptr;
    QComboBox* Locations = nullptr;
    QLabel* NameLabel = nullptr;
    QLineEdit* Name = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
};
// Makes the fields in APage, the list named ALocationsName, and lays them
// out top to bottom; returns that layout.
QVBoxLayout* AddLocationNameFields(QWidget* APage, const QString& ALocationCaption, const QString& ANameCaption,
                                   const QString& ALocationsName, TqvLocationNameFields& AFields);
