/*
 * Runs a modal picker that turns a chosen property into a bracketed reference text. Showing the
 * form or editing the search text rebuilds the tree; a change of the focused node refills the
 * property list, and a change of the list's current row composes both the relative and the full
 * reference into two labels. The radio buttons only decide which label's text is handed back, so
 * switching between them computes nothing. Execute drives the whole run and needs the edited
 * property set before the form is shown, because the show event uses it to focus that property's
 * item.
 */
#include "editing/qvInsertIntoFormulaForm.h"

#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

// CustomizeWindowHint drops the default title bar hints, so only the ones listed remain: title,
// system menu and close button.
TInsertIntoFormulaForm::TInsertIntoFormulaForm(QWidget* AParent)
    : TqvForm(AParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("InsertIntoFormulaForm"));
    setWindowTitle(QStringLiteral("Insert Into Formula"));

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    lblSearch = new QLabel(QStringLiteral("Search:"), Panel2);
    lblSearch->setObjectName(QStringLiteral("lblSearch"));
    cxTextEdit1 = new QLineEdit(Panel2);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    lblSearch->setBuddy(cxTextEdit1);
    pmShowMode = new QMenu(this);
    pmShowMode->setObjectName(QStringLiteral("pmShowMode"));
    auto* modes = new QActionGroup(pmShowMode);
    auto mode = [&](const char* AName, const QString& ACaption, TShowMode AMode) {
        QAction* a = pmShowMode->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        a->setCheckable(true);
        modes->addAction(a);
        // AMode is captured by value because the action outlives this call. The triggered signal
        // is not sent by setChecked, so checking an action in code does not run SetShowMode.
        connect(a, &QAction::triggered, this, [this, AMode] { SetShowMode(AMode); });
        return a;
    };
    miInputMode = mode("miInputMode", QStringLiteral("Input"), smInput);
    miNormalMode = mode("miNormalMode", QStringLiteral("Normal"), smNormal);
    miShowHiddenMode = mode("miShowHiddenMode", QStringLiteral("Hidden"), smHidden);
    miShowAllMode = mode("miShowAllMode", QStringLiteral("All"), smAll);
    // Has to agree with the initial value of FShowMode, smNormal, since checking the action here
    // does not set the mode.
    miNormalMode->setChecked(true);
    // The button stays down while its menu is dropped down below it.
    btnShow = new QToolButton(Panel2);
    btnShow->setObjectName(QStringLiteral("btnShow"));
    btnShow->setText(QStringLiteral("Show"));
    btnShow->setMenu(pmShowMode);
    btnShow->setPopupMode(QToolButton::InstantPopup);
    btnShow->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* search = new QHBoxLayout(Panel2);
    search->setContentsMargins(0, 0, 0, 0);
    search->addWidget(lblSearch);
    search->addWidget(cxTextEdit1, 1);
    search->addWidget(btnShow);

    auto* split = new QSplitter(Qt::Horizontal, this);
    cxTreeList1 = new TqvcxTreeList(split);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->AddColumn(QStringLiteral("Name"));
    cxTreeList1->setHeaderHidden(true);
    // The nodes stand for the job's own items, so editing and drag moves are switched off: the
    // picker must not change the job.
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxTreeList1->SetAllowDragMove(false);
    // A node can have fewer children than its object, as the search leaves some out, so the plus
    // sign must not go by the object's own children.
    cxTreeList1->SetShowPlusIfTreeObjectHasChildren(false);
    cxTreeList1->header()->setStretchLastSection(true);
    cxListBox1 = new QListWidget(split);
    cxListBox1->setObjectName(QStringLiteral("cxListBox1"));
    split->addWidget(cxTreeList1);
    split->addWidget(cxListBox1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    // Both radio buttons have the form as parent, which makes them exclude each other without a
    // button group.
    rbRelativePath = new QRadioButton(QStringLiteral("Relative Path:"), this);
    rbRelativePath->setObjectName(QStringLiteral("rbRelativePath"));
    rbRelativePath->setChecked(true);
    lblRelativePath = new QLabel(this);
    lblRelativePath->setObjectName(QStringLiteral("lblRelativePath"));
    lblRelativePath->setWordWrap(true);
    rbFullPath = new QRadioButton(QStringLiteral("Full Path:"), this);
    rbFullPath->setObjectName(QStringLiteral("rbFullPath"));
    lblFullPath = new QLabel(this);
    lblFullPath->setObjectName(QStringLiteral("lblFullPath"));
    lblFullPath->setWordWrap(true);
    // A click on a path label checks its radio button.
    lblRelativePath->installEventFilter(this);
    lblFullPath->installEventFilter(this);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* paths = new QGridLayout;
    paths->addWidget(rbRelativePath, 0, 0);
    paths->addWidget(lblRelativePath, 1, 0);
    paths->addWidget(rbFullPath, 2, 0);
    paths->addWidget(lblFullPath, 3, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel2);
    layout->addWidget(split, 1);
    layout->addLayout(paths);
    layout->addLayout(buttons);
    resize(530, 403);

    connect(cxTextEdit1, &QLineEdit::textChanged, this, &TInsertIntoFormulaForm::cxTextEdit1PropertiesChange);
    // The connection is to the selection model the tree has now. Giving the tree another model
    // would replace it and silently end the refilling of the list; the rebuild therefore clears
    // the model in place.
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { LoadPropertyList(); });
    // Follows the current row, so moving with the arrow keys picks a property just as a mouse
    // click does.
    connect(cxListBox1, &QListWidget::currentRowChanged, this, &TInsertIntoFormulaForm::cxListBox1Click);
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TInsertIntoFormulaForm::~TInsertIntoFormulaForm() = default;

