// The Estimating tab's item commands: its ribbon and row popup, new items of
// each kind, delete, copy and paste, moves in the tree, properties, Go To
// Page, template drops, the selection it hands to the other forms and its
// hot keys.
#include "estimating/EstimatingForm.h"


#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"
#include "pages/qvTakeoffItems.h"
#include "platform/qvKeys.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"
#include "storage/qvObjectClipboard.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/sidebars/InputsForm.h"
#include "workspace/tools/qvActiveView.h"

#include <QApplication>
#include <QMenu>
#include <QToolButton>

namespace {
const QString cEstimating = QStringLiteral("Estimating");

// The siblings of the object in their order.
QList<TqvTreeObject*> OrderedSiblings(TqvTreeObject* AObject)
{
    // The object itself is part of the list, so callers find its neighbours through indexOf. A
    // null object, or one without a parent or a child list, gives an empty list, and indexOf then
    // returns -1.
    QList<TqvTreeObject*> r;
    TqvTreeObject* parent = AObject ? AObject->Parent() : nullptr;
    if (!parent || !parent->Items())
        return r;
    // AsListOrdered hands over a list that the caller has to free, hence the unique_ptr.
    std::unique_ptr<TqvSimpleObjectList> ordered(parent->Items()->AsListOrdered());
    for (TqvObject* o : *ordered)
        if (auto* t = AsTreeObject(o))
            r << t;
    return r;
}

// Every page of the job, in tree pre-order.
QList<TqvPage*> JobPages(TqvTreeObject* AJob)
{
    QList<TqvPage*> r;
    if (!AJob)
        return r;
    // A page is added before its own children are walked, so pages nested under other pages or
    // folders are found too. The std::function gives the lambda a name by which it can call
    // itself.
    std::function<void(TqvTreeObject*)> walk = [&](TqvTreeObject* AObject) {
        std::unique_ptr<TqvSimpleObjectList> ordered(AObject->Items()->AsListOrdered());
        for (TqvObject* o : *ordered) {
            auto* t = AsTreeObject(o);
            if (!t)
                continue;
            if (auto* page = AsPage(t))
                r << page;
            walk(t);
        }
    };
    walk(AJob);
    return r;
}
}

// ---- Ribbon and popup ---------------------------------------------------------------------------

