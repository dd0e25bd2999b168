/*
 * Shows the objects below the Plugins folder in a tree with a search box and lets the user add,
 * edit, delete and run them. A single form exists at a time, held in a guarded pointer. The tree
 * is filled by marking the model objects first and then building nodes from the marks, so the
 * marks left in each object's Tag are shared state that the next fill overwrites. Model
 * notifications keep the nodes current between fills. The buttons that create or delete open a
 * change group first and post it on every way out.
 */
#include "scripting/plugins/gui/PluginManagerForm.h"

#include "base/gui/qvFormWindows.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvValue.h"
#include "scripting/plugins/qvPlugins.h"
#include "shell/MainUnit.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Turns null by itself when the form is destroyed, which is how Execute knows that it must build a
// new one.
QPointer<TPluginManagerForm> FPluginManagerForm;

// Path from the root. Its last part must stay the same as the name Placement creates, otherwise a
// newly made folder would not be found here.
const QString cPluginsPath = QStringLiteral("\\Plugins");

// The search marks kept in the objects' Tag.
enum { cHidden = 0, cShown = 1, cMatch = 2 };

int markOf(const TqvTreeObject* AObject)
{
    // A Tag that holds no integer counts as hidden, so an object that was not marked yet is left
    // out.
    return VarToIntDef(AObject->Tag, cHidden);
}

void setMark(TqvTreeObject* AObject, int AMark) { AObject->Tag = Value(int32_t(AMark)); }

// Every object below AObject, depth first; child lists not read yet are
// read on the way.
void forSubtree(TqvTreeObject* AObject, const std::function<void(TqvTreeObject*)>& AStep)
{
    // Must come before Items() is read, otherwise children that are not loaded yet would be passed
    // over.
    AObject->ChildListNeeded();
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        // The step runs on an object before its descendants. The search relies on this: a match
        // marks its whole subtree, and the later visit to those descendants leaves the mark alone
        // when their own names do not match.
        AStep(child);
        forSubtree(child, AStep);
    }
}

// Looks the folder up afresh on each call instead of keeping a pointer, so a folder that was
// deleted or created meanwhile is handled. Null without a root or without the folder.
TqvTreeObject* pluginsFolderAt()
{
    TqvTreeObject* root = Root();
    return root ? root->FindObject(cPluginsPath) : nullptr;
}
}

TPluginManagerForm::TPluginManagerForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Window)
{
    setObjectName(QStringLiteral("PluginManagerForm"));
    setWindowTitle(QStringLiteral("Tools Manager"));
    CloseOnEscape(this);
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Builds one toolbar button. The click handler is passed as a member pointer and called on
    // this form; the object name stays fixed while the text is replaced by Localize.
    auto add = [this](const char* AName, QStyle::StandardPixmap AIcon, const QString& AText, void (TPluginManagerForm::*AClick)()) {
        QAction* a = Toolbar->addAction(style()->standardIcon(AIcon), AText);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AText);
        connect(a, &QAction::triggered, this, [this, AClick] { (this->*AClick)(); });
        return a;
    };
    btnAddFolder = add("btnAddFolder", QStyle::SP_FileDialogNewFolder, QStringLiteral("New Folder"),
                       &TPluginManagerForm::btnAddFolderClick);
    btnNew = add("btnNew", QStyle::SP_FileIcon, QStringLiteral("New"), &TPluginManagerForm::btnNewClick);
    btnProperties = add("btnProperties", QStyle::SP_FileDialogDetailedView, QStringLiteral("Properties"),
                        &TPluginManagerForm::btnPropertiesClick);
    btnDelete = add("btnDelete", QStyle::SP_TrashIcon, QStringLiteral("Delete"), &TPluginManagerForm::btnDeleteClick);
    btnExecute = add("btnExecute", QStyle::SP_MediaPlay, QStringLiteral("Execute"), &TPluginManagerForm::btnExecuteClick);
    layout->addWidget(Toolbar);

    auto* search = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Search: "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setClearButtonEnabled(true);
    search->addWidget(Label1);
    search->addWidget(Edit1, 1);
    layout->addLayout(search);

    cxTreeList1 = new TqvcxTreeList(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->BeginLayoutLoad();
    cxColumnName = cxTreeList1->AddColumn(QStringLiteral("Name"));
    cxColumnName->Name = QStringLiteral("cxColumnName");
    cxTreeList1->EndLayoutLoad();
    cxTreeList1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing in place is off because a double click opens the properties instead.
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->SetShowPlusIfTreeObjectHasChildren(false);
    cxTreeList1->SetAllowDragMove(false);
    cxTreeList1->header()->setStretchLastSection(true);
    layout->addWidget(cxTreeList1, 1);

    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(cxTreeList1, &QAbstractItemView::doubleClicked, this, [this] { btnPropertiesClick(); });
}

