/*
 * Lists the layers of the CAD drawing on a page in a single non-modal window, where they can be
 * hidden, shown and recoloured. An edit goes to the row, to the drawing in memory and to a
 * property of the page, and then the image windows are repainted. The page reference is guarded,
 * and the list is rebuilt when another page becomes active or the page is deleted. FLoading counts
 * nested updates made by the code itself, so that RowChanged reacts to the user's clicks alone.
 * Sorting and filtering are done by hand on the rows.
 */
#include "workspace/gui/LayersForm.h"

#include "base/gui/qvFormWindows.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvValue.h"
#include "pages/qvCADDrawing.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvColors.h"
#include "pages/qvPage.h"
#include "shell/MainUnit.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvSnapping.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

// The one live window, or null. The constructor sets it; an accepted close or the destructor
// clears it. The window deletes itself on close, so other code should ask for it again and not
// keep the pointer.
TLayersForm* TheLayerForm = nullptr;

// Replaceable, so the colour can come from somewhere other than the Qt dialog. An invalid colour
// means that nothing was chosen, and an empty function switches picking off.
std::function<QColor(const QColor&, QWidget*)> TLayersForm::PickColor = [](const QColor& ACurrent, QWidget* AParent) {
    return QColorDialog::getColor(ACurrent, AParent);
};

