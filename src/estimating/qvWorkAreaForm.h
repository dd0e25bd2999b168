#pragma once
// What the tree-grid work areas (the estimating, templates and reports tabs)
// share: the tab's place among the work areas, the rows' selection handed to
// the other forms, in-place cell edits held in one change group until the
// editor closes, the cell painter's base, the side bars around the tree,
// their colour scheme, the ribbon's localized texts and templates dropped
// from a templates side panel onto a row.
#include "shell/forms/qvDockForm.h"
#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"

#include <functional>
#include <span>

class QAction;
class QVBoxLayout;
class TqvGradientSplitter;
class TqvNavBar;
class TqvNavBarGroup;
class TqvRibbon;
class TqvRibbonGroup;
class TqvRibbonTab;
class TqvTreeObject;
class TTemplatesSidebarForm;

// A cell painter that hands the painting to the property the cell shows
// where the property draws its result itself (a colour, a picture); a units
// column shows the property's units, so no property paints its cells. A
// cell takes its property's style background, not on the selected or hot
// row.
class TqvWorkAreaCellPainter : public TqvcxTreeListControlPainter
{
public:
    explicit TqvWorkAreaCellPainter(TqvcxTreeList* AList);

protected:
    TqvProperty* CaptionProperty(const QModelIndex& AIndex) const override;
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override;
    // The look the cell takes from AProperty, the property it shows.
    virtual void StyleCell(QStyleOptionViewItem* AOption, const QModelIndex& AIndex, TqvProperty* AProperty) const;
    TqvcxTreeList* FList;
};

// What a cell shows after an edit when the stored result is not of the
// column's type.
enum class TqvMismatchedCell {
    ZeroInNumericColumn, // 0 in a numeric column, else nothing
    Empty                // nothing (no stale or made-up number)
};

// How the actions of templates dropped on a row are grouped.
enum class TqvTemplateDropSteps {
    InCallersStep, // all in the step already open, if any
    OneEach        // each template's action an undoable step of its own
};

// The name a new item starts with.
enum class TqvNewItemName {
    OfItsType, // what its class and type give it
    Empty      // none: the user types it in the new row
};

// What sets up a new item.
enum class TqvNewItemSetUp {
    ScriptOrDialog, // its OnNewTemplate script, else the properties dialog
    ScriptOnly      // its script alone: the properties dialog stays closed
};

// A key pressed in a work area: the key without its modifiers, the Shift,
// Ctrl and Alt held, and key and modifiers as a shortcut.
struct TqvWorkAreaKey
{
    int Key = 0;
    TShiftState Mods = 0;
    int Shortcut = 0;
};

// A ribbon or menu action's localized texts: resource ids of the caption
// and the hint (-1 keeps the design text).
struct TqvActionText
{
    QAction* Action;
    int Caption;
    int Hint;
};

class TqvWorkAreaForm : public TqvFormDockForm
{
    Q_OBJECT
public:
    TqvWorkAreaForm(QWidget* AMainForm, int32_t ADefaultIndex);
    int32_t GetDefaultIndex() const override { return FDefaultIndex; }
    bool DataValid() const { return FDataValid; }
    // The focused row's object and the selected rows' objects of the work
    // tree; none while the rows are not loaded.
    bool GetSelectedObject(TqvTreeObject*& AObject) override;
    bool GetSelectedObjects(TqvSimpleTreeObjectList* AList) override;
    // The "Color Scheme" setting: the side bars and the splitter take it.
    void SettingChanged(TqvProperty* AProp) override;

    // The callbacks every column of the work tree carries: a cell's text
    // and its in-place editor as the estimating columns give them, and the
    // edit written as the property's formula in the edit's group.
    virtual QString GetDisplayText(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QVariant& AValue);
    virtual TqvEditProperties* GetPropertiesForEdit(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode);
    virtual void CellEdited(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QString& AText);

    // A template dragged from a templates side panel over the work tree,
    // accepted when the panel's focused template has a drag-drop action,
    // and its drop on the row at APos: each selected template's action runs
    // on the row's object, which is focused and expanded after.
    void TemplateDragOver(QObject* ASource, const QPoint& APos, bool& Accept);
    void TemplateDragDrop(QObject* ASource, const QPoint& APos);

protected:
    // The tree whose rows are the work area's objects, what its cells show
    // after an edit whose result is not of the column's type, and how the
    // actions of templates dropped on its rows are grouped.
    void SetWorkTree(TqvcxTreeList* ATree, TqvMismatchedCell AMismatched, TqvTemplateDropSteps ADropSteps);