void TEstimatingForm::BuildRibbon()
{
    // Works in two stages: the actions are created and stored in the form's members first, and
    // their handlers are connected afterwards. btnColumns and btnShowSections are only placed
    // here, so they have to exist before this runs.
    TqvRibbonTab* tab = NewRibbonTab(dxRibbon1, QStringLiteral("Estimating"));
    // A "New" button's drop-down holds its "As Sub-Item" button.
    barEstimate = AddRibbonGroup(tab, QStringLiteral("Estimate"), "barEstimate");
    // Main and Sub are addresses of the form's members, because the actions do not exist yet when
    // the table is filled in. The loop below creates them through these pointers.
    struct TNew
    {
        QAction** Main;
        const char* MainName;
        QString Caption;
        QAction** Sub;
        const char* SubName;
        QString SubCaption;
    };
    const TNew news[] = {
        {&btnNewFolder, "btnNewFolder", QStringLiteral("New Folder"), &btnSubFolder, "btnSubFolder",
         QStringLiteral("As Sub-Folder")},
        {&btnNewItem, "btnNewItem", QStringLiteral("New Item"), &btnNewItemSubItem, "btnNewItemSubItem",
         QStringLiteral("As Sub-Item")},
        {&btnNewArea, "btnNewArea", QStringLiteral("New Area"), &btnNewAreaSubItem, "btnNewAreaSubItem",
         QStringLiteral("As Sub-Item")},
        {&btnNewLinear, "btnNewLinear", QStringLiteral("New Linear"), &btnNewLinearSubItem, "btnNewLinearSubItem",
         QStringLiteral("As Sub-Item")},
        {&btnNewSegment, "btnNewSegment", QStringLiteral("New Segment"), &btnNewSegmentSubItem,
         "btnNewSegmentSubItem", QStringLiteral("As Sub-Item")},
        {&btnNewCount, "btnNewCount", QStringLiteral("New Count"), &btnNewCountSubItem, "btnNewCountSubItem",
         QStringLiteral("As Sub-Item")},
        {&btnNewAssembly, "btnNewAssembly", QStringLiteral("New Assembly"), &btnNewAssemblySubItem,
         "btnNewAssemblySubItem", QStringLiteral("As Sub-Item")},
        {&btnNewPart, "btnNewPart", QStringLiteral("New Part"), &btnNewPartSubItem, "btnNewPartSubItem",
         QStringLiteral("As Sub-Item")},
        {&btnNewFromType, "btnNewFromType", QStringLiteral("New from Type"), &btnNewFromTypeAsSubItem,
         "btnNewFromTypeAsSubItem", QStringLiteral("As Sub-Item")},
    };
    for (const TNew& n : news) {
        *n.Main = AddRibbonButton(barEstimate, n.MainName, n.Caption);
        *n.Sub = AddRibbonButton(nullptr, n.SubName, n.SubCaption);
        AddSubButton(dxRibbon1, *n.Main, *n.Sub);
    }
    btnDelete = AddRibbonButton(barEstimate, "btnDelete", QStringLiteral("Delete"));
    btnPrint = AddRibbonButton(barEstimate, "btnPrint", QStringLiteral("Print"));
    barEstimate->AddAction(btnColumns);
    btnFilter = AddRibbonButton(barEstimate, "btnFilter", QStringLiteral("Filter"));
    {
        auto* filter = new QMenu(this);
        filter->setObjectName(QStringLiteral("btnFilterMenu"));
        filter->addAction(btnShowSections);
        btnFilter->setMenu(filter);
        // InstantPopup makes a click anywhere on the button open the menu. Only the action is at
        // hand here, so the tool button is found by its default action.
        for (QToolButton* b : dxRibbon1->findChildren<QToolButton*>())
            if (b->defaultAction() == btnFilter)
                b->setPopupMode(QToolButton::InstantPopup);
    }
    btnRefresh = AddRibbonButton(barEstimate, "btnRefresh", QStringLiteral("Refresh"));
    btnProperties = AddRibbonButton(barEstimate, "btnProperties", QStringLiteral("Properties"));
    btnExpandAll = AddRibbonButton(barEstimate, "btnExpandAll", QStringLiteral("Expand All"));
    btnCollapseAll = AddRibbonButton(barEstimate, "btnCollapseAll", QStringLiteral("Collapse All"));
    btnExportToExcel = AddRibbonButton(barEstimate, "btnExportToExcel", QStringLiteral("Export To Excel"));
    btnImportExcel = AddRibbonButton(barEstimate, "btnImportExcel", QStringLiteral("Import Template"));
    btnImportExcel->setToolTip(QStringLiteral("Import Template Definitions from Excel File"));

    barCopyPaste = AddRibbonGroup(tab, QStringLiteral("Clipboard"), "barCopyPaste");
    // The clipboard and adjust commands take small buttons, so that the
    // whole ribbon fits a common screen's width.
    barCopyPaste->SetSmallButtons(true);
    btnCopy = AddRibbonButton(barCopyPaste, "btnCopy", QStringLiteral("Copy"));
    btnPaste = AddRibbonButton(barCopyPaste, "btnPaste", QStringLiteral("Paste"));
    btnPasteAsSubItem = AddRibbonButton(nullptr, "btnPasteAsSubItem", QStringLiteral("Paste as Sub-Item"));
    AddSubButton(dxRibbon1, btnPaste, btnPasteAsSubItem);

    barAdjust = AddRibbonGroup(tab, QStringLiteral("Adjust"), "barAdjust");
    // The four arrows say what they do: pictures only, the captions as tips.
    barAdjust->SetSmallButtons(true, false);
    btnMoveUp = AddRibbonButton(barAdjust, "btnMoveUp", QStringLiteral("Move Up"));
    btnMoveLeft = AddRibbonButton(barAdjust, "btnMoveLeft", QStringLiteral("Move Left"));
    btnMoveRight = AddRibbonButton(barAdjust, "btnMoveRight", QStringLiteral("Move Right"));
    btnMoveDown = AddRibbonButton(barAdjust, "btnMoveDown", QStringLiteral("Move Down"));

    // The New buttons: log text, class, placement and type.
    struct TNewCommand
    {
        // This holds the action itself and not the member's address, so the table can be filled
        // only after the loop above has created the buttons.
        QAction* Button;
        const char* Log;
        TqvClass Class;
        TMoveAction Move;
        const char* Type;
    };
    // maBelow puts the new object after the focused row, maIntoBottom makes it that row's last
    // child. Items, assemblies and parts share the class TqvItem and differ only in the type text.
    // The New from Type buttons are connected separately, because their type is picked at the
    // click.
    const TNewCommand commands[] = {
        {btnNewFolder, "New Folder button clicked", TqvFolder::StaticClass(), maBelow, "Folder"},
        {btnSubFolder, "New Folder As Sub-Item button clicked", TqvFolder::StaticClass(), maIntoBottom, "Folder"},
        {btnNewItem, "New Item button clicked", TqvItem::StaticClass(), maBelow, "Item"},
        {btnNewItemSubItem, "New Item as Sub-Item button clicked", TqvItem::StaticClass(), maIntoBottom, "Item"},
        {btnNewArea, "New Area button clicked", TqvArea::StaticClass(), maBelow, "Area"},
        {btnNewAreaSubItem, "New Area as Sub-Item button clicked", TqvArea::StaticClass(), maIntoBottom, "Area"},
        {btnNewLinear, "New Linear button clicked", TqvLinear::StaticClass(), maBelow, "Linear"},
        {btnNewLinearSubItem, "New Linear as Sub-Item button clicked", TqvLinear::StaticClass(), maIntoBottom,
         "Linear"},
        {btnNewSegment, "New Segment button clicked", TqvSegment::StaticClass(), maBelow, "Segment"},
        {btnNewSegmentSubItem, "New Segment as Sub-Item button clicked", TqvSegment::StaticClass(), maIntoBottom,
         "Segment"},
        {btnNewCount, "New Count button clicked", TqvCount::StaticClass(), maBelow, "Count"},
        {btnNewCountSubItem, "New Count as Sub-Item button clicked", TqvCount::StaticClass(), maIntoBottom, "Count"},
        {btnNewAssembly, "New Assembly button clicked", TqvItem::StaticClass(), maBelow, "Assembly"},
        {btnNewAssemblySubItem, "New Assembly as Sub-Item button clicked", TqvItem::StaticClass(), maIntoBottom,
         "Assembly"},
        {btnNewPart, "New Part button clicked", TqvItem::StaticClass(), maBelow, "Part"},
        {btnNewPartSubItem, "New Part as Sub-Item button clicked", TqvItem::StaticClass(), maIntoBottom, "Part"},
    };
    for (const TNewCommand& c : commands) {
        // The lambda needs its own copies: the table is local and gone by the time a button is
        // clicked.
        const QString log = QStringLiteral("Estimating Window: ") + QString::fromLatin1(c.Log);
        const TqvClass cls = c.Class;
        const TMoveAction move = c.Move;
        const QString type = QString::fromLatin1(c.Type);
        connect(c.Button, &QAction::triggered, this, [this, log, cls, move, type] {
            AddToActionLog(log);
            NewItem(cls, move, type);
        });
    }
    connect(btnNewFromType, &QAction::triggered, this, [this] {
        AddToActionLog(QStringLiteral("Estimating Window: New from Type button clicked"));
        NewFromType(maBelow);
    });
    connect(btnNewFromTypeAsSubItem, &QAction::triggered, this, [this] {
        AddToActionLog(QStringLiteral("Estimating Window: New From Type as Sub-Item button clicked"));
        NewFromType(maIntoBottom);
    });
    // DeleteItems, CopyItems and PasteItems get their log text from the caller, so the action log
    // can tell a ribbon click from one in the popup.
    connect(btnDelete, &QAction::triggered, this,
            [this] { DeleteItems(QStringLiteral("Delete button clicked in Estimating Window Toolbar")); });
    connect(btnRefresh, &QAction::triggered, this, [this] { btnRefreshClick(); });
    connect(btnExportToExcel, &QAction::triggered, this, [this] { btnExportToExcelClick(); });
    connect(btnImportExcel, &QAction::triggered, this, [this] { btnImportExcelClick(nullptr); });
    connect(btnPrint, &QAction::triggered, this, [this] { btnPrintClick(); });
    connect(btnProperties, &QAction::triggered, this, [this] { btnPropertiesClick(); });
    connect(btnExpandAll, &QAction::triggered, this, [this] { btnExpandAllClick(); });
    connect(btnCollapseAll, &QAction::triggered, this, [this] { btnCollapseAllClick(); });
    connect(btnCopy, &QAction::triggered, this,
            [this] { CopyItems(QStringLiteral("Copy button clicked in Estimating Screen")); });
    connect(btnPaste, &QAction::triggered, this,
            [this] { PasteItems(QStringLiteral("Paste button clicked in Estimating Screen"), false); });
    connect(btnPasteAsSubItem, &QAction::triggered, this, [this] {
        PasteItems(QStringLiteral("Paste as Sub-Item button clicked in Estimating Screen"), true);
    });
    connect(btnMoveUp, &QAction::triggered, this, [this] { btnMoveUpClick(); });
    connect(btnMoveDown, &QAction::triggered, this, [this] { btnMoveDownClick(); });
    connect(btnMoveLeft, &QAction::triggered, this, [this] { btnMoveLeftClick(); });
    connect(btnMoveRight, &QAction::triggered, this, [this] { btnMoveRightClick(); });
}

