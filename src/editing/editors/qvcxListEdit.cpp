/*
 * Offers the rows of a list object in a drop-down grid and turns a picked row into the edit value.
 * Settings arrive through PropertiesChanged, which compares them with the copies applied last and
 * calls Reload only when the list or its columns changed. Reload opens a dataset owned by the
 * editor; the table model reads it, and the filter proxy between model and grid applies the search
 * text. Clicks and Enter both end in PickRow, which maps the shown row back to the dataset. The
 * model must be detached before the dataset is released.
 */
#include "editing/editors/qvcxListEdit.h"

#include "base/qvActionLog.h"
#include "editing/editors/qvEditorPopup.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvValue.h"
#include "shell/qvDataSetTableModel.h"
#include "storage/qvADOList.h"
#include "storage/qvDataSet.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTableView>

// ---- TqvcxListEditProperties ----------------------------------------------------------------------

void TqvcxListEditProperties::SetList(const QString& AValue)
{
    // The setters here do not compare old and new values. The editor does that in
    // PropertiesChanged, so setting the same path again does not read the list again.
    Settings().List = AValue;
    Changed();
}

void TqvcxListEditProperties::SetColumnsToShow(const QString& AValue)
{
    Settings().ColumnsToShow = AValue;
    Changed();
}

void TqvcxListEditProperties::SetResultColumn(const QString& AValue)
{
    Settings().ResultColumn = AValue;
    Changed();
}

void TqvcxListEditProperties::SetShowSearch(bool AValue)
{
    Settings().ShowSearch = AValue;
    Changed();
}

void TqvcxListEditProperties::SetColumnAutoWidth(bool AValue)
{
    Settings().ColumnAutoWidth = AValue;
    Changed();
}

// ---- TqvcxListEdit ------------------------------------------------------------------------------------

TqvcxListEdit::TqvcxListEdit(QWidget* AParent)
    : TqvcxCustomEdit(AParent, std::make_unique<TqvcxListEditProperties>())
{
    // The first button has index 0, the one DoButtonClick answers to.
    AddButton(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Drop Down"));
    FPanel = new TqvEditorPopup(this);
    FGrid = new QTableView(FPanel);
    FGrid->setObjectName(QStringLiteral("Grid"));
    FModel = new TqvDataSetTableModel(FGrid);
    FFilter = new TqvDataSetFilterProxy(FGrid);
    // The grid sees the proxy and the proxy sees the model, so row numbers from the grid are proxy
    // rows and need mapping before they are used on the dataset.
    FFilter->setSourceModel(FModel);
    FGrid->setModel(FFilter);
    // Read-only whole rows; columns sizable but not sorted, moved or hidden.
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setSortingEnabled(false);
    FGrid->horizontalHeader()->setSectionsMovable(false);
    FGrid->horizontalHeader()->setSectionsClickable(false);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are as high as the font plus 6 pixels: a font height of 15 gives rows of 21.
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->setWordWrap(false);
    FPanel->SetView(FGrid);
    // Enter without a current row picks nothing and leaves the drop-down open.
    FPanel->OnEnter = [this] {
        const QModelIndex current = FGrid->currentIndex();
        if (current.isValid())
            PickRow(current.row());
    };
    connect(FGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& AIndex) { PickRow(AIndex.row()); });
    connect(FPanel->SearchEdit, &QLineEdit::textChanged, this, [this] { SearchEditChange(); });
    FPanel->SearchPanel->setVisible(false);
}

TqvcxListEdit::~TqvcxListEdit()
{
    // The model holds a plain pointer to the dataset and is destroyed later, with the grid, so it
    // must let go first.
    FModel->SetDataSet(nullptr);
    FDataSet.reset();
}

TqvcxListEdit* TqvcxListEdit::Create(const TqvEditProperties& ASettings, QWidget* AParent, bool AInplace)
{
    auto* e = new TqvcxListEdit(AParent);
    // The mode is set before the settings, so that what the settings trigger already finds the
    // right mode.
    e->SetInplace(AInplace);
    e->SetProperties(ASettings);
    return e;
}

QLineEdit* TqvcxListEdit::SearchEdit() const { return FPanel->SearchEdit; }

void TqvcxListEdit::PropertiesChanged()
{
    TqvcxCustomEdit::PropertiesChanged();
    const TqvEditProperties& s = ActiveProperties()->Settings();
    // On the first run everything is applied, even settings equal to the initial values of the
    // stored copies.
    const bool first = !FApplied;
    FApplied = true;
    if (first || s.ShowSearch != FShowSearch) {
        FShowSearch = s.ShowSearch;
        FPanel->SearchPanel->setVisible(FShowSearch);
        FPanel->SearchEdit->clear();
    }
    // Handled before the list, because Reload ends with ApplyColumnWidths and reads the stored
    // flag.
    if (first || s.ColumnAutoWidth != FColumnAutoWidth) {
        FColumnAutoWidth = s.ColumnAutoWidth;
        ApplyColumnWidths();
    }
    if (first || s.List != FList || s.ColumnsToShow != FColumnsToShow) {
        FList = s.List;
        FColumnsToShow = s.ColumnsToShow;
        Reload();
    }
}

