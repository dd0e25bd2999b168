#pragma once
// The "Inputs" side panel: the input properties of one object as a grid of
// name and value, their formulas edited in place. The left-bar instance
// follows the plan view (the focused object of the active page, a section
// standing for its takeoff item, else the page itself) through posted load
// events, so a burst of selection changes loads once; the estimating work
// area's instance is loaded by its owner through LoadItem.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvDockForm.h"
#include "shell/qvIdleEvents.h"

#include <QStringList>
#include <QTreeWidget>
#include <vector>

class TInputsSidebarForm;
class TqvProperty;

// The names as the property list gives them: each followed by CR LF.
QString InputNamesText(const QStringList& ANames);

// The grid: the value cell is edited only where the panel allows it.
class TInputsTreeList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TInputsTreeList(TInputsSidebarForm* AForm);

protected:
    bool edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;

private:
    TInputsSidebarForm* FForm;
};

class TInputsSidebarForm : public TqvSidebarDockForm
{
    Q_OBJECT
public:
    explicit TInputsSidebarForm(QWidget* ADockParent);
    ~TInputsSidebarForm() override;

    enum { colProperty = 0, colValue = 1 };

    // Shows the inputs of AObject whose input condition holds, in form-layout
    // order; nil empties the grid.
    void LoadItem(TqvTreeObject* AObject);
    TqvTreeObject* LoadedItem() const { return FLoadedItem.Get(); }
    const QStringList& LoadedPropertyNames() const { return FLoadedPropertyNames; }
    // The property of a row; nil when it has none or the property is gone.
    TqvProperty* PropertyOf(int ARow) const;
    TqvProperty* FocusedProperty() const;
    void SetFocusedProperty(TqvProperty* AProperty);

    void ActivePageChanged(TqvPage* APage) override;
    void ObjectSelectedChanged(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void RefreshForm() override;
    void DoEndUpdate() override;
    void Localize() override;

    // Whether the focused row's value may be edited now (asks when the edit
    // breaks inheritance).
    bool AllowValueEdit(int ARow);
    // The editor the property's kind asks for opens on its formula, in a
    // "Property Edit" group.
    void EditorOpened(TqvProperty* AProperty);
    // The edited text becomes the property's formula and is posted.
    void ValueEdited(TqvProperty* AProperty, const QString& AText);
    // The value cell's text, computed when painted: the result as its kind
    // shows it, with its units.
    QString ValueText(TqvProperty* AProperty);

    // The object a selected object stands for: a section's takeoff item.
    static TqvTreeObject* ShownObjectOf(TqvTreeObject* AObject);

    bool ChangedWhileUpdating = false;
    TqvEventHandle FLoadItemEventHandle = 0;
    TqvEventHandle FLoadPageEventHandle = 0;
    bool FIgnoreOnbjectChanged = false;
    bool RespondToSelectedObjectChanged = true;

    TInputsTreeList* cxTreeList1 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void PostLoadItem(TqvTreeObject* AObject);
    void PostLoadPage();
    void CancelPageEvent();
    void ReloadKeepingFocus();

    TqvGuardedRef<TqvTreeObject> FLoadedItem;
    QStringList FLoadedPropertyNames;
    std::vector<TqvGuardedRef<TqvProperty>> FRowProperties;
    // The editor's "Property Edit" group is open and not yet posted.
    bool FEditGroupOpen = false;
};

extern TInputsSidebarForm* InputsSidebarForm;
extern TInputsSidebarForm* InputsSidebarFormInEstimating;

// Registers the two instances: the takeoff work area's left bar and the
// estimating work area's right bar, both after all other panels.
void RegisterInputsSidebarForms();