// Builds the row popup and also connects the grid's own events: context menu, template drops,
// selection, focus and double click. The grid must already have its selection model.
void TEstimatingForm::BuildPopup()
{
    pmEstimating = new QMenu(this);
    pmEstimating->setObjectName(QStringLiteral("pmEstimating"));
    // Adds one named entry to the popup. The handler is captured by copy, because the parameter is
    // gone when the entry is clicked.
    const auto item = [this](const char* AName, const QString& ACaption, std::function<void()> AHandler) {
        QAction* a = pmEstimating->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, [AHandler] { AHandler(); });
        return a;
    };
    miEstimateProperties = item("miEstimateProperties", QStringLiteral("Properties..."),
                                [this] { miEstimatePropertiesClick(); });
    miDelete = item("miDelete", QStringLiteral("Delete"), [this] {
        DeleteItems(QStringLiteral("Delete button clicked in Estimating Screen popup menu"));
    });
    miGotoPage = new QMenu(QStringLiteral("Go To Page..."), pmEstimating);
    miGotoPage->setObjectName(QStringLiteral("miGotoPage"));
    miGotoPage->menuAction()->setObjectName(QStringLiteral("miGotoPageAction"));
    pmEstimating->addMenu(miGotoPage);
    miSortByName = item("miSortByName", QStringLiteral("Sort By Name"), [this] { miSortByNameClick(); });
    pmEstimating->addSeparator();
    miCopy = item("miCopy", QStringLiteral("Copy"), [this] {
        CopyItems(QStringLiteral("Copy button clicked in Estimate Right-click menu of Estimating Screen"));
    });
    miPaste = item("miPaste", QStringLiteral("Paste"), [this] {
        PasteItems(QStringLiteral("Paste button clicked in Estimate Right-click menu of Estimating Screen"), false);
    });
    miPasteAsSubItem = item("miPasteAsSubItem", QStringLiteral("Paste as Sub-Item"), [this] {
        PasteItems(QStringLiteral("Paste as Sub-Item button clicked in Estimate Right-click menu of Estimating Screen"),
                   true);
    });
    pmEstimating->addSeparator();
    miColumns = item("miColumns", QStringLiteral("Columns..."), [this] { btnColumnsClick(); });
    // The page entries depend on the focused row, so they are made anew whenever the popup is
    // about to open.
    connect(pmEstimating, &QMenu::aboutToShow, this, [this] { UpdateGotoPageMenu(); });

    tlEstimating->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as this tree, Qt gives the position in viewport coordinates. Mapping
    // it from the tree itself would put the menu off by the height of the header.
    connect(tlEstimating, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { pmEstimating->popup(tlEstimating->viewport()->mapToGlobal(APos)); });
    // Accept is passed by reference, so TemplateDragOver decides whether a drop is allowed at that
    // point; TemplateDragDrop then carries it out.
    tlEstimating->OnDragOver = [this](TqvcxTreeList*, QObject* ASource, const QPoint& APos, bool& Accept) {
        TemplateDragOver(ASource, APos, Accept);
    };
    tlEstimating->OnDragDrop = [this](TqvcxTreeList*, QObject* ASource, const QPoint& APos) {
        TemplateDragDrop(ASource, APos);
    };
    tlEstimating->setAcceptDrops(true);
    tlEstimating->viewport()->setAcceptDrops(true);
    // Both connections belong to the selection model the grid has now. Setting another model on
    // the grid creates another selection model, which would have to be connected again.
    connect(tlEstimating->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { GridSelectionChanged(); });
    connect(tlEstimating->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { FocusedRowChanged(); });
    // A double click on a row's indent or picture opens its properties
    // (on a cell it edits the cell).
    connect(tlEstimating, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        // The rectangle of a cell in column 0 starts after the indent, so an x left of it means
        // the click missed the cell. The signal carries only the index, which is why the place is
        // taken from the cursor.
        const QRect cell = tlEstimating->visualRect(AIndex);
        const QPoint at = tlEstimating->viewport()->mapFromGlobal(QCursor::pos());
        if (AIndex.column() == 0 && at.x() < cell.left())
            btnPropertiesClick();
    });
}

