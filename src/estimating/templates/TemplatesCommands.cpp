// The Templates tab's commands: its ribbon and menus, new templates of each
// kind, delete, copy and paste, moves in the tree, properties, reload and
// sorting, the columns and form layout, the tab commands (new, delete, hide,
// show, the tab list), templates dropped from the side panel and the keys.
#include "estimating/templates/TemplatesForm.h"

#include "estimating/EstimatingColumnsForm.h"
#include "estimating/qvTreeListActions.h"
#include "estimating/templates/ImportTemplateItemsForm.h"
#include "estimating/templates/NewTemplateTabForm.h"
#include "estimating/templates/qvTemplateArchive.h"
#include "estimating/templates/qvCustomDrawImageList.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "editing/qvInputLayoutForm.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvTypes.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "pages/qvTakeoffItems.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvRibbon.h"
#include "storage/qvObjectClipboard.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>

namespace {
// Shared tail of the action log lines. The leading space belongs to it, so a bare caption can be
// put in front: "New Folder" gives "New Folder button clicked in Templates Window".
const QString cWindow = QStringLiteral(" button clicked in Templates Window");
}

// ---- Ribbon and menus -----------------------------------------------------------------------------------

void TTemplatesForm::BuildRibbon()
{
    TqvRibbonTab* tab = NewRibbonTab(dxRibbon1, QStringLiteral("Templates"));
    dxRibbon1->SetShowTabs(false);
    barTemplateTools = AddRibbonGroup(tab, QStringLiteral("Template Tools"), "barTemplateTools");

    // One row for each "New" button and its "As Sub-Item" twin. Main and Sub are the addresses of
    // the form's own members, so the loop below can store the actions it creates there. A row with
    // no Class makes the user pick the type at the click.
    struct TNew
    {
        QAction** Main;
        const char* MainName;
        const char* Caption;
        QAction** Sub;
        const char* SubName;
        const char* Log;
        const char* SubLog;
        TqvClass Class;
        const char* Type;
    };
    // Apart from the folder and the last row, the kinds share the class TqvItem and differ only in
    // the Type text that is handed to NewItem.
    const TNew news[] = {
        {&btnNewFolder, "btnNewFolder", "New Folder", &btnNewFolderAsSubItem, "btnNewFolderAsSubItem",
         "New Folder", "New Folder As Sub-Item", TqvFolder::StaticClass(), "Folder"},
        {&btnNewItem, "btnNewItem", "New Item", &btnNewItemAsSubItem, "btnNewItemAsSubItem", "New Item",
         "New Item as Sub-Item", TqvItem::StaticClass(), "Item"},
        {&btnNewArea, "btnNewArea", "New Area", &btnNewAreaAsSubItem, "btnNewAreaAsSubItem", "New Area",
         "New Area as Sub-Item", TqvItem::StaticClass(), "Area"},
        {&btnNewLinear, "btnNewLinear", "New Linear", &btnNewLinearAsSubItem, "btnNewLinearAsSubItem", "New Linear",
         "New Linear as Sub-Item", TqvItem::StaticClass(), "Linear"},
        {&btnNewSegment, "btnNewSegment", "New Segment", &btnNewSegmentAsSubItem, "btnNewSegmentAsSubItem",
         "New Segment", "New Segment as Sub-Item", TqvItem::StaticClass(), "Segment"},
        {&btnNewCount, "btnNewCount", "New Count", &btnNewCountAsSubItem, "btnNewCountAsSubItem", "New Count",
         "New Count as Sub-Item", TqvItem::StaticClass(), "Count"},
        {&btnNewAssembly, "btnNewAssembly", "New Assembly", &btnNewAssemblyAsSubItem, "btnNewAssemblyAsSubItem",
         "New Assembly", "New Assembly as Sub-Item", TqvItem::StaticClass(), "Assembly"},
        {&btnNewPart, "btnNewPart", "New Part", &btnNewPartAsSubItem, "btnNewPartAsSubItem", "New Part",
         "New Part as Sub-Item", TqvItem::StaticClass(), "Part"},
        {&btnNewTool, "btnNewTool", "New from Type", &btnNewToolAsSubItem, "btnNewToolAsSubItem", "New from Type",
         "New From Type as Sub-Item", nullptr, nullptr},
    };
    for (const TNew& n : news) {
        *n.Main = AddRibbonButton(barTemplateTools, n.MainName, QString::fromLatin1(n.Caption));
        *n.Sub = AddRibbonButton(nullptr, n.SubName, QStringLiteral("As Sub-Item"));
        // The sub button was made without a ribbon group, so it has no place on the ribbon until
        // it is hung under its main button here.
        AddSubButton(dxRibbon1, *n.Main, *n.Sub);
        // The texts and the class are copied into locals that the handlers capture by value. The
        // handlers live as long as the form's actions, while the table and the row n are gone when
        // this method returns.
        const QString log = QString::fromLatin1(n.Log) + cWindow;
        const QString subLog = QString::fromLatin1(n.SubLog) + cWindow;
        const TqvClass cls = n.Class;
        // The last row has a null Type, which fromLatin1 turns into a null string. That row leaves
        // the loop body through the branch below and doesn't use it.
        const QString type = QString::fromLatin1(n.Type);
        if (!cls) {
            connect(*n.Main, &QAction::triggered, this, [this, log] {
                AddToActionLog(log);
                Guarded([this] { NewFromType(maBelow); });
            });
            connect(*n.Sub, &QAction::triggered, this, [this, subLog] {
                AddToActionLog(subLog);
                Guarded([this] { NewFromType(maIntoBottom); });
            });
            continue;
        }
        connect(*n.Main, &QAction::triggered, this, [this, log, cls, type] {
            AddToActionLog(log);
            // The inner lambda refers to the handler's own copies by reference, which relies on
            // Guarded running the command before it returns.
            Guarded([&] { NewItem(cls, maBelow, type); });
        });
        connect(*n.Sub, &QAction::triggered, this, [this, subLog, cls, type] {
            AddToActionLog(subLog);
            Guarded([&] { NewItem(cls, maIntoBottom, type); });
        });
    }
    btnDelete = AddRibbonButton(barTemplateTools, "btnDelete", QStringLiteral("Delete"));
    btnColumns = AddRibbonButton(barTemplateTools, "btnColumns", QStringLiteral("Columns"));
    btnNewTab = AddRibbonButton(barTemplateTools, "btnNewTab", QStringLiteral("New Tab"));
    btnFormLayout = AddRibbonButton(barTemplateTools, "btnFormLayout", QStringLiteral("Form Layout"));
    btnProperties = AddRibbonButton(barTemplateTools, "btnProperties", QStringLiteral("Properties"));
    btnRefresh = AddRibbonButton(barTemplateTools, "btnRefresh", QStringLiteral("Refresh"));
    btnExportTab = AddRibbonButton(barTemplateTools, "btnExportTab", QStringLiteral("Export Tab"));
    btnImportTab = AddRibbonButton(barTemplateTools, "btnImportTab", QStringLiteral("Import Tab"));

    barClipboard = AddRibbonGroup(tab, QStringLiteral("Clipboard"), "barClipboard");
    btnCopy = AddRibbonButton(barClipboard, "btnCopy", QStringLiteral("Copy"));
    btnPaste = AddRibbonButton(barClipboard, "btnPaste", QStringLiteral("Paste"));
    btnPasteAsSubItem = AddRibbonButton(nullptr, "btnPasteAsSubItem", QStringLiteral("As Sub-Item"));
    AddSubButton(dxRibbon1, btnPaste, btnPasteAsSubItem);

    barAdjust = AddRibbonGroup(tab, QStringLiteral("Adjust"), "barAdjust");
    btnMoveLeft = AddRibbonButton(barAdjust, "btnMoveLeft", QStringLiteral("Move Left"));
    btnMoveUp = AddRibbonButton(barAdjust, "btnMoveUp", QStringLiteral("Move Up"));
    btnMoveDown = AddRibbonButton(barAdjust, "btnMoveDown", QStringLiteral("Move Down"));
    btnMoveRight = AddRibbonButton(barAdjust, "btnMoveRight", QStringLiteral("Move Right"));

    // Wires a button to a command. The log line is written before the command runs, so it is there
    // even when the command fails. An empty text means no line is written.
    const auto logged = [this](QAction* AAction, const QString& ALog, std::function<void()> ACommand) {
        connect(AAction, &QAction::triggered, this, [this, ALog, ACommand] {
            if (!ALog.isEmpty())
                AddToActionLog(ALog);
            Guarded(ACommand);
        });
    };
    logged(btnDelete, QStringLiteral("Delete button clicked in Templates Screen"), [this] { DeleteItems(); });
    logged(btnColumns, QStringLiteral("Columns") + cWindow, [this] { EditColumns(); });
    logged(btnNewTab, QStringLiteral("New Tab") + cWindow, [this] { NewTab(); });
    logged(btnFormLayout, QStringLiteral("Form Layout") + cWindow, [this] { EditFormLayout(); });
    logged(btnProperties, QStringLiteral("Properties") + cWindow, [this] { EditProperties(); });
    logged(btnRefresh, QStringLiteral("Refresh") + cWindow, [this] { ReloadTabs(); });
    logged(btnExportTab, QStringLiteral("Export Tab") + cWindow, [this] { ExportTab(); });
    logged(btnImportTab, QStringLiteral("Import Tab") + cWindow, [this] { ImportTab(); });
    logged(btnCopy, QStringLiteral("Copy button clicked in Templates Screen"), [this] { CopyItems(); });
    logged(btnPaste, QStringLiteral("Paste button clicked in Templates Screen"), [this] { PasteItems(false); });
    logged(btnPasteAsSubItem, QStringLiteral("Paste As Sub Item button clicked in Templates Screen"),
           [this] { PasteItems(true); });
    // The moves pass an empty text, so a click on them writes no log line here.
    logged(btnMoveLeft, QString(), [this] { MoveLeft(); });
    logged(btnMoveUp, QString(), [this] { MoveUp(); });
    logged(btnMoveDown, QString(), [this] { MoveDown(); });
    logged(btnMoveRight, QString(), [this] { MoveRight(); });
}

