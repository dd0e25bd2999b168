/*
 * Shows the contact items of the model's contacts folder as rows of name and address, and lets the
 * user create, edit, delete or pick one. Each row carries the address of its model object, and the
 * model stays the master: edits and deletions go to the object, and the model's notifications then
 * redraw or remove the row. New contacts are the exception, since the list is rebuilt directly
 * after one is posted. Refill must run before the first use, because the constructor leaves the
 * list empty. Every model change sits between NewChangeGroup and PostChanges, also when it throws.
 */
#include "online/SendContactsPanel.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "online/ContactEditForm.h"
#include "online/SendFileForm.h"
#include "shell/qvColumnFit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// NewContact creates items with this type; IsContact and Refill compare it without regard to case.
const QString TSendContactsPanel::cContactType = QStringLiteral("Contact");

namespace {
// Column 0 of each row holds the contact's pointer under this role, stored as an integer.
constexpr int cContactObjectRole = Qt::UserRole + 1;

// The row does not own the object, so a row must be gone before its object is; the removal
// notifications see to that through RemoveRow. No row gives nil, which lets FocusedContact pass on
// the current item unchecked.
TqvTreeObject* rowObject(const QTreeWidgetItem* ARow)
{
    return ARow ? reinterpret_cast<TqvTreeObject*>(ARow->data(0, cContactObjectRole).value<quintptr>()) : nullptr;
}

QString contactName(TqvTreeObject* AContact)
{
    return AContact->Properties()->GetValueStringFlat(QStringLiteral("NAME"), QStringLiteral("Contact Name"));
}

// Read as "EMAILADDRESS" but written by setContact as "Email Address"; change one spelling and the
// other must follow.
QString contactAddress(TqvTreeObject* AContact)
{
    return AContact->Properties()->GetValueStringFlat(QStringLiteral("EMAILADDRESS"), QString());
}

void setContact(TqvTreeObject* AContact, const QString& AName, const QString& AAddress)
{
    AContact->Properties()->SetValue(QStringLiteral("Name"), Value(AName));
    AContact->Properties()->SetValue(QStringLiteral("Email Address"), Value(AAddress));
}
}

TSendContactsPanel::TSendContactsPanel(QWidget* AParent)
    : TqvForm(AParent), btnAddContact(new QPushButton(this)), btnNew(new QPushButton(this)),
      btnEdit(new QPushButton(this)), btnDelete(new QPushButton(this)), tvContacts(new QTreeWidget(this)),
      lblSaved(new QLabel(this))
{
    setObjectName(QStringLiteral("SendContactsPanel"));
    btnAddContact->setObjectName(QStringLiteral("btnAddContact"));
    btnNew->setObjectName(QStringLiteral("btnNewContact"));
    btnEdit->setObjectName(QStringLiteral("btnEditContact"));
    btnDelete->setObjectName(QStringLiteral("btnDeleteContact"));
    tvContacts->setObjectName(QStringLiteral("tvContacts"));
    tvContacts->setColumnCount(2);
    tvContacts->setRootIsDecorated(false);
    tvContacts->setSelectionMode(QAbstractItemView::SingleSelection);
    tvContacts->header()->setStretchLastSection(true);
    tvContacts->setColumnWidth(0, 140);
    // A resize reaches the viewport, not the tree widget, so the filter is installed there and
    // eventFilter compares with the same object.
    tvContacts->viewport()->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {btnAddContact, btnNew, btnEdit, btnDelete})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* list = new QVBoxLayout;
    list->addWidget(tvContacts, 1);
    list->addWidget(lblSaved);
    layout->addLayout(list, 1);
    connect(btnAddContact, &QPushButton::clicked, this, &TSendContactsPanel::AddFocused);
    connect(btnNew, &QPushButton::clicked, this, &TSendContactsPanel::NewContact);
    connect(btnEdit, &QPushButton::clicked, this, &TSendContactsPanel::EditContact);
    connect(btnDelete, &QPushButton::clicked, this, &TSendContactsPanel::DeleteContact);
    connect(tvContacts, &QTreeWidget::itemDoubleClicked, this, [this] { AddFocused(); });
    // Comes last because it sets texts on every widget and then measures the columns.
    Localize();
}

