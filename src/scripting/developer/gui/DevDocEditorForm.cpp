/*
 * Builds a modal editor for a tree of documentation items kept in the model below one folder.
 * Choosing a node fills the edits from the item's properties and renders an HTML page, which is
 * shown in the preview and stored back on the item. Model changes pass through Edit, which opens
 * one change group and lets nested changes join it. Three flags steer the control flow: FFilling
 * silences the edits while code fills them, FFocusHandling silences the tree while it is rebuilt,
 * and FModified locks the tree until edits are saved or dropped.
 */
#include "scripting/developer/gui/DevDocEditorForm.h"

#include "scripting/developer/gui/qvStyledSourceHTML.h"
#include "scripting/gui/qvScriptLexers.h"

#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvTextProperty.h"
#include "shell/qvCommandFailure.h"
#include "shell/qvcxTreeList.h"

#include <Qsci/qsciscintilla.h>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// Most of these strings are keys into stored data: property names, plus the name and the type of
// the top folder. They are therefore kept out of localization, and changing one would make
// existing items look as if they lacked that property or folder.
const QString cDevelopers = QStringLiteral("Developers");
const QString cDevelopment = QStringLiteral("Development");
const QString cDeclaration = QStringLiteral("Declaration");
const QString cHelpString = QStringLiteral("Help String");
const QString cSourceCode = QStringLiteral("Source Code");
const QString cHTMLSource = QStringLiteral("HTMLSource");
const QString cFormLayout = QStringLiteral("Form Layout");
const QString cEditGroup = QStringLiteral("Documentation Edit");

// The input layout of a new item, one line.
const QString cNewItemLayout =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><Items><Item Name=\"Name\" Order=\"0\"/>"
                   "<Item Name=\"Declaration\" Order=\"1\"/><Item Name=\"Help String\" Order=\"2\"/>"
                   "<Item Name=\"Source Code\" Order=\"3\"/></Items>");

// Adds an empty property and marks it as input. Returns null when the property list makes none, so
// a caller that uses the result must check it.
TqvProperty* newInput(TqvTreeObject* AObject, TqvClass AClass, const QString& AName)
{
    TqvProperty* p = AObject->Properties()->New(AClass, AName, QString());
    if (!p)
        return nullptr;
    p->SetIsInput(true);
    // One function serves all the property classes; only a script property has a script type to
    // set, and the cast skips the others.
    if (auto* script = dynamic_cast<TqvScriptProperty*>(p))
        script->SetScriptType(sptMethod);
    return p;
}

// The three input properties of an item and their kinds.
struct TInputKind
{
    const QString* Name;
    // A function pointer, so that the class is asked for when a property is made and not while
    // this table is being initialized.
    TqvClass (*Class)();
};
// Drives both the check and the repair below. Save uses these three names without a null check, so
// an entry removed here must go from Save as well. AddItem creates the same three by its own calls
// and has to be kept in step.
const TInputKind cInputs[] = {
    {&cDeclaration, &TqvTextProperty::StaticClass},
    {&cHelpString, &TqvMemoProperty::StaticClass},
    {&cSourceCode, &TqvScriptProperty::StaticClass},
};

// Only looks and changes nothing, so ShowItem can find out whether it needs a change group before
// it opens one.
bool lacksInput(TqvTreeObject* AObject)
{
    for (const TInputKind& k : cInputs)
        if (!AObject->Properties()->ByName(*k.Name))
            return true;
    return false;
}

// Properties that exist are left as they are, so a repeated call does no harm. It changes the
// model: call it inside Edit.
void makeMissingInputs(TqvTreeObject* AObject)
{
    for (const TInputKind& k : cInputs)
        if (!AObject->Properties()->ByName(*k.Name))
            newInput(AObject, k.Class(), *k.Name);
}
}

// ---- Construction ------------------------------------------------------------------------------------