// Builds the four menus of the form and hooks up the tree's drag and double click events. Entries
// whose state depends on the tree or the tabs are refreshed just before their menu opens, so
// nothing has to keep them up to date in between.
void TTemplatesForm::BuildMenus()
{
    // Menu counterpart of the ribbon's wiring: creates the entry, names it, logs and runs its
    // command. The action is returned so that the caller can keep it in a member, which Localize
    // and the Update methods need.
    const auto item = [this](QMenu* AMenu, const char* AName, const QString& ACaption, const QString& ALog,
                             std::function<void()> AHandler) {
        QAction* a = AMenu->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, [this, ALog, AHandler] {
            if (!ALog.isEmpty())
                AddToActionLog(ALog);
            Guarded(AHandler);
        });
        return a;
    };

    // The tree's menu.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    miProperties = item(PopupMenu, "miProperties", QStringLiteral("Properties..."),
                        QStringLiteral("Templates Screen: Properties clicked in popup menu"), [this] { EditProperties(); });
    miDelete = item(PopupMenu, "miDelete", QStringLiteral("Delete"),
                    QStringLiteral("Delete button clicked in Templates Screen popup menu"), [this] { DeleteItems(); });
    miReload = item(PopupMenu, "miReload", QStringLiteral("Reload"), QString(), [this] { ReloadFocused(); });
    miSortByName = item(PopupMenu, "miSortByName", QStringLiteral("Sort By Name"), QString(), [this] { SortByName(); });
    PopupMenu->addSeparator();
    miCopy = item(PopupMenu, "miCopy", QStringLiteral("Copy"),
                  QStringLiteral("Copy button clicked in Right-click menu of Templates Screen"), [this] { CopyItems(); });
    miPaste = item(PopupMenu, "miPaste", QStringLiteral("Paste"),
                   QStringLiteral("Paste button clicked in Right-click menu of Templates Screen"),
                   [this] { PasteItems(false); });
    miPasteAsSubItem = item(PopupMenu, "miPasteAsSubItem", QStringLiteral("Paste As Sub-Item"),
                            QStringLiteral("Paste As Sub Item button clicked in Right-click menu of Templates Screen"),
                            [this] { PasteItems(true); });
    PopupMenu->addSeparator();
    miColumns = item(PopupMenu, "miColumns", QStringLiteral("Columns..."), QStringLiteral("Columns") + cWindow,
                     [this] { EditColumns(); });
    cxTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        // The click position only decides which entries are enabled. The commands themselves work
        // on the focused node or the selection, not on the node under the pointer.
        UpdatePopupMenu(cxTreeList1->NodeAt(APos) != nullptr);
        // A scroll area reports this position in the coordinates of its viewport, so the viewport
        // has to map it. Mapping through the tree itself would shift the menu by the height of the
        // header.
        PopupMenu->popup(cxTreeList1->viewport()->mapToGlobal(APos));
    });

    // The column header's menu.
    ColumnsPopup = new QMenu(this);
    ColumnsPopup->setObjectName(QStringLiteral("ColumnsPopup"));
    // This separator is a fixed mark. UpdateColumnsPopup removes and inserts the column entries
    // before it, while "Best Fit All" stays after it and survives each refresh.
    ColumnsSeparator = ColumnsPopup->addSeparator();
    miBestFitAll = ColumnsPopup->addAction(QStringLiteral("Best Fit All"));
    miBestFitAll->setObjectName(QStringLiteral("miBestFitAll"));
    connect(miBestFitAll, &QAction::triggered, this, [this] {
        for (int i = 0; i < cxTreeList1->ColumnCount(); ++i)
            cxTreeList1->resizeColumnToContents(i);
        // Resizing from code is reported by hand as a layout change, just as showing or hiding a
        // column is.
        cxTreeList1->SetLayoutDidChange();
    });
    connect(ColumnsPopup, &QMenu::aboutToShow, this, [this] { UpdateColumnsPopup(); });
    cxTreeList1->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxTreeList1->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        ColumnsPopup->popup(cxTreeList1->header()->mapToGlobal(APos));
    });

    // The tabs menu.
    pmTabsMenu = new QMenu(this);
    pmTabsMenu->setObjectName(QStringLiteral("pmTabsMenu"));
    miTabProperties = item(pmTabsMenu, "miTabProperties", QStringLiteral("Properties..."),
                           QStringLiteral("Properties button clicked in Tabs Popup Menu in Templates Window"),
                           [this] { EditTabProperties(); });
    miNewTab = item(pmTabsMenu, "miNewTab", QStringLiteral("New Tab"), QStringLiteral("New Tab") + cWindow,
                    [this] { NewTab(); });
    miDeleteTab = item(pmTabsMenu, "miDeleteTab", QStringLiteral("Delete Tab"),
                       QStringLiteral("Delete Tab clicked in Tabs Popup Menu in Templates Window"),
                       [this] { DeleteTab(); });
    miExportTab = item(pmTabsMenu, "miExportTab", QStringLiteral("Export"), QStringLiteral("Export Tab") + cWindow,
                       [this] { ExportTab(); });
    miHideTab = item(pmTabsMenu, "miHideTab", QStringLiteral("Hide Tab"),
                     QStringLiteral("Hide Tab clicked in Tabs Popup Menu in Templates Window"), [this] { HideTab(); });
    miHiddenTabs = pmTabsMenu->addMenu(QStringLiteral("Hidden Tabs"));
    miHiddenTabs->setObjectName(QStringLiteral("miHiddenTabs"));
    // The submenu is filled when its parent menu opens, so it is ready before the user can reach
    // it. The same handler sets the state of "Delete Tab".
    connect(pmTabsMenu, &QMenu::aboutToShow, this, [this] { UpdateHiddenTabsMenu(); });

    // The tab list.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        // The list has to be filled before its size is asked for, as the width depends on the
        // entries.
        UpdateTabListMenu();
        const QSize size = TabListMenu->sizeHint();
        // Lines up the right edge of the menu with the right edge of the button. With a button 24
        // wide and a menu 200 wide, x is 24 - 200 = -176, so the menu opens to the left, just
        // below the button.
        const QPoint at = SpeedButton1->mapToGlobal(QPoint(SpeedButton1->width() - size.width(), SpeedButton1->height()));
        TabListMenu->popup(at);
    });

    // Templates dropped from a templates side panel; double clicks.
    cxTreeList1->OnDragOver = [this](TqvcxTreeList*, QObject* ASource, const QPoint& APos, bool& Accept) {
        TemplateDragOver(ASource, APos, Accept);
    };
    cxTreeList1->OnDragDrop = [this](TqvcxTreeList*, QObject* ASource, const QPoint& APos) {
        Guarded([&] { TemplateDragDrop(ASource, APos); });
    };
    cxTreeList1->setAcceptDrops(true);
    // An item view gets its drag events through the viewport, so the flag is set there as well as
    // on the tree.
    cxTreeList1->viewport()->setAcceptDrops(true);
    connect(cxTreeList1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        // On a node, not on its expand button.
        const QRect cell = cxTreeList1->visualRect(AIndex);
        // The signal carries only the index, so the pointer is read from the cursor. The expand
        // button sits in the strip one indentation wide to the left of the cell in column 0. With
        // the cell at 60 and an indentation of 20, x from 40 to 59 counts as the button, provided
        // the node has children.
        const QPoint at = cxTreeList1->viewport()->mapFromGlobal(QCursor::pos());
        if (AIndex.column() == 0 && at.x() < cell.left() && at.x() >= cell.left() - cxTreeList1->indentation()
            && cxTreeList1->model()->hasChildren(AIndex.siblingAtColumn(0)))
            return;
        AddToActionLog(QStringLiteral("Templates Screen: Double click on grid."));
        Guarded([this] { EditProperties(); });
    });
}