void TSendContactsPanel::Localize()
{
    TqvForm::Localize();
    btnAddContact->setText(rs(28522, QStringLiteral("<< Add")));
    btnNew->setText(rs(28523, QStringLiteral("New")));
    btnEdit->setText(rs(28524, QStringLiteral("Edit")));
    btnDelete->setText(rs(28525, QStringLiteral("Del")));
    lblSaved->setText(rs(28526, QStringLiteral("This is your saved contact list.")));
    tvContacts->setHeaderLabels({gsColumnName, rs(28528, QStringLiteral("Email Address"))});
    FitColumns();
}

// Only watches: the event is passed on, so the tree still handles its own resize.
bool TSendContactsPanel::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == tvContacts->viewport() && AEvent->type() == QEvent::Resize)
        FitColumns();
    return TqvForm::eventFilter(AWatched, AEvent);
}

// The name column gets what its content needs, then gives way to the address header, but never
// falls below its own header. With a viewport of 200, an address header of 110 and a name header
// of 50, room is 90; a wanted width of 140 becomes 90. At a viewport of 300 the room is 190 and
// the 140 stand.
void TSendContactsPanel::FitColumns()
{
    const int room = tvContacts->viewport()->width() - HeaderColumnWidth(tvContacts, 1);
    const int name = std::max(HeaderColumnWidth(tvContacts, 0), std::min(FittingColumnWidth(tvContacts, 0, 140), room));
    if (tvContacts->columnWidth(0) != name)
        tvContacts->setColumnWidth(0, name);
}

// Accepts only items in a "Contacts" folder directly below the root: the folder must have a
// parent, and that parent must have none. An item of the same type deeper in the tree is not
// listed.
bool TSendContactsPanel::IsContact(const TqvObject* AObject) const
{
    auto* o = dynamic_cast<const TqvTreeObject*>(AObject);
    if (!o || o->ItemType().compare(cContactType, Qt::CaseInsensitive) != 0)
        return false;
    const TqvTreeObject* folder = o->Parent();
    return folder && folder->GetName() == QLatin1String("Contacts") && folder->Parent() &&
           !folder->Parent()->Parent();
}

// Serves both a new row and the redrawing of an existing one, so the two can't differ.
void TSendContactsPanel::ShowRow(QTreeWidgetItem* ARow, TqvTreeObject* AContact)
{
    ARow->setData(0, cContactObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(AContact)));
    ARow->setText(0, contactName(AContact));
    ARow->setText(1, contactAddress(AContact));
}

// The focused contact is read before the rows are cleared and afterwards serves only as an address
// to compare. If it is no longer in the folder, FocusContact finds no row and nothing is selected.
void TSendContactsPanel::Refill()
{
    const TqvTreeObject* focused = FocusedContact();
    tvContacts->clear();
    TqvTreeObject* folder = TSendFileForm::ContactsFolder();
    if (!folder)
        return;
    if (!folder->Loaded())
        folder->Load();
    folder->ChildListNeeded();
    for (int i = 0; i < folder->Items()->Count(); ++i) {
        TqvTreeObject* o = folder->Items()->GetItem(i);
        if (o->ItemType().compare(cContactType, Qt::CaseInsensitive) != 0)
            continue;
        // The name and address are read from the properties next, so the contact is loaded first.
        if (!o->Loaded())
            o->Load();
        // Constructing the item with the tree as parent appends the row and gives the tree
        // ownership.
        ShowRow(new QTreeWidgetItem(tvContacts), o);
    }
    FitColumns();
    if (focused)
        FocusContact(focused);
}

TqvTreeObject* TSendContactsPanel::FocusedContact() const { return rowObject(tvContacts->currentItem()); }

QTreeWidgetItem* TSendContactsPanel::RowOf(const TqvTreeObject* AContact) const
{
    for (int i = 0; i < tvContacts->topLevelItemCount(); ++i)
        if (rowObject(tvContacts->topLevelItem(i)) == AContact)
            return tvContacts->topLevelItem(i);
    return nullptr;
}

