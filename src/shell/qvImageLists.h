#pragma once
// The program's pictures: the icons of the ribbon commands and the side
// panels' tool buttons, and the main window's shared image lists that other
// windows and the pointer tools draw from by index. A picture with a
// standard name comes from the desktop's icon theme; every picture has a
// bundled drawing (":/icons/<name>.svg") that stands in when the theme has
// none, so none is ever blank. The takeoff tools' own pictures ("qv-...")
// are bundled only.
#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <initializer_list>
#include <utility>

class QAction;
class QToolBar;

// The icon of the name: the theme's for a standard name (when the theme has
// it at the ribbon's size or scalable), else the bundled drawing; null for a
// name without a bundled drawing.
QIcon ProgramIcon(const QString& AName);
// The bundled drawing alone (what stands in for the theme); null when none.
QIcon BundledIcon(const QString& AName);
bool HasBundledIcon(const QString& AName);

// The icon name of a command, by the object name of its action ("btnZoomIn",
// "tbDelete"); empty for a command not in the table.
QString CommandIconName(const QString& ACommandName);
// The command's icon; a checkable command's icon shows its own picture
// while checked where it has one (recording). Null for an unknown command.
QIcon CommandIcon(const QString& ACommandName);
// Gives every action of the list that has no icon its command icon.
void AttachCommandIcons(const QList<QAction*>& AActions);
// Gives a form's tool bar its command icons (its actions and its own tool
// buttons, by object name) at ASize. With ACaptions the captions show under
// the pictures; without, a narrow bar shows pictures only and the captions
// become the tips, so that no command hides behind the overflow arrow.
void ShowToolBarIcons(QToolBar* ABar, int ASize, bool ACaptions);

// The icon of a side panel by its form name ("PagesSidebarForm"); null
// for a panel not in the table.
QIcon SidePanelIcon(const QString& AFormName);

// One of the main window's image lists: pictures by index, drawn at the
// list's size.
class TqvImageList
{
public:
    TqvImageList(const char* AName, QSize ASize, std::initializer_list<std::pair<int, const char*>> AEntries);
    QString Name() const { return FName; }
    QSize Size() const { return FSize; }
    // The indexes the list holds, ascending.
    QList<int> Indexes() const;
    // The icon name at the index; empty when the list holds none there.
    QString IconName(int AIndex) const;
    QIcon Icon(int AIndex) const;
    // The picture at the list's size (device pixel ratio 1); a null image
    // for an index the list does not hold.
    QImage Image(int AIndex) const;

private:
    QString FName;
    QSize FSize;
    QList<std::pair<int, QString>> FEntries;
};

// The pointer tools' icons beside the cursor, the side panels' row
// pictures, the plan-view menu's lock pictures and the Undo button's.
const TqvImageList& ToolBarImages();
// The type menus' first entries (10 area, 11 linear, 12 segment, 13 count).
const TqvImageList& cxSmallImages();
// The Takeoff ribbon's record button (15 released, 16 pressed).
const TqvImageList& cxLargeImages();

// Installs the lists where the program draws by index (the tool-bar images
// of the pointer tools, side panels and plan-view menus). The program's
// start-up calls it.
void InstallImageLists();