// The texts given to rs repeat the constructor's captions, so a changed caption has to be changed
// in both places.
void TInsertIntoFormulaForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(41600, QStringLiteral("Insert Into Formula")));
    btnShow->setText(rs(41601, QStringLiteral("Show")));
    rbRelativePath->setText(rs(41602, QStringLiteral("Relative Path:")));
    rbFullPath->setText(rs(41603, QStringLiteral("Full Path:")));
    miInputMode->setText(rs(41604, QStringLiteral("Input")));
    miNormalMode->setText(rs(41605, QStringLiteral("Normal")));
    miShowHiddenMode->setText(rs(41606, QStringLiteral("Hidden")));
    miShowAllMode->setText(rs(41607, QStringLiteral("All")));
    lblSearch->setText(rs(20, QStringLiteral("Search:")));
}

void TInsertIntoFormulaForm::SetProperty(TqvProperty* AProperty) { FProperty = AProperty; }

bool TInsertIntoFormulaForm::Execute(TqvProperty* AProperty, QString& AResultString, QWidget* AParent)
{
    std::unique_ptr<TInsertIntoFormulaForm> form(TqvForm::Create<TInsertIntoFormulaForm>(AParent));
    form->SetProperty(AProperty);
    if (form->ShowModal() != mrOk)
        return false;
    // Read while the form still exists, and only after OK, so a cancelled run leaves the caller's
    // string untouched.
    AResultString = form->ResultString();
    return true;
}

QString TInsertIntoFormulaForm::ResultString() const
{
    return rbFullPath->isChecked() ? lblFullPath->text() : lblRelativePath->text();
}

void TInsertIntoFormulaForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // The references of an earlier showing are dropped first; OK without a new pick then gives an
    // empty string.
    lblRelativePath->clear();
    lblFullPath->clear();
    FRelativePage.clear();
    FFullPath.clear();
    cxTextEdit1PropertiesChange();
    TqvProperty* p = FProperty.Get();
    TqvTreeObject* owner = p ? p->Owner() : nullptr;
    // The lookup must follow the rebuild, which discards all earlier nodes. If the search text
    // still in the box filters the item out, there is no node and nothing gets focused.
    if (TqvcxTreeListNode* n = owner ? cxTreeList1->Model()->FindTreeObject(owner) : nullptr) {
        cxTreeList1->ExpandTo(n);
        cxTreeList1->SetFocusedNode(n);
        cxTreeList1->scrollTo(cxTreeList1->IndexOfNode(n));
    }
    LoadPropertyList();
}

// Adds nodes depth first for the items below AObject, relying on FSearchMarks having just searched
// that branch. A skipped item is left out with everything beneath it. An item that is neither
// skipped nor matched gets a node but is not put in AMatched, so the caller does not expand to it
// for its own sake.
void TInsertIntoFormulaForm::AddChildren(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject,
                                         QList<TqvcxTreeListNode*>& AMatched)
{
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        const TqvSearchFlag flag = FSearchMarks.Mark(child);
        if (flag == sfSkip)
            continue;
        TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(AParentNode, child);
        AddChildren(node, child, AMatched);
        if (flag == sfMatched)
            AMatched << node;
    }
}