namespace {
// The layer name is appended to form the property name, as in "Layer Hidden Walls". ResetColors
// finds its properties by the colour prefix, so both uses must keep the same text.
const QString cLayerHiddenPrefix = QStringLiteral("Layer Hidden ");
const QString cLayerColorPrefix = QStringLiteral("Layer Color ");
constexpr int cLayerNoRole = Qt::UserRole + 1;
// Holds the QColor itself, which the picker starts from; the cell's text is just its printed form.
constexpr int cColorRole = Qt::UserRole + 2;

// The colour the drawing file gives the layer (its own colour, before any
// change of this window).
QColor fileLayerColor(const TqvCADGraphic& ACAD, const QString& ALayer)
{
    const TqvCADDrawing* drawing = ACAD.Drawing();
    const int i = drawing ? drawing->FindLayer(ALayer) : -1;
    if (i < 0)
        return QColor();
    const TqvCADLayer& layer = drawing->Layers[size_t(i)];
    // A true colour takes precedence over the colour index.
    if (layer.TrueColor)
        return QColor::fromRgb(*layer.TrueColor);
    // An index names a palette colour only between 0 and cadColorByLayer, both excluded. Anything
    // else, the default marker included, falls back to the graphic's default colour.
    if (layer.ColorIndex == cadColorDefault || layer.ColorIndex <= 0 || layer.ColorIndex >= cadColorByLayer)
        return ACAD.DefaultColor();
    return QColor::fromRgb(CADColorIndexToRgb(layer.ColorIndex));
}

QIcon swatch(const QColor& AColor)
{
    QPixmap pm(14, 14);
    pm.fill(AColor.isValid() ? AColor : QColor(Qt::transparent));
    QPainter p(&pm);
    p.setPen(Qt::gray);
    // A one-pixel outline covers one pixel more than the given size, so 13 by 13 exactly frames
    // the 14 by 14 pixmap. An invalid colour leaves an empty frame.
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

void markSystem(TqvProperty* AProperty)
{
    // Accepts null so that callers can pass the result of SetValue straight in.
    if (!AProperty)
        return;
    AProperty->SetSystemLocked(true);
    AProperty->SetSystemHidden(true);
}

// Runs the edits of the page's layer properties in one change group, posted
// at once; they are not undoable, as the drawing takes them only when it
// loads.
template <class F>
void editPage(TqvPage* APage, const QString& AGroup, F AEdit)
{
    // The group is opened before the edit and posted after it, and the not-undoable state is ended
    // in between. AEdit should therefore only change properties and leave posting to this
    // function.
    NewChangeGroup(AGroup);
    APage->BeginNotUndoable();
    withFinally(AEdit, [&] { APage->EndNotUndoable(); });
    PostChanges();
}
} // namespace

TLayersForm* LayersForm()
{
    if (!TheLayerForm)
        TheLayerForm = TqvForm::Create<TLayersForm>(MainForm);
    return TheLayerForm;
}

void ShowLayersForm() { LayersForm()->Execute(ActivePage()); }

void CloseLayersForm()
{
    if (TheLayerForm)
        TheLayerForm->close();
}

TLayersForm::TLayersForm(QWidget* AParent) : TqvForm(AParent, Qt::Tool)
{
    setObjectName(QStringLiteral("LayersForm"));
    // Closing destroys the window, so the next LayersForm call builds a new one, with an empty
    // filter.
    setAttribute(Qt::WA_DeleteOnClose);
    CloseOnEscape(this);
    TheLayerForm = this;
    resize(360, 480);
    auto* filterLabel = new QLabel(QStringLiteral("Filter"), this);
    filterLabel->setObjectName(QStringLiteral("lblFilter"));
    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    tlLayers = new QTreeWidget(this);
    tlLayers->setObjectName(QStringLiteral("tlLayers"));
    tlLayers->setColumnCount(3);
    tlLayers->setRootIsDecorated(false);
    tlLayers->setUniformRowHeights(true);
    // Qt's own sorting stays off because Sort orders the rows itself, with a tie rule. The header
    // is still clickable, and its arrow appears with the first press.
    tlLayers->setSortingEnabled(false);
    tlLayers->header()->setSectionsClickable(true);
    tlLayers->header()->setSortIndicatorShown(false);
    tlLayers->header()->setStretchLastSection(true);
    btnHideAll = new QPushButton(this);
    btnHideAll->setObjectName(QStringLiteral("btnHideAll"));
    btnShowAll = new QPushButton(this);
    btnShowAll->setObjectName(QStringLiteral("btnShowAll"));
    btnResetColors = new QPushButton(this);
    btnResetColors->setObjectName(QStringLiteral("btnResetColors"));
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* filter = new QHBoxLayout;
    filter->addWidget(filterLabel);
    filter->addWidget(txtFilter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHideAll);
    buttons->addWidget(btnShowAll);
    buttons->addWidget(btnResetColors);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(tlLayers, 1);
    layout->addLayout(buttons);

    connect(txtFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    // Qt sends itemChanged for changes made by code as well, which is why those are wrapped in
    // FLoading.
    connect(tlLayers, &QTreeWidget::itemChanged, this, &TLayersForm::RowChanged);
    connect(tlLayers, &QTreeWidget::itemActivated, this, &TLayersForm::RowActivated);
    connect(tlLayers->header(), &QHeaderView::sectionPressed, this, [this](int AColumn) { SortBy(AColumn); });
    connect(btnHideAll, &QPushButton::clicked, this, [this] { ShowHideAll(false); });
    connect(btnShowAll, &QPushButton::clicked, this, [this] { ShowHideAll(true); });
    connect(btnResetColors, &QPushButton::clicked, this, [this] { ResetColors(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });

    // CAD snapping moves the list to the layer of the entity it caught.
    SetCADLayerFocusHook([](const QString& ALayerName) {
        // The hook captures no window and looks it up at the time of the call, so a call after the
        // close finds null and does nothing.
        if (TheLayerForm)
            TheLayerForm->FocusLayer(ALayerName);
    });

    // Centred on the main window.
    if (AParent) {
        const QRect owner = AParent->window()->frameGeometry();
        // Uses the size set by the resize above. With the owner's centre at (960, 540) and a size
        // of 360 by 480, the window goes to (780, 300).
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
}

TLayersForm::~TLayersForm()
{
    // A closed window is deleted a little later, and a new one may have registered itself by then.
    // The test keeps the old window from clearing the new one's pointer and hook.
    if (TheLayerForm == this) {
        TheLayerForm = nullptr;
        SetCADLayerFocusHook(nullptr);
    }
}

void TLayersForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(-1, QStringLiteral("CAD Layers")));
    tlLayers->setHeaderLabels({rs(-1, QStringLiteral("Visible")), rs(-1, QStringLiteral("Name")),
                               rs(-1, QStringLiteral("Color"))});
    btnHideAll->setText(rs(-1, QStringLiteral("Hide All")));
    btnShowAll->setText(rs(-1, QStringLiteral("Show All")));
    btnResetColors->setText(rs(-1, QStringLiteral("Reset Colors")));
    btnClose->setText(rs(-1, QStringLiteral("Close")));
}

void TLayersForm::closeEvent(QCloseEvent* AEvent)
{
    TqvForm::closeEvent(AEvent);
    // The base class runs first because it may refuse the close. The pointer is cleared here and
    // not left to the destructor, so that a LayersForm call before the deferred deletion does not
    // return the dying window.
    if (AEvent->isAccepted() && TheLayerForm == this)
        TheLayerForm = nullptr;
}

// ---- Page and layers ---------------------------------------------------------------------

TqvCADGraphic* TLayersForm::CADImage() const
{
    TqvPage* page = FPage.Get();
    if (!page)
        return nullptr;
    try {
        // An image of another kind gives null, which callers treat as having no layers. The raw
        // pointer does not keep the image alive, so the methods here fetch it again for each
        // operation.
        return dynamic_cast<TqvCADGraphic*>(page->GetImage().get());
    } catch (const EqvException&) {
        // A drawing that cannot be read shows no layers.
        return nullptr;
    }
}

void TLayersForm::Execute(TqvPage* APage)
{
    FPage = APage;
    LoadLayers();
    show();
    raise();
}

void TLayersForm::ActivePageChanged(TqvPage* APage)
{
    TqvForm::ActivePageChanged(APage);
    // While the user works in this window the list keeps its page, so FPage can differ from the
    // active page.
    if (isActiveWindow())
        return;
    FPage = APage;
    LoadLayers();
}

void TLayersForm::ObjectDeleting(TqvObject* AObject)
{
    TqvForm::ObjectDeleting(AObject);
    if (AObject && AObject == static_cast<TqvObject*>(FPage.Get())) {
        // Cleared before the reload, so that LoadLayers finds no page and just empties the list.
        FPage.Clear();
        LoadLayers();
    }
}

void TLayersForm::LoadLayers()
{
    // Every path must reach the matching decrement, or later clicks on the check boxes would be
    // ignored.
    ++FLoading;
    tlLayers->clear();
    TqvCADGraphic* cad = CADImage();
    if (cad) {
        // The page sets its hidden layers and colours on the drawing (a
        // drawing keeps no buffer, so this costs nothing else).
        if (TqvPage* page = FPage.Get())
            page->LoadImageBuffers();
        // Read after the page has applied its overrides; earlier, the rows could show states that
        // do not match them.
        const QStringList names = cad->LayerNames();
        QList<QTreeWidgetItem*> rows;
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* row = new QTreeWidgetItem;
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            row->setCheckState(colVisible, cad->LayerHidden(names[i]) ? Qt::Unchecked : Qt::Checked);
            row->setText(colName, names[i]);
            row->setData(colName, cLayerNoRole, int(i));
            SetRowColor(row, cad->LayerColor(names[i]));
            rows.append(row);
        }
        // The rows are built outside the tree and added in one go. The filter has to wait until
        // then, because hiding a row works only once it belongs to a tree.
        tlLayers->addTopLevelItems(rows);
        Sort();
        // Needed although Sort filters too, since Sort returns at once while no column has been
        // chosen.
        ApplyFilter();
        if (tlLayers->topLevelItemCount() > 0)
            tlLayers->setCurrentItem(tlLayers->topLevelItem(0));
    }
    --FLoading;
}

QTreeWidgetItem* TLayersForm::RowOf(const QString& ALayerName) const
{
    // The match is exact and case-sensitive, unlike the filter, and rows hidden by the filter are
    // found as well.
    for (int i = 0; i < tlLayers->topLevelItemCount(); ++i)
        if (tlLayers->topLevelItem(i)->text(colName) == ALayerName)
            return tlLayers->topLevelItem(i);
    return nullptr;
}

void TLayersForm::FocusLayer(const QString& ALayerName)
{
    // A name that is not in the list leaves the current row as it is.
    if (QTreeWidgetItem* row = RowOf(ALayerName)) {
        tlLayers->setCurrentItem(row);
        tlLayers->scrollToItem(row);
    }
}

void TLayersForm::SetRowColor(QTreeWidgetItem* ARow, const QColor& AColor)
{
    // Called from LoadLayers, the count goes from 1 to 2 and back to 1, so the outer guard still
    // holds. A plain flag would have been cleared here.
    ++FLoading;
    ARow->setData(colColor, cColorRole, AColor);
    ARow->setIcon(colColor, swatch(AColor));
    ARow->setText(colColor, AColor.isValid() ? AColor.name() : QString());
    --FLoading;
}

// ---- Visibility ------------------------------------------------------------------------------

void TLayersForm::StoreHidden(const QString& ALayerName, bool AHidden)
{
    // A hidden layer has a property and a visible one has none, so showing "Walls" deletes "Layer
    // Hidden Walls" and does not store false.
    TqvPage* page = FPage.Get();
    if (!page)
        return;
    const QString name = cLayerHiddenPrefix + ALayerName;
    if (AHidden)
        markSystem(page->Properties()->SetValue(name, Value(true), nullptr, QString(), false));
    else
        page->Properties()->Delete(name);
}

void TLayersForm::RowChanged(QTreeWidgetItem* ARow, int AColumn)
{
    // Ignores changes made by code, and changes in the other two columns.
    if (FLoading > 0 || AColumn != colVisible)
        return;
    SetLayerVisible(ARow, ARow->checkState(colVisible) == Qt::Checked);
}

void TLayersForm::SetLayerVisible(QTreeWidgetItem* ARow, bool AVisible)
{
    if (!ARow)
        return;
    QTreeWidgetItem* focused = tlLayers->currentItem();
    // Without the guard, a call that really changes the check state would come back through
    // RowChanged and run the edit a second time.
    ++FLoading;
    ARow->setCheckState(colVisible, AVisible ? Qt::Checked : Qt::Unchecked);
    --FLoading;
    const QString name = ARow->text(colName);
    // The drawing is changed directly so that the repaint below shows it at once; the page
    // property keeps the state for later loads.
    if (TqvCADGraphic* cad = CADImage())
        cad->SetLayerHidden(name, !AVisible);
    if (TqvPage* page = FPage.Get())
        editPage(page, AVisible ? QStringLiteral("Show Layer") : QStringLiteral("Hide Layer"),
                 [&] { StoreHidden(name, !AVisible); });
    InvalidateAllImageForms();
    if (focused) {
        tlLayers->setCurrentItem(focused);
        tlLayers->scrollToItem(focused);
    }
}

void TLayersForm::ShowHideAll(bool AShow)
{
    if (tlLayers->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* current = tlLayers->currentItem();
    tlLayers->setUpdatesEnabled(false);
    // One closure for the whole list, so that all layers go into a single change group. It covers
    // rows hidden by the filter too. Without a page it still sets the rows, and StoreHidden
    // returns without storing.
    auto apply = [&] {
        TqvCADGraphic* cad = CADImage();
        ++FLoading;
        for (int i = 0; i < tlLayers->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = tlLayers->topLevelItem(i);
            row->setCheckState(colVisible, AShow ? Qt::Checked : Qt::Unchecked);
            const QString name = row->text(colName);
            if (cad)
                cad->SetLayerHidden(name, !AShow);
            StoreHidden(name, !AShow);
        }
        --FLoading;
    };
    try {
        if (TqvPage* page = FPage.Get())
            editPage(page, AShow ? QStringLiteral("Show All Layers") : QStringLiteral("Hide All Layers"), apply);
        else
            apply();
    } catch (...) {
        // Without this an exception would leave the list frozen, as it would no longer repaint.
        tlLayers->setUpdatesEnabled(true);
        throw;
    }
    if (current)
        tlLayers->setCurrentItem(current);
    tlLayers->setUpdatesEnabled(true);
    InvalidateAllImageForms();
}

// ---- Colours ---------------------------------------------------------------------------------

void TLayersForm::RowActivated(QTreeWidgetItem* ARow, int AColumn)
{
    if (!ARow || AColumn != colColor || !PickColor)
        return;
    const QColor chosen = PickColor(ARow->data(colColor, cColorRole).value<QColor>(), this);
    // Cancelling the colour dialog gives an invalid colour, and the layer stays as it was.
    if (chosen.isValid())
        SetLayerColor(ARow, chosen);
}

void TLayersForm::SetLayerColor(QTreeWidgetItem* ARow, const QColor& AColor)
{
    if (!ARow || !AColor.isValid())
        return;
    const QString name = ARow->text(colName);
    TqvCADGraphic* cad = CADImage();
    // Kept only while it differs from the colour the drawing file gives.
    const bool own = cad && QColorToColor(fileLayerColor(*cad, name)) == QColorToColor(AColor);
    // An invalid colour takes the override off the drawing's layer. The row below still gets
    // AColor, which in that case is the file's colour.
    if (cad)
        cad->SetLayerColor(name, own ? QColor() : AColor);
    SetRowColor(ARow, AColor);
    if (TqvPage* page = FPage.Get())
        editPage(page, QStringLiteral("Layer Color"), [&] {
            // Choosing the file's own colour deletes the property, so no override is left behind;
            // any other colour is stored as a 32-bit number.
            const QString property = cLayerColorPrefix + name;
            if (own)
                page->Properties()->Delete(property);
            else
                markSystem(page->Properties()->SetValue(property, Value(int32_t(QColorToColor(AColor))),
                                                        TqvNumberProperty::StaticClass(), QString(), false));
        });
    InvalidateAllImageForms();
}

void TLayersForm::ResetColors()
{
    TqvPage* page = FPage.Get();
    if (!page || !CADImage())
        return;
    QTreeWidgetItem* current = tlLayers->currentItem();
    // The name is kept and not the row, because LoadLayers deletes the rows and would leave the
    // pointer dangling.
    const QString currentName = current ? current->text(colName) : QString();
    editPage(page, QStringLiteral("Reset Layer Colors"), [&] {
        TqvPropertyList* list = page->Properties();
        // Runs backwards because deleting shifts the later entries down. Going forwards with
        // matches at 2 and 3, deleting 2 would move the other one to 2 and the loop would skip it.
        for (int i = list->Count() - 1; i >= 0; --i) {
            const QString name = (*list)[i]->GetName();
            if (name.startsWith(cLayerColorPrefix))
                list->Delete(name);
        }
    });
    // A drawing that no storage holds stays in memory: its colours go back
    // here; a stored one is read again with the overrides that remain.
    if (TqvCADGraphic* cad = CADImage())
        for (const QString& layer : cad->LayerNames())
            cad->SetLayerColor(layer, QColor());
    // Has to follow the property edit, since the page takes its overrides from the properties when
    // it loads.
    page->ClearImageBuffers();
    page->LoadImageBuffers();
    InvalidateAllImageForms();
    LoadLayers();
    // Replaces the first row, which LoadLayers has just made current. If the name is not found,
    // the first row stays.
    if (QTreeWidgetItem* row = RowOf(currentName))
        tlLayers->setCurrentItem(row);
}

// ---- Filter and sorting ----------------------------------------------------------------------

void TLayersForm::ApplyFilter()
{
    // A plain substring test without regard to case: "wal" keeps both "Walls" and "DRYWALL". An
    // empty filter shows every row.
    const QString text = txtFilter->text().toUpper();
    for (int i = 0; i < tlLayers->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tlLayers->topLevelItem(i);
        row->setHidden(!text.isEmpty() && !row->text(colName).toUpper().contains(text));
    }
}

void TLayersForm::SortBy(int AColumn)
{
    if (AColumn < colVisible || AColumn > colColor)
        return;
    // Must be worked out before FSortColumn changes. Pressing Name three times gives ascending,
    // descending, ascending; pressing another column starts ascending again.
    FSortDescending = AColumn == FSortColumn && !FSortDescending;
    FSortColumn = AColumn;
    tlLayers->header()->setSortIndicatorShown(true);
    tlLayers->header()->setSortIndicator(AColumn, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    Sort();
}

void TLayersForm::Sort()
{
    // A negative column means that none was chosen yet, and the rows stay in the drawing's order.
    if (FSortColumn < 0)
        return;
    QTreeWidgetItem* current = tlLayers->currentItem();
    const int column = FSortColumn;
    auto text = [column](QTreeWidgetItem* ARow) {
        // Compared as text, "False" comes before "True", so an ascending sort puts the hidden
        // layers first.
        if (column == colVisible)
            return ARow->checkState(colVisible) == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
        return ARow->text(column);
    };
    ++FLoading;
    QList<QTreeWidgetItem*> rows;
    // A row taken out no longer belongs to the tree, so each one must be added back below or it
    // would leak.
    while (tlLayers->topLevelItemCount() > 0)
        rows.append(tlLayers->takeTopLevelItem(0));
    const bool descending = FSortDescending;
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* A, QTreeWidgetItem* B) {
        int c = QString::compare(text(A), text(B), Qt::CaseInsensitive);
        // Equal cells are ordered by layer name: two hidden layers compare as "FalseDoors" and
        // "FalseWalls". Descending order turns this around too. Rows that still compare equal keep
        // their previous order.
        if (c == 0)
            c = QString::compare(text(A) + A->text(colName), text(B) + B->text(colName), Qt::CaseInsensitive);
        return descending ? c > 0 : c < 0;
    });
    tlLayers->addTopLevelItems(rows);
    // Taking a row out loses its hidden state and the current row, so both are set again once the
    // rows are back.
    ApplyFilter();
    if (current)
        tlLayers->setCurrentItem(current);
    --FLoading;
}