TDevDocEditorForm::TDevDocEditorForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("DevDocEditorForm"));
    setWindowTitle(QStringLiteral("Documentation Editor"));
    resize(1000, 700);
    auto* outer = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split);

    // Left: the tree above the preview.
    auto* left = new QSplitter(Qt::Vertical, split);
    tlDeveloper = new TqvcxTreeList(left);
    tlDeveloper->setObjectName(QStringLiteral("tlDeveloper"));
    tlDeveloper->SetAllowDragMove(false);
    tlDeveloper->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlDeveloper->setSelectionMode(QAbstractItemView::SingleSelection);
    tlDeveloper->setContextMenuPolicy(Qt::CustomContextMenu);
    tlDeveloper->SetShowPlusIfTreeObjectHasChildren(false);
    tlDeveloper->BeginLayoutLoad();
    tlDeveloper->AddColumn(QStringLiteral("Name"))->Customizable = false;
    tlDeveloper->EndLayoutLoad();
    tlDeveloper->header()->setStretchLastSection(true);
    left->addWidget(tlDeveloper);
    // Help texts may come with plugin packages: the preview shows rich text
    // and runs nothing, nor follows links.
    devhtml = new QTextBrowser(left);
    devhtml->setObjectName(QStringLiteral("devhtml"));
    devhtml->setOpenLinks(false);
    devhtml->setOpenExternalLinks(false);
    left->addWidget(devhtml);
    split->addWidget(left);

    // Right: the edits and the buttons.
    auto* right = new QWidget(split);
    auto* grid = new QVBoxLayout(right);
    lblName = new QLabel(QStringLiteral("Name"), right);
    devNameEdit = new QLineEdit(right);
    devNameEdit->setObjectName(QStringLiteral("devNameEdit"));
    lblDeclaration = new QLabel(QStringLiteral("Declaration"), right);
    devDeclarationEdit = new QLineEdit(right);
    devDeclarationEdit->setObjectName(QStringLiteral("devDeclarationEdit"));
    lblHelpString = new QLabel(QStringLiteral("Help String (Can contain HTML Tags)"), right);
    devHelpStringedit = new QPlainTextEdit(right);
    devHelpStringedit->setObjectName(QStringLiteral("devHelpStringedit"));
    lblSourceCode = new QLabel(QStringLiteral("Source Code"), right);
    devSourcememo = new QsciScintilla(right);
    devSourcememo->setObjectName(QStringLiteral("devSourcememo"));
    // Without this QScintilla treats its text as Latin-1, and characters outside that set would be
    // lost between the memo and the property.
    devSourcememo->setUtf8(true);
    devSourcememo->setLexer(new TqvPascalLexer(devSourcememo));
    devSourcememo->setMarginWidth(0, 0);
    devSourcememo->setMarginWidth(1, 0);
    devSourcememo->setMarginWidth(2, 0);
    devSourcememo->setWrapMode(QsciScintilla::WrapNone);
    for (QWidget* w : std::initializer_list<QWidget*>{lblName, devNameEdit, lblDeclaration, devDeclarationEdit,
                                                      lblHelpString})
        grid->addWidget(w);
    grid->addWidget(devHelpStringedit, 1);
    grid->addWidget(lblSourceCode);
    grid->addWidget(devSourcememo, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Save"), right);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), right);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClose = new QPushButton(QStringLiteral("&Close"), right);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnSave, btnCancel, btnClose}) {
        // In a Qt dialog, Enter in a line edit can press an auto-default button; with this off,
        // Enter does not save or cancel by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    // Typing in any edit marks the edits modified.
    const auto typed = [this] {
        // The two multi-line edits emit textChanged for changes made by code too, unlike
        // textEdited of the line edits. Without the test, showing an item would mark it modified
        // and lock the tree.
        if (!FFilling)
            SetModified(true);
    };
    connect(devNameEdit, &QLineEdit::textEdited, this, typed);
    connect(devDeclarationEdit, &QLineEdit::textEdited, this, typed);
    connect(devHelpStringedit, &QPlainTextEdit::textChanged, this, typed);
    connect(devSourcememo, &QsciScintilla::textChanged, this, typed);

    connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { Save(); }); });
    // Cancel is a plain reload: ShowItem overwrites the edits with the stored formulas and clears
    // the modified state.
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { ShowItem(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    // Moving to another node cannot drop pending edits, because the tree is disabled while
    // FModified is set.
    connect(tlDeveloper->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (FFocusHandling)
            Guarded([this] { ShowItem(); });
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // AKind is not a caption and stays untranslated: "Topic" leads AddItem to the group
    // "Settings.Developer.NewTopic" and the name "New Topic", and UpdatePopupMenu compares item
    // types with the same words.
    const auto adder = [this](const QString& ACaption, const QString& AKind) {
        QAction* a = PopupMenu1->addAction(ACaption);
        connect(a, &QAction::triggered, this, [this, AKind] { Guarded([this, AKind] { AddItem(AKind); }); });
        return a;
    };
    miAddHelp = adder(QStringLiteral("&Add Help"), QStringLiteral("Help"));
    miAddHelpTopic = adder(QStringLiteral("&Add Help Topic"), QStringLiteral("Topic"));
    miAddObject = adder(QStringLiteral("&Add Object"), QStringLiteral("Object"));
    miAddFunction = adder(QStringLiteral("&Add Function"), QStringLiteral("Function"));
    miAddProcedure = adder(QStringLiteral("&Add Procedure"), QStringLiteral("Procedure"));
    miAddEvent = adder(QStringLiteral("&Add Event"), QStringLiteral("Event"));
    miAddProperty = adder(QStringLiteral("&Add Property"), QStringLiteral("Property"));
    PopupMenu1->addSeparator();
    miDelete = PopupMenu1->addAction(QStringLiteral("&Delete"));
    connect(miDelete, &QAction::triggered, this, [this] { Guarded([this] { DeleteItem(); }); });
    miRefresh = PopupMenu1->addAction(QStringLiteral("&Refresh"));
    connect(miRefresh, &QAction::triggered, this, [this] { Guarded([this] { LoadDevelopment(); }); });
    // The entries depend on the focused item, so they are worked out anew each time the menu
    // opens.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { UpdatePopupMenu(); });
    connect(tlDeveloper, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { PopupMenu1->popup(tlDeveloper->viewport()->mapToGlobal(APos)); });

    // Set before loading, so that Save and Cancel start out disabled even if the load ends early.
    SetModified(false);
    Guarded([this] { LoadDevelopment(); });
}

TDevDocEditorForm::~TDevDocEditorForm() = default;

void TDevDocEditorForm::Execute()
{
    std::unique_ptr<TDevDocEditorForm> form(TqvForm::Create<TDevDocEditorForm>());
    form->ShowModal();
}

// Commands started by buttons, the menu or the tree run through here, so that a failure is dealt
// with in one place and not thrown through Qt's signal code.
void TDevDocEditorForm::Guarded(const std::function<void()>& ACommand)
{
    RunShowingFailure(ACommand);
}

// Runs a change in a named change group. When a group is already open the change just joins it and
// AName is ignored: AddItem focuses its new node, which runs ShowItem and StoreHTMLSource, and
// their changes land in AddItem's group.
void TDevDocEditorForm::Edit(const QString& AName, const std::function<void()>& AChange)
{
    if (FInGroup) {
        AChange();
        return;
    }
    // Restored on an exception as well; a flag left set would make later edits run without a
    // group.
    const QScopedValueRollback<bool> inGroup(FInGroup, true);
    InCommandGroup(AName, AChange);
}

void TDevDocEditorForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(40100, QStringLiteral("Documentation Editor")));
    lblDeclaration->setText(rs(40101, QStringLiteral("Declaration")));
    lblHelpString->setText(rs(40102, QStringLiteral("Help String (Can contain HTML Tags)")));
    lblSourceCode->setText(rs(40103, QStringLiteral("Source Code")));
    btnSave->setText(rs(35, QStringLiteral("Save")));
    btnCancel->setText(rs(11, QStringLiteral("Cancel")));
    btnClose->setText(rs(19, QStringLiteral("&Close")));
    lblName->setText(rs(50, QStringLiteral("Name")));
    tlDeveloper->SetColumnHeader(0, rs(50, QStringLiteral("Name")));
}