TPluginManagerForm::~TPluginManagerForm()
{
    // Clears the pointer at the start of destruction, so Instance() no longer hands out a
    // half-destroyed form. The test leaves a pointer to another form untouched.
    if (FPluginManagerForm == this)
        FPluginManagerForm = nullptr;
}

TPluginManagerForm* TPluginManagerForm::Instance() { return FPluginManagerForm.data(); }

void TPluginManagerForm::Execute()
{
    if (!FPluginManagerForm) {
        FPluginManagerForm = TqvForm::Create<TPluginManagerForm>(MainForm);
        // Closing destroys the form, so the search text and the expanded nodes do not survive
        // until the next Execute.
        FPluginManagerForm->setAttribute(Qt::WA_DeleteOnClose);
        // Centred on the main window (on the screen without one).
        const QRect over = MainForm ? MainForm->frameGeometry()
                                    : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                                      : QRect());
        if (over.isValid()) {
            // Moves the centre, not the corner: a 560 by 480 form over a main window of 1000 by
            // 800 at (0, 0) lands at (220, 160).
            QRect r = FPluginManagerForm->frameGeometry();
            r.moveCenter(over.center());
            FPluginManagerForm->move(r.topLeft());
        }
    }
    FPluginManagerForm->show();
    FPluginManagerForm->raise();
    FPluginManagerForm->activateWindow();
}

void TPluginManagerForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // Show events come again whenever the form is hidden and shown; the log entry and the first
    // fill are wanted once.
    if (FShown)
        return;
    FShown = true;
    AddToActionLog(QStringLiteral("Plugin Manager Dialog Shown"));
    Edit1Change();
}

void TPluginManagerForm::closeEvent(QCloseEvent* AEvent)
{
    AddToActionLog(QStringLiteral("Plugin Manager Dialog Closed."));
    TqvForm::closeEvent(AEvent);
    // Checked after the base class has run, since it may refuse the close; the main window is
    // activated only when the form really closes.
    if (MainForm && AEvent->isAccepted())
        MainForm->activateWindow();
}

void TPluginManagerForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(20000, QStringLiteral("Tools Manager")));
    // The order of this list sets the text ids, counted up from 20001, and differs from the
    // toolbar order: New Folder 20001, Delete 20002, Execute 20003, New 20004, Properties 20005.
    // Inserting an entry in the middle shifts the ids of those after it.
    const QList<std::pair<QAction*, QString>> buttons{{btnAddFolder, QStringLiteral("New Folder")},
                                                      {btnDelete, QStringLiteral("Delete")},
                                                      {btnExecute, QStringLiteral("Execute")},
                                                      {btnNew, QStringLiteral("New")},
                                                      {btnProperties, QStringLiteral("Properties")}};
    int id = 20001;
    for (const auto& [button, text] : buttons) {
        const QString t = rs(id++, text);
        button->setText(t);
        button->setToolTip(t);
    }
    Label1->setText(rs(20006, QStringLiteral("Search: ")));
    cxTreeList1->SetColumnHeader(0, rs(20007, QStringLiteral("Name")));
}

// ---- Filling and searching -------------------------------------------------------------------

void TPluginManagerForm::Edit1Change()
{
    // During an update the change is only noted. However many edits arrive, DoEndUpdate then does
    // a single refill.
    if (IsUpdating()) {
        EditChangedWhileUpdating = true;
        return;
    }
    FillTree();
}