void TEstimatingForm::Localize()
{
    TqvFormDockForm::Localize();
    setWindowTitle(rs(31000, QStringLiteral("Estimating")));
    // Without a ribbon nothing past the window title is translated, since the ribbon groups used
    // below do not exist then.
    if (!dxRibbon1)
        return;
    const TqvActionText texts[] = {
        {btnAddLayout, -1, 31002},       {btnColumns, 31003, 31004},      {btnCopy, 31005, 31006},
        {btnDelete, 31007, 31008},       {btnDeleteLayout, -1, 31010},    {btnMoveDown, 31011, 31012},
        {btnMoveLeft, 31013, 31014},     {btnMoveRight, 31015, 31016},    {btnMoveUp, 31017, 31018},
        {btnNewFolder, 31019, 31020},    {btnNewItem, 31021, 31022},      {btnPaste, 31023, 31024},
        {btnProperties, 31025, 31026},   {btnRefresh, 31027, 31028},      {btnRefreshLayout, 31029, 31030},
        {btnSaveLayout, -1, 31032},      {btnNewArea, 4009, -1},          {btnNewAreaSubItem, 4011, -1},
        {btnNewAssembly, 4013, -1},      {btnNewAssemblySubItem, 4015, -1}, {btnNewCount, 4017, -1},
        {btnNewCountSubItem, 4019, -1},  {btnNewItem, 4025, -1},          {btnNewItemSubItem, 4027, -1},
        {btnNewLinear, 4029, -1},        {btnNewLinearSubItem, 4031, -1}, {btnNewPart, 4033, -1},
        {btnNewPartSubItem, 4035, -1},   {btnNewSegment, 4037, -1},       {btnNewSegmentSubItem, 4039, -1},
        {btnNewFromType, 4066, -1},      {btnNewFromTypeAsSubItem, 4045, -1}, {btnExportToExcel, 6005, -1},
        {btnPrint, 6011, -1},            {btnFilter, 18003, -1},          {btnLayoutProperties, 24, 24},
        {tbNewFolder, 25, 25},           {miEstimateProperties, -1, -1},  {miCopy, 74, -1},
        {miPaste, 75, -1},               {miDelete, 76, -1},              {miSortByName, 12020, -1},
        {btnNewItemSubItem, 31036, 31036}, {btnSubFolder, 31037, 31037},
    };
    ApplyActionTexts(texts);
    // These two entries are set outside the table because their text is asked for with lmEllipsis.
    miEstimateProperties->setText(rs(24, QStringLiteral("Properties"), QString(), lmEllipsis));
    miColumns->setText(rs(62, QStringLiteral("Columns"), QString(), lmEllipsis));
    // The present caption goes in as the default text for the id.
    barEstimate->SetCaption(rs(31033, barEstimate->Caption()));
    barCopyPaste->SetCaption(rs(31034, barCopyPaste->Caption()));
    barAdjust->SetCaption(rs(31035, barAdjust->Caption()));
    if (TqvNavBarGroup* g = NavBarLeft ? NavBarLeft->findChild<TqvNavBarGroup*>(QStringLiteral("NavBarLeftGroup"))
                                       : nullptr)
        g->SetCaption(rs(31100, g->Caption()));
}

// ---- New items ----------------------------------------------------------------------------------

bool TEstimatingForm::GridFocused() const
{
    // NewItem takes the focused row as the location only when this is true.
    return FocusIsIn(tlEstimating);
}

// Creates an object at the focused row, or in the takeoff folder when the grid lacks the focus or
// no row is focused. With row X focused, maBelow makes the object X's next sibling and
// maIntoBottom its last child. The New buttons of the ribbon table and NewFromType all end here.
void TEstimatingForm::NewItem(TqvClass AClass, TMoveAction AMoveAction, const QString& AType)
{
    // An editor still open on the current cell is closed before rows are added around it.
    tlEstimating->closePersistentEditor(tlEstimating->currentIndex());
    if (QWidget* editor = tlEstimating->indexWidget(tlEstimating->currentIndex()))
        editor->close();
    if (!TqvAlias::GetLinkedObject(Job())) {
        DialogService()->MessageDlgEx(QStringLiteral("No job is currently open."), mtInformation, mbOK, mbOK);
        return;
    }
    // A row that is focused in the grid counts only while the grid itself has the keyboard focus;
    // otherwise the object goes into the takeoff folder.
    TqvcxTreeListNode* focusedNode = GridFocused() ? tlEstimating->FocusedNode() : nullptr;
    TqvTreeObject* location = focusedNode ? focusedNode->GetTreeObject() : nullptr;
    TMoveAction move = AMoveAction;
    if (!location) {
        location = TakeoffFolder(true);
        // The folder is a container here and not a neighbour: keeping maBelow would put the object
        // beside the takeoff folder instead of inside it.
        move = maIntoBottom;
    }
    if (!location)
        return;
    // The new row keeps the name it shows until the user types another;
    // its scripts run inside the same step, the properties dialog stays
    // closed.
    NewItemInGroup(AClass, location, move, AType, TqvNewItemSetUp::ScriptOnly,
                   [&](TqvTreeObject* ACreated) {
                       // The callback captures locals by reference, so it relies on being called
                       // before NewItem returns. The focused row is opened only when the object
                       // went inside it; comparing with location rules out the case where the
                       // takeoff folder was used instead.
                       if (focusedNode && location == focusedNode->GetTreeObject()
                           && (move == maIntoTop || move == maIntoBottom))
                           tlEstimating->expand(tlEstimating->IndexOfNode(focusedNode));
                       // When the grid has no node for the new object, the focus stays where it
                       // was. Otherwise the parents are opened first, so that the row is visible
                       // when the grid scrolls to it.
                       if (TqvcxTreeListNode* n = tlEstimating->Model()->FindTreeObject(ACreated)) {
                           tlEstimating->ExpandTo(n);
                           tlEstimating->SetFocusedNode(n);
                           tlEstimating->scrollTo(tlEstimating->IndexOfNode(n));
                       }
                   });
}