// Paste stays enabled over empty space because PasteItems falls back to the selected tab when no
// node is focused. Reload and Sort By Name stay enabled too, but do nothing without a focused
// object.
void TTemplatesForm::UpdatePopupMenu(bool AOverNode)
{
    for (QAction* a : {miProperties, miDelete, miCopy, miPasteAsSubItem})
        a->setEnabled(AOverNode);
}

void TTemplatesForm::UpdateColumnsPopup()
{
    // Every entry before the separator is the list of columns.
    const QList<QAction*> actions = ColumnsPopup->actions();
    // The loop runs over its own copy of the list, so taking actions out of the menu doesn't
    // disturb it. It stops at the separator, which keeps the fixed entries.
    for (QAction* a : actions) {
        if (a == ColumnsSeparator)
            break;
        ColumnsPopup->removeAction(a);
        // Removing an action from a menu doesn't delete it. Without this the old entries would
        // pile up as children of the menu, one set for each time it opens.
        a->deleteLater();
    }
    for (int i = 0; i < cxTreeList1->ColumnCount(); ++i) {
        auto* a = new QAction(cxTreeList1->Column(i)->Caption, ColumnsPopup);
        a->setCheckable(true);
        // The check is set before the handler is connected. In the other order, filling the menu
        // would itself fire toggled and mark the layout as changed.
        a->setChecked(!cxTreeList1->isColumnHidden(i));
        // Capturing the bare column index is enough here, as the entries are made anew each time
        // the menu opens.
        connect(a, &QAction::toggled, this, [this, i](bool AOn) {
            cxTreeList1->setColumnHidden(i, !AOn);
            cxTreeList1->SetLayoutDidChange();
        });
        // Inserting before the separator keeps the entries in column order and inside the range
        // that the next refresh removes.
        ColumnsPopup->insertAction(ColumnsSeparator, a);
    }
}