// Keeps the flag, the two buttons and the tree in step. Assigning FModified directly would leave
// the tree usable while edits are pending.
void TDevDocEditorForm::SetModified(bool AValue)
{
    FModified = AValue;
    btnSave->setEnabled(AValue);
    btnCancel->setEnabled(AValue);
    // Pending edits belong to the focused item: no other one can be chosen.
    tlDeveloper->setEnabled(!AValue);
}

// Null when no node is focused; callers test for it.
TqvTreeObject* TDevDocEditorForm::FocusedObject() const { return tlDeveloper->GetFocusedTreeObject(); }

// ---- The tree --------------------------------------------------------------------------------------------

void TDevDocEditorForm::AddNodes(TqvcxTreeListNode* ANode, TqvTreeObject* AObject)
{
    // Walks the items depth first and makes a node for each. The child list of AObject must be
    // ready on entry: LoadDevelopment sees to that for the top folder, and the loop loads each
    // child before descending into it. The list itself may be null.
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        if (!child->Loaded())
            child->Load();
        child->ChildListNeeded();
        AddNodes(tlDeveloper->Model()->AddNode(ANode, child), child);
    }
}

// Rebuilds the whole tree from the model, first creating the top folder or correcting its type
// where needed. Used on opening and by Refresh.
void TDevDocEditorForm::LoadDevelopment()
{
    TqvcxTreeListNode* first = nullptr;
    {
        // Clearing and refilling the tree moves the current node, and each move would run ShowItem
        // on a half-built tree.
        const QScopedValueRollback<bool> noFocusHandling(FFocusHandling, false);
        tlDeveloper->selectionModel()->clear();
        tlDeveloper->Model()->Clear();
        TqvTreeObject* root = RootObject();
        if (!root)
            return;
        TqvTreeObject* developers = root->Items()->ByName(cDevelopers);
        // A folder that was found must be loaded before its Type is read below and its children
        // are walked.
        if (developers && !developers->Loaded()) {
            developers->Load();
            developers->LoadChildrenList();
        }
        // Dereferences developers, so both uses test the pointer first.
        const auto typeWrong = [&] {
            return developers->Properties()->GetFormula(QStringLiteral("Type")) != cDevelopment;
        };
        // The group is opened only if there is something to put right, so an ordinary load changes
        // nothing. A missing folder passes both steps inside: it is created, then given its type.
        if (!developers || typeWrong())
            Edit(cEditGroup, [&] {
                if (!developers)
                    developers = TqvTreeObject::New<TqvFolder>(root, false, QString(), cDevelopers);
                if (developers && typeWrong())
                    developers->Properties()->SetValue(QStringLiteral("Type"), Value(cDevelopment),
                                                       TqvTypeProperty::StaticClass(), QStringLiteral("Item"));
            });
        if (!developers)
            return;
        tlDeveloper->MyBeginUpdate();
        // Ends the update even if a node fails to load; otherwise the tree would stay frozen.
        withFinally(
            [&] {
                first = tlDeveloper->Model()->AddNode(nullptr, developers);
                AddNodes(first, developers);
            },
            [&] { tlDeveloper->MyEndUpdate(); });
        // Only the top node is opened; deeper levels stay folded. Focus is set while its handler
        // is off, so the item is shown once, by the call after the block.
        tlDeveloper->expand(tlDeveloper->IndexOfNode(first));
        if (first)
            tlDeveloper->SetFocusedNode(first);
    }
    ShowItem();
}

