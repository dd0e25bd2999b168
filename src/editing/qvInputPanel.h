#pragma once
// The input form of an item: one tab per form tab of the item's form layout,
// rows of cells on each tab, each cell a caption, the property's own editor
// and optionally an input-units box. A value typed into a cell becomes the
// property's formula at once; the panel opens no change group, so the edits
// belong to the group its host holds open.
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"

#include <QComboBox>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QTabWidget;
class TqvInputPanel;
class TqvTreeObject;

// The input-units box of a cell: each drop-down fills it anew with the
// program's units.
class TqvUnitsComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TqvUnitsComboBox(QWidget* AParent = nullptr);
    void showPopup() override;
};

// The unit names under "\_Units", then each after "SQ ", then each after
// "CU "; empty when there is no "\_Units".
QStringList InputUnitsList();

// One cell: caption, editor and optional units box.
class TqvItemPanel : public QWidget
{
    Q_OBJECT
public:
    TqvItemPanel(QWidget* AParent, TqvInputPanel* AInputPanel, TqvProperty* AProperty);
    TqvProperty* Property() const { return FProperty.Get(); }
    QLabel* Label() const { return FLabel; }
    QWidget* Control() const { return FControl; }
    QComboBox* UnitsControl() const { return FUnitsControl; }
    // Builds the editor and units box and sizes the cell.
    void Build(bool ADesignMode);
    // Places caption, editor and units box in the cell's current width.
    void LayoutContents();
    // True while the cell's editor or units box is writing its value.
    bool Changing() const { return FChanging; }
    // Sets the editor's value again from the property (the form's refresh):
    // a one-line formula editor shows the new result of its expression, or,
    // while it has the focus, keeps its formula and shows the new result
    // when it is left.
    void LoadEditValue();
    // The editor's value differs from the value last loaded or posted.
    bool HasUnpostedValue() const;

    void EditValueChanged();
    void UnitsEditValueChanged();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QLabel* FLabel = nullptr;
    TqvGuardedRef<TqvProperty> FProperty;
    QWidget* FControl = nullptr;
    TqvInputPanel* FInputPanel = nullptr;
    TqvUnitsComboBox* FUnitsControl = nullptr;
    bool FChanging = false;
    QString FPostedValue;
    QString FPostedUnits;
};

// One row of cells on a tab; its cells share its width, 40 pixels in from
// either side.
class TqvLayoutPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TqvLayoutPanel(QWidget* AParent);
    TqvItemPanel* NewItemPanel(TqvProperty* AProperty, TqvInputPanel* AInputPanel, bool ADesignMode);
    QList<TqvItemPanel*> Cells() const { return FCells; }
    // With n cells each is (width - 80) div n wide, left to right from x = 40.
    void AdjustControls();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QList<TqvItemPanel*> FCells;
};

class TqvInputPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TqvInputPanel(QWidget* AParent = nullptr);
    ~TqvInputPanel() override;

    // Rebuilds the form for the item; with a pre-loaded list that list is
    // shown in place of the item's input properties. Nil keeps the tabs.
    void Load(TqvTreeObject* AItem, TqvSimplePropertyList* APreLoadedPropertyList = nullptr);
    TqvTreeObject* LoadedItem() const { return FLoadedItem.Get(); }

    // Design mode shows every input property whatever its input condition,
    // every editor disabled.
    bool DesignMode() const { return FDesignMode; }
    void SetDesignMode(bool AValue);
    bool HideTabs() const { return FHideTabs; }
    void SetHideTabs(bool AValue);
    // The active tab's caption; empty for "General" or no tab.
    QString ActiveTab() const;
    void SetActiveTab(const QString& AValue);
    QTabWidget* PageControl() const { return FPageControl; }

    bool NextTab();
    bool PrevTab();
    void FocusFirstControl();
    void FocusEditorWithName(const QString& AName);
    QString GetFocusedEditorName() const;
    TqvProperty* GetFocusedProperty() const;
    // Sets every editor's value again from its property (LoadEditValue),
    // except an editor being changed.
    void RefreshEditValues();

    int MaxBottom() const { return FMaxBottom; }
    bool NeedsFocusNextControl = false;
    bool NeedsReload = false;
    // The names of the shown properties, in load order, each with its property.
    const QStringList& LoadedPropertyNames() const { return FLoadedPropertyNames; }
    const QList<TqvProperty*>& LoadedProperties() const { return FLoadedProperties; }
    // The properties changed through the panel, each once.
    TqvSimplePropertyList* ChangedPropertyList() { return &FChangedPropertyList; }
    // Sender: the editor or units box.
    std::function<void(QObject* ASender, TqvProperty* AProperty)> OnValueChanged;

    QList<TqvItemPanel*> Cells() const;

protected:
    // The page control stays centred and as high as the panel.
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    friend class TqvItemPanel;
    void ValueChanged(QObject* ASender, TqvProperty* AProperty, bool AChanged);
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void ClearTabs();
    QScrollArea* TabScrollBox(const QString& ACaption);
    void ApplyTabRowRule();

    TqvGuardedRef<TqvTreeObject> FLoadedItem;
    QTabWidget* FPageControl = nullptr;
    bool FDesignMode = false;
    bool FHideTabs = false;
    int FMaxBottom = 0;
    bool FGotEnterKey = false;
    QStringList FLoadedPropertyNames;
    QList<TqvProperty*> FLoadedProperties;
    TqvSimplePropertyList FChangedPropertyList;
};