void TPluginManagerForm::FillTree()
{
    TqvTreeObject* folder = pluginsFolderAt();
    if (!folder) {
        cxTreeList1->Model()->Clear();
        return;
    }
    // An empty folder may just not be loaded yet, so it is read before the marking starts.
    if (folder->Items()->Count() == 0)
        folder->LoadTree();
    const QString text = Edit1->text();
    if (text.isEmpty()) {
        // Without a search text everything is shown but nothing counts as a match, so the tree
        // ends up collapsed.
        forSubtree(folder, [](TqvTreeObject* o) { setMark(o, cShown); });
    } else {
        // A full pass of its own: marks from the previous search must be gone before matches begin
        // to raise them.
        forSubtree(folder, [](TqvTreeObject* o) { setMark(o, cHidden); });
        forSubtree(folder, [&](TqvTreeObject* o) {
            if (!o->GetName().contains(text, Qt::CaseInsensitive))
                return;
            setMark(o, cMatch);
            forSubtree(o, [](TqvTreeObject* d) { setMark(d, cMatch); });
            // Ancestors up to the Plugins folder become visible so the match can be reached, but
            // one that is a match itself keeps the higher mark. For folder A holding B holding C,
            // searching "b" gives A 1, B 2 and C 2.
            for (TqvTreeObject* p = o->Parent(); p && p != folder; p = p->Parent())
                if (markOf(p) < cShown)
                    setMark(p, cShown);
        });
    }

    QList<TqvGuardedRef<TqvTreeObject>> expand;
    QList<TqvGuardedRef<TqvTreeObject>> selected;
    std::function<void(TqvcxTreeListNode*, TqvTreeObject*)> addChildren = [&](TqvcxTreeListNode* AParent,
                                                                              TqvTreeObject* AObject) {
        TqvTreeObjectList* items = AObject->Items();
        for (int i = 0; items && i < items->Count(); ++i) {
            TqvTreeObject* child = items->GetItem(i);
            const int mark = markOf(child);
            // Skipping a hidden object skips its whole subtree. No match is lost, because every
            // ancestor of a match was marked at least as shown.
            if (mark == cHidden)
                continue;
            TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(AParent, child);
            addChildren(node, child);
            // The selection is read from the object, since the old nodes were cleared just before.
            if (child->GetSelected())
                selected.append(child);
            if (mark == cMatch)
                expand.append(child);
        }
    };
    cxTreeList1->MyBeginUpdate();
    withFinally(
        [&] {
            cxTreeList1->Model()->Clear();
            addChildren(nullptr, folder);
        },
        [&] { cxTreeList1->MyEndUpdate(); });
    // Collapsing comes first, then selection and expansion are applied to the new nodes; the other
    // way round it would undo the expansion.
    cxTreeList1->collapseAll();
    for (const auto& o : std::as_const(selected))
        if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(o.Get()))
            cxTreeList1->SetNodeSelected(n, true);
    for (const auto& o : std::as_const(expand))
        if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(o.Get()))
            cxTreeList1->ExpandTo(n);
}

void TPluginManagerForm::DoBeginUpdate() { cxTreeList1->MyBeginUpdate(); }

void TPluginManagerForm::DoEndUpdate()
{
    cxTreeList1->MyEndUpdate();
    if (EditChangedWhileUpdating) {
        // Reset before the refill, so a change noted while the tree is being filled is not wiped
        // out afterwards.
        EditChangedWhileUpdating = false;
        FillTree();
    }
}

// ---- Following the model ------------------------------------------------------------------------

void TPluginManagerForm::ObjectAdded(TqvObject* AObject)
{
    TqvForm::ObjectAdded(AObject);
    auto* o = dynamic_cast<TqvTreeObject*>(AObject);
    // Notifications arrive for objects outside the Plugins folder too; those are ignored.
    TqvTreeObject* folder = o ? pluginsFolderAt() : nullptr;
    if (!folder || !o->HasAsParent(folder))
        return;
    cxTreeList1->TreeObjectAdded(o, folder);
}

void TPluginManagerForm::ObjectRemoved(TqvObject* AObject)
{
    TqvForm::ObjectRemoved(AObject);
    if (auto* o = dynamic_cast<TqvTreeObject*>(AObject))
        cxTreeList1->TreeObjectRemoved(o);
}

void TPluginManagerForm::ObjectChanged(TqvObject* AObject)
{
    TqvForm::ObjectChanged(AObject);
    auto* o = dynamic_cast<TqvTreeObject*>(AObject);
    if (!o)
        return;
    QList<TqvcxTreeListNode*> nodes;
    // An object may have more than one node, so all of them are collected and refreshed.
    cxTreeList1->Model()->GetAllWithTreeObject(o, nodes);
    for (TqvcxTreeListNode* n : nodes)
        cxTreeList1->UpdateNodeValues(n);
    if (!nodes.isEmpty())
        cxTreeList1->viewport()->update();
}

// ---- Buttons -------------------------------------------------------------------------------------

TqvTreeObject* TPluginManagerForm::Placement(TMoveAction& AMoveAction)
{
    // A focused folder takes the new object as its first child; anything else focused gets it as
    // the next sibling below.
    if (TqvTreeObject* focused = cxTreeList1->GetFocusedTreeObject()) {
        AMoveAction = focused->IsType(QStringLiteral("Folder")) ? maIntoTop : maBelow;
        return focused;
    }
    AMoveAction = maIntoTop;
    TqvTreeObject* root = Root();
    if (!root)
        return nullptr;
    // The children must be read before the search, or an existing Plugins folder could be missed
    // and a second one created. The result is null only without a root, when nothing is focused.
    root->ChildListNeeded();
    return root->Items()->FindOrNew(QStringLiteral("Plugins"), TqvFolder::StaticClass());
}

