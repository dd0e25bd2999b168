/*
 * Builds a small modal dialog that offers storages in a combo box and turns the choice into a
 * plain name. A real entry carries its storage's pointer as item data, while the placeholder of an
 * empty list carries none; that difference decides both whether OK is enabled and whether a name
 * comes back. The constructor fills the list last, as the filling needs the combo box and the OK
 * button to exist.
 */
#include "jobs/SelectStorageForm.h"

#include "model/qvObjectPaths.h"
#include "model/qvTreeObjects.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TSelectStorageForm::TSelectStorageForm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("SelectStorageForm"));
    setWindowTitle(QStringLiteral("Select Storage"));
    Label1 = new QLabel(QStringLiteral("Select Storage Location:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    Label1->setBuddy(ComboBox1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc and closing reject too

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ComboBox1);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(320);

    FormCreate();
}

void TSelectStorageForm::FormCreate()
{
    ComboBox1->clear();
    TqvTreeObject* root = RootObject();
    TqvTreeObject* storages = root ? root->Items()->ByName(QStringLiteral("Storages")) : nullptr;
    if (storages) {
        // Children are loaded only while the list is still empty, so storages already in memory
        // are used as they are.
        if (storages->Items()->Count() == 0)
            storages->LoadChildrenList();
        for (int i = 0; i < storages->Items()->Count(); ++i) {
            TqvTreeObject* storage = storages->Items()->GetItem(i);
            if (storage->Items()->ByName(QStringLiteral("Jobs")))
                ComboBox1->addItem(storage->GetName(), QVariant::fromValue(static_cast<void*>(storage)));
        }
    }
    // With nothing to choose, the list says so and OK stays off: the caller
    // gets a storage name or nothing.
    if (ComboBox1->count() == 0)
        ComboBox1->addItem(QStringLiteral("(No storages found)"));
    // Entry 0 exists by now, real or placeholder. The placeholder was added without data, so its
    // itemData is an invalid QVariant and OK goes off.
    btnOk->setEnabled(ComboBox1->itemData(0).isValid());
    ComboBox1->setCurrentIndex(0);
}

QString TSelectStorageForm::SelectedStorage() const
{
    // The placeholder's text must not pass for a storage name, hence the test on the data.
    if (ComboBox1->currentIndex() < 0 || !ComboBox1->currentData().isValid())
        return QString();
    return ComboBox1->currentText();
}

QString TSelectStorageForm::Execute(QWidget* AOwner)
{
    TSelectStorageForm form(AOwner);
    return form.exec() == QDialog::Accepted ? form.SelectedStorage() : QString();
}
