/*
 * Runs a two-step wizard: the first page picks the kind of list, the second takes its details and
 * creates the object on Finish. The page class steers this, with nextId choosing the second page
 * from the radio buttons and validatePage calling CreateItem. CreateItem works under the lists
 * folder within one change group and leaves the result in FItem. Execute wraps the whole run and
 * hands FItem back when the wizard was accepted.
 */
#include "estimating/templates/NewListForm.h"

#include "base/qvExceptions.h"
#include "editing/editors/qvcxConnectionStringEdit.h"
#include "estimating/templates/ListsForm.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "storage/qvADOList.h"
#include "storage/qvSimpleList.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

const QString TNewListForm::cFileFilter =
    QStringLiteral("MS Access files (*.mdb *.accdb);;Database files (*.sqlite *.db)");

namespace {

// A page whose Next (its commit button) is allowed by a test of the form.
class TNewListPage : public QWizardPage
{
public:
    TNewListPage(TNewListForm* AForm, int AId) : FForm(AForm), FId(AId) {}
    // Optional: a page without a test counts as complete. The database page is the one that sets
    // it.
    std::function<bool()> Complete;
    int nextId() const override
    {
        // Every kind's page is a last page: -1 tells QWizard that nothing follows, so it offers
        // Finish there instead of Next.
        if (FId != TNewListForm::wpSelect)
            return -1;
        // The buttons are read at each call, so going back and picking another kind changes the
        // route. With btnQuery checked, for example, page 0 leads to wpDatabase, which is 2.
        if (FForm->btnAccess->isChecked())
            return TNewListForm::wpAccess;
        if (FForm->btnQuery->isChecked())
            return TNewListForm::wpDatabase;
        return TNewListForm::wpSimple;
    }
    bool isComplete() const override { return Complete ? Complete() : true; }
    // The kind's page makes its object as the wizard closes.
    bool validatePage() override { return FId == TNewListForm::wpSelect || FForm->CreateItem(FId); }
    // QWizard asks isComplete again when this signal arrives, so each input that Complete reads
    // must be connected to this slot.
    void Changed() { emit completeChanged(); }

private:
    // Not owned. The form takes the page over in setPage and so outlives it.
    TNewListForm* FForm;
    int FId;
};

} // namespace

TNewListForm::TNewListForm(QWidget* AOwner) : QWizard(AOwner)
{
    setObjectName(QStringLiteral("NewListForm"));
    setWindowTitle(QStringLiteral("New List"));
    setWindowFlags((windowFlags() | Qt::WindowSystemMenuHint) & ~Qt::WindowContextHelpButtonHint);
    // Replaces the whole option set rather than adding one flag to it.
    setOptions(QWizard::NoBackButtonOnStartPage);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Back"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Next >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finish"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));

    auto* select = new TNewListPage(this, wpSelect);
    PageSelect = select;
    select->setTitle(QStringLiteral("Select List Type"));
    auto* selectLayout = new QVBoxLayout(select);
    btnAccess = new QRadioButton(QStringLiteral("Lists from MS Access File Tables"), select);
    btnQuery = new QRadioButton(QStringLiteral("ADO Query List"), select);
    btnSimple = new QRadioButton(QStringLiteral("Simple List"), select);
    btnAccess->setObjectName(QStringLiteral("btnAccess"));
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnSimple->setObjectName(QStringLiteral("btnSimple"));
    auto* kinds = new QButtonGroup(select);
    for (QRadioButton* b : {btnAccess, btnQuery, btnSimple}) {
        kinds->addButton(b);
        selectLayout->addWidget(b);
    }
    // One kind is checked from the start, so Next has a valid target at once. It is also the kind
    // that nextId falls back to.
    btnSimple->setChecked(true);
    selectLayout->addStretch(1);
    setPage(wpSelect, select);

    auto* access = new TNewListPage(this, wpAccess);
    PageAccess = access;
    access->setTitle(QStringLiteral("MS Access File"));
    auto* accessLayout = new QVBoxLayout(access);
    lblSelectAccess = new QLabel(QStringLiteral("Select MS Access Database File:"), access);
    accessLayout->addWidget(lblSelectAccess);
    auto* fileRow = new QHBoxLayout();
    MSAccessFileName = new QLineEdit(access);
    MSAccessFileName->setObjectName(QStringLiteral("MSAccessFileName"));
    MSAccessBrowse = new QToolButton(access);
    MSAccessBrowse->setText(QStringLiteral("..."));
    connect(MSAccessBrowse, &QToolButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, lblSelectAccess->text(), MSAccessFileName->text(),
                                                          cFileFilter);
        // A cancelled chooser returns an empty string, and the path typed before must then stay.
        if (!name.isEmpty())
            MSAccessFileName->setText(name);
    });
    fileRow->addWidget(MSAccessFileName, 1);
    fileRow->addWidget(MSAccessBrowse);
    accessLayout->addLayout(fileRow);
    accessLayout->addStretch(1);
    setPage(wpAccess, access);

    auto* database = new TNewListPage(this, wpDatabase);
    PageDatabase = database;
    database->setTitle(QStringLiteral("New Simple Database List"));
    auto* form = new QFormLayout(database);
    lblName = new QLabel(QStringLiteral("Name:"), database);
    txtName = new QLineEdit(database);
    txtName->setObjectName(QStringLiteral("txtName"));
    lblConnStr = new QLabel(QStringLiteral("Connection String:"), database);
    txtConnectionString = new TqvcxConnectionStringEdit(database);
    txtConnectionString->setObjectName(QStringLiteral("txtConnectionString"));
    lblSQL = new QLabel(QStringLiteral("SQL:"), database);
    txtSQL = new QPlainTextEdit(database);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    form->addRow(lblName, txtName);
    form->addRow(lblConnStr, txtConnectionString);
    form->addRow(lblSQL, txtSQL);
    QWidget::setTabOrder(txtName, txtConnectionString);
    QWidget::setTabOrder(txtConnectionString, txtSQL);
    // All three texts are needed before Finish is enabled: a name and a connection string with an
    // empty SQL text keep it disabled. The texts are not trimmed, so a single blank counts as
    // filled.
    database->Complete = [this] {
        return !txtName->text().isEmpty() && !txtConnectionString->text().isEmpty() &&
               !txtSQL->toPlainText().isEmpty();
    };
    // Without these three connections the Finish button would keep the state it had when the page
    // was shown.
    connect(txtName, &QLineEdit::textChanged, database, &TNewListPage::Changed);
    connect(txtConnectionString, &QLineEdit::textChanged, database, &TNewListPage::Changed);
    connect(txtSQL, &QPlainTextEdit::textChanged, database, &TNewListPage::Changed);
    setPage(wpDatabase, database);

    auto* simple = new TNewListPage(this, wpSimple);
    PageSimple = simple;
    simple->setTitle(QStringLiteral("New Simple List"));
    auto* simpleForm = new QFormLayout(simple);
    cxTextEdit1 = new QLineEdit(simple);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    simpleForm->addRow(new QLabel(QStringLiteral("Name:"), simple), cxTextEdit1);
    setPage(wpSimple, simple);
    setStartId(wpSelect);
}

