#pragma once
// The "New Storage" wizard: the first page chooses the kind of storage (the
// user-selectable storage classes) and whether it gets the standard folders
// "Jobs" and "Templates"; the second page makes the storage under the given
// parent and shows its settings in an input panel; Finish lets the storage
// check its settings, reads what is already stored at its location and adds
// the standard folders. The whole wizard is one change group "New Storage",
// posted when it ends whatever the way; closing it any other way than
// Finish deletes the storage it made.
#include "model/qvObjects.h"

#include <QList>
#include <QWizard>

class QCheckBox;
class QWizardPage;
class TqvInputPanel;
class TqvRadioGroup;
class TqvStorage;
class TqvTreeObject;

class TNewStorageForm : public QWizard
{
    Q_OBJECT
public:
    enum { pgSelect, pgProperties };

    explicit TNewStorageForm(TqvTreeObject* AParent, QWidget* AOwner = nullptr);
    ~TNewStorageForm() override;
    // Runs the wizard under its own change group; the new storage when it
    // closed with Finish, else nil.
    static TqvStorage* Execute(TqvTreeObject* AParent, QWidget* AOwner = nullptr);

    // The storage made on the second page (nil before, and after a close
    // other than Finish).
    TqvStorage* Item() const;
    // The classes the radio group offers, in its order.
    const QList<TqvClass>& Classes() const { return FClasses; }
    // The chosen class (nil when none).
    TqvClass SelectedClass() const;

    // Page events; setting AStop keeps the wizard on its page.
    void wpSelectNextButtonClick(bool& AStop);
    void wpPropertiesEnterPage();
    void wpPropertiesFinishButtonClick(bool& AStop);

    QWizardPage* wpSelect = nullptr;
    QWizardPage* wpProperties = nullptr;
    TqvRadioGroup* RzRadioGroup1 = nullptr;
    QCheckBox* cbStoreJobs = nullptr;
    QCheckBox* cbStoreTemplates = nullptr;
    TqvInputPanel* InputPanel = nullptr;

    static const QString cBothUncheckedWarning;

    void done(int AResult) override;

private:
    // The user-selectable storage classes in registration order, and their names.
    void FormCreate(QStringList& ANames);
    void FormShow();
    void Localize();

    TqvTreeObject* FParent = nullptr;
    TqvTreeObject* FItem = nullptr;
    QList<TqvClass> FClasses;
};

// Whether a storage class may be chosen by the user (asked of a temporary
// instance, as the answer is the class's own).
bool StorageClassUserSelectable(TqvClass AClass);
