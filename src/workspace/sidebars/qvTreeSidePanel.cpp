/*
 * Builds the shared parts of side panels that show a tree (toolbars, search rows, localized
 * captions) and, on top of them, a panel that lists one folder of the job. The folder panel passes
 * removals, changes and reorderings on to its list row by row. A linked or unlinked job, a form
 * refresh or the appearance of the folder itself goes through Refill instead. A Refill requested
 * during an update is only noted, and DoEndUpdate carries it out. FFolderList and FSearch.Edit
 * must be set before any of these calls arrive.
 */
#include "workspace/sidebars/qvTreeSidePanel.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvTakeoffItems.h"
#include "platform/qvKeys.h"
#include "shell/qvcxTreeList.h"
#include "shell/qvTreeListModel.h"
#include "workspace/sidebars/qvSidePanelSupport.h"
#include "workspace/sidebars/qvSidebarRefill.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>
#include <utility>

// ---- TqvTreeSidePanel ---------------------------------------------------------------------------

TqvTreeSidePanel::TqvTreeSidePanel(QWidget* ANavBar, const QString& AName, const QString& ATitle, int ASpacing)
    : TqvSidebarDockForm(ANavBar)
{
    setObjectName(AName);
    if (!ATitle.isEmpty())
        setWindowTitle(ATitle);
    // Toolbars and search rows are appended to this layout, so the order of the Add calls is their
    // order from top to bottom.
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(ASpacing);
}