void TTemplatesForm::UpdateHiddenTabsMenu()
{
    // The types tab can't be deleted. DeleteTab makes the same test again before it acts.
    miDeleteTab->setEnabled(Tabs->currentIndex() >= 0 && Tabs->currentIndex() != TypesTab());
    // Clearing a menu also deletes the actions that it owns, so the old entries need no separate
    // deletion here.
    miHiddenTabs->clear();
    for (int i = 0; i < Tabs->count(); ++i) {
        // A hidden tab without an object is left out, because the entry finds its tab again
        // through the object.
        if (Tabs->isTabVisible(i) || !TabObject(i))
            continue;
        QAction* a = miHiddenTabs->addAction(Tabs->tabIcon(i), Tabs->tabText(i).trimmed());
        // The entry keeps a guarded reference rather than the index, since indexes shift when tabs
        // are added, moved or deleted. The index is looked up at the click, and a negative one
        // ends the handler.
        const TqvGuardedRef<TqvTreeObject> ref(TabObject(i));
        connect(a, &QAction::triggered, this, [this, ref] {
            const int tab = TabOfObject(ref.Get());
            if (tab < 0)
                return;
            Guarded([&] {
                // The tab is shown before it is made current, so the current tab is a visible one.
                HideShowTab(tab, true);
                Tabs->setCurrentIndex(tab);
            });
        });
    }
    if (miHiddenTabs->isEmpty()) {
        // A disabled placeholder, so that the submenu still has something to show. It goes away
        // with the next clear.
        QAction* none = miHiddenTabs->addAction(QStringLiteral("<none>"));
        none->setEnabled(false);
    }
}