// The picked type only lends its name: the new object is a TqvItem with that name as its type
// text. Without a pick nothing is created.
void TEstimatingForm::NewFromType(TMoveAction AMoveAction)
{
    TqvTreeObject* type = PickNewTemplateType();
    if (!type)
        return;
    NewItem(TqvItem::StaticClass(), AMoveAction, type->GetName());
}

// ---- Delete, copy, paste ------------------------------------------------------------------------

void TEstimatingForm::DeleteItems(const QString& ALogText)
{
    AddToActionLog(ALogText);
    // The group is opened before it is known whether anything will be deleted, so PostChanges sits
    // in the final step and runs for an empty selection, a declined question and an exception
    // alike. A return in the first lambda leaves only that lambda, not the final step.
    NewChangeGroup(QStringLiteral("Delete Items"));
    withFinally(
        [&] {
            // Cancelled first, so that no tool is still under way when objects disappear.
            PointerTools()->CancelCurrentTool();
            TqvSimpleTreeObjectList selected;
            {
                // The inner block ends the hourglass before the question is shown; a second one
                // starts after the user agrees.
                TqvCursorScope hourglass(crHourGlass);
                tlEstimating->GetSelectedTreeObjects(&selected);
            }
            if (selected.Count() == 0)
                return;
            bool folders = false;
            // One folder is enough for the extra warning, so the search stops at the first.
            for (int i = 0; i < selected.Count() && !folders; ++i)
                folders = IsFolderRow(selected.GetItem(i));
            QString question = QStringLiteral("Are you sure you want to delete all of the selected objects?");
            if (folders)
                question += QStringLiteral("\nThe contents of all selected folders will be deleted also.");
            // Any answer other than Yes leaves the objects alone, including closing the box
            // without one.
            if (DialogService()->MessageDlgEx(question, mtConfirmation, mbYes | mbNo, mbYes) != mrYes)
                return;
            TqvCursorScope hourglass(crHourGlass);
            if (FormList())
                FormList()->BeginUpdate();
            // A nested final step, so that EndUpdate follows BeginUpdate even when a deletion
            // throws, and the forms are released before the outer step posts the changes.
            withFinally(
                [&] {
                    // The grid's selection is emptied before the objects go. They were gathered in
                    // selected beforehand, so the work list can still be filled from there.
                    tlEstimating->clearSelection();
                    TqvSimpleTreeObjectList list;
                    for (TqvObject* o : selected)
                        list.Add(o);
                    list.Audit();
                    // An object whose parent is also on the list goes with that parent, so it must
                    // not be deleted a second time on its own.
                    list.RemoveChildObjects();
                    // Counting down keeps the indexes still to come valid if a deletion shortens
                    // the list.
                    for (int i = list.Count() - 1; i >= 0; --i)
                        list.GetItem(i)->Delete();
                },
                [&] {
                    if (FormList())
                        FormList()->EndUpdate();
                });
        },
        [&] { PostChanges(); });
}

// An empty log text skips the log entry, which is how ProcessKeyDown calls this for Ctrl+C. With
// nothing selected CopyObjects is not called, so an earlier copy is not replaced.
void TEstimatingForm::CopyItems(const QString& ALogText)
{
    if (!ALogText.isEmpty())
        AddToActionLog(ALogText);
    TqvSimpleTreeObjectList list;
    tlEstimating->GetSelectedTreeObjects(&list);
    if (list.Count() > 0)
        CopyObjects(&list);
}

// With a row focused, a plain paste goes through PasteAt and a sub-item paste through PasteInto
// for that same row. With no row focused both kinds go into the takeoff folder. Without an open
// job only the log entry is made.
void TEstimatingForm::PasteItems(const QString& ALogText, bool AAsSubItem)
{
    AddToActionLog(ALogText);
    if (!TqvAlias::GetLinkedObject(Job()))
        return;
    const int answer = DialogService()->MessageDlgEx(QStringLiteral("Do you want to copy the digitizer points?"),
                                                     mtInformation, mbYes | mbNo | mbCancel, mbYes);
    // The second half catches a box that was closed without one of its buttons; this counts as
    // Cancel.
    if (answer == mrCancel || (answer != mrYes && answer != mrNo))
        return;
    // The question is put the positive way round, while the paste calls take the opposite: Yes
    // gives false and keeps the points, No gives true.
    const bool skipSections = answer == mrNo;
    TqvTreeObject* focused = tlEstimating->GetFocusedTreeObject();
    TqvTreeObject* first = nullptr;
    if (focused && !AAsSubItem)
        first = PasteAt(focused, skipSections);
    else if (TqvTreeObject* into = focused ? focused : TakeoffFolder(true))
        first = PasteInto(into, skipSections);
    // first is null when there was no place to paste or nothing was pasted; the focus then stays
    // on its row.
    if (TqvcxTreeListNode* n = first ? tlEstimating->Model()->FindTreeObject(first) : nullptr) {
        tlEstimating->ExpandTo(n);
        tlEstimating->SetFocusedNode(n);
    }
}

// ---- Moves ----------------------------------------------------------------------------------------

QList<TqvTreeObject*> TEstimatingForm::SelectedRowObjects(bool ATopOnly) const
{
    // The nodes are walked in tree order, so the result does not depend on the order in which the
    // user selected the rows. The move commands build on this.
    QList<TqvTreeObject*> r;
    for (TqvcxTreeListNode* n = tlEstimating->Root()->GetNext(); n; n = n->GetNext()) {
        if (!tlEstimating->NodeSelected(n) || !n->GetTreeObject())
            continue;
        // A row under a selected parent travels with it. With P and its child C selected, ATopOnly
        // gives P alone, so a move does not tear C out of P.
        if (ATopOnly && tlEstimating->ParentSelected(n))
            continue;
        r << n->GetTreeObject();
    }
    return r;
}

