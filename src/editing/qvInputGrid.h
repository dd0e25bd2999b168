#pragma once
// The input properties of an item, and of its descendants when the item asks
// for it ("SHOWCHILDINPUTS"), as a categorized grid on the program's tree
// list: one bold row per item, below it one row per input property with its
// value, input units and, optionally, result. Values typed in are written to
// the properties at once; the grid rebuilds itself at idle when the set of
// input properties changed.
#include "model/qvEditProperties.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvcxTreeList.h"

#include <QObject>
#include <functional>

class TqvTreeObject;

// The grid's tree list: Enter moves to the next property's Value cell, and
// an editor opened by a click starts with its text selected.
class TqvInputGridTree : public TqvcxTreeList
{
    Q_OBJECT
public:
    explicit TqvInputGridTree(QWidget* AParent);
    // The next row after the focused one that is not a category row, in the
    // Value column; false when there is none.
    bool FocusNextValueCell();

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
};

class TqvInputGrid : public QObject
{
    Q_OBJECT
public:
    enum { ciName = 0, ciFormula = 1, ciUnits = 2, ciResult = 3, ciItem = 4 };

    // The tree is made on AParent and belongs to it.
    explicit TqvInputGrid(QWidget* AParent);
    ~TqvInputGrid() override;

    void Load(TqvTreeObject* AItem);
    TqvTreeObject* Item() const { return FItem.Get(); }
    TqvInputGridTree* TreeList() const { return FTree; }
    bool ShowResultsColumn() const { return FShowResultsColumn; }
    void SetShowResultsColumn(bool AValue);

    std::function<void(TqvInputGrid* ASender)> OnItemLoaded;
    std::function<void(TqvProperty* AProperty)> OnValueChanged;
    // The properties changed through the grid, in change order, duplicates
    // allowed; nil for a change that concerns no property.
    const QList<TqvProperty*>& ChangedPropertyList() const { return FChangedPropertyList; }

    // A category row stands for an item, or has no data.
    static bool IsCategoryNode(const TqvcxTreeListNode* ANode);
    // Reloads when the input properties of a shown item are no longer those
    // shown; run at idle after every change.
    void CheckNeedsReload();
    // Writes the edited text of a cell back (the value posted by an editor).
    void NodeChanged(TqvcxTreeListNode* ANode, int AColumn, const QString& AText);
    // Applies the column widths kept in the settings, and stores them.
    void LoadColumnWidths();
    void SaveColumnWidths();

private:
    void AddItem(TqvTreeObject* AItem, bool AMainItem);
    void FillPropertyNode(TqvcxTreeListNode* ANode, TqvProperty* AProperty);
    TqvEditProperties* EditPropertiesFor(TqvcxTreeListNode* ANode, int AColumn);

    TqvInputGridTree* FTree = nullptr;
    TqvGuardedRef<TqvTreeObject> FItem;
    bool LoadingColumnWidths = false;
    bool FShowResultsColumn = false;
    TqvEventHandle NeedsReloadEventHandle = 0;
    QList<TqvProperty*> FChangedPropertyList;
    TqvEditProperties FUnitsEditProperties{ekComboBox};
};
