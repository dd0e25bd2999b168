#pragma once
// What the tree-grid work areas (the estimating, templates and reports tabs)
// share: selection, in-place cell edits, cell painting, side bars, colour
// scheme, ribbon, keys, new items and template drops.
#include "model/qvTreeObjects.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvRibbon.h"
#include "shell/qvcxTreeList.h"

#include <functional>
#include <span>
#include <utility>

class QAction;
class QVBoxLayout;
class TqvGradientSplitter;
class TqvNavBar;
class TqvNavBarGroup;

// A folder row: an object of the folder class or of the "Folder" type.
bool IsFolderRow(const TqvTreeObject* AObject);
// Writes a work area's setting (its last loaded layout) outside undo.
void WriteWorkAreaSetting(const QString& APath, const QString& AValue);
// The layout caption while the grid's layout is not saved.
inline const QString cLayoutNotSaved = QStringLiteral("<not saved>");

// Cells are drawn by the property they show where it draws its result (a
// colour, a picture), but not in a units column; a cell takes its property's
// style background, not on the selected or hot row.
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

// What a cell shows after an edit whose result is not of the column's type:
// 0 in a numeric column (else nothing), or nothing (no made-up number).
enum class TqvMismatchedCell { ZeroInNumericColumn, Empty };
// Whether templates dropped on a row act in the step already open, or each
// in an undoable step of its own.
enum class TqvTemplateDropSteps { InCallersStep, OneEach };
// What sets up a new item: its OnNewTemplate script, else the properties
// dialog; or the script alone.
enum class TqvNewItemSetUp { ScriptOrDialog, ScriptOnly };

// A key: without its modifiers, the Shift, Ctrl and Alt held, as a shortcut.
struct TqvWorkAreaKey { int Key = 0; TShiftState Mods = 0; int Shortcut = 0; };
// An action's caption and hint resource ids (-1 keeps the design text).
struct TqvActionText { QAction* Action; int Caption; int Hint; };

class TqvWorkAreaForm : public TqvFormDockForm
{
    Q_OBJECT
public:
    TqvWorkAreaForm(QWidget* AMainForm, int32_t ADefaultIndex)
        : TqvFormDockForm(AMainForm), FDefaultIndex(ADefaultIndex) {}
    int32_t GetDefaultIndex() const override { return FDefaultIndex; }
    bool DataValid() const { return FDataValid; }
    // The focused row's object and the selected rows' objects of the work
    // tree; none while the rows are not loaded.
    bool GetSelectedObject(TqvTreeObject*& AObject) override;
    bool GetSelectedObjects(TqvSimpleTreeObjectList* AList) override;
    // The "Color Scheme" setting: the side bars and the splitter take it.
    void SettingChanged(TqvProperty* AProp) override;

    // The work tree's cell callbacks: text and editor as the estimating
    // columns give them; an edit is written as the property's formula in
    // the edit's group, and the cell reads the result back.
    virtual QString GetDisplayText(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QVariant& AValue);
    virtual TqvEditProperties* GetPropertiesForEdit(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode);
    virtual void CellEdited(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QString& AText);

    // Templates dragged from a templates side panel: each selected
    // template's drag-drop action runs on the object of the row dropped on.
    void TemplateDragOver(QObject* ASource, const QPoint& APos, bool& Accept);
    void TemplateDragDrop(QObject* ASource, const QPoint& APos);

protected:
    void SetWorkTree(TqvcxTreeList* ATree, TqvMismatchedCell AMismatched, TqvTemplateDropSteps ADropSteps)
    {
        FWorkTree = ATree;
        FMismatchedCell = AMismatched;
        FDropSteps = ADropSteps;
    }

    // An editor of ATree closed without writing cancels its group.
    void CancelEditGroupOnEditorClose(TqvcxTreeList* ATree);
    // The edit's group was posted or cancelled.
    virtual void EditGroupClosed() { FEditGroup = 0; }
    // A layout save waits for an open edit group (true then); EndEditGroup
    // tells whether a held save is due.
    bool HoldSaveForEdit() { return FEditGroup != 0 && (FSaveAfterEdit = true); }
    bool EndEditGroup()
    {
        FEditGroup = 0;
        return std::exchange(FSaveAfterEdit, false);
    }

    // The right side bar; the splitter's handles in their first colours.
    TqvNavBar* AddRightSidebar(TqvGradientSplitter* ASplitter);
    static void ColorSplitterHandles(TqvGradientSplitter* ASplitter);
    // The side bars and the splitter that take the colour scheme, and the
    // scheme given to them.
    void SetSchemeTargets(const QList<TqvNavBar*>& ABars, TqvGradientSplitter* ASplitter)
    {
        FSchemeBars = ABars;
        FSchemeSplitter = ASplitter;
    }
    void TakeColorScheme(const QString& AScheme);
    // The panels registered for ALocation docked into ABar, and ABar's
    // groups placed by the takeoff side bars' group layout (first show).
    static void LoadSidebarPanels(TqvNavBar* ABar, TDockingLocation ALocation);
    static void PlaceSidebarGroups(TqvNavBar* ABar);
    // The layout of a new panel of a left bar's group (named unless empty).
    static QVBoxLayout* AddGroupPanel(TqvNavBarGroup* AGroup, const QString& APanelName);
    // The nearest folder above AFocused inside ARoot, else ARoot.
    static TqvTreeObject* NewFolderParent(TqvTreeObject* AFocused, TqvTreeObject* ARoot);
    static void ApplyActionTexts(std::span<const TqvActionText> ATexts);
    // The ribbon "dxRibbon1" and its tab, a named group, a button (of a
    // drop-down when AGroup is nil), and a button's sub-item drop-down.
    TqvRibbonTab* NewRibbonTab(TqvRibbon*& ARibbon, const QString& ACaption);
    static TqvRibbonGroup* AddRibbonGroup(TqvRibbonTab* ATab, const QString& ACaption, const char* AName);
    QAction* AddRibbonButton(TqvRibbonGroup* AGroup, const char* AName, const QString& ACaption)
    {
        return AddRibbonAction(this, AGroup, AName, ACaption);
    }
    void AddSubButton(TqvRibbon* ARibbon, QAction* AMain, QAction* ASub) { SetRibbonSubAction(ARibbon, this, AMain, ASub); }
    // The form's own key handling first; true when the key is left to this
    // work area, the active form. Insert and Shift+Insert trigger the new
    // item buttons (true then).
    bool TakeKey(int AKey, TShiftState AShift, bool& Handled, TqvWorkAreaKey& AKeyOut);
    static bool TriggerNewItemKey(const TqvWorkAreaKey& AKey, QAction* ANew, QAction* ANewSubItem, bool& Handled);
    static bool FocusIsIn(const QWidget* AWidget);
    // A new item in the posted group "New " + AType, named as its class
    // names new objects ("New Area"); its set-up belongs to the same step
    // (one undo takes back all), one its set-up deleted leaves nothing to
    // undo. AShowNew shows its row.
    void NewItemInGroup(TqvClass AClass, TqvTreeObject* ALocation, TMoveAction AMove, const QString& AType,
                        TqvNewItemSetUp AEditing,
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