void TTemplatesForm::UpdateTabListMenu()
{
    // The menu is made at the first click on the button and then reused. Only its entries are made
    // anew each time.
    if (!TabListMenu) {
        TabListMenu = new QMenu(this);
        TabListMenu->setObjectName(QStringLiteral("TabListMenu"));
    }
    TabListMenu->clear();
    for (int i = 0; i < Tabs->count(); ++i) {
        QAction* a = TabListMenu->addAction(Tabs->tabIcon(i), Tabs->tabText(i).trimmed());
        a->setCheckable(true);
        // The check mark tells whether a tab is visible, not which one is current. A click flips
        // the mark on the action, but the next refresh sets it from the real state again.
        a->setChecked(Tabs->isTabVisible(i));
        const TqvGuardedRef<TqvTreeObject> ref(TabObject(i));
        connect(a, &QAction::triggered, this, [this, ref] {
            const int tab = TabOfObject(ref.Get());
            if (tab < 0)
                return;
            Guarded([&] {
                // Picking a tab that is already visible only switches to it. This list never hides
                // a tab, although its entries look like toggles.
                if (!Tabs->isTabVisible(tab))
                    HideShowTab(tab, true);
                Tabs->setCurrentIndex(tab);
            });
        });
    }
}

void TTemplatesForm::Localize()
{
    TqvFormDockForm::Localize();
    setWindowTitle(rs(4000, QStringLiteral("Templates")));
    // The rest needs the ribbon's actions and groups, so without a ribbon only the window title is
    // set.
    if (!dxRibbon1)
        return;
    // Each row gives an action and two text numbers, with -1 where the action takes no text of
    // that sort. The move buttons leave out the first number and the menu entries the second.
    const TqvActionText texts[] = {
        {btnColumns, 4001, 4002},          {btnCopy, 4003, 4004},
        {btnDelete, 4005, 4006},           {btnFormLayout, 4007, 4008},
        {btnNewArea, 4009, 4010},          {btnNewAreaAsSubItem, 4011, 4012},
        {btnNewAssembly, 4013, 4014},      {btnNewAssemblyAsSubItem, 4015, 4016},
        {btnNewCount, 4017, 4018},         {btnNewCountAsSubItem, 4019, 4020},
        {btnNewFolder, 4021, 4022},        {btnNewFolderAsSubItem, 4023, 4024},
        {btnNewItem, 4025, 4026},          {btnNewItemAsSubItem, 4027, 4028},
        {btnNewLinear, 4029, 4030},        {btnNewLinearAsSubItem, 4031, 4032},
        {btnNewPart, 4033, 4034},          {btnNewPartAsSubItem, 4035, 4036},
        {btnNewSegment, 4037, 4038},       {btnNewSegmentAsSubItem, 4039, 4040},
        {btnNewTab, 4041, 4042},           {btnNewTool, 4043, 4044},
        {btnNewToolAsSubItem, 4045, 4046}, {btnPaste, 4047, 4048},
        {btnProperties, 4051, 4052},       {btnRefresh, 4053, 4054},
        {btnMoveDown, -1, 4055},           {btnMoveLeft, -1, 4056},
        {btnMoveRight, -1, 4057},          {btnMoveUp, -1, 4058},
        {btnExportTab, 4059, 4059},        {btnImportTab, 4060, 4060},
        {miDelete, 76, -1},                {miReload, 80, -1},
        {miCopy, 74, -1},                  {miPaste, 75, -1},
        {miColumns, 81, -1},               {miSortByName, 12020, -1},
        {miNewTab, 4061, -1},              {miDeleteTab, 4062, -1},
        {miExportTab, 4063, -1},
    };
    ApplyActionTexts(texts);
    // The two Properties entries stand outside the table because their text needs the ellipsis
    // flag, which a table row can't carry.
    miProperties->setText(rs(24, QStringLiteral("Properties"), QString(), lmEllipsis));
    miTabProperties->setText(rs(24, QStringLiteral("Properties"), QString(), lmEllipsis));
    barClipboard->SetCaption(rs(4068, barClipboard->Caption()));
    barAdjust->SetCaption(rs(31035, barAdjust->Caption()));
    barTemplateTools->SetCaption(rs(4064, barTemplateTools->Caption()));
}

// ---- New templates ----------------------------------------------------------------------------------------

void TTemplatesForm::NewItem(TqvClass AClass, TMoveAction APlace, const QString& AType)
{
    // Places the new template relative to the focused object. With none focused it goes to the
    // bottom of the selected tab, whatever place was asked for: a plain "New Item" (maBelow) in an
    // empty tab becomes maIntoBottom of that tab.
    TqvcxTreeListNode* focusedNode = cxTreeList1->FocusedNode();
    TqvTreeObject* target = focusedNode ? focusedNode->GetTreeObject() : nullptr;
    TMoveAction place = APlace;
    if (!target) {
        // A focused node may carry no object. It is dropped here so that the callback below
        // doesn't expand a node that had no part in the command.
        focusedNode = nullptr;
        target = SelectedTabObject();
        if (!target) {
            DialogService()->MessageDlgEx(QStringLiteral("No Tabs Selected."), mtError, mbOK, mbOK);
            return;
        }
        place = maIntoBottom;
    }
    NewItemInGroup(AClass, target, place, AType, TqvNewItemSetUp::ScriptOrDialog,
                   [&](TqvTreeObject* ACreated) {
                       // A new sub-item would stay out of sight under a collapsed node, so the
                       // node that was focused at the start is expanded first.
                       if (focusedNode)
                           cxTreeList1->expand(cxTreeList1->IndexOfNode(focusedNode));
                       // The new object may have no node in this tree. Focus and selection then
                       // stay as they were.
                       if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(ACreated)) {
                           cxTreeList1->ExpandTo(n);
                           // Focus and selection are set separately, so the old selection is
                           // cleared first. Otherwise a following Delete or Copy would take the
                           // old nodes along with the new one.
                           cxTreeList1->clearSelection();
                           cxTreeList1->SetFocusedNode(n);
                           cxTreeList1->SetNodeSelected(n, true);
                       }
                   });
}

