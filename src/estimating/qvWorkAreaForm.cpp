/*
 * Gives tree-grid tabs their common behaviour around one work tree, which a derived form names
 * through SetWorkTree along with its choices for mismatched cells and template drops. An in-place
 * edit shares one change group from the editor's start to its end: FEditGroup holds the handle,
 * CellEdited posts the group, and an abandoned editor cancels it. New items and template drops can
 * run scripts that delete objects, so both hold them through guarded references. The colour scheme
 * reaches only the bars and splitter registered with SetSchemeTargets.
 */
#include "estimating/qvWorkAreaForm.h"

#include "estimating/SelectItemForm.h"
#include "estimating/qvcxEstimatingTreeList.h"

#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvEditProperties.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "model/qvTypes.h"
#include "model/qvSettings.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvRibbon.h"
#include "workspace/TakeoffForm.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"
#include "workspace/sidebars/qvGradientSplitter.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

// ---- Cell painter ------------------------------------------------------------------------------------

TqvWorkAreaCellPainter::TqvWorkAreaCellPainter(TqvcxTreeList* AList) : TqvcxTreeListControlPainter(AList), FList(AList)
{
    FPropertiesDrawCells = true;
}

TqvProperty* TqvWorkAreaCellPainter::CaptionProperty(const QModelIndex& AIndex) const
{
    const auto* e = dynamic_cast<const TqvcxEstimatingTreeListColumn*>(FList->Column(AIndex.column()));
    // With no caption property, a units column also gets no style background, because
    // initStyleOption then skips StyleCell.
    return e && e->IsUnitsColumn ? nullptr : TqvcxTreeListControlPainter::CaptionProperty(AIndex);
}

void TqvWorkAreaCellPainter::initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const
{
    // The base fills the option first: StyleCell reads the selected state from it, and a brush set
    // earlier could be overwritten.
    TqvcxTreeListControlPainter::initStyleOption(AOption, AIndex);
    if (TqvProperty* p = CaptionProperty(AIndex))
        StyleCell(AOption, AIndex, p);
}

void TqvWorkAreaCellPainter::StyleCell(QStyleOptionViewItem* AOption, const QModelIndex& AIndex,
                                       TqvProperty* AProperty) const
{
    const TqvRowStyle* style = AProperty->GetStyle();
    if (!style || !style->HasBackground)
        return;
    const bool selected = AOption->state & QStyle::State_Selected;
    if (!selected && FList->Model()->NodeOfIndex(AIndex) != FList->HotTrackNode())
        AOption->backgroundBrush = QColor::fromRgb(style->Background);
}

// ---- Form ----------------------------------------------------------------------------------------------

bool TqvWorkAreaForm::GetSelectedObject(TqvTreeObject*& AObject)
{
    if (!FWorkTree)
        return TqvFormDockForm::GetSelectedObject(AObject);
    // The answer is true even when the object is null, so a caller must test the object as well as
    // the result.
    AObject = FDataValid ? FWorkTree->GetFocusedTreeObject() : nullptr;
    return true;
}

bool TqvWorkAreaForm::GetSelectedObjects(TqvSimpleTreeObjectList* AList)
{
    if (!FWorkTree)
        return TqvFormDockForm::GetSelectedObjects(AList);
    // Cleared before the check, so that objects from an earlier call do not remain when the rows
    // are not loaded.
    AList->Clear();
    if (FDataValid)
        FWorkTree->GetSelectedTreeObjects(AList);
    return true;
}

QString TqvWorkAreaForm::GetDisplayText(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode*, const QVariant& AValue)
{
    return EstimatingCellText(AColumn, AValue);
}

TqvEditProperties* TqvWorkAreaForm::GetPropertiesForEdit(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode)
{
    return EstimatingCellEditProperties(AColumn, ANode, FEditGroup);
}

