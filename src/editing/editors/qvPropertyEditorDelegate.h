#pragma once
// The delegate through which grids edit property values in place: the cell's
// editor settings come from the host (per column), the factory makes the
// editor, and the host writes the edited text back into the property.
#include <QStyledItemDelegate>
#include <functional>

// Set on a cell editor while a dialog opened by its button runs: the grid
// keeps the editor open for the text the dialog returns.
inline constexpr const char* cButtonDialogOpen = "qvButtonDialogOpen";

class TqvEditProperties;

class TqvPropertyEditorDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TqvPropertyEditorDelegate(QObject* AParent = nullptr);

    // The settings of the cell's editor; nil (or no handler): no editor.
    std::function<TqvEditProperties*(const QModelIndex&)> GetPropertiesForEdit;
    // The text the editor starts with; without a handler the edited
    // property's formula, else the cell's edit text.
    std::function<QString(const QModelIndex&)> GetEditValue;
    // Writes the edited text back; without a handler the model's setData.
    std::function<void(const QModelIndex&, const QString&)> SetEditValue;
    // Runs when an editor has been made for the cell.
    std::function<void(const QModelIndex&, QWidget*)> OnEditorCreated;

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override;
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override;
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override;
    // The cell's rectangle, cut at the grid's visible right edge, so that the
    // editor's buttons stay in view in a cell wider than the grid.
    void updateEditorGeometry(QWidget* AEditor, const QStyleOptionViewItem& AOption,
                              const QModelIndex& AIndex) const override;

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
};
