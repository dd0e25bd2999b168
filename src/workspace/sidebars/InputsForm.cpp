/*
 * Shows one object's input properties as a two-column grid and turns an edit in the value cell
 * into the property's new formula. Page and selection notifications decide which object to show
 * and post a load; LoadItem then rebuilds the rows. The tree asks AllowValueEdit before an editor
 * opens, and the delegate's hooks report to EditorOpened and ValueEdited, which open and post the
 * change group. Value texts are computed while painting, so a changed value needs a repaint and
 * only a changed set of input names needs a reload.
 */
#include "workspace/sidebars/InputsForm.h"

#include "base/qvLocalize.h"
#include "editing/editors/qvPropertyEditorDelegate.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "workspace/tools/qvActiveView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

TInputsSidebarForm* InputsSidebarForm = nullptr;
TInputsSidebarForm* InputsSidebarFormInEstimating = nullptr;

namespace {
// Both instances keep the width of the name column under this one path, so a panel takes over the
// width last set in the other when it is shown.
const QString cColumnWidthPath = QStringLiteral("Input Sidebar\\Column Width");

// The value cells: the result text when painted; edited in the editor the
// property's kind asks for, starting from its formula.
class TInputsValueDelegate : public TqvPropertyEditorDelegate
{
public:
    // Each hook looks its property up again by row, since the rows may have been reloaded between
    // two calls. When the property is gone, a hook gives null or an empty formula, or does
    // nothing.
    TInputsValueDelegate(TInputsSidebarForm* AForm, QObject* AParent) : TqvPropertyEditorDelegate(AParent), FForm(AForm)
    {
        GetPropertiesForEdit = [this](const QModelIndex& AIndex) -> TqvEditProperties* {
            TqvProperty* p = AIndex.column() == TInputsSidebarForm::colValue ? FForm->PropertyOf(AIndex.row()) : nullptr;
            return p ? p->GetFormulaEditProperties() : nullptr;
        };
        OnEditorCreated = [this](const QModelIndex& AIndex, QWidget* AEditor) {
            AEditor->setObjectName(QStringLiteral("ValueEditor"));
            if (TqvProperty* p = FForm->PropertyOf(AIndex.row()))
                FForm->EditorOpened(p);
        };
        GetEditValue = [this](const QModelIndex& AIndex) {
            TqvProperty* p = FForm->PropertyOf(AIndex.row());
            return p ? p->GetFormula() : QString();
        };
        SetEditValue = [this](const QModelIndex& AIndex, const QString& AText) {
            if (TqvProperty* p = FForm->PropertyOf(AIndex.row()))
                FForm->ValueEdited(p, AText);
        };
    }

    // Replaces the cell's stored text by a freshly computed one on each paint. That is why the
    // other methods can show new results with a viewport update and leave the items alone.
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override
    {
        TqvPropertyEditorDelegate::initStyleOption(AOption, AIndex);
        if (AIndex.column() != TInputsSidebarForm::colValue)
            return;
        TqvProperty* p = FForm->PropertyOf(AIndex.row());
        if (!p)
            return;
        AOption->text = FForm->ValueText(p);
        if (p->HasFormula())
            AOption->palette.setColor(QPalette::Text, Qt::blue);
    }

private:
    TInputsSidebarForm* FForm;
};

// The action runs later from the event queue, when the form may already be destroyed, so the form
// is held through a QPointer and the action is dropped once that is null.
TqvEventHandle Post(TInputsSidebarForm* AForm, std::function<void(TInputsSidebarForm*)> AAction)
{
    QPointer<TInputsSidebarForm> self(AForm);
    return PostEvent(nullptr, [self, AAction](QObject*) {
        if (self)
            AAction(self);
    });
}
}

// The names A and B become "A\r\nB\r\n", an empty list an empty string. The last CR LF matters,
// because the text is compared as a whole with GetInputPropertyNames.
QString InputNamesText(const QStringList& ANames)
{
    QString r;
    for (const QString& n : ANames)
        r += n + QStringLiteral("\r\n");
    return r;
}

// ---- TInputsTreeList -------------------------------------------------------------------

TInputsTreeList::TInputsTreeList(TInputsSidebarForm* AForm) : QTreeWidget(AForm), FForm(AForm) {}