void TqvWorkAreaForm::CancelEditGroupOnEditorClose(TqvcxTreeList* ATree)
{
    // After a written edit EditGroupClosed has set the handle back to 0, so the close that follows
    // finds nothing to cancel. Only a group still held here is undone, for example a property made
    // for an editor the user then left.
    connect(ATree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        if (FEditGroup) {
            CancelChangeGroup(FEditGroup);
            EditGroupClosed();
        }
    });
}

void TqvWorkAreaForm::CellEdited(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QString& AText)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (!o)
        return;
    // If starting the editor made the property or ended its inheritance, that group is still open
    // and the value joins it, giving one undo step. Otherwise the write gets a group of its own.
    if (!IsOpenChangeGroup(FEditGroup))
        FEditGroup = NewChangeGroup(cgsPropertyChange);
    // Posting and clearing the handle belong to the finally part, so a SetValue that throws does
    // not leave the group open or the handle stale.
    withFinally(
        [&] {
            o->Properties()->SetValue(AColumn->Caption, Value(AText),
                                      AColumn->IsNumeric() ? TqvNumberProperty::StaticClass() : nullptr);
        },
        [&] {
            PostChanges();
            EditGroupClosed();
        });
    // The cell reads the stored result back.
    const int column = FWorkTree->Model()->ColumnIndex(AColumn);
    if (FMismatchedCell == TqvMismatchedCell::ZeroInNumericColumn) {
        // The footer's totals take the new value too.
        QVariant v = AColumn->CellValue(o);
        // An invalid result becomes 0.0 in a numeric column and an empty string in a text column,
        // so the footer always has a value to work with.
        if (!v.isValid())
            v = AColumn->IsNumeric() ? QVariant(0.0) : QVariant(QString());
        ANode->SetValues(column, v);
        FWorkTree->UpdateFooter();
    } else if (column >= 0) {
        // Here an invalid result is stored as it is, and EstimatingCellText shows it as an empty
        // cell.
        ANode->SetValues(column, AColumn->CellValue(o));
    }
}

// ---- Side bars -------------------------------------------------------------------------------------------

TqvNavBar* TqvWorkAreaForm::AddRightSidebar(TqvGradientSplitter* ASplitter)
{
    auto* bar = new TqvNavBar(ASplitter);
    bar->setObjectName(QStringLiteral("NavBarRight"));
    bar->SetSide(TqvNavBar::sdRight);
    bar->SetCollapsible(true);
    ASplitter->addWidget(bar);
    return bar;
}

void TqvWorkAreaForm::ColorSplitterHandles(TqvGradientSplitter* ASplitter)
{
    // Qt keeps handle 0 of a splitter hidden, so visible handles start at 1: three widgets have
    // handles 1 and 2 between them.
    for (int i = 1; i < ASplitter->count(); ++i)
        if (TqvGradientSplitterHandle* h = ASplitter->GradientHandle(i))
            h->SetColors(Qt::white, QColor(0x8C, 0x8E, 0x8C));
}

void TqvWorkAreaForm::SettingChanged(TqvProperty* AProp)
{
    // Called for settings of many names; only the colour scheme, matched without regard to case,
    // goes further.
    if (!AProp || AProp->GetName().compare(QStringLiteral("Color Scheme"), Qt::CaseInsensitive) != 0)
        return;
    TakeColorScheme(AProp->GetResultText());
}

// Gives the bars whatever scheme name arrives, but recolours the splitter for Black and Blue only;
// with another name its handles keep their present colours. SetSchemeTargets must have supplied
// the splitter before either of those two names comes in.
void TqvWorkAreaForm::TakeColorScheme(const QString& AScheme)
{
    for (TqvNavBar* bar : std::as_const(FSchemeBars))
        bar->SetColorScheme(AScheme);
    QColor end;
    if (AScheme.compare(QLatin1String("Black"), Qt::CaseInsensitive) == 0)
        end = QColor(0xC4, 0xC9, 0xCF); // $CFC9C4 as BGR
    else if (AScheme.compare(QLatin1String("Blue"), Qt::CaseInsensitive) == 0)
        end = QColor(0xB7, 0xD7, 0xFF); // $FFD7B7 as BGR
    if (!end.isValid())
        return;
    for (int i = 1; i < FSchemeSplitter->count(); ++i)
        if (TqvGradientSplitterHandle* h = FSchemeSplitter->GradientHandle(i))
            h->SetColors(h->StartColor(), end);
}