// Only the name of the picked type is used. From there on the path is that of the fixed kinds:
// picking a type named "Door" ends in the same call as a "Door" row in the ribbon's table would.
// No pick means nothing is made.
void TTemplatesForm::NewFromType(TMoveAction APlace)
{
    TqvTreeObject* type = PickNewTemplateType();
    if (!type)
        return;
    NewItem(TqvItem::StaticClass(), APlace, type->GetName());
}

// ---- Delete, copy, paste ----------------------------------------------------------------------------------

void TTemplatesForm::DeleteItems()
{
    DeleteSelectedTreeObjects(cxTreeList1, QStringLiteral("Delete Items"));
}

void TTemplatesForm::CopyItems()
{
    TqvSimpleTreeObjectList list;
    cxTreeList1->GetSelectedTreeObjects(&list);
    // With nothing selected the clipboard isn't touched, so an earlier copy can still be pasted.
    if (list.Count() > 0)
        CopyObjects(&list);
}

// There are three cases. A plain paste with a focused object goes next to that object through
// PasteAt. A paste as sub-item goes into it. With nothing focused, both kinds go into the selected
// tab, and without a tab nothing happens.
void TTemplatesForm::PasteItems(bool AAsSubItem)
{
    TqvTreeObject* focused = cxTreeList1->GetFocusedTreeObject();
    TqvTreeObject* first = nullptr;
    if (focused && !AAsSubItem)
        first = PasteAt(focused, true, true);
    else if (TqvTreeObject* into = focused ? focused : SelectedTabObject())
        first = PasteInto(into, true, true);
    // Only the first pasted object gets the focus. When nothing was pasted, or it has no node
    // here, the focus stays where it was.
    if (TqvcxTreeListNode* n = first ? cxTreeList1->Model()->FindTreeObject(first) : nullptr) {
        cxTreeList1->ExpandTo(n);
        cxTreeList1->SetFocusedNode(n);
    }
}

// ---- Moves -------------------------------------------------------------------------------------------------

void TTemplatesForm::RunMove(TqvcxTreeListNode* ANeighbour, const QString& AGroup, TMoveAction AMove,
                             bool APostFirst, bool AExpandNeighbour)
{
    // Common part of the four moves. The callers pick a neighbour and a place relative to it, and
    // the focused object is moved there. They may pass a null neighbour, which means there is
    // nowhere to go.
    TqvcxTreeListNode* node = cxTreeList1->FocusedNode();
    TqvTreeObject* moved = node ? node->GetTreeObject() : nullptr;
    // The root node carries no object, so it counts as no neighbour. That is what stops MoveLeft
    // at the top level.
    TqvTreeObject* neighbour = ANeighbour && !ANeighbour->IsRoot() ? ANeighbour->GetTreeObject() : nullptr;
    if (!moved || !neighbour)
        return;
    // Nodes and objects may change while the move is made and posted, so both objects are held by
    // guarded references and their nodes are looked up again afterwards instead of being kept.
    const TqvGuardedRef<TqvTreeObject> ref(moved);
    const TqvGuardedRef<TqvTreeObject> into(neighbour);
    // The group is opened only after the checks, so a move that can't be made leaves no empty
    // group behind.
    NewChangeGroup(AGroup);
    const auto focusMoved = [&] {
        // Used when the neighbour becomes the new parent. It has to be open for the moved node to
        // be seen.
        if (AExpandNeighbour)
            if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(into.Get()))
                cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
        if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(ref.Get())) {
            cxTreeList1->ExpandTo(n);
            cxTreeList1->clearSelection();
            cxTreeList1->SetFocusedNode(n);
            cxTreeList1->SetNodeSelected(n, true);
        }
    };
    try {
        MoveObject(moved, neighbour, AMove);
    } catch (...) {
        // The group is closed before the error is passed on. Otherwise it would stay open, and
        // later changes would end up in it.
        PostChanges();
        throw;
    }
    // The flag decides whether the nodes are looked up and focused after the changes are posted
    // (up and down) or before (left and right).
    if (APostFirst) {
        PostChanges();
        focusMoved();
    } else {
        focusMoved();
        PostChanges();
    }
}

// Puts the object above its previous sibling: with A, B, C and C focused, the result is A, C, B.
// The first sibling has index 0 and no neighbour, so RunMove does nothing.
void TTemplatesForm::MoveUp()
{
    TqvcxTreeListNode* n = cxTreeList1->FocusedNode();
    TqvcxTreeListNode* prev = n && n->Index() > 0 ? n->Parent()->Item(n->Index() - 1) : nullptr;
    RunMove(prev, QStringLiteral("Item Move Up"), maAbove, true, false);
}