bool TInputsTreeList::edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent)
{
    // Only a trigger that opens an editor is checked (and may ask); the
    // delayed edit after a click was checked at the click.
    if (ATrigger == QAbstractItemView::AllEditTriggers || !(editTriggers() & ATrigger) || !AIndex.isValid())
        return QTreeWidget::edit(AIndex, ATrigger, AEvent);
    // The items carry ItemIsEditable for the whole row, so the name column has to be refused here.
    if (AIndex.column() != TInputsSidebarForm::colValue || !FForm->AllowValueEdit(AIndex.row()))
        return false;
    return QTreeWidget::edit(AIndex, ATrigger, AEvent);
}

void TInputsTreeList::mousePressEvent(QMouseEvent* AEvent)
{
    PointerTools()->CancelCurrentTool();
    QTreeWidget::mousePressEvent(AEvent);
}

// ---- TInputsSidebarForm -----------------------------------------------------------------

TInputsSidebarForm::TInputsSidebarForm(QWidget* ADockParent) : TqvSidebarDockForm(ADockParent)
{
    setObjectName(QStringLiteral("InputsSidebarForm"));
    setWindowTitle(QStringLiteral("Inputs"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxTreeList1 = new TInputsTreeList(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(2);
    cxTreeList1->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    cxTreeList1->setRootIsDecorated(false);
    // Row numbers index FRowProperties, so a sort by the view would pair rows with the wrong
    // properties.
    cxTreeList1->setSortingEnabled(false);
    cxTreeList1->header()->setSectionsMovable(false);
    cxTreeList1->header()->resizeSection(colProperty, 83);
    cxTreeList1->header()->resizeSection(colValue, 240);
    cxTreeList1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked
                                 | QAbstractItemView::EditKeyPressed);
    cxTreeList1->setItemDelegate(new TInputsValueDelegate(this, cxTreeList1));
    layout->addWidget(cxTreeList1);
    connect(cxTreeList1->header(), &QHeaderView::sectionResized, this, [this](int ASection, int, int ASize) {
        if (ASection == colProperty && Settings() && isVisible())
            Settings()->SetSetting(cColumnWidthPath, Value(int32_t(ASize)), false);
    });
}

TInputsSidebarForm::~TInputsSidebarForm()
{
    // The grid goes first: while it closes it still paints from the rows'
    // properties, which go with this form's members.
    delete cxTreeList1;
    cxTreeList1 = nullptr;
    FRowProperties.clear();
    if (FLoadItemEventHandle)
        CancelPostEvent(FLoadItemEventHandle);
    CancelPageEvent();
    if (InputsSidebarForm == this)
        InputsSidebarForm = nullptr;
    if (InputsSidebarFormInEstimating == this)
        InputsSidebarFormInEstimating = nullptr;
}

void TInputsSidebarForm::Localize()
{
    TqvSidebarDockForm::Localize();
    cxTreeList1->setHeaderLabels({rs(60, QStringLiteral("Property")), rs(61, QStringLiteral("Value"))});
}

void TInputsSidebarForm::showEvent(QShowEvent* AEvent)
{
    TqvSidebarDockForm::showEvent(AEvent);
    if (!Settings())
        return;
    const int width = Settings()->GetSettingAsInteger(cColumnWidthPath, cxTreeList1->header()->sectionSize(colProperty));
    // Keeps the width just read from being written back by the sectionResized handler, which would
    // act because the form already counts as visible here.
    const QSignalBlocker block(cxTreeList1->header());
    cxTreeList1->header()->resizeSection(colProperty, width);
}

TqvProperty* TInputsSidebarForm::PropertyOf(int ARow) const
{
    return ARow >= 0 && size_t(ARow) < FRowProperties.size() ? FRowProperties[size_t(ARow)].Get() : nullptr;
}

TqvProperty* TInputsSidebarForm::FocusedProperty() const
{
    const QModelIndex i = cxTreeList1->currentIndex();
    return i.isValid() ? PropertyOf(i.row()) : nullptr;
}

void TInputsSidebarForm::SetFocusedProperty(TqvProperty* AProperty)
{
    // AProperty is tested in the loop condition because a row whose property is gone also holds
    // null and would match. With null, or a property that has no row, the current row stays.
    for (size_t i = 0; AProperty && i < FRowProperties.size(); ++i)
        if (FRowProperties[i].Get() == AProperty) {
            cxTreeList1->setCurrentItem(cxTreeList1->topLevelItem(int(i)));
            return;
        }
}

TqvTreeObject* TInputsSidebarForm::ShownObjectOf(TqvTreeObject* AObject)
{
    if (auto* section = AsSection(AObject))
        if (TqvTakeoffItem* item = section->ParentTakeoffItem())
            return item;
    return AObject;
}

void TInputsSidebarForm::LoadItem(TqvTreeObject* AObject)
{
    FLoadedItem = AObject;
    const QSignalBlocker block(cxTreeList1);
    cxTreeList1->clear();
    FRowProperties.clear();
    if (!AObject)
        return;
    FLoadedPropertyNames.clear();
    TqvSimplePropertyList list;
    // ObjectSelectedChanged and ObjectChanged pass the same true to GetInputPropertyNames; with
    // another argument here the lists could differ and the grid would reload again and again.
    AObject->Properties()->GetInputProperties(&list, true);
    // Row, property and name are added in step: row n, FRowProperties[n] and
    // FLoadedPropertyNames[n] belong together, and PropertyOf relies on it.
    for (int i = 0; i < list.Count(); ++i) {
        TqvProperty* p = list.GetItem(i);
        auto* row = new QTreeWidgetItem(cxTreeList1);
        row->setText(colProperty, p->GetName());
        row->setText(colValue, ValueText(p));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        FRowProperties.emplace_back(p);
        FLoadedPropertyNames << p->GetName();
    }
}

QString TInputsSidebarForm::ValueText(TqvProperty* AProperty)
{
    // Computing a result may itself raise change notifications. The flag makes ObjectChanged
    // ignore them, as they would otherwise ask for another repaint or rebuild the rows in the
    // middle of painting. It is lowered on the exception path too, or the grid would stop
    // following changes.
    FIgnoreOnbjectChanged = true;
    QString text;
    try {
        // The result as its kind shows it (decimal places), with its units.
        text = AProperty->GetResultText();
        const QString units = AProperty->GetUnits().trimmed();
        // A result "12.5" with units " ft " gives "12.5 ft"; a blank result stays blank rather
        // than showing a lone unit.
        if (!units.isEmpty() && !text.trimmed().isEmpty())
            text += QLatin1Char(' ') + units;
    } catch (...) {
        FIgnoreOnbjectChanged = false;
        throw;
    }
    FIgnoreOnbjectChanged = false;
    return text;
}

// ---- Following the plan view --------------------------------------------------------------

void TInputsSidebarForm::CancelPageEvent()
{
    if (FLoadPageEventHandle)
        CancelPostEvent(FLoadPageEventHandle);
    FLoadPageEventHandle = 0;
}

void TInputsSidebarForm::PostLoadItem(TqvTreeObject* AObject)
{
    // The object may be deleted before the event runs; the guarded reference then yields null
    // instead of a dangling pointer.
    TqvGuardedRef<TqvTreeObject> object = AObject;
    FLoadItemEventHandle = Post(this, [object](TInputsSidebarForm* AForm) {
        AForm->FLoadItemEventHandle = 0;
        AForm->LoadItem(ShownObjectOf(object.Get()));
    });
}

void TInputsSidebarForm::PostLoadPage()
{
    // ActivePage is asked when the event runs, not when it is posted, so the page active by then
    // is loaded.
    FLoadPageEventHandle = Post(this, [](TInputsSidebarForm* AForm) {
        AForm->LoadItem(ActivePage());
        AForm->FLoadPageEventHandle = 0;
    });
}

void TInputsSidebarForm::ActivePageChanged(TqvPage*)
{
    if (!RespondToSelectedObjectChanged)
        return;
    CancelPageEvent();
    if (TqvTreeObject* focused = ActivePageFocusedObject())
        PostLoadItem(focused);
    else
        PostLoadPage();
}

void TInputsSidebarForm::ObjectSelectedChanged(TqvObject* AObject)
{
    if (!RespondToSelectedObjectChanged || Destroying())
        return;
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    TqvTreeObject* shown = ShownObjectOf(o);
    // When the selection moves from A to B and A's deselection is reported first, the branch below
    // posts a page load. If B's report arrives before that event runs, it cancels it here and
    // posts B, so the page's inputs do not appear in between.
    if (o == ActivePageFocusedObject()) {
        CancelPageEvent();
        if (FLoadItemEventHandle != 0 || PointerTools()->IsModifyingObject(o))
            return;
        if (shown == LoadedItem()
            && shown->Properties()->GetInputPropertyNames(true) == InputNamesText(FLoadedPropertyNames))
            return;
        PostLoadItem(shown);
    } else if (LoadedItem() && (o == LoadedItem() || shown == LoadedItem()) && !o->GetSelected()) {
        CancelPageEvent();
        PostLoadPage();
    }
}

void TInputsSidebarForm::RefreshForm()
{
    // This method loads at once, so pending loads are dropped; they would run afterwards and
    // replace or repeat the result.
    if (FLoadItemEventHandle)
        CancelPostEvent(FLoadItemEventHandle);
    FLoadItemEventHandle = 0;
    CancelPageEvent();
    if (!RespondToSelectedObjectChanged) {
        LoadItem(LoadedItem());
        return;
    }
    LoadItem(ShownObjectOf(ActivePageFocusedObject()));
}

// ---- Keeping the grid current ---------------------------------------------------------------

void TInputsSidebarForm::ReloadKeepingFocus()
{
    // Kept as a property and not as a row number, since a reload can shift the rows: with a new
    // input above it, row 2 becomes row 3. If it is no longer an input, SetFocusedProperty finds
    // no row for it.
    TqvGuardedRef<TqvProperty> focused = FocusedProperty();
    LoadItem(LoadedItem());
    SetFocusedProperty(focused.Get());
}

void TInputsSidebarForm::ObjectChanged(TqvObject* AObject)
{
    TqvTreeObject* loaded = LoadedItem();
    if (FIgnoreOnbjectChanged || !loaded || Destroying())
        return;
    auto* p = dynamic_cast<TqvProperty*>(AObject);
    if (!p || p->Owner() != loaded)
        return;
    if (PointerTools()->IsModifyingObject(loaded))
        return;
    if (loaded->Properties()->GetInputPropertyNames(true) == InputNamesText(FLoadedPropertyNames)) {
        cxTreeList1->viewport()->update();
        return;
    }
    // During a batch update the rebuild is only noted, and DoEndUpdate does it once however many
    // changes there were.
    if (IsUpdating()) {
        ChangedWhileUpdating = true;
        return;
    }
    ReloadKeepingFocus();
}

void TInputsSidebarForm::DoEndUpdate()
{
    if (!ChangedWhileUpdating)
        return;
    ChangedWhileUpdating = false;
    ReloadKeepingFocus();
}

void TInputsSidebarForm::ObjectRemoved(TqvObject* AObject)
{
    if (AObject && AObject == LoadedItem())
        LoadItem(nullptr);
}

// ---- Editing ---------------------------------------------------------------------------------

bool TInputsSidebarForm::AllowValueEdit(int ARow)
{
    TqvProperty* p = PropertyOf(ARow);
    if (!p || p->SystemLocked() || p->UserLocked() || p->SystemHidden())
        return false;
    if (!p->CanEditFormula())
        return false;
    // Only an inherited formula or result brings up the question; other inherit actions let the
    // edit go ahead. The property is guarded because it may be deleted while the dialog is open.
    if (p->IsInherited() && (p->InheritAction() == iaInheritFormula || p->InheritAction() == iaInheritResult)) {
        TqvGuardedRef<TqvProperty> guard = p;
        const int answer = DialogService()->MessageDlg(
            LocalizedOr(gsEditWillBreakInheritance,
                        QStringLiteral("Editing this property will cause it to no longer be inherited."))
                + QLatin1Char('\n') + gsDoYouWantToContinue,
            mtWarning, mbYes | mbNo);
        if (answer != mrYes || !guard.Get())
            return false;
        p->SetIsInherited(false);
    }
    return true;
}

void TInputsSidebarForm::EditorOpened(TqvProperty*)
{
    // The group is opened together with the editor; the flag tells ValueEdited to write into it
    // instead of opening a second one.
    NewChangeGroup(cgsPropertyEdit);
    FEditGroupOpen = true;
}

void TInputsSidebarForm::ValueEdited(TqvProperty* AProperty, const QString& AText)
{
    // A value posted at once (a pick, the formula editor's text) closes the
    // editor's group; a later change of the same editor gets one of its own.
    if (AProperty->GetFormula() != AText) {
        if (!FEditGroupOpen)
            NewChangeGroup(cgsPropertyEdit);
        AProperty->SetFormula(AText);
    }
    // Posting happens for unchanged text too, since the editor's group was opened in advance and
    // has to be closed.
    FEditGroupOpen = false;
    PostChanges();
    cxTreeList1->viewport()->update();
}

void RegisterInputsSidebarForms()
{
    // A second call would add the registrar again and register both panels twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    AddDockFormRegistrar([] {
        RegisterDockForm(&InputsSidebarForm, dlHomeSidebar, -1);
        RegisterDockForm(&InputsSidebarFormInEstimating, dlEstimatingSidebar, -1);
    });
}