void TqvWorkAreaForm::LoadSidebarPanels(TqvNavBar* ABar, TDockingLocation ALocation)
{
    // The callback captures nothing and looks TakeoffForm up on each call, so it does nothing
    // while that form does not exist.
    ABar->OnUpdateGroup = [](TqvNavBarGroup* AGroup, bool) {
        if (TakeoffForm)
            TakeoffForm->UpdateNavGroup(AGroup, false);
    };
    // Registered forms are loaded before the list is fetched, so the loop can dock the new ones
    // too. Those already docked are passed over, which makes a repeated call harmless to them.
    LoadRegisteredDockForms(ALocation, ABar);
    std::unique_ptr<TqvSimpleFormList> panels(GetAllFormsWithLocation(ALocation));
    for (int i = 0; i < panels->Count(); ++i)
        if (auto* f = qobject_cast<TqvSidebarDockForm*>(panels->GetItem(i)); f && !f->Docked())
            f->Dock();
}

void TqvWorkAreaForm::PlaceSidebarGroups(TqvNavBar* ABar)
{
    // The groups are collected before the first one is placed, so the second loop does not depend
    // on bar indexes that placing may shift. A group deleted meanwhile reads as null and is
    // skipped.
    QList<QPointer<TqvNavBarGroup>> groups;
    for (int i = 0; i < ABar->GroupCount(); ++i)
        groups << ABar->Group(i);
    for (const QPointer<TqvNavBarGroup>& g : groups)
        if (g && TakeoffForm)
            TakeoffForm->UpdateNavGroup(g, true);
}