// ---- Showing and saving an item ---------------------------------------------------------------------

void TDevDocEditorForm::ShowItem()
{
    {
        // Covers the clearing as well as the filling, since both fire the change signals.
        const QScopedValueRollback<bool> filling(FFilling, true);
        devNameEdit->clear();
        devDeclarationEdit->clear();
        devHelpStringedit->clear();
        devSourcememo->clear();
        devhtml->clear();
        TqvTreeObject* o = FocusedObject();
        if (!o) {
            SetModified(false);
            return;
        }
        // Tests for missing inputs itself because it runs both inside a group and without one; in
        // the second case the test fails and nothing is created.
        const auto show = [&] {
            if (lacksInput(o))
                makeMissingInputs(o);
            devNameEdit->setText(o->GetName());
            devDeclarationEdit->setText(o->Properties()->GetFormula(cDeclaration));
            devHelpStringedit->setPlainText(o->Properties()->GetFormula(cHelpString));
            devSourcememo->setText(o->Properties()->GetFormula(cSourceCode));
            // Must come last: the page is composed from the edits, which have to hold this item's
            // texts by now.
            LoadHTML(devHelpStringedit->toPlainText());
        };
        // Viewing changes the item only when it lacks a property or its
        // stored page is out of date: then in a group of its own.
        if (lacksInput(o))
            Edit(cEditGroup, show);
        else
            show();
    }
    // The edits were silent while being filled, so the flag has to be reset by hand; after Cancel
    // it is still set at this point.
    SetModified(false);
}