void TInsertIntoFormulaForm::cxTextEdit1PropertiesChange()
{
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    // Without a job the tree stays as it is, and the storages' templates are not listed either.
    if (!job)
        return;
    if (TqvObjectList::Count(job->Items()) == 0)
        job->LoadTree();
    const QString text = cxTextEdit1->text();
    FSearchMarks.Clear();
    // Each search is followed by AddChildren on the same branch before the next search starts, so
    // the marks are read while they belong to that branch. Keep these pairs together.
    FSearchMarks.Search(job, text);
    QList<TqvcxTreeListNode*> matched;
    cxTreeList1->MyBeginUpdate();
    try {
        cxTreeList1->Model()->Clear();
        TqvcxTreeListNode* top = cxTreeList1->Model()->AddNode(nullptr, job);
        top->SetValues(0, job->GetName().trimmed());
        AddChildren(top, job, matched);
        // Each storage's templates follow the job, searched the same way.
        TqvTreeObject* root = RootObject();
        TqvTreeObject* storages = root ? root->Items()->ByName(QStringLiteral("Storages")) : nullptr;
        // Children are requested before the loop, which would otherwise find an empty list and
        // show no templates.
        if (storages && TqvObjectList::Count(storages->Items()) == 0)
            storages->ChildListNeeded();
        for (int i = 0; storages && i < storages->Items()->Count(); ++i) {
            TqvTreeObject* storage = storages->Items()->GetItem(i);
            TqvTreeObject* templates = storage->Items()->ByName(QStringLiteral("Templates"));
            if (!templates)
                continue;
            FSearchMarks.Search(templates, text);
            TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(nullptr, templates);
            // The storage's name tells the branches apart, since each of these objects is itself
            // named Templates: a storage called Main shows as "Main Templates".
            node->SetValues(0, storage->GetName() + QStringLiteral(" Templates"));
            AddChildren(node, templates, matched);
        }
    } catch (...) {
        // Balances MyBeginUpdate on the failure path too, so that an exception does not leave the
        // tree in its updating state.
        cxTreeList1->MyEndUpdate();
        throw;
    }
    cxTreeList1->MyEndUpdate();
    // Expanding waits until the update has ended and all branches are built. The node pointers are
    // good only until the next rebuild clears the model.
    for (TqvcxTreeListNode* n : std::as_const(matched))
        cxTreeList1->ExpandTo(n);
    // The rebuilt tree has no focused node: no properties are listed.
    LoadPropertyList();
}

void TInsertIntoFormulaForm::LoadPropertyList()
{
    // Clearing and filling can change the current row, which would call cxListBox1Click while the
    // rows and FListed are out of step.
    const QSignalBlocker quiet(cxListBox1);
    cxListBox1->clear();
    FListed.clear();
    TqvcxTreeListNode* focused = cxTreeList1->FocusedNode();
    TqvTreeObject* o = focused ? focused->GetTreeObject() : nullptr;
    TqvPropertyList* props = o ? o->Properties() : nullptr;
    for (int i = 0; props && i < props->Count(); ++i) {
        TqvProperty* p = props->GetProperty(i);
        bool shown = true;
        // The modes from smNormal on admit ever more: a property that is user hidden but not
        // system hidden is missing under smNormal and listed under smHidden and smAll. smInput
        // goes by IsInput alone, whatever the hidden flags say.
        switch (FShowMode) {
        case smInput:
            shown = p->IsInput();
            break;
        case smNormal:
            shown = !p->UserHidden() && !p->SystemHidden();
            break;
        case smHidden:
            shown = !p->SystemHidden();
            break;
        case smAll:
            break;
        }
        if (!shown)
            continue;
        cxListBox1->addItem(p->GetName());
        // Appended together with the list row, so row n of the box is always entry n of FListed.
        // The guarded reference yields nil if the property is freed while listed.
        FListed << TqvGuardedRef<TqvProperty>(p);
    }
}

void TInsertIntoFormulaForm::SetShowMode(TShowMode AMode)
{
    FShowMode = AMode;
    QAction* item = AMode == smInput ? miInputMode
        : AMode == smNormal          ? miNormalMode
        : AMode == smHidden          ? miShowHiddenMode
                                     : miShowAllMode;
    // The action group unchecks the other modes. This matters when the mode is set from code;
    // after a menu click the action is already checked.
    item->setChecked(true);
    LoadPropertyList();
}

TqvProperty* TInsertIntoFormulaForm::ListedProperty(int ARow) const
{
    // The list reports row -1 when it has no current row, which gives nil here.
    return ARow >= 0 && ARow < FListed.size() ? FListed[ARow].Get() : nullptr;
}

void TInsertIntoFormulaForm::cxListBox1Click(int ARow)
{
    TqvProperty* p = ListedProperty(ARow);
    TqvTreeObject* o = p ? p->Owner() : nullptr;
    // With no property picked, the labels keep the last references made.
    if (!o)
        return;
    TqvProperty* edited = FProperty.Get();
    TqvTreeObject* from = edited ? edited->Owner() : nullptr;
    // The way from the edited property's item to the picked one.
    QString path = from ? from->RelativePath(o) : o->FullPath();
    // A separator is added only between a path and the name. With the path A\B and a property P
    // the result is [A\B\P]; with an empty path, as for a property reached without any steps, it
    // is [P].
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    FRelativePage = QLatin1Char('[') + path + p->GetName() + QLatin1Char(']');
    FFullPath = QLatin1Char('[') + p->FullPath() + QLatin1Char(']');
    lblRelativePath->setText(FRelativePage);
    lblFullPath->setText(FFullPath);
}

void TInsertIntoFormulaForm::keyPressEvent(QKeyEvent* AEvent)
{
    // Escape ends the form like Cancel, so Execute returns false.
    if (AEvent->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    TqvForm::keyPressEvent(AEvent);
}

bool TInsertIntoFormulaForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::MouseButtonPress) {
        if (AWatched == lblRelativePath)
            rbRelativePath->setChecked(true);
        else if (AWatched == lblFullPath)
            rbFullPath->setChecked(true);
    }
    // The press is only observed here and still goes on to the base class.
    return TqvForm::eventFilter(AWatched, AEvent);
}