void TPluginManagerForm::btnAddFolderClick()
{
    AddToActionLog(QStringLiteral("Plugin Manager: New Folder clicked"));
    NewChangeGroup(QStringLiteral("New Plugin Folder"));
    withFinally(
        [&] {
            TMoveAction action = maIntoTop;
            TqvTreeObject* target = Placement(action);
            // Returning here still runs the PostChanges below, so the opened group does not stay
            // open.
            if (!target)
                return;
            TqvTreeObject* folder = TqvTreeObject::NewAt(TqvFolder::StaticClass(), target, QStringLiteral("Folder"),
                                                         QStringLiteral("New Folder"), action);
            cxTreeList1->SetFocusedTreeObject(folder);
        },
        [] { PostChanges(); });
}

void TPluginManagerForm::btnNewClick()
{
    AddToActionLog(QStringLiteral("Plugin Manager: New clicked"));
    NewChangeGroup(QStringLiteral("New Plugin"));
    withFinally(
        [&] {
            TMoveAction action = maIntoTop;
            TqvTreeObject* target = Placement(action);
            if (!target)
                return;
            TqvTreeObject* plugin = TqvTreeObject::NewAt(TqvPlugin::StaticClass(), target, QStringLiteral("Plugin"),
                                                         QStringLiteral("New Plugin"), action);
            if (!plugin)
                return;
            cxTreeList1->SetFocusedTreeObject(plugin);
            // The "OnNew" script, else the properties dialog; a plugin that
            // is not accepted there is deleted again.
            bool handled = false;
            // The plugin may be deleted by the time this returns, so the pointer must not be used
            // after it.
            plugin->DoOnNew(handled, QStringLiteral("Plugin Manager"), false, true);
        },
        [] { PostChanges(); });
}

void TPluginManagerForm::btnPropertiesClick()
{
    if (TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject())
        o->DoEdit(QStringLiteral("PluginManager"));
}

void TPluginManagerForm::btnDeleteClick()
{
    // Asked before the change group opens: a No leaves no empty group that
    // later changes would join.
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to delete all of the selected objects?"),
                                    mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    AddToActionLog(QStringLiteral("Plugin Manager: Delete clicked"));
    NewChangeGroup(cgsDeletePlugins);
    PushCursor(crHourGlass);
    // Fetched once, so that the begin and end of the update go to the same list, or to none.
    TqvFormList* forms = FormList();
    if (forms)
        forms->BeginUpdate();
    withFinally(
        [&] {
            TqvSimpleTreeObjectList list;
            // The objects are copied out before selection and focus are cleared, as the list is
            // the only record of them from then on.
            cxTreeList1->GetSelectedTreeObjects(&list);
            cxTreeList1->clearSelection();
            cxTreeList1->SetFocusedNode(nullptr);
            list.RemoveChildObjects();
            // Deleting one object can take others in the list with it. A guarded reference then
            // gives null and that entry is skipped.
            QList<TqvGuardedRef<TqvTreeObject>> doomed;
            for (int i = 0; i < list.Count(); ++i)
                doomed.append(list.GetItem(i));
            // Runs from last to first, for three objects 2, 1, 0. The signed index starts at -1
            // for an empty list, so the loop does not run.
            for (qsizetype i = doomed.size() - 1; i >= 0; --i)
                if (TqvTreeObject* o = doomed[i].Get())
                    o->Delete();
        },
        [&] {
            // Runs even when a deletion throws, so the forms do not stay locked and the hourglass
            // does not remain.
            if (forms)
                forms->EndUpdate();
            PostChanges();
            PopCursor();
        });
}

void TPluginManagerForm::btnExecuteClick()
{
    TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
    // Folders and other types have nothing to run, so they leave before the click is logged.
    if (!o || !o->IsType(QStringLiteral("Plugin")))
        return;
    AddToActionLog(QStringLiteral("Plugin Manager: Execute clicked: ") + o->GetName());
    // A plugin runs through the script in its Run property, with no parameters and its result
    // dropped. Without that property nothing happens.
    if (TqvProperty* run = o->Properties()->ByName(QStringLiteral("Run"))) {
        Value ignored;
        run->ExecuteScript(QStringList(), ignored);
    }
}