// Puts the object below its next sibling. There is no range test as in MoveUp: for the last
// sibling the index asked for is one past the end, and the move stops because Item is expected to
// give nil there.
void TTemplatesForm::MoveDown()
{
    TqvcxTreeListNode* n = cxTreeList1->FocusedNode();
    TqvcxTreeListNode* next = n ? n->Parent()->Item(n->Index() + 1) : nullptr;
    RunMove(next, QStringLiteral("Item Move Down"), maBelow, true, false);
}

// The neighbour is the parent, and the object goes just below it. It thus moves up one level and
// becomes the next sibling of its former parent.
void TTemplatesForm::MoveLeft()
{
    TqvcxTreeListNode* n = cxTreeList1->FocusedNode();
    // A top-level template's parent node is the root, which carries no object.
    RunMove(n ? n->Parent() : nullptr, QStringLiteral("Item Move"), maBelow, false, false);
}

// The object becomes the last child of its previous sibling, which is then expanded. With A and B
// side by side and B focused, B ends up under A. A first sibling has nothing above it to go into
// and stays put.
void TTemplatesForm::MoveRight()
{
    TqvcxTreeListNode* n = cxTreeList1->FocusedNode();
    TqvcxTreeListNode* prev = n && n->Index() > 0 ? n->Parent()->Item(n->Index() - 1) : nullptr;
    RunMove(prev, QStringLiteral("Item Move"), maIntoBottom, false, true);
}

// ---- Properties, reload, sorting, columns, form layout ----------------------------------------------------------

void TTemplatesForm::EditProperties()
{
    // The ribbon button, the tree's menu, a double click and F2 all end here. The focused object
    // alone is edited, even when several are selected.
    if (TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject())
        o->DoEdit(QStringLiteral("Templates"));
}

void TTemplatesForm::EditTabProperties()
{
    if (TqvTreeObject* o = SelectedTabObject())
        o->DoEdit(QStringLiteral("Templates Tab"));
}

// Unloads just the focused object, whereas the ribbon's Refresh goes through ReloadTabs.
void TTemplatesForm::ReloadFocused()
{
    if (TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject())
        o->Unload();
}

// Sorts the list that the focused object is in, not its own children: with "Bolt" focused in the
// folder "Steel", the items of "Steel" are sorted.
void TTemplatesForm::SortByName()
{
    TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
    TqvTreeObject* parent = o ? o->Parent() : nullptr;
    if (!parent || !parent->Items())
        return;
    InCommandGroup(QStringLiteral("Sort By Name"), [&] { parent->Items()->SortByName(); });
}

void TTemplatesForm::EditColumns()
{
    if (!SelectedTabObject())
        return;
    // The callback ignores the column it is given and attaches the events anew through
    // AttachColumnEvents.
    TEstimatingColumnsForm::Execute(this, cxTreeList1, [this](TqvcxTreeListColumn*) { AttachColumnEvents(); },
                                    QStringLiteral("Templates Columns"));
    // The tab is loaded again after the dialog, however it was closed.
    LoadSelectedTab();
}

void TTemplatesForm::EditFormLayout()
{
    if (TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject())
        TInputLayoutForm::Execute(o);
}

// ---- Tab commands -------------------------------------------------------------------------------------------------

void TTemplatesForm::NewTab()
{
    // The dialog creates the tab object but leaves the change group to its caller, so the group is
    // opened before it.
    NewChangeGroup(cgsNewTemplateTab);
    TqvTreeObject* tab = nullptr;
    // Posting is the final step, so the group is closed on success, on cancel and when the dialog
    // raises an error.
    withFinally([&] { tab = TNewTemplateTabForm::Execute(); }, [&] { PostChanges(); });
    // The lookup comes after posting. A cancelled dialog leaves the object nil, and the current
    // tab changes only when an index is found.
    const int index = TabOfObject(tab);
    if (index >= 0)
        Tabs->setCurrentIndex(index);
}

// The deletion is left to the object's own QueryDelete, and no change group is opened here.
void TTemplatesForm::DeleteTab()
{
    const int tab = Tabs->currentIndex();
    if (tab < 0 || tab == TypesTab())
        return;
    if (TqvTreeObject* o = TabObject(tab))
        o->QueryDelete();
}

// Unlike DeleteTab this makes no exception for the types tab. A hidden tab is brought back from
// the "Hidden Tabs" submenu or the tab list.
void TTemplatesForm::HideTab()
{
    if (Tabs->currentIndex() >= 0)
        HideShowTab(Tabs->currentIndex(), false);
}

// ---- Keys ----------------------------------------------------------------------------------------------------------

void TTemplatesForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    TqvWorkAreaKey pressed;
    // The order counts: TakeKey fills in pressed, which TriggerNewItemKey then reads. Only a key
    // that the first lets through and the second doesn't use reaches the commands below.
    if (!TakeKey(AKey, AShift, Handled, pressed)
        || TriggerNewItemKey(pressed, btnNewItem, btnNewItemAsSubItem, Handled))
        return;
    const TShiftState mods = pressed.Mods;
    const int key = pressed.Key;
    const int shortcut = pressed.Shortcut;
    const auto run = [&](const std::function<void()>& ACommand) {
        // Handled is set before the command runs, so the key counts as used even when the command
        // fails.
        Handled = true;
        Guarded(ACommand);
    };
    // Delete, copy and paste apply only while the tree takes item keys. Otherwise these keys fall
    // through to the hotkey test at the end. The moves with Ctrl and an arrow key don't depend on
    // it.
    const bool itemKeys = cxTreeList1->TakesItemKeys();
    // The modifiers aren't tested here, so Delete together with Shift or Ctrl deletes as well.
    if (key == qvKeys::VK_DELETE && itemKeys) {
        run([this] { DeleteItems(); });
    } else if (key == 'V' && mods == ssCtrl && itemKeys) {
        AddToActionLog(QStringLiteral("Ctrl-V pressed in Templates Form"));
        run([this] { PasteItems(false); });
    } else if (key == 'C' && mods == ssCtrl && itemKeys) {
        AddToActionLog(QStringLiteral("Ctrl-C pressed in Templates Form"));
        run([this] { CopyItems(); });
    } else if (mods == ssCtrl && key == qvKeys::VK_LEFT) {
        run([this] { MoveLeft(); });
    } else if (mods == ssCtrl && key == qvKeys::VK_RIGHT) {
        run([this] { MoveRight(); });
    } else if (mods == ssCtrl && key == qvKeys::VK_UP) {
        run([this] { MoveUp(); });
    } else if (mods == ssCtrl && key == qvKeys::VK_DOWN) {
        run([this] { MoveDown(); });
    } else if (key == qvKeys::VK_F1 + 1 && mods == 0) {
        Handled = true;
        btnProperties->trigger();
    } else if (key == 'F' && mods == ssCtrl) {
        Handled = true;
        btnNewFolder->trigger();
    } else {
        // The launch hotkey comes from the settings, with the same default whether the settings or
        // just this entry are absent. A value of 0 turns the hotkey off.
        const int record = Settings() ? Settings()->GetSettingAsInteger(QStringLiteral("RECORDHOTKEY"), 82) : 82;
        if (shortcut == 0 || record == 0 || shortcut != record)
            return;
        TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
        // Only takeoff items can be launched. For anything else the key is left unhandled by this
        // branch.
        if (!TqvTakeoffItem::From(o))
            return;
        run([o] {
            // The item itself says whether its input is suppressed at launch. The flag is read
            // before the command group starts and then handed to the launch action.
            const bool suppress = o->Properties()->GetValueBoolFlat(QStringLiteral("SUPPRESSINPUTONLAUNCH"), false);
            InCommandGroup(QStringLiteral("Launch"),
                           [o, suppress] { o->ExecuteTemplateAction(o->GetLaunchAction(), suppress, QString()); });
        });
    }
}

// ---- Template archives ----------------------------------------------------------------------------------

void TTemplatesForm::ExportTab()
{
    TqvTreeObject* tab = SelectedTabObject();
    if (!tab)
        return;
    // The dialog is created at the first export and reused later. The form is its parent and
    // deletes it.
    if (!ExportTemplateItemsDialog) {
        ExportTemplateItemsDialog = new QFileDialog(this, QStringLiteral("Export Tab"));
        ExportTemplateItemsDialog->setObjectName(QStringLiteral("ExportTemplateItemsDialog"));
        ExportTemplateItemsDialog->setOption(QFileDialog::DontUseNativeDialog);
        ExportTemplateItemsDialog->setAcceptMode(QFileDialog::AcceptSave);
        ExportTemplateItemsDialog->setFileMode(QFileDialog::AnyFile);
        ExportTemplateItemsDialog->setNameFilter(QString::fromLatin1(cTemplateArchiveFilter));
        // The constant carries its leading dot and the suffix is given without it, so the first
        // character is cut off: ".abc" would become "abc". The suffix is added when the user types
        // a name without one.
        ExportTemplateItemsDialog->setDefaultSuffix(QString::fromLatin1(cTemplateArchiveExtension).mid(1));
    }
    if (ExportTemplateItemsDialog->exec() != QDialog::Accepted || ExportTemplateItemsDialog->selectedFiles().isEmpty())
        return;
    const QString file = ExportTemplateItemsDialog->selectedFiles().constFirst();
    // The cursor changes only after the dialog has closed, and the scope restores it on return,
    // also when the export fails.
    TqvCursorScope cursor;
    ExportTemplateTab(tab, file);
}

// Needs no selected tab, unlike ExportTab. The file dialog takes existing files only, and the
// chosen path goes to the import form, which does the rest. This method opens no change group of
// its own.
void TTemplatesForm::ImportTab()
{
    if (!ImportTemplateItemsDialog) {
        ImportTemplateItemsDialog = new QFileDialog(this, QStringLiteral("Import Tab"));
        ImportTemplateItemsDialog->setObjectName(QStringLiteral("ImportTemplateItemsDialog"));
        ImportTemplateItemsDialog->setOption(QFileDialog::DontUseNativeDialog);
        ImportTemplateItemsDialog->setAcceptMode(QFileDialog::AcceptOpen);
        ImportTemplateItemsDialog->setFileMode(QFileDialog::ExistingFile);
        ImportTemplateItemsDialog->setNameFilter(QString::fromLatin1(cTemplateArchiveFilter));
    }
    if (ImportTemplateItemsDialog->exec() != QDialog::Accepted || ImportTemplateItemsDialog->selectedFiles().isEmpty())
        return;
    TImportTemplateItemsForm::Execute(ImportTemplateItemsDialog->selectedFiles().constFirst());
}