void TqvcxListEdit::Reload()
{
    // The dataset is made from the list object at the path; a path that
    // leads to no list leaves the grid as it was.
    TqvList* list = nullptr;
    // The lookup starts at the editor's own root object; without one, at the root above the owner
    // of the edited property.
    try {
        TqvTreeObject* root = RootObject();
        if (!root)
            if (TqvProperty* p = ActiveProperties()->qvProperty())
                root = p->Owner() ? PathRoot(p->Owner()) : nullptr;
        // An object at the path that is not a list counts as not found, just like an empty path.
        list = root && !FList.isEmpty() ? dynamic_cast<TqvList*>(root->FindObject(FList)) : nullptr;
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
        return;
    }
    if (!list)
        return;
    // From here on the old rows are given up: the model is detached first, then the dataset freed,
    // then an earlier error message cleared.
    FModel->SetDataSet(nullptr);
    FDataSet.reset();
    FPanel->ShowError(QString());
    // A list that cannot be read (a missing file, a stopped server) shows
    // its message in the drop-down and leaves the grid empty.
    try {
        // The dataset stays local until Open has succeeded. After a failure FDataSet is null,
        // which ResultField and PickRow test for.
        std::unique_ptr<TqvDataSet> ds(list->MakeDataSet());
        if (!ds)
            return;
        ds->Open();
        FDataSet = std::move(ds);
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
        return;
    }
    FModel->SetDataSet(FDataSet.get(), SettingLines(FColumnsToShow));
    // The widths fitted to the contents last only in interactive mode; with ColumnAutoWidth the
    // next call stretches the columns over them.
    FGrid->resizeColumnsToContents();
    ApplyColumnWidths();
}

void TqvcxListEdit::ReportError(const QString& AMessage)
{
    FPanel->ShowError(AMessage);
    AddToActionLog(QStringLiteral("List \"%1\" could not be read: %2").arg(FList, AMessage));
}

void TqvcxListEdit::ApplyColumnWidths()
{
    QHeaderView* header = FGrid->horizontalHeader();
    if (FColumnAutoWidth) {
        header->setSectionResizeMode(QHeaderView::Stretch);
    } else {
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setStretchLastSection(false);
    }
}

void TqvcxListEdit::SearchEditChange() { FFilter->SetSearch(FPanel->SearchEdit->text()); }

// Compares names without regard to case and to blanks around the wanted name. With the fields Code
// and Name, " name " gives Name, while an unknown "Price" falls back to Code.
QString TqvcxListEdit::ResultField()
{
    if (!FDataSet || FDataSet->Fields.isEmpty())
        return QString();
    const QString wanted = ActiveProperties()->ResultColumn();
    for (const QString& field : FDataSet->Fields)
        if (field.compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
            return field;
    return FDataSet->Fields.first();
}

void TqvcxListEdit::DoButtonClick(int AIndex)
{
    if (AIndex == 0)
        DropDown();
}

void TqvcxListEdit::keyPressEvent(QKeyEvent* AEvent)
{
    // Alt+Down and F4 open the drop-down, as on a combo box.
    if ((AEvent->key() == Qt::Key_Down && (AEvent->modifiers() & Qt::AltModifier)) || AEvent->key() == Qt::Key_F4) {
        DropDown();
        return;
    }
    TqvcxCustomEdit::keyPressEvent(AEvent);
}

void TqvcxListEdit::DropDown()
{
    // The button and the keys both come through here, so this one test covers them.
    if (isReadOnly())
        return;
    FPanel->DropDown();
}

void TqvcxListEdit::PickRow(int ARow)
{
    // ARow counts the rows left by the search. If the search hides dataset rows 0 and 1, shown row
    // 0 is dataset row 2.
    const QModelIndex shown = FFilter->index(ARow, 0);
    if (!shown.isValid() || !FDataSet)
        return;
    const int row = FFilter->mapToSource(shown).row();
    const QString field = ResultField();
    const QString value = field.isEmpty() ? QString() : FDataSet->Value(row, field).toString();

    // The fields to copy, read before the value is posted (a host may
    // rebuild its editors when the property changes).
    QList<QPair<QString, QVariant>> copies;
    // A guarded reference instead of a plain pointer, because posting the value below may change
    // the model the owner belongs to.
    TqvGuardedRef<TqvTreeObject> owner;
    if (TqvProperty* p = ActiveProperties()->qvProperty()) {
        owner = p->Owner();
        if (owner.Get())
            for (const QString& name : SettingLines(p->ListPropertiesToSet()))
                for (const QString& f : FDataSet->Fields)
                    if (f.compare(name, Qt::CaseInsensitive) == 0) {
                        // The value comes from the field, but the target keeps the spelling of the
                        // setting; the first field that matches wins.
                        copies << qMakePair(name, FDataSet->Value(row, f));
                        break;
                    }
    }

    // Posting may delete this editor. Afterwards members are touched only while the guard is set;
    // the copies and the owner are locals and remain usable without the editor.
    QPointer<TqvcxListEdit> self(this);
    SetTypedText(value);
    if (self)
        FPanel->hide();

    // Written after the edit value, so the copied fields have the last word if both touch the same
    // property.
    if (!copies.isEmpty())
        WriteListPick(owner.Get(), [&] {
            for (const auto& [name, v] : copies)
                owner.Get()->Properties()->SetValue(name, ValueFromVariant(v));
        });
    if (self)
        emit Picked();
}
