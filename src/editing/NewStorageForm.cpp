/*
 * Runs a two-page wizard that builds a storage object and hands it to the caller. The page class
 * forwards Qt's page callbacks to the form, which keeps the object in FItem between the pages.
 * Entering the second page creates the object from the class picked on the first, so the later
 * steps work on a live object that is already under its parent. Finish completes that object,
 * while done() deletes it on any other result. FClasses and the radio buttons share their indices
 * and have to be filled together.
 */
#include "editing/NewStorageForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "editing/qvInputPanel.h"
#include "editing/qvRadioGroup.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"

#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWizardPage>

#include <memory>

const QString TNewStorageForm::cBothUncheckedWarning = QStringLiteral(
    "Warning:  Leaving both Store Jobs and Store Templates unchecked will make the \r\n"
    "location unsuitable for saving standard job or template information.  Choose \r\n"
    "OK to proceed, or Cancel to go back and select one or both options.");

namespace {
// A page whose leaving and finishing run the wizard's page events.
class TNewStoragePage : public QWizardPage
{
public:
    TNewStoragePage(TNewStorageForm* AForm, int AId) : FForm(AForm), FId(AId) {}
    // The order of the pages is fixed here: the first leads to pgProperties, and -1 tells QWizard
    // that no page follows.
    int nextId() const override { return FId == TNewStorageForm::pgSelect ? TNewStorageForm::pgProperties : -1; }
    void initializePage() override
    {
        // QWizard calls this whenever the page is entered with Next, so going Back and then Next
        // again makes a fresh storage from the current choice.
        if (FId == TNewStorageForm::pgProperties)
            FForm->wpPropertiesEnterPage();
    }
    bool validatePage() override
    {
        // The page events set the flag just to refuse, so it has to start as false; a true value
        // makes validatePage fail and keeps the page open.
        bool stop = false;
        if (FId == TNewStorageForm::pgSelect)
            FForm->wpSelectNextButtonClick(stop);
        else
            FForm->wpPropertiesFinishButtonClick(stop);
        return !stop;
    }

private:
    TNewStorageForm* FForm;
    int FId;
};
}

bool StorageClassUserSelectable(TqvClass AClass)
{
    // The order matters: a null class is caught before it is dereferenced, and a class that cannot
    // create instances or is no storage is refused before a probe is made.
    if (!AClass || !AClass->CreateInstance || !AClass->InheritsFrom(TqvStorage::StaticClass()))
        return false;
    // The probe exists just for the question and is freed on return.
    std::unique_ptr<TqvTreeObject> probe(TqvTreeObject::CreateTemporary(AClass));
    auto* storage = dynamic_cast<TqvStorage*>(probe.get());
    return storage && storage->UserSelectable();
}

TNewStorageForm::TNewStorageForm(TqvTreeObject* AParent, QWidget* AOwner) : QWizard(AOwner), FParent(AParent)
{
    setObjectName(QStringLiteral("NewStorageForm"));
    setWindowFlags((windowFlags() | Qt::WindowSystemMenuHint) & ~Qt::WindowContextHelpButtonHint);
    setOptions(QWizard::NoBackButtonOnStartPage);
    setWizardStyle(QWizard::ClassicStyle);

    auto* select = new TNewStoragePage(this, pgSelect);
    wpSelect = select;
    select->setObjectName(QStringLiteral("wpSelect"));
    auto* selectLayout = new QVBoxLayout(select);
    QStringList names;
    // This has to run before the radio group is built, because the group takes its captions in the
    // constructor.
    FormCreate(names);
    RzRadioGroup1 = new TqvRadioGroup(QString(), names, 1, select);
    RzRadioGroup1->setObjectName(QStringLiteral("RzRadioGroup1"));
    selectLayout->addWidget(RzRadioGroup1);
    cbStoreJobs = new QCheckBox(QStringLiteral("Store Jobs"), select);
    cbStoreJobs->setObjectName(QStringLiteral("cbStoreJobs"));
    cbStoreJobs->setChecked(true);
    cbStoreTemplates = new QCheckBox(QStringLiteral("Store Templates"), select);
    cbStoreTemplates->setObjectName(QStringLiteral("cbStoreTemplates"));
    cbStoreTemplates->setChecked(true);
    selectLayout->addWidget(cbStoreJobs);
    selectLayout->addWidget(cbStoreTemplates);
    selectLayout->addStretch(1);
    setPage(pgSelect, select);

    auto* properties = new TNewStoragePage(this, pgProperties);
    wpProperties = properties;
    properties->setObjectName(QStringLiteral("wpProperties"));
    properties->setFinalPage(true);
    auto* propertiesLayout = new QVBoxLayout(properties);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    InputPanel = new TqvInputPanel(properties);
    InputPanel->setObjectName(QStringLiteral("InputPanel"));
    InputPanel->SetHideTabs(true);
    InputPanel->setMinimumSize(460, 180);
    propertiesLayout->addWidget(InputPanel, 1);
    setPage(pgProperties, properties);
    setStartId(pgSelect);

    // A first default; FormShow moves it to the folder storage when that class is offered. With an
    // empty list no button may be selected.
    if (!FClasses.isEmpty())
        RzRadioGroup1->SetItemIndex(0);
    Localize();
    FormShow();
}

TNewStorageForm::~TNewStorageForm() = default;

