#pragma once
// "CAD Layers": the layers of a CAD page's drawing in a tool window (one at
// most), with a Visible box, the name and the colour of each. Hidden layers
// and changed colours are kept on the page as the system-locked, hidden
// properties "Layer Hidden <name>" and "Layer Color <name>", which the page
// applies whenever it loads its drawing. The window follows the active page
// unless it is the active window.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"

#include <QColor>
#include <functional>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TqvCADGraphic;
class TqvPage;

class TLayersForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TLayersForm(QWidget* AParent = nullptr);
    ~TLayersForm() override;
    void Localize() override;

    // Columns of the list.
    enum { colVisible = 0, colName = 1, colColor = 2 };

    // Shows the layers of the page (none without a CAD drawing) and shows
    // the window, not modal.
    void Execute(TqvPage* APage);
    // Makes the row of that layer name (exact, case kept) current; nothing
    // when no row has it.
    void FocusLayer(const QString& ALayerName);
    void ActivePageChanged(TqvPage* APage) override;
    void ObjectDeleting(TqvObject* AObject) override;

    TqvPage* Page() const { return FPage.Get(); }
    // The page's CAD drawing; nil without one.
    TqvCADGraphic* CADImage() const;
    // Reloads the rows from the drawing.
    void LoadLayers();
    // The row of a layer (nil when none).
    QTreeWidgetItem* RowOf(const QString& ALayerName) const;
    // The layer shown or hidden, as ticking its box does.
    void SetLayerVisible(QTreeWidgetItem* ARow, bool AVisible);
    // The layer recoloured, as the colour column does.
    void SetLayerColor(QTreeWidgetItem* ARow, const QColor& AColor);
    // "Show All" (true) and "Hide All" (false).
    void ShowHideAll(bool AShow);
    void ResetColors();
    // Makes the column the sort column (a press on its header): ascending,
    // descending on a second press.
    void SortBy(int AColumn);
    void ApplyFilter();

    // Asks for a layer's new colour; an invalid colour cancels. Tests put a
    // chooser of their own here.
    static std::function<QColor(const QColor& ACurrent, QWidget* AParent)> PickColor;

    QLineEdit* txtFilter;
    QTreeWidget* tlLayers;
    QPushButton* btnHideAll;
    QPushButton* btnShowAll;
    QPushButton* btnResetColors;
    QPushButton* btnClose;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void RowChanged(QTreeWidgetItem* ARow, int AColumn);
    void RowActivated(QTreeWidgetItem* ARow, int AColumn);
    void SetRowColor(QTreeWidgetItem* ARow, const QColor& AColor);
    void Sort();
    // Sets or clears "Layer Hidden <name>" on the page (not undoable: the
    // drawing follows it only when it loads).
    void StoreHidden(const QString& ALayerName, bool AHidden);

    TqvGuardedRef<TqvPage> FPage;
    // Set while rows are filled or edited together: box changes are not
    // handled one by one.
    int FLoading = 0;
    int FSortColumn = -1;
    bool FSortDescending = false;
};

// The one layers window, nil when none.
extern TLayersForm* TheLayerForm;
// The layers window, made (hidden) on first use.
TLayersForm* LayersForm();
// Shows the layers window for the active page.
void ShowLayersForm();
// Closes the layers window when it exists.
void CloseLayersForm();