// Called from validatePage, where false would keep the wizard open. FItem is set once the object
// has its values, so a failure on the way leaves it nil.
bool TNewListForm::CreateItem(int APage)
{
    // A repeated call reports the object already made, so one wizard never makes two.
    if (FItem)
        return true;
    // Opened before NeedListsFolder, so that a folder made there belongs to the same group as the
    // new list. PostChanges below is its counterpart and has to follow in every case.
    NewChangeGroup(QStringLiteral("New List"));
    withFinally(
        [&] {
            TqvTreeObject* lists = NeedListsFolder();
            switch (APage) {
            case wpAccess: {
                // The storage is named after the file up to its last dot: "Prices.North.mdb" gives
                // "Prices.North". Blanks around the path are cut off first, so they reach neither
                // the name nor the stored file name.
                const QString file = MSAccessFileName->text().trimmed();
                auto* storage = static_cast<TqvMSAccessListStorage*>(
                    TqvTreeObject::New(TqvMSAccessListStorage::StaticClass(), lists, false,
                                       QStringLiteral("MDB List Storage"), QFileInfo(file).completeBaseName()));
                // The three settings below are made within one update, which the closing step
                // ends.
                storage->BeginUpdate();
                withFinally(
                    [&] {
                        storage->SetFileName(file);
                        // The file's tables are not read here. The storage is marked as having
                        // children that are still to be loaded.
                        storage->SetChildListLoaded(false);
                        storage->SetHasChildren(true);
                    },
                    [&] { storage->EndUpdate(); });
                FItem = storage;
                break;
            }
            case wpDatabase: {
                TqvTreeObject* list = TqvTreeObject::New(TqvADOList::StaticClass(), lists, false,
                                                         QStringLiteral("ADO List"), txtName->text());
                list->BeginUpdate();
                withFinally(
                    [&] {
                        // Both texts are stored just as typed; neither the connection nor the
                        // query is tried out here. Each property is given its own class along with
                        // the value.
                        list->Properties()->SetValue(QStringLiteral("ConnectionString"),
                                                     Value(txtConnectionString->text()),
                                                     TqvConnectionStringProperty::StaticClass(), QStringLiteral("Item"));
                        list->Properties()->SetValue(QStringLiteral("SQL"), Value(txtSQL->toPlainText()),
                                                     TqvTextProperty::StaticClass(), QStringLiteral("Item"));
                    },
                    [&] { list->EndUpdate(); });
                FItem = list;
                break;
            }
            // Takes wpSimple and any other id. The select page does not get here, because
            // validatePage accepts it without calling CreateItem.
            default:
                FItem = TqvTreeObject::New(TqvSimpleList::StaticClass(), lists, false, QStringLiteral("Simple List"),
                                           cxTextEdit1->text());
                break;
            }
        },
        [] { PostChanges(); });
    return FItem != nullptr;
}

TqvTreeObject* TNewListForm::Execute(QWidget* AOwner)
{
    // A QPointer turns null if the owner destroys the wizard while exec is running, so the delete
    // below cannot hit it twice.
    QPointer<TNewListForm> form = new TNewListForm(AOwner);
    TqvTreeObject* result = nullptr;
    withFinally(
        [&] {
            // The item has to be fetched before the closing step deletes the form. The list object
            // itself is not the form's and lives on.
            if (form->exec() == QDialog::Accepted)
                result = form->Item();
        },
        [&] { delete form.data(); });
    return result;
}