void TSendContactsPanel::FocusContact(const TqvTreeObject* AContact)
{
    if (QTreeWidgetItem* row = RowOf(AContact)) {
        tvContacts->setCurrentItem(row);
        tvContacts->scrollToItem(row);
    }
}

// The dialog runs before the change group opens, so Cancel leaves the model and its groups
// untouched.
void TSendContactsPanel::NewContact()
{
    AddToActionLog(QStringLiteral("New Contact Button Clicked in Send Wizard"));
    QString name = rs(28010, QStringLiteral("Contact Name"));
    QString address;
    if (!TContactEditForm::EditContact(rs(28011, QStringLiteral("New Contact")), name, address))
        return;
    TqvTreeObject* folder = TSendFileForm::ContactsFolder();
    if (!folder)
        return;
    NewChangeGroup(cgsNewContact);
    TqvTreeObject* contact = nullptr;
    try {
        contact = TqvTreeObject::New<TqvItem>(folder, false, cContactType, name);
        setContact(contact, name, address);
    } catch (...) {
        // The group is closed on failure too; otherwise later changes would fall into a group that
        // was never posted.
        PostChanges();
        throw;
    }
    PostChanges();
    // ObjectAdded may have drawn the row before the address was set, so the list is rebuilt from
    // the finished contact and then focused.
    Refill();
    FocusContact(contact);
}

// Unlike in NewContact the group is open while the dialog runs, so both OK and Cancel must reach
// PostChanges. No refill is needed: ObjectChanged redraws the row.
void TSendContactsPanel::EditContact()
{
    TqvTreeObject* contact = FocusedContact();
    if (!contact)
        return;
    AddToActionLog(QStringLiteral("Edit Contact Button Clicked in Send Wizard"));
    QString name = contactName(contact);
    QString address = contactAddress(contact);
    NewChangeGroup(cgsEditContact);
    try {
        if (TContactEditForm::EditContact(cgsEditContact, name, address))
            setContact(contact, name, address);
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

// Touches only the model; the row leaves through ObjectRemoved or ObjectDeleting.
void TSendContactsPanel::DeleteContact()
{
    TqvTreeObject* contact = FocusedContact();
    if (!contact)
        return;
    AddToActionLog(QStringLiteral("Delete Contact Button Clicked in Send Wizard"));
    NewChangeGroup(cgsDeleteContact);
    try {
        contact->Delete();
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TSendContactsPanel::AddFocused()
{
    TqvTreeObject* contact = FocusedContact();
    if (!contact)
        return;
    const QString address = contactAddress(contact);
    if (!address.isEmpty() && OnAddAddress)
        OnAddAddress(address);
}

// Compares addresses and never looks into the object, so it also works for one that is half
// destroyed. It runs backwards because taking a row shifts those after it, and deletes the row
// because taking it hands over ownership.
void TSendContactsPanel::RemoveRow(const TqvObject* AObject)
{
    for (int i = tvContacts->topLevelItemCount() - 1; i >= 0; --i)
        if (rowObject(tvContacts->topLevelItem(i)) == AObject)
            delete tvContacts->takeTopLevelItem(i);
}

// Rebuilds the whole list rather than appending, which keeps the rows in folder order.
void TSendContactsPanel::ObjectAdded(TqvObject* AObject)
{
    if (IsContact(AObject))
        Refill();
}

void TSendContactsPanel::ObjectRemoved(TqvObject* AObject) { RemoveRow(AObject); }

// Whichever of the two notifications comes second finds no row and does nothing.
void TSendContactsPanel::ObjectDeleting(TqvObject* AObject) { RemoveRow(AObject); }

void TSendContactsPanel::ObjectChanged(TqvObject* AObject)
{
    // A property's change is its owner's.
    TqvTreeObject* o = dynamic_cast<TqvTreeObject*>(AObject);
    if (auto* p = dynamic_cast<TqvProperty*>(AObject))
        o = p->Owner();
    if (!o)
        return;
    // Changes arrive for all kinds of objects; those without a row end here.
    if (QTreeWidgetItem* row = RowOf(o)) {
        ShowRow(row, o);
        FitColumns();
    }
}