void TDevDocEditorForm::Save()
{
    TqvTreeObject* o = FocusedObject();
    if (!o)
        return;
    // Name, formulas and the stored page change in one group, so they belong to a single step.
    Edit(cEditGroup, [&] {
        o->SetName(devNameEdit->text());
        // Has to precede the three lines below, which use the looked-up properties directly.
        makeMissingInputs(o);
        o->Properties()->ByName(cDeclaration)->SetFormula(devDeclarationEdit->text());
        o->Properties()->ByName(cHelpString)->SetFormula(devHelpStringedit->toPlainText());
        o->Properties()->ByName(cSourceCode)->SetFormula(devSourcememo->text());
        LoadHTML(devHelpStringedit->toPlainText());
    });
    // Reached only when the group succeeded; after an exception the edits stay pending and the
    // tree stays locked.
    SetModified(false);
    // The name may have changed, and the tree still shows the old one.
    if (TqvcxTreeListNode* n = tlDeveloper->FocusedNode())
        n->UpdateValues();
}

// Tells whether the form may close. Yes saves first, No drops the edits, and any other answer,
// such as Cancel, keeps the form open.
bool TDevDocEditorForm::CanClose()
{
    if (!FModified)
        return true;
    switch (DialogService()->MessageDlg(QStringLiteral("Save Changes?"), mtConfirmation, mbYes | mbNo | mbCancel)) {
    case mrYes:
        Save();
        return true;
    case mrNo:
        return true;
    default:
        return false;
    }
}

// The Close button gets here too, since close() sends this event, so the question about unsaved
// changes is asked in one place.
void TDevDocEditorForm::closeEvent(QCloseEvent* AEvent)
{
    bool close = true;
    Guarded([&] { close = CanClose(); });
    if (!close) {
        AEvent->ignore();
        return;
    }
    TqvForm::closeEvent(AEvent);
}

// ---- The preview ----------------------------------------------------------------------------------------

QString TDevDocEditorForm::LoadHTML(const QString& AHelpText)
{
    // Composes the page from the edits and not from the model, so that Save and ShowItem get a
    // page matching what is on screen.
    devhtml->clear();
    const QString name = devNameEdit->text();
    QString page = QStringLiteral("<HTML><HEAD><TITLE>") + name
                   + QStringLiteral("</TITLE></HEAD><BODY><P><FONT SIZE=4 COLOR=BLUE><b>") + name
                   + QStringLiteral("</B></FONT></P><P>");
    const QString declaration = devDeclarationEdit->text();
    // Without a declaration the whole line is left out and the help text follows the name at once.
    if (devDeclarationEdit->isEnabled() && !declaration.isEmpty())
        page += QStringLiteral("<B>Declaration:</B>&nbsp;&nbsp;<I>") + declaration + QStringLiteral("</I><BR>");
    // Inserted as typed, because the help text may contain HTML tags of its own.
    page += AHelpText + QStringLiteral("</P>");
    // The coloured source is made in memory: the clipboard keeps what the
    // user put there.
    if (!devSourcememo->text().isEmpty())
        page += QStringLiteral("<P><B>Source Code:</B>") + StyledSourceHTML(devSourcememo) + QStringLiteral("</P>");
    page += QStringLiteral("</BODY></HTML>");
    devhtml->setHtml(page);
    // With no focused item the page is shown but stored nowhere.
    if (TqvTreeObject* o = FocusedObject())
        StoreHTMLSource(o, page);
    return page;
}

