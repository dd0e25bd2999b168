#pragma once
// The editor of properties whose list type is List: a drop-down grid over
// the rows of a list object (storage/qvADOList.h) with an optional search
// bar. Picking a row (a click, or Enter on the current row) makes the text
// of the result field the edit value, posts it, and copies the fields named
// by the property's ListPropertiesToSet into same-named properties of the
// property's item in one change group "List Pick".
#include "editing/editors/qvcxCustomEdit.h"

#include <memory>

class QTableView;
class TqvDataSet;
class TqvDataSetFilterProxy;
class TqvDataSetTableModel;
class TqvEditorPopup;

// The settings of a list editor; each setter tells the editor.
class TqvcxListEditProperties : public TqvcxCustomEditProperties
{
public:
    // The list object's path from the root.
    QString List() const { return Settings().List; }
    void SetList(const QString& AValue);
    // Field names, one per line; empty: every field.
    QString ColumnsToShow() const { return Settings().ColumnsToShow; }
    void SetColumnsToShow(const QString& AValue);
    // The field whose text becomes the value; the first field when no
    // field has that name.
    QString ResultColumn() const { return Settings().ResultColumn; }
    void SetResultColumn(const QString& AValue);
    bool ShowSearch() const { return Settings().ShowSearch; }
    void SetShowSearch(bool AValue);
    // The columns share the drop-down's width.
    bool ColumnAutoWidth() const { return Settings().ColumnAutoWidth; }
    void SetColumnAutoWidth(bool AValue);
};

class TqvcxListEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxListEdit(QWidget* AParent = nullptr);
    ~TqvcxListEdit() override;

    // A list editor with a copy of the settings, standalone or in a grid cell.
    static TqvcxListEdit* Create(const TqvEditProperties& ASettings, QWidget* AParent, bool AInplace);

    TqvcxListEditProperties* ActiveProperties()
    {
        return static_cast<TqvcxListEditProperties*>(TqvcxCustomEdit::ActiveProperties());
    }

    // Opens the drop-down (nothing for a read-only editor).
    void DropDown();
    // Picks the row of the grid (in the order shown) as a click does.
    void PickRow(int ARow);

    TqvEditorPopup* Popup() const { return FPanel; }
    QTableView* Grid() const { return FGrid; }
    QLineEdit* SearchEdit() const;
    TqvDataSet* DataSet() const { return FDataSet.get(); }
    // The field whose text a pick takes (empty without a dataset or fields).
    QString ResultField();

signals:
    // A row was picked; the value is posted and the fields copied.
    void Picked();

protected:
    void PropertiesChanged() override;
    void DoButtonClick(int AIndex) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void Reload();
    void ApplyColumnWidths();
    void SearchEditChange();
    void ReportError(const QString& AMessage);

    TqvEditorPopup* FPanel;
    QTableView* FGrid;
    TqvDataSetTableModel* FModel;
    TqvDataSetFilterProxy* FFilter;
    std::unique_ptr<TqvDataSet> FDataSet;
    // The settings last applied.
    bool FApplied = false;
    QString FList;
    QString FColumnsToShow;
    bool FShowSearch = false;
    bool FColumnAutoWidth = false;
};