QToolBar* TqvTreeSidePanel::AddToolBar(TToolBarLook ALook)
{
    auto* bar = new QToolBar(this);
    if (ALook == tlPictures) {
        bar->setIconSize(QSize(16, 16));
    } else {
        bar->setObjectName(QStringLiteral("Toolbar"));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    FLayout->addWidget(bar);
    return bar;
}

// The action is a child of AMenu, which is also the context of the connection, so both end with
// AMenu. AddToolCommand uses this for toolbar buttons as well.
QAction* TqvTreeSidePanel::AddMenuCommand(QWidget* AMenu, const char* AName, const QString& ACaption,
                                          const std::function<void()>& AClick)
{
    auto* a = new QAction(ACaption, AMenu);
    AMenu->addAction(a);
    a->setObjectName(QString::fromLatin1(AName));
    // Calling an empty std::function throws, so an action without AClick stays unconnected and the
    // caller can connect the returned action itself.
    if (AClick)
        connect(a, &QAction::triggered, AMenu, [AClick] { AClick(); });
    return a;
}

QAction* TqvTreeSidePanel::AddToolCommand(QToolBar* ABar, const char* AName, const QString& ACaption,
                                          const std::function<void()>& AClick, int ATipId)
{
    QAction* a = AddMenuCommand(ABar, AName, ACaption, AClick);
    a->setToolTip(ACaption);
    // An id of 0 keeps the English caption as tip. Other actions are remembered with that caption
    // as fallback, and LocalizeToolTips goes through them later, so they must still exist then.
    if (ATipId)
        FTips.append({a, ATipId, ACaption});
    return a;
}

// RowName decides the build: with a name the row is a widget of its own that takes Height and
// Margins; without one it is a bare layout, both settings are ignored and the label and edit are
// children of the panel.
TqvTreeSidePanel::TSearchRow TqvTreeSidePanel::AddSearchRow(const TSearchRowLook& ALook,
                                                              const std::function<void()>& AChanged)
{
    QWidget* parent = this;
    QHBoxLayout* row = nullptr;
    if (ALook.RowName) {
        parent = new QWidget(this);
        parent->setObjectName(QString::fromLatin1(ALook.RowName));
        if (ALook.Height > 0)
            parent->setFixedHeight(ALook.Height);
        row = new QHBoxLayout(parent);
        row->setContentsMargins(ALook.Margins);
    } else {
        row = new QHBoxLayout;
    }
    TSearchRow r;
    r.Label = new QLabel(ALook.Caption, parent);
    if (ALook.LabelName)
        r.Label->setObjectName(QString::fromLatin1(ALook.LabelName));
    r.Edit = new QLineEdit(parent);
    r.Edit->setObjectName(QString::fromLatin1(ALook.EditName));
    row->addWidget(r.Label);
    // The stretch of 1 gives the edit all the width the label leaves.
    row->addWidget(r.Edit, 1);
    if (ALook.RowName)
        FLayout->addWidget(parent);
    else
        FLayout->addLayout(row);
    // textChanged also fires when code sets the text, not only on typing. AChanged is copied into
    // the connection and must not be empty.
    connect(r.Edit, &QLineEdit::textChanged, this, [AChanged] { AChanged(); });
    return r;
}

void TqvTreeSidePanel::LocalizeToolTips()
{
    for (const TTip& t : std::as_const(FTips))
        t.Action->setToolTip(rs(t.Id, t.English));
}

void TqvTreeSidePanel::LocalizeCaptions(std::initializer_list<TToolTipText> ACaptions)
{
    for (const TToolTipText& c : ACaptions) {
        const QString t = rs(c.Id, QString::fromLatin1(c.English));
        c.Action->setText(t);
        c.Action->setToolTip(t);
    }
}

// True tells the caller to stop. The request is a single flag, so any number of calls during one
// update lead to one refill.
bool TqvTreeSidePanel::DeferWhileUpdating()
{
    if (!IsUpdating())
        return false;
    EditChangedWhileUpdating = true;
    return true;
}

// Reads and clears in one step, before the caller refills. Should the panel still be updating
// then, DeferWhileUpdating sets the flag again and the request is not lost.
bool TqvTreeSidePanel::TakeDeferred()
{
    return std::exchange(EditChangedWhileUpdating, false);
}

// AName is used for writing and AFlatName for reading, so both must denote the same property.
void TqvTreeSidePanel::StoreExpandedMark(TqvcxTreeList* AList, const QModelIndex& AIndex, bool AExpanded,
                                         const QString& AName, const QString& AFlatName)
{
    TqvcxTreeListNode* n = AList->Model()->NodeOfIndex(AIndex);
    TqvTreeObject* o = n ? n->GetTreeObject() : nullptr;
    if (!o)
        return;
    TqvPropertyList* props = o->Properties();
    // A value that is already right is not written again. The property must exist for that: a
    // collapsed row without one still gets false stored, although the default read would also give
    // false.
    if (props->ByNameFlat(AFlatName) && props->GetValueBoolFlat(AFlatName, false) == AExpanded)
        return;
    // How the tree was left is no edit of the job: kept out of the undo history.
    props->SetValue(AName, Value(AExpanded), nullptr, QString(), false);
}

// An item can have several rows in the tree; all get the same state, selected as soon as one of
// its sections is.
QList<TqvcxTreeListNode*> TqvTreeSidePanel::SelectItemRows(TqvcxTreeList* AList, TqvTakeoffItem* AItem)
{
    QList<TqvcxTreeListNode*> rows;
    AList->Model()->GetAllWithTreeObject(AItem, rows);
    const bool selected = AItem->SectionsSelectedCount() > 0;
    for (TqvcxTreeListNode* r : rows)
        AList->SetNodeSelected(r, selected);
    return rows;
}

void TqvTreeSidePanel::EditFocusedOrSelected(TqvcxTreeList* AList, const QString& AEditor)
{
    TqvTreeObject* o = AList->GetFocusedTreeObject();
    if (!o) {
        // GetSelectedObjects hands over a list that has to be freed here. Without a focused
        // object, the first selected one is edited.
        std::unique_ptr<TqvSimpleTreeObjectList> list(AList->GetSelectedObjects());
        o = list->Count() > 0 ? list->GetItem(0) : nullptr;
    }
    if (o)
        o->DoEdit(AEditor);
}

// Only Yes continues; any other result counts as a refusal.
bool ContinueWithoutValidType()
{
    const QString text = LocalizedOr(gsItemTypeNotFound, QStringLiteral("Item does not have a valid type."));
    return DialogService()->MessageDlg(text + QLatin1Char('\n') + gsDoYouWantToContinue, mtWarning, mbYes | mbNo) == mrYes;
}

// Appends to AList without clearing it, each section directly followed by its labels: two sections
// with one label each give S1, L1, S2, L2. Only direct children are looked at.
void AddSectionsWithLabels(TqvTreeObject* AItem, TqvPage* APage, TqvSimpleObjectList* AList)
{
    auto* item = TqvTakeoffItem::From(AItem);
    if (!item || !APage)
        return;
    std::unique_ptr<TqvSimpleObjectList> sections(item->GetSectionsOnPage(APage));
    for (TqvObject* s : *sections) {
        AList->Add(s);
        if (TqvTreeObjectList* children = AsTreeObject(s)->Items())
            for (int i = 0; i < children->Count(); ++i)
                if (children->GetItem(i)->IsType(QStringLiteral("Label")))
                    AList->Add(children->GetItem(i));
    }
}

void SelectObjectsKeepingFocus(const TqvSimpleObjectList& AList)
{
    // The flag is global, so it has to be cleared on the exception path too, or it would stay set
    // for later selections.
    DisableFocusingOnSetSelected = true;
    try {
        SelectedObjects()->SetSelectedObjects(&AList);
    } catch (...) {
        DisableFocusingOnSetSelected = false;
        throw;
    }
    DisableFocusingOnSetSelected = false;
}

// True only on the first call for an address. The pointer is compared, not dereferenced, and
// entries stay for the rest of the run.
bool FirstSidePanelRegistration(const void* AForm)
{
    static QSet<const void*> registered;
    if (registered.contains(AForm))
        return false;
    registered.insert(AForm);
    return true;
}

// ---- TqvFolderSidePanel ----------------------------------------------------------------------------

TqvFolderSidePanel::TqvFolderSidePanel(QWidget* ANavBar, const QString& AName, const QString& ATitle,
                                       const QString& AFolderName, int ATextId, const QString& ALogName,
                                       bool ARowsShowSelection, bool AFrozenWhileUpdating)
    : TqvTreeSidePanel(ANavBar, AName, ATitle, 2), FFolderName(AFolderName), FTextId(ATextId), FLogName(ALogName),
      FRowsShowSelection(ARowsShowSelection), FFrozenWhileUpdating(AFrozenWhileUpdating)
{
}

// Text ids are offsets from FTextId: the title is at +0, the search label at +5 and the moves at
// +6 to +9, so a base of 100 uses 106 to 109 here. With AVisible false the actions still exist,
// merely hidden.
void TqvFolderSidePanel::AddMoveCommands(QToolBar* ABar, bool AVisible)
{
    using T = TqvFolderSidePanel;
    tbMoveUp = AddToolCommand(ABar, "tbMoveUp", QStringLiteral("Move Up"), &T::MoveUpClick, FTextId + 6);
    tbMoveDown = AddToolCommand(ABar, "tbMoveDown", QStringLiteral("Move Down"), &T::MoveDownClick, FTextId + 7);
    tbMoveLeft = AddToolCommand(ABar, "tbMoveLeft", QStringLiteral("Move Left"), &T::MoveLeftClick, FTextId + 8);
    tbMoveRight = AddToolCommand(ABar, "tbMoveRight", QStringLiteral("Move Right"), &T::MoveRightClick, FTextId + 9);
    for (QAction* a : {tbMoveUp, tbMoveDown, tbMoveLeft, tbMoveRight})
        a->setVisible(AVisible);
}

void TqvFolderSidePanel::LogMove(const char* AButton) const
{
    // An empty log name turns logging off for the panel.
    if (!FLogName.isEmpty())
        AddToActionLog(QString::fromLatin1(AButton) + QStringLiteral(" button clicked in ") + FLogName);
}

void TqvFolderSidePanel::MoveUpClick()
{
    LogMove("Move Up");
    MoveSelectedRowsUp(FFolderList);
}

void TqvFolderSidePanel::MoveDownClick()
{
    LogMove("Move Down");
    MoveSelectedRowsDown(FFolderList);
}

void TqvFolderSidePanel::MoveLeftClick()
{
    LogMove("Move Left");
    MoveSelectedRowsLeft(FFolderList);
}

void TqvFolderSidePanel::MoveRightClick()
{
    LogMove("Move Right");
    MoveSelectedRowsRight(FFolderList);
}

// The missing job is reported here, so on false the caller just stops.
bool TqvFolderSidePanel::AskNewFolderName(const QString& ACaption, QString& AName)
{
    if (!OpenJob()) {
        DialogService()->MessageDlg(gsNoJobOpen, mtError, mbOK);
        return false;
    }
    return DialogService()->InputQuery(ACaption, QStringLiteral("Enter a name for the new folder:"), AName);
}

void TqvFolderSidePanel::DeleteListed(TqvSimpleTreeObjectList* AList)
{
    AList->RemoveChildObjects();
    BeginMonitorList(AList);
    try {
        // Runs from the end, so an entry that drops out of the list on deletion does not shift
        // those still to come.
        for (int i = AList->Count() - 1; i >= 0; --i)
            if (TqvTreeObject* o = AList->GetItem(i))
                o->Delete();
    } catch (...) {
        EndMonitorList(AList);
        throw;
    }
    EndMonitorList(AList);
}

void TqvFolderSidePanel::Localize()
{
    TqvTreeSidePanel::Localize();
    setWindowTitle(rs(FTextId, FFolderName));
    LocalizeToolTips();
    if (FSearch.Label)
        FSearch.Label->setText(rs(FTextId + 5, QStringLiteral("Search: ")));
}

// Looked up by path on each call rather than cached; null when there is no root or no such folder.
TqvTreeObject* TqvFolderSidePanel::ListedFolder() const
{
    TqvTreeObject* root = RootObject();
    return root ? root->FindObject(QStringLiteral("\\Job\\") + FFolderName) : nullptr;
}

void TqvFolderSidePanel::Refill()
{
    if (DeferWhileUpdating())
        return;
    // The objects of a closed job go away: no row may outlive them.
    TqvTreeObject* folder = OpenJob() ? ListedFolder() : nullptr;
    RefillSidebarTree(FFolderList, FSearchMarks, folder, FSearch.Edit->text(), FRowsShowSelection);
    // Reached only after a real refill, not when the request was deferred.
    Refilled();
}

void TqvFolderSidePanel::AliasLinked(TqvAlias* AAlias)
{
    TqvTreeSidePanel::AliasLinked(AAlias);
    // The null test matters: without it, a null alias would match a null Job().
    if (AAlias && AAlias == Job())
        Refill();
}

void TqvFolderSidePanel::AliasUnLinked(TqvAlias* AAlias)
{
    TqvTreeSidePanel::AliasUnLinked(AAlias);
    if (AAlias && AAlias == Job())
        Refill();
}

void TqvFolderSidePanel::ObjectAdded(TqvObject* AObject)
{
    TqvTreeSidePanel::ObjectAdded(AObject);
    TqvTreeObject* o = AsTreeObject(AObject);
    // Objects still loading get no row of their own here; a later Refill picks them up.
    if (!o || !OpenJob() || o->Loading() || o->GetTreeLoading())
        return;
    TqvTreeObject* folder = ListedFolder();
    if (!folder)
        return;
    // The folder itself appeared: the list shows its children.
    if (o == folder) {
        Refill();
        return;
    }
    FolderObjectAdded(o, folder);
}

// Does not ask for an open job or the listed folder, so the list hears of removals even while a
// job is closing.
void TqvFolderSidePanel::ObjectRemoved(TqvObject* AObject)
{
    TqvTreeSidePanel::ObjectRemoved(AObject);
    if (TqvTreeObject* o = AsTreeObject(AObject))
        FFolderList->TreeObjectRemoved(o);
}

void TqvFolderSidePanel::ObjectChanged(TqvObject* AObject)
{
    TqvTreeSidePanel::ObjectChanged(AObject);
    if (TqvTreeObject* o = AsTreeObject(AObject))
        FFolderList->TreeObjectChanged(o);
}

void TqvFolderSidePanel::ObjectOrderChanged(TqvObject* AObject)
{
    TqvTreeSidePanel::ObjectOrderChanged(AObject);
    if (TqvTreeObject* o = AsTreeObject(AObject))
        FFolderList->TreeObjectOrderChanged(o);
}

void TqvFolderSidePanel::DoBeginUpdate()
{
    TqvTreeSidePanel::DoBeginUpdate();
    // FListFrozen records that painting was stopped here, so DoEndUpdate turns it back on only in
    // that case.
    if (!FFrozenWhileUpdating || Destroying() || FListFrozen)
        return;
    // A rebuild of the model would forget what is expanded, selected and
    // focused: the rows stay and only the painting stops.
    FListFrozen = true;
    FFolderList->setUpdatesEnabled(false);
}

void TqvFolderSidePanel::DoEndUpdate()
{
    TqvTreeSidePanel::DoEndUpdate();
    if (FListFrozen) {
        FListFrozen = false;
        FFolderList->setUpdatesEnabled(true);
    }
    // Independent of the freezing: panels that keep painting during updates also have their refill
    // deferred.
    if (TakeDeferred())
        Refill();
}

void TqvFolderSidePanel::RefreshForm()
{
    TqvTreeSidePanel::RefreshForm();
    Refill();
}

// Acts only if the base class left the key unhandled, this form is active and Shift, Alt and Ctrl
// are up. The three keys then count as handled whatever their command does.
void TqvFolderSidePanel::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    TqvTreeSidePanel::ProcessKeyDown(AKey, AShift, Handled);
    if (Handled || TqvFormList::ActiveForm() != this || (AShift & (ssShift | ssAlt | ssCtrl)) != 0)
        return;
    switch (AKey) {
    case qvKeys::VK_INSERT: InsertKeyCommand(); break;
    case qvKeys::VK_DELETE: DeleteKeyCommand(); break;
    // Function key codes are consecutive, so this is F2.
    case qvKeys::VK_F1 + 1: PropertiesKeyCommand(); break;
    default: return;
    }
    Handled = true;
}
