#pragma once
// The send wizard's "Contacts" tab: the program's own contact list (items of
// type "Contact" in "\Contacts") with New, Edit and Del, each a posted change
// group, and "<< Add", which hands the focused contact's address to the
// wizard. The list follows the model: a contact removed or changed anywhere
// (an undo included) leaves or is redrawn in the list.
#include "shell/forms/qvForm.h"

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TSendContactsPanel : public TqvForm
{
    Q_OBJECT
public:
    explicit TSendContactsPanel(QWidget* AParent = nullptr);

    // Rebuilds the list from the contacts folder (loading it first).
    void Refill();
    // The focused contact, nil when none.
    TqvTreeObject* FocusedContact() const;
    // The contact's row, nil when not listed.
    QTreeWidgetItem* RowOf(const TqvTreeObject* AContact) const;
    void FocusContact(const TqvTreeObject* AContact);

    void NewContact();
    void EditContact();
    void DeleteContact();
    // "<< Add" and a double click: the focused contact's address, when not
    // empty, goes to OnAddAddress.
    void AddFocused();
    std::function<void(const QString& AAddress)> OnAddAddress;

    void Localize() override;
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectDeleting(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;

    QPushButton* btnAddContact;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QTreeWidget* tvContacts;
    QLabel* lblSaved;

    // The item type of a contact and its two properties.
    static const QString cContactType;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // The name column as wide as the names need (at most 140 pixels) while
    // the address column keeps room for its whole header.
    void FitColumns();
    void ShowRow(QTreeWidgetItem* ARow, TqvTreeObject* AContact);
    void RemoveRow(const TqvObject* AObject);
    bool IsContact(const TqvObject* AObject) const;
};