// The frame around the move commands. Messages to the forms are locked while AMove shifts the
// objects one by one, and a single refresh follows after unlocking. All of this is in the final
// step together with PostChanges, so a move that throws does not leave the forms locked or the
// changes unposted.
void TEstimatingForm::RunMove(const QString& ALogText, const QString& AGroup, const std::function<void()>& AMove)
{
    AddToActionLog(ALogText);
    NewChangeGroup(AGroup);
    if (FormList())
        FormList()->LockMessages(true);
    withFinally(AMove, [&] {
        if (FormList()) {
            FormList()->LockMessages(false);
            FormList()->RefreshForms();
        }
        PostChanges();
    });
}

// Each object is placed by its siblings' order at the time it moves, so
// that a block of selected rows moves as one and keeps its order.
void TEstimatingForm::btnMoveUpClick()
{
    const QList<TqvTreeObject*> selected = SelectedRowObjects(false);
    // Guarded in case an object goes away during an earlier move: Get then gives null,
    // OrderedSiblings an empty list and indexOf -1, so the object is skipped. During the moves the
    // plain pointers in selected are only compared.
    QList<TqvGuardedRef<TqvTreeObject>> keep;
    for (TqvTreeObject* o : selected)
        keep << TqvGuardedRef<TqvTreeObject>(o);
    RunMove(QStringLiteral("Move Up Clicked in Estimating Window"), QStringLiteral("Move Items Up"), [&] {
        // Works from the top down. With A B C D and B, C selected, B goes above A, giving B A C D;
        // C now follows A and goes above it, giving B C A D. With A and B selected nothing moves:
        // A is first, and B's neighbour is itself selected. Without that last test B would jump
        // over A.
        for (const auto& ref : keep) {
            TqvTreeObject* o = ref.Get();
            const QList<TqvTreeObject*> siblings = OrderedSiblings(o);
            const int i = siblings.indexOf(o);
            if (i > 0 && !selected.contains(siblings[i - 1]))
                MoveObject(o, siblings[i - 1], maAbove);
        }
    });
}

// The mirror image of the move up, working from the last row to the first. With A B C D and B, C
// selected, C goes below D, giving A B D C, and then B goes below D, giving A D B C. Starting with
// B would find the selected C in its way and leave B behind.
void TEstimatingForm::btnMoveDownClick()
{
    const QList<TqvTreeObject*> selected = SelectedRowObjects(false);
    QList<TqvGuardedRef<TqvTreeObject>> keep;
    for (TqvTreeObject* o : selected)
        keep << TqvGuardedRef<TqvTreeObject>(o);
    RunMove(QStringLiteral("Move Down Clicked in Estimating Window"), QStringLiteral("Move Items Down"), [&] {
        for (qsizetype k = keep.size() - 1; k >= 0; --k) {
            TqvTreeObject* o = keep[k].Get();
            const QList<TqvTreeObject*> siblings = OrderedSiblings(o);
            const qsizetype i = siblings.indexOf(o);
            if (i >= 0 && i + 1 < siblings.size() && !selected.contains(siblings[i + 1]))
                MoveObject(o, siblings[i + 1], maBelow);
        }
    });
}

// Makes each object the next sibling of its parent. The rows are taken from the end, since each
// one lands directly below the parent: with X and Y under P, Y moves first and X then goes between
// P and Y, giving P X Y. Taken forwards, they would come out as P Y X.
void TEstimatingForm::btnMoveLeftClick()
{
    const QList<TqvTreeObject*> selected = SelectedRowObjects(true);
    QList<TqvGuardedRef<TqvTreeObject>> keep;
    for (TqvTreeObject* o : selected)
        keep << TqvGuardedRef<TqvTreeObject>(o);
    // The grid's root object is the limit. An object moves only if its parent lies below this
    // root, so nothing is lifted out of the tree shown here; with no root object nothing moves.
    TqvTreeObject* top = tlEstimating->RootObject();
    RunMove(QStringLiteral("Move Left Clicked in Estimating Window"), QStringLiteral("Move Item Left"), [&] {
        for (qsizetype k = keep.size() - 1; k >= 0; --k) {
            TqvTreeObject* o = keep[k].Get();
            TqvTreeObject* parent = o ? o->Parent() : nullptr;
            // A top-level row stays where it is.
            if (parent && parent != top && top && parent->HasAsParent(top))
                MoveObject(o, parent, maBelow);
        }
    });
}

// Makes each object the last child of the sibling above it.
void TEstimatingForm::btnMoveRightClick()
{
    AddToActionLog(QStringLiteral("Move Right Clicked in Estimating Window"));
    const QList<TqvTreeObject*> selected = SelectedRowObjects(true);
    // Leaving here avoids opening a change group for nothing. The click has been logged by then,
    // which is why RunMove gets an empty log text.
    if (selected.isEmpty())
        return;
    QList<TqvGuardedRef<TqvTreeObject>> keep;
    for (TqvTreeObject* o : selected)
        keep << TqvGuardedRef<TqvTreeObject>(o);
    // Collects the new parents, so that they can be opened after the moves.
    QList<TqvGuardedRef<TqvTreeObject>> expand;
    RunMove(QString(), QStringLiteral("Move Item Right"), [&] {
        for (const auto& ref : keep) {
            TqvTreeObject* o = ref.Get();
            // Read again for each object, because the moves before it changed the list. With A B C
            // and B, C selected, B goes into A, which leaves A C; C now stands below A and follows
            // B into it. Both end up under A in their old order.
            const QList<TqvTreeObject*> siblings = OrderedSiblings(o);
            const int i = siblings.indexOf(o);
            // The first sibling has nothing above it to go under, and an object that is gone has
            // index -1.
            if (i <= 0)
                continue;
            TqvTreeObject* into = siblings[i - 1];
            MoveObject(o, into, maIntoBottom);
            expand << TqvGuardedRef<TqvTreeObject>(into);
        }
    });
    // Done after RunMove, when the messages are unlocked and the forms refreshed. A parent that
    // took several objects is on the list more than once, and opening it again changes nothing.
    for (const auto& ref : expand)
        if (TqvcxTreeListNode* n = tlEstimating->Model()->FindTreeObject(ref.Get()))
            tlEstimating->expand(tlEstimating->IndexOfNode(n));
}