void TDevDocEditorForm::StoreHTMLSource(TqvTreeObject* AObject, const QString& APage)
{
    TqvProperty* p = AObject->Properties()->ByName(cHTMLSource);
    // Keeps mere viewing from changing the model: the first visit to an item stores its page, and
    // a second visit finds the same text and stops here.
    if (p && p->GetFormula() == APage)
        return;
    Edit(cEditGroup, [&] {
        AObject->BeginUpdate();
        withFinally(
            [&] {
                TqvProperty* prop = AObject->Properties()->ByName(cHTMLSource);
                if (!prop)
                    prop = AObject->Properties()->New(TqvMemoProperty::StaticClass(), cHTMLSource, QString());
                prop->SetFormula(APage);
            },
            [&] { AObject->EndUpdate(); });
    });
}

// ---- Adding and deleting --------------------------------------------------------------------------------

void TDevDocEditorForm::UpdatePopupMenu()
{
    for (QAction* a : {miAddHelp, miAddHelpTopic, miAddObject})
        a->setVisible(false);
    TqvTreeObject* o = FocusedObject();
    // The types nest: Development takes Help, Help takes Topic, and Topic takes objects, functions
    // and procedures. An Object takes those three as well, plus events and properties. With no
    // focused item, no Add entry is shown.
    const QString type = o ? o->ItemType() : QString();
    miAddHelp->setVisible(type == cDevelopment);
    miAddHelpTopic->setVisible(type == QLatin1String("Help"));
    miAddObject->setVisible(type == QLatin1String("Topic") || type == QLatin1String("Object"));
    miAddFunction->setVisible(miAddObject->isVisible());
    miAddProcedure->setVisible(miAddObject->isVisible());
    miAddEvent->setVisible(type == QLatin1String("Object"));
    miAddProperty->setVisible(type == QLatin1String("Object"));
}

// Creates an item of the given kind below the focused node and leaves it ready for naming.
void TDevDocEditorForm::AddItem(const QString& AKind)
{
    TqvcxTreeListNode* node = tlDeveloper->FocusedNode();
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    if (!o)
        return;
    Edit(QStringLiteral("Settings.Developer.New") + AKind, [&] {
        TqvTreeObject* item =
            TqvTreeObject::New<TqvItem>(o, false, AKind, QStringLiteral("New ") + AKind);
        if (!item)
            return;
        item->BeginUpdate();
        withFinally(
            [&] {
                TqvPropertyList* props = item->Properties();
                // Made without newInput, since this page is generated by LoadHTML and is not
                // something the user enters.
                props->New(TqvMemoProperty::StaticClass(), cHTMLSource, QString());
                newInput(item, TqvScriptProperty::StaticClass(), cSourceCode);
                newInput(item, TqvMemoProperty::StaticClass(), cHelpString);
                newInput(item, TqvTextProperty::StaticClass(), cDeclaration);
                // Looked up first, so that a layout the new item already has is overwritten and
                // not doubled.
                TqvProperty* layout = props->ByName(cFormLayout);
                if (!layout)
                    layout = props->New(TqvMemoProperty::StaticClass(), cFormLayout, QString());
                layout->SetFormula(cNewItemLayout);
            },
            [&] { item->EndUpdate(); });
        TqvcxTreeListNode* added = tlDeveloper->Model()->AddNode(node, item);
        // Opens the parent with everything below it, so the new node is visible when it gets the
        // focus.
        tlDeveloper->expandRecursively(tlDeveloper->IndexOfNode(node));
        // The new item is shown (and its page stored) within its own step.
        tlDeveloper->SetFocusedNode(added);
    });
    // Focusing the node ran ShowItem, which cleared the flag, so this has to come afterwards. It
    // enables Save and locks the tree until the new item is dealt with. Cancel only reloads the
    // stored texts; it does not remove the item.
    SetModified(true);
    devNameEdit->setFocus();
    // The first key typed replaces the provisional name, for example "New Help".
    devNameEdit->selectAll();
}

void TDevDocEditorForm::DeleteItem()
{
    TqvcxTreeListNode* node = tlDeveloper->FocusedNode();
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    if (!o)
        return;
    {
        // Between the two steps below the node still stands for a deleted item, and removing it
        // moves the focus; ShowItem must not run until both are done.
        const QScopedValueRollback<bool> noFocusHandling(FFocusHandling, false);
        Edit(QStringLiteral("Delete Items"), [&] { o->Delete(); });
        tlDeveloper->Model()->DeleteNode(node);
    }
    // Shows the item that has the focus now, or empties the edits if there is none.
    ShowItem();
}