    // An editor of ATree closed without writing cancels the group its
    // start opened, then EditGroupClosed runs.
    void CancelEditGroupOnEditorClose(TqvcxTreeList* ATree);
    // The edit's group was posted or cancelled.
    virtual void EditGroupClosed() { FEditGroup = 0; }

    // A layout change while the edit's group is open waits for the group:
    // true then. EndEditGroup forgets the group and tells whether a held
    // save is due.
    bool HoldSaveForEdit();
    bool EndEditGroup();

    // A right side bar added to ASplitter, and the splitter's handles in
    // the default colours.
    TqvNavBar* AddRightSidebar(TqvGradientSplitter* ASplitter);
    static void ColorSplitterHandles(TqvGradientSplitter* ASplitter);
    // The side bars and the splitter that take the colour scheme.
    void SetSchemeTargets(const QList<TqvNavBar*>& ABars, TqvGradientSplitter* ASplitter);
    // The bars' scheme and the handles' end colour of the scheme.
    void TakeColorScheme(const QString& AScheme);
    // Docks the side panels registered for ALocation into ABar, whose groups
    // are placed by the takeoff side bars' group layout.
    static void LoadSidebarPanels(TqvNavBar* ABar, TDockingLocation ALocation);
    // The groups of ABar placed by that layout (once, at the first show).
    static void PlaceSidebarGroups(TqvNavBar* ABar);
    // The panel of a left bar's group, its layout without margins; the
    // panel takes APanelName unless that is empty.
    static QVBoxLayout* AddGroupPanel(TqvNavBarGroup* AGroup, const QString& APanelName);
    // The folder a new folder goes into: the nearest folder (a folder
    // object or an item of type "Folder") above the focused object inside
    // ARoot, else ARoot.
    static TqvTreeObject* NewFolderParent(TqvTreeObject* AFocused, TqvTreeObject* ARoot);
    static void ApplyActionTexts(std::span<const TqvActionText> ATexts);

    // The work area's ribbon, named "dxRibbon1", and its one tab.
    TqvRibbonTab* NewRibbonTab(TqvRibbon*& ARibbon, const QString& ACaption);
    // A group of the ribbon's tab, named AName.
    static TqvRibbonGroup* AddRibbonGroup(TqvRibbonTab* ATab, const QString& ACaption, const char* AName);
    // A button of AGroup (none: a button of a drop-down), and a button's
    // drop-down that holds its "As Sub-Item" button.
    QAction* AddRibbonButton(TqvRibbonGroup* AGroup, const char* AName, const QString& ACaption);
    void AddSubButton(TqvRibbon* ARibbon, QAction* AMain, QAction* ASub);

    // Runs the form's own key handling first; true when the key is left to
    // the work area (not handled, and this is the active form), with AKeyOut
    // set.
    bool TakeKey(int AKey, TShiftState AShift, bool& Handled, TqvWorkAreaKey& AKeyOut);
    // Insert triggers ANew, Shift+Insert ANewSubItem (true then).
    static bool TriggerNewItemKey(const TqvWorkAreaKey& AKey, QAction* ANew, QAction* ANewSubItem, bool& Handled);

    // Whether the keyboard focus is in AWidget or one of its children.
    static bool FocusIsIn(const QWidget* AWidget);

    // Creates an item of AClass and AType at ALocation (AMove) in the
    // posted group "New " + AType. AShowNew shows the new row; the item's
    // set-up (its OnNewTemplate script, and with AEditing ScriptOrDialog
    // else the properties dialog, whose Cancel deletes it again) belongs
    // to the same step, so that one undo takes back all of it. An item its
    // set-up deleted leaves nothing to undo.
    void NewItemInGroup(TqvClass AClass, TqvTreeObject* ALocation, TMoveAction AMove, const QString& AType,
                        TqvNewItemName AName, TqvNewItemSetUp AEditing,
                        const std::function<void(TqvTreeObject*)>& AShowNew);

    // The type a new template from a type takes (nil: none chosen).
    static TqvTreeObject* PickNewTemplateType();

    bool FDataValid = false;
    bool FFirstShow = true;
    // The handle of the group an editor's start opened (0: none).
    uint32_t FEditGroup = 0;
    // A layout change made while an edit group was open, saved after it.
    bool FSaveAfterEdit = false;

private:
    int32_t FDefaultIndex;
    TqvcxTreeList* FWorkTree = nullptr;
    TqvMismatchedCell FMismatchedCell = TqvMismatchedCell::Empty;
    TqvTemplateDropSteps FDropSteps = TqvTemplateDropSteps::InCallersStep;
    QList<TqvNavBar*> FSchemeBars;
    TqvGradientSplitter* FSchemeSplitter = nullptr;
};