QVBoxLayout* TqvWorkAreaForm::AddGroupPanel(TqvNavBarGroup* AGroup, const QString& APanelName)
{
    AGroup->SetShowControl(true);
    auto* panel = new QWidget(AGroup->Control());
    if (!APanelName.isEmpty())
        panel->setObjectName(APanelName);
    // A widget can have only one layout, so an existing one is reused; a second call for the same
    // group adds its panel to that layout.
    if (!AGroup->Control()->layout())
        new QVBoxLayout(AGroup->Control());
    AGroup->Control()->layout()->setContentsMargins(0, 0, 0, 0);
    AGroup->Control()->layout()->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

TqvTreeObject* TqvWorkAreaForm::NewFolderParent(TqvTreeObject* AFocused, TqvTreeObject* ARoot)
{
    TqvTreeObject* parent = nullptr;
    // The walk starts at the parent, so a focused folder never yields itself. For an item in
    // folder B within folder A it stops at B, the nearest.
    if (AFocused)
        for (TqvTreeObject* p = AFocused->Parent(); p && !parent; p = p->Parent())
            if (p->InheritsFrom(TqvFolder::StaticClass()) || p->IsType(QStringLiteral("Folder")))
                parent = p;
    // A folder found above or beside ARoot does not count: the new folder must land at ARoot or
    // below it.
    if (!parent || !(parent == ARoot || parent->HasAsParent(ARoot)))
        parent = ARoot;
    return parent;
}

void TqvWorkAreaForm::ApplyActionTexts(std::span<const TqvActionText> ATexts)
{
    for (const TqvActionText& t : ATexts) {
        if (!t.Action)
            continue;
        // The caption is set before the hint because the hint's default text can be the action's
        // own text, which should be the new one.
        if (t.Caption >= 0)
            t.Action->setText(rs(t.Caption, t.Action->text()));
        if (t.Hint >= 0)
            t.Action->setToolTip(rs(t.Hint, t.Action->toolTip().isEmpty() ? t.Action->text() : t.Action->toolTip()));
    }
}

bool TqvWorkAreaForm::FocusIsIn(const QWidget* AWidget)
{
    QWidget* f = QApplication::focusWidget();
    return f && (f == AWidget || AWidget->isAncestorOf(f));
}

bool TqvWorkAreaForm::TakeKey(int AKey, TShiftState AShift, bool& Handled, TqvWorkAreaKey& AKeyOut)
{
    // The base form has first claim on the key. When it handles the key, or this form is not the
    // active one, the result is false and AKeyOut stays untouched.
    TqvFormDockForm::ProcessKeyDown(AKey, AShift, Handled);
    if (Handled || !FormList() || FormList()->ActiveForm() != this)
        return false;
    // Other shift-state bits are dropped, so that callers can compare Mods exactly, as
    // TriggerNewItemKey does with 0 and ssShift.
    AKeyOut.Mods = AShift & (ssShift | ssCtrl | ssAlt);
    AKeyOut.Key = AKey & qvKeys::scKeyMask;
    AKeyOut.Shortcut = ShortCutOf(AKey, AShift);
    return true;
}

bool TqvWorkAreaForm::TriggerNewItemKey(const TqvWorkAreaKey& AKey, QAction* ANew, QAction* ANewSubItem,
                                        bool& Handled)
{
    // Ctrl or Alt with Insert is refused, leaving Handled as it was so the caller can still use
    // the key.
    if (AKey.Key != qvKeys::VK_INSERT || (AKey.Mods != 0 && AKey.Mods != ssShift))
        return false;
    Handled = true;
    (AKey.Mods == 0 ? ANew : ANewSubItem)->trigger();
    return true;
}

// ---- New items -------------------------------------------------------------------------------------------

void TqvWorkAreaForm::NewItemInGroup(TqvClass AClass, TqvTreeObject* ALocation, TMoveAction AMove,
                                     const QString& AType, TqvNewItemSetUp AEditing,
                                     const std::function<void(TqvTreeObject*)>& AShowNew)
{
    // The group is opened before the object is made, so that creation and set-up fall into the
    // same undo step.
    NewChangeGroup(QStringLiteral("New ") + AType);
    TqvTreeObject* created = nullptr;
    try {
        created = TqvTreeObject::NewAt(AClass, ALocation, AType, QString(), AMove);
    } catch (...) {
        // A failed creation leaves no item worth keeping, so the group is cancelled before the
        // exception travels on.
        CancelChanges();
        throw;
    }
    if (!created) {
        CancelChanges();
        return;
    }
    // The set-up script may delete the new object, so after it runs the code asks this reference
    // and no longer uses the raw pointer.
    const TqvGuardedRef<TqvTreeObject> item(created);
    AShowNew(created);
    const bool suppressDialog = AEditing == TqvNewItemSetUp::ScriptOnly;
    // Suppression must be on before DoOnNewTemplate runs and is lifted on both the normal and the
    // exception path, or the object would keep it.
    if (suppressDialog)
        TqvTreeObject::SetSuppressEditProperties(created, true);
    try {
        created->DoOnNewTemplate();
    } catch (...) {
        if (suppressDialog)
            TqvTreeObject::SetSuppressEditProperties(item.Get(), false);
        // Unlike a failed creation, a failed set-up keeps the item: the group is posted with what
        // was done so far, and the caller still gets the exception.
        PostChanges();
        throw;
    }
    if (suppressDialog)
        TqvTreeObject::SetSuppressEditProperties(item.Get(), false);
    if (item.Get())
        PostChanges();
    else
        CancelChanges();
}

TqvRibbonTab* TqvWorkAreaForm::NewRibbonTab(TqvRibbon*& ARibbon, const QString& ACaption)
{
    ARibbon = new TqvRibbon(this);
    ARibbon->setObjectName(QStringLiteral("dxRibbon1"));
    return ARibbon->AddTab(ACaption);
}

TqvRibbonGroup* TqvWorkAreaForm::AddRibbonGroup(TqvRibbonTab* ATab, const QString& ACaption, const char* AName)
{
    TqvRibbonGroup* group = ATab->AddGroup(ACaption);
    group->setObjectName(QString::fromLatin1(AName));
    return group;
}

// ---- Templates -------------------------------------------------------------------------------------------

TqvTreeObject* TqvWorkAreaForm::PickNewTemplateType()
{
    return TSelectItemForm::Execute(rs(4065, QStringLiteral("Select the type for this new template.")),
                                    rs(4066, QStringLiteral("New from Type")), QStringLiteral("\\Types"));
}

namespace qvWorkAreaForm {
TTemplatesSidebarForm* TemplatesPanelOf(QObject* ASource)
{
    // Null for any other drag source, including the null source Qt reports for drags from another
    // application.
    auto* list = qobject_cast<TTemplatesTreeList*>(ASource);
    return list ? list->Form() : nullptr;
}
}

void TqvWorkAreaForm::TemplateDragOver(QObject* ASource, const QPoint&, bool& Accept)
{
    TTemplatesSidebarForm* panel = qvWorkAreaForm::TemplatesPanelOf(ASource);
    TqvTreeObject* focused = panel ? panel->cxTreeList1->GetFocusedTreeObject() : nullptr;
    // The focused template alone decides, whatever row lies under the pointer; TemplateDragDrop
    // checks the row itself.
    Accept = focused && focused->GetDragDropAction() != taNone;
}

void TqvWorkAreaForm::TemplateDragDrop(QObject* ASource, const QPoint& APos)
{
    TTemplatesSidebarForm* panel = qvWorkAreaForm::TemplatesPanelOf(ASource);
    TqvcxTreeListNode* node = FWorkTree->NodeAt(APos);
    // Guarded because an action can delete the object it was dropped on; the loop asks again
    // before each template.
    const TqvGuardedRef<TqvTreeObject> target(node ? node->GetTreeObject() : nullptr);
    if (!panel || !target.Get())
        return;
    TqvSimpleTreeObjectList templates;
    panel->cxTreeList1->GetSelectedTreeObjects(&templates);
    // The whole selection is copied into guarded references before the first action runs, since
    // one action may delete templates that are still waiting.
    QList<TqvGuardedRef<TqvTreeObject>> refs;
    for (int i = 0; i < templates.Count(); ++i)
        refs << TqvGuardedRef<TqvTreeObject>(templates.GetItem(i));
    for (const auto& ref : std::as_const(refs)) {
        TqvTreeObject* t = ref.Get();
        if (!t || !target.Get())
            continue;
        const auto run = [&] {
            t->ExecuteTemplateAction(
                t->GetDragDropAction(),
                t->Properties()->GetValueBoolFlat(QStringLiteral("SUPPRESSINPUTONDRAGDROP"), false), QString(),
                target.Get());
        };
        // An action that opens the properties dialog posts its step there.
        if (FDropSteps == TqvTemplateDropSteps::OneEach)
            InCommandGroup(QStringLiteral("Template Drop"), run);
        else
            run();
    }
    // The row is looked up afresh by its object, because the actions may have replaced the node
    // found at the drop position.
    if (TqvcxTreeListNode* n = FWorkTree->Model()->FindTreeObject(target.Get())) {
        FWorkTree->SetFocusedNode(n);
        FWorkTree->expand(FWorkTree->IndexOfNode(n));
    }
}

bool IsFolderRow(const TqvTreeObject* AObject)
{
    return AObject && (AObject->InheritsFrom(TqvFolder::StaticClass()) || AObject->IsType(QStringLiteral("Folder")));
}

void WriteWorkAreaSetting(const QString& APath, const QString& AValue)
{
    if (!Settings())
        return;
    BeginNotUndoable();
    // Undo recording is switched back on in the finally part, so a failing write cannot leave
    // later changes outside undo.
    withFinally([&] { Settings()->SetSetting(APath, Value(AValue), false); }, [&] { EndNotUndoable(); });
}