// ---- Properties, sorting, expansion ---------------------------------------------------------------

void TEstimatingForm::btnPropertiesClick()
{
    TqvTreeObject* o = tlEstimating->GetFocusedTreeObject();
    // A selection can exist without a focused row; the topmost selected row is used then.
    if (!o) {
        const QList<TqvTreeObject*> selected = SelectedRowObjects(false);
        o = selected.isEmpty() ? nullptr : selected.first();
    }
    if (o)
        o->DoEdit(cEstimating);
}

// Goes by the focused row alone, without the ribbon button's fallback to the selection.
void TEstimatingForm::miEstimatePropertiesClick()
{
    if (TqvTreeObject* o = tlEstimating->GetFocusedTreeObject())
        o->DoEdit(cEstimating);
}

// Sorts the focused row together with its siblings, that is, the whole child list of its parent,
// and not the row's own children.
void TEstimatingForm::miSortByNameClick()
{
    TqvTreeObject* o = tlEstimating->GetFocusedTreeObject();
    TqvTreeObject* parent = o ? o->Parent() : nullptr;
    if (!parent || !parent->Items())
        return;
    NewChangeGroup(QStringLiteral("Sort By Name"));
    // PostChanges closes the group even when sorting throws.
    withFinally([&] { parent->Items()->SortByName(); }, [&] { PostChanges(); });
}

void TEstimatingForm::btnExpandAllClick()
{
    // Row by row, so that each row keeps its state.
    for (TqvcxTreeListNode* n = tlEstimating->Root()->GetNext(); n; n = n->GetNext())
        if (n->Count() > 0)
            tlEstimating->expand(tlEstimating->IndexOfNode(n));
}

// Each level is closed by itself and not just the outermost rows, so a row opened again later
// shows its children collapsed.
void TEstimatingForm::btnCollapseAllClick()
{
    for (TqvcxTreeListNode* n = tlEstimating->Root()->GetNext(); n; n = n->GetNext())
        if (n->Count() > 0)
            tlEstimating->collapse(tlEstimating->IndexOfNode(n));
}

// ---- Go To Page -------------------------------------------------------------------------------------

void TEstimatingForm::UpdateGotoPageMenu()
{
    // Fills the submenu for the focused row. A takeoff item lists the job's pages on which it has
    // sections, in tree order; a section lists its own page; for anything else, or no row, the
    // submenu is hidden. The old entries go first, since this runs at each opening of the popup.
    miGotoPage->clear();
    TqvTreeObject* o = tlEstimating->GetFocusedTreeObject();
    QList<TqvPage*> pages;
    bool visible = false;
    if (auto* item = TqvTakeoffItem::From(o)) {
        visible = true;
        // With no job open JobPages returns an empty list, and the menu shows the entry for no
        // takeoff data.
        for (TqvPage* page : JobPages(TqvAlias::GetLinkedObject(Job())))
            if (item->HasSectionsOnPage(page))
                pages << page;
    } else if (TqvSection* s = AsSection(o)) {
        visible = true;
        if (s->GetPage())
            pages << s->GetPage();
    }
    miGotoPage->menuAction()->setVisible(visible);
    if (!visible)
        return;
    // The submenu stays visible for an item without sections, with one entry that has no handler,
    // so the user sees why there is no page to go to.
    if (pages.isEmpty()) {
        QAction* none = miGotoPage->addAction(rs(31039, QStringLiteral("<No takeoff data>")));
        none->setObjectName(QStringLiteral("miNoTakeoffData"));
        return;
    }
    for (TqvPage* page : std::as_const(pages)) {
        QAction* a = miGotoPage->addAction(page->GetName());
        // The page can be deleted between the opening of the menu and the click, so the entry
        // keeps a guarded reference and checks it when it is triggered.
        TqvGuardedRef<TqvTreeObject> ref(page);
        connect(a, &QAction::triggered, this, [this, ref] {
            if (TqvPage* p = AsPage(ref.Get()))
                GotoPage(p);
        });
    }
}

// Shows the page in the active image view and selects there what the focused row stands for. It
// does nothing when the active view is not an image form.
void TEstimatingForm::GotoPage(TqvPage* APage)
{
    auto* view = dynamic_cast<TImageForm*>(ActiveImageForm());
    if (!view || !APage)
        return;
    // A docked view sits inside the takeoff form, so that form gets the focus first and the view
    // itself after it.
    if (view->Docked() && TakeoffForm)
        TakeoffForm->SetFocus();
    view->SetFocus();
    view->SetPage(APage);
    TqvTreeObject* o = tlEstimating->GetFocusedTreeObject();
    if (!o)
        return;
    // For a takeoff item the selection becomes its sections on this page plus the labels directly
    // under them. An item with five sections, two of them on this page, selects those two and
    // their labels.
    TqvSimpleObjectList list;
    if (auto* item = TqvTakeoffItem::From(o)) {
        // The list is handed over to the caller and freed here; its sections are only referred to.
        std::unique_ptr<TqvSimpleObjectList> sections(item->GetSectionsOnPage(APage));
        for (TqvObject* s : *sections) {
            list.Add(s);
            if (TqvTreeObjectList* children = AsTreeObject(s)->Items())
                for (int i = 0; i < children->Count(); ++i)
                    if (children->GetItem(i)->IsType(QStringLiteral("Label")))
                        list.Add(children->GetItem(i));
        }
    } else {
        // Reached when the focused row is a section, which is then selected by itself.
        list.Add(o);
    }
    // A shared flag, set only while the selection is handed on. It is cleared in the final step,
    // because an exception would otherwise leave it set for later selections.
    DisableFocusingOnSetSelected = true;
    withFinally([&] { SelectedObjects()->SetSelectedObjects(&list); },
                [&] { DisableFocusingOnSetSelected = false; });
}

// ---- Go to an item -------------------------------------------------------------------------------------