void TNewStorageForm::Localize()
{
    setWindowTitle(rs(42100, QStringLiteral("New Storage")));
    setButtonText(QWizard::BackButton, rs(40, QStringLiteral("< &Back")));
    setButtonText(QWizard::NextButton, rs(41, QStringLiteral("&Next >")));
    setButtonText(QWizard::FinishButton, rs(42, QStringLiteral("&Finish")));
    setButtonText(QWizard::CancelButton, rs(11, QStringLiteral("Cancel")));
    wpSelect->setTitle(rs(42101, QStringLiteral("Select Storage Types")));
    wpProperties->setTitle(rs(42104, QStringLiteral("Storage Properties")));
    cbStoreJobs->setText(rs(42102, QStringLiteral("Store Jobs")));
    cbStoreTemplates->setText(rs(42103, QStringLiteral("Store Templates")));
}

void TNewStorageForm::FormCreate(QStringList& ANames)
{
    QList<TqvClass> all;
    GetQvClassesOfType(TqvStorage::StaticClass(), all);
    // Class and caption are appended in the same step, so button i stands for FClasses[i]. The
    // contains test keeps a class that is listed twice from getting two buttons.
    for (TqvClass c : all)
        if (!FClasses.contains(c) && StorageClassUserSelectable(c)) {
            FClasses.append(c);
            ANames << c->DefaultClassIdentifier();
        }
}

void TNewStorageForm::FormShow()
{
    const int folder = int(FClasses.indexOf(TqvFolderStorage::StaticClass()));
    if (folder >= 0)
        RzRadioGroup1->SetItemIndex(folder);
    // With one kind there is nothing to choose; the page still offers the
    // standard folders.
    RzRadioGroup1->setEnabled(FClasses.size() > 1);
}

TqvClass TNewStorageForm::SelectedClass() const
{
    const int index = RzRadioGroup1->ItemIndex();
    // The range check turns "no button selected", or an empty class list, into a null class, which
    // wpPropertiesEnterPage answers by making no storage.
    return index >= 0 && index < FClasses.size() ? FClasses.at(index) : nullptr;
}

TqvStorage* TNewStorageForm::Item() const { return dynamic_cast<TqvStorage*>(FItem); }

void TNewStorageForm::wpSelectNextButtonClick(bool& AStop)
{
    if (cbStoreJobs->isChecked() || cbStoreTemplates->isChecked())
        return;
    // One ticked box is enough to go on. With none the user may still proceed by OK; every other
    // answer keeps the page.
    if (DialogService()->MessageDlg(cBothUncheckedWarning, mtWarning, mbOK | mbCancel) != mrOk)
        AStop = true;
}

void TNewStorageForm::wpPropertiesEnterPage()
{
    // Coming back to this page drops the storage of the previous visit. FItem is cleared before
    // the deletion, so Item() does not return an object that is being deleted.
    if (FItem) {
        TqvTreeObject* old = FItem;
        FItem = nullptr;
        old->Delete();
    }
    if (TqvClass cls = SelectedClass()) {
        FItem = TqvTreeObject::New(cls, FParent);
        if (FItem && FItem->InheritsFrom(TqvFolderStorage::StaticClass()))
            if (TqvProperty* folder = FItem->Properties()->ByName(QStringLiteral("Folder"))) {
                // Both locks on the Folder property are lifted before the panel loads it, since
                // the new storage still needs its location from the user.
                folder->SetSystemLocked(false);
                folder->SetUserLocked(false);
            }
    }
    InputPanel->Load(FItem);
}

void TNewStorageForm::wpPropertiesFinishButtonClick(bool& AStop)
{
    TqvStorage* storage = Item();
    // Without a storage the wizard may still finish; Execute then returns null.
    if (!storage)
        return;
    // The storage has the last word: when it sets AStop, the wizard stays open and no folders are
    // made.
    storage->OnNewWizardFinish(AStop);
    if (AStop)
        return;
    // Resetting the flag makes the list load again from the location chosen meanwhile. It has to
    // precede FindOrNew, so that a Jobs or Templates folder already stored there is found rather
    // than made a second time.
    storage->SetChildListLoaded(false);
    storage->LoadChildrenList();
    if (cbStoreJobs->isChecked())
        storage->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
    if (cbStoreTemplates->isChecked())
        storage->Items()->FindOrNew(QStringLiteral("Templates"), TqvFolder::StaticClass());
}

void TNewStorageForm::done(int AResult)
{
    // Cancel, Esc and closing the window all end here with a result other than Accepted. After
    // Finish the object stays, and Execute fetches it through Item().
    if (AResult != QDialog::Accepted && FItem) {
        TqvTreeObject* item = FItem;
        FItem = nullptr;
        item->Delete();
    }
    QWizard::done(AResult);
}

TqvStorage* TNewStorageForm::Execute(TqvTreeObject* AParent, QWidget* AOwner)
{
    AddToActionLog(QStringLiteral("New Storage Wizard"));
    NewChangeGroup(QStringLiteral("New Storage"));
    TqvStorage* result = nullptr;
    withFinally(
        [&] {
            // The QPointer turns null if the owner destroys the form while the wizard is running,
            // so the clean-up's delete cannot hit it a second time. The outer clean-up posts the
            // change group even when an exception passes through.
            QPointer<TNewStorageForm> form = new TNewStorageForm(AParent, AOwner);
            withFinally(
                [&] {
                    if (form->exec() == QDialog::Accepted)
                        result = form->Item();
                },
                [&] { delete form.data(); });
        },
        [] { PostChanges(); });
    return result;
}
