/*
 * Builds the dialog and runs its pass: the Go handler turns the memo into a list of names, then
 * walks down the object tree and applies the ticked boxes to each property found. The names and
 * the count are members shared by the click and the recursion, so btnGoClick sets both before it
 * calls UpdateObject. The start object is held by a guarded reference, and each level of the
 * recursion guards its own object, because a change may take objects away during the walk.
 */
#include "editing/BulkUpdatePropertiesForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

const QString TBulkUpdatePropertiesForm::cPropertiesUpdated = QStringLiteral(" properties updated.");

TBulkUpdatePropertiesForm::TBulkUpdatePropertiesForm(TqvTreeObject* AObject, QWidget* AOwner)
    : QDialog(AOwner), FObject(AObject)
{
    setObjectName(QStringLiteral("BulkUpdatePropertiesForm"));
    setWindowFlags((windowFlags() | Qt::WindowSystemMenuHint) & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    lblProperties = new QLabel(this);
    layout->addWidget(lblProperties);
    mmoProperties = new QPlainTextEdit(this);
    mmoProperties->setObjectName(QStringLiteral("mmoProperties"));
    mmoProperties->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(mmoProperties, 1);

    auto* options = new QGridLayout;
    cbGroup = new QCheckBox(this);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    cbInput = new QCheckBox(this);
    cbInput->setObjectName(QStringLiteral("cbInput"));
    cbBlank = new QCheckBox(this);
    cbBlank->setObjectName(QStringLiteral("cbBlank"));
    cbDelete = new QCheckBox(this);
    cbDelete->setObjectName(QStringLiteral("cbDelete"));
    options->addWidget(cbGroup, 0, 0);
    options->addWidget(Edit1, 0, 1);
    options->addWidget(cbInput, 1, 0);
    options->addWidget(cbBlank, 1, 1);
    options->addWidget(cbDelete, 2, 0);
    options->setColumnStretch(1, 1);
    layout->addLayout(options);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnGo = new QPushButton(this);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    btnGo->setDefault(true);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnGo);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnGo, &QPushButton::clicked, this, [this] { btnGoClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 380);
    // The labels and buttons are made without text and Localize writes to them, so it has to come
    // after all of them exist.
    Localize();
}

void TBulkUpdatePropertiesForm::Localize()
{
    setWindowTitle(rs(39300, QStringLiteral("Bulk Update Properties")));
    lblProperties->setText(rs(73, QStringLiteral("Properties:")));
    cbDelete->setText(rs(76, QStringLiteral("Delete")));
    cbGroup->setText(rs(39301, QStringLiteral("Group:")));
    cbInput->setText(rs(39302, QStringLiteral("Input:")));
    btnGo->setText(rs(39303, QStringLiteral("Go")));
    btnClose->setText(QStringLiteral("Close"));
}

void TBulkUpdatePropertiesForm::Execute(TqvTreeObject* AObject, QWidget* AOwner)
{
    QPointer<TBulkUpdatePropertiesForm> form = new TBulkUpdatePropertiesForm(AObject, AOwner);
    // The QPointer turns null if the form is destroyed while it is open, for example together with
    // its owner; the delete then does nothing instead of freeing it twice.
    withFinally([&] { form->exec(); }, [&] { delete form.data(); });
}

void TBulkUpdatePropertiesForm::btnGoClick()
{
    FPropertyCount = 0;
    // The memo's lines; a last line ended by a line break is no line of its own.
    FNames = mmoProperties->toPlainText().split(QLatin1Char('\n'));
    // An empty memo splits into one empty string, which is dropped here too, so the pass then has
    // no names and the count stays 0.
    if (!FNames.isEmpty() && FNames.constLast().isEmpty())
        FNames.removeLast();
    for (QString& name : FNames)
        if (name.endsWith(QLatin1Char('\r')))
            name.chop(1);
    // Off during the pass, so that a click handled meanwhile cannot start a second one and reset
    // the names and count in use.
    btnGo->setEnabled(false);
    btnClose->setEnabled(false);
    const bool changes = cbDelete->isChecked() || cbGroup->isChecked() || cbInput->isChecked();
    AddToActionLog(QStringLiteral("Bulk Update Properties Go clicked"));
    withFinally(
        [&] {
            TqvTreeObject* start = FObject.Get();
            if (!start)
                return;
            // With no box ticked the pass only counts the matches, so no change group is opened.
            if (!changes) {
                UpdateObject(start);
                return;
            }
            // One pass, one undo step.
            NewChangeGroup(QStringLiteral("Bulk Update Properties"));
            // PostChanges also runs when UpdateObject throws, so the group just opened is closed
            // either way.
            withFinally([&] { UpdateObject(start); }, [] { PostChanges(); });
        },
        [&] {
            btnGo->setEnabled(true);
            btnClose->setEnabled(true);
        });
    DialogService()->ShowMessage(QString::number(FPropertyCount) + cPropertiesUpdated);
}

void TBulkUpdatePropertiesForm::UpdateObject(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    // The repeated null tests below rely on the guard clearing this local pointer when a change
    // destroys the object.
    TqvTreeObject* object = AObject;
    TqvMonitorGuard<TqvTreeObject> guard(object);
    for (const QString& name : FNames) {
        if (!object)
            return;
        // A blank line names nothing.
        if (name.trimmed().isEmpty())
            continue;
        TqvPropertyList* props = object->Properties();
        TqvProperty* p = props ? props->ByName(name) : nullptr;
        if (!p)
            continue;
        // Counts finds, not changes: two names present on three objects give 6, even with no box
        // ticked.
        ++FPropertyCount;
        // Deleting wins over the other two boxes, and p is not used after it.
        if (cbDelete->isChecked()) {
            p->Delete();
            continue;
        }
        if (cbGroup->isChecked())
            p->SetGroup(Edit1->text());
        // cbInput says whether to touch the flag and cbBlank gives its new value, so cbInput
        // ticked alone clears the flag.
        if (cbInput->isChecked())
            p->SetIsInput(cbBlank->isChecked());
    }
    if (!object)
        return;
    TqvTreeObjectList* items = object->Items();
    // The count is read anew on each turn because a child's pass may change the list, and the
    // object is tested before its list is used again.
    for (int i = 0; items && i < items->Count(); ++i) {
        UpdateObject(items->GetItem(i));
        if (!object)
            return;
    }
}