bool TEstimatingForm::GoToItem(TqvTreeObject* AItem)
{
    // The form takes the focus even if the item turns out to have no row; false then tells the
    // caller that nothing was selected.
    SetFocus();
    // The rows are searched only while FDataValid is set; until then any item counts as not found.
    TqvcxTreeListNode* n = AItem && FDataValid ? tlEstimating->Model()->FindTreeObject(AItem) : nullptr;
    if (!n)
        return false;
    tlEstimating->setFocus();
    tlEstimating->ExpandTo(n);
    // The old selection is dropped first, so that the item's row ends up as the only one selected.
    tlEstimating->clearSelection();
    tlEstimating->SetFocusedNode(n);
    tlEstimating->SetNodeSelected(n, true);
    tlEstimating->scrollTo(tlEstimating->IndexOfNode(n));
    return true;
}

// ---- Selection and focus -----------------------------------------------------------------------------------

void TEstimatingForm::GridSelectionChanged()
{
    // Only the user's own selection with the mouse goes to the other forms.
    if (FLoadingData || QApplication::mouseButtons() == Qt::NoButton)
        return;
    // Changes made by code or from the keyboard have returned above, so a selection that GoToItem
    // sets, for example, is not sent out again from here. The list is passed on in tree order.
    TqvSimpleObjectList list;
    for (TqvTreeObject* o : SelectedRowObjects(false))
        list.Add(o);
    SelectedObjects()->SetSelectedObjects(&list);
    if (FormList())
        FormList()->ObjectSelectedChanged(tlEstimating->GetFocusedTreeObject());
}

// Runs for every change of the current row, by mouse, keyboard or code, unlike
// GridSelectionChanged. When no row is focused the inputs sidebar is given null.
void TEstimatingForm::FocusedRowChanged()
{
    if (InputsSidebarFormInEstimating)
        InputsSidebarFormInEstimating->LoadItem(tlEstimating->GetFocusedTreeObject());
}

// ---- Hot keys -------------------------------------------------------------------------------------------------

void TEstimatingForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    TqvWorkAreaKey pressed;
    // A key that TakeKey does not hand over, or that TriggerNewItemKey uses up, goes no further.
    if (!TakeKey(AKey, AShift, Handled, pressed) || TriggerNewItemKey(pressed, btnNewItem, btnNewItemSubItem, Handled))
        return;
    const TShiftState mods = pressed.Mods;
    const int key = pressed.Key;
    const int shortcut = pressed.Shortcut;
    TqvSettings* s = Settings();
    // Compares the pressed shortcut with one kept in the settings, or with ADefault when there are
    // no settings. Zero on either side never matches, so a setting of 0 switches a hot key off.
    const auto hotKey = [s, shortcut](const QString& AName, int ADefault) {
        if (shortcut == 0)
            return false;
        const int value = s ? s->GetSettingAsInteger(AName, ADefault) : ADefault;
        return value != 0 && value == shortcut;
    };
    // Delete, Ctrl+V and Ctrl+C act on rows only while the grid takes item keys. Otherwise Handled
    // is not set by these branches. They are tested ahead of the keys from the settings, so they
    // win over a hot key set to the same combination.
    const bool itemKeys = tlEstimating->TakesItemKeys();
    if (key == qvKeys::VK_DELETE && mods == 0 && itemKeys) {
        Handled = true;
        DeleteItems(QStringLiteral("Estimating Window: Delete key pressed"));
    } else if (key == 'V' && mods == ssCtrl && itemKeys) {
        Handled = true;
        PasteItems(QStringLiteral("Paste button clicked in Estimating Screen"), false);
    } else if (key == 'C' && mods == ssCtrl && itemKeys) {
        Handled = true;
        // Called without a log text, so copying by key leaves no entry in the action log, unlike
        // the ribbon and the popup.
        CopyItems(QString());
    } else if (hotKey(QStringLiteral("ToggleImageEstimatingHotKey"), 0)) {
        // The default of 0 means that this hot key is off until the user sets one. It is tested
        // before the Ctrl+arrow moves, so a setting of Ctrl+Left would switch to the image instead
        // of moving a row.
        Handled = true;
        if (TakeoffForm)
            TakeoffForm->SetFocus();
        if (auto* view = dynamic_cast<TImageForm*>(ActiveImageForm()))
            view->SetFocus();
    } else if (mods == ssCtrl && (key == qvKeys::VK_LEFT || key == qvKeys::VK_RIGHT || key == qvKeys::VK_UP
                                  || key == qvKeys::VK_DOWN)) {
        Handled = true;
        if (key == qvKeys::VK_LEFT)
            btnMoveLeftClick();
        else if (key == qvKeys::VK_RIGHT)
            btnMoveRightClick();
        else if (key == qvKeys::VK_UP)
            btnMoveUpClick();
        else
            btnMoveDownClick();
    } else if (key == qvKeys::VK_F1 + 1 && mods == 0) {
        // The key one after F1, that is F2, opens the focused row's properties, or those of the
        // layout when no row is focused.
        Handled = true;
        if (TqvTreeObject* o = tlEstimating->GetFocusedTreeObject())
            o->DoEdit(cEstimating);
        else
            btnLayoutPropertiesClick();
    } else if (key == 'F' && mods == ssCtrl) {
        // The key goes on to the other forms as well.
        btnNewFolder->trigger();
    } else if (hotKey(QStringLiteral("RECORDHOTKEY"), 82)) {
        auto* item = TqvTakeoffItem::From(tlEstimating->GetFocusedTreeObject());
        // Handled is still unset here, so when the focused row is not a takeoff item the key stays
        // free for others.
        if (!item)
            return;
        Handled = true;
        // The first tab button is selected before recording starts; the count is checked because
        // GetItem(0) needs at least one button.
        if (MainForm && MainForm->TabButtons() && MainForm->TabButtons()->Count() > 0)
            MainForm->TabButtons()->SetSelectedButton(MainForm->TabButtons()->GetItem(0));
        PointerTools()->NewSectionRecord(item);
    }
}
