#pragma once
// The "Parts" side panel: the parts of the takeoff item whose section is
// focused on the active page (its children, notes and sections left out),
// each row with the part's name and, at the right, one chosen value of the
// part with its units. Selection changes reload the list once per burst
// through a posted event; additions and removals below the shown item are
// followed at once.
#include "model/qvObjectGuard.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvcxTreeList.h"
#include "workspace/sidebars/qvTreeSidePanel.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TqvTreeObject;

// The value a parts row shows at its right end: the result text of the
// property named AColumn (empty when missing), a blank, the property's
// units (empty when none) and a blank.
QString PartsValueText(TqvTreeObject* AObject, const QString& AColumn);

class TPartsTreeList;

class TPartsSidebarForm : public TqvTreeSidePanel
{
    Q_OBJECT
public:
    explicit TPartsSidebarForm(QWidget* ANavBar);
    ~TPartsSidebarForm() override;

    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectSelectedChanged(TqvObject* AObject) override;
    void Localize() override;

    void LoadPartsWindow();
    void LoadPartsWindowEvent(QObject* ASender);

    // The takeoff item shown; nil before the first load and after a load
    // that found no focused section.
    TqvTreeObject* PartsWindowObject() const { return FPartsWindowObject.Get(); }
    TqvEventHandle IdleEventHandle() const { return FIdleEventHandle; }
    // The setting "PartsWindow\Column", "Qty" by default.
    static QString ColumnSetting();

    // The commands of the buttons and menus.
    void PropertiesClick();
    void DeleteClick();
    void ColumnSelected(const QString& ACaption);
    // A row dragged onto the tool bar: its object is deleted without asking.
    void DropOnToolbar();
    // True when the screen point lies on the tool bar or one of its buttons.
    bool OverToolbar(const QPoint& AGlobalPos) const;

    TPartsTreeList* cxTreeList1 = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* tbProperties = nullptr;
    QAction* tbDelete = nullptr;
    QAction* tbColumn = nullptr;
    QAction* RzToolButton1 = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* miPartsProperties = nullptr;
    QAction* miPartsDelete = nullptr;
    QMenu* pmColumns = nullptr;

private:
    void AddPartRows(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject);
    static bool LeftOut(TqvTreeObject* AObject);

    TqvGuardedRef<TqvTreeObject> FPartsWindowObject;
    TqvEventHandle FIdleEventHandle = 0;
};

// The tree of the panel: a row dragged out onto the panel's tool bar is
// dropped there.
class TPartsTreeList : public TqvcxTreeList
{
    Q_OBJECT
public:
    explicit TPartsTreeList(TPartsSidebarForm* AForm);

protected:
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;

private:
    TPartsSidebarForm* FForm;
};

extern TPartsSidebarForm* PartsSidebarForm;

// Registers the panel for the takeoff work area's left bar (index 3).
void RegisterPartsSidebarForm();
