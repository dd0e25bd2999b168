/*
 * Runs a modal dialog built on the stack for one formula text; the caller's string is both the
 * start value and, after OK, the result.
 */
#include "editing/qvFormulaEditForm.h"

#include "model/qvProperties.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool TFormulaEditForm::Execute(QString& AFormula, TqvProperty* AProperty, QWidget* AParent)
{
    QDialog dialog(AParent);
    // The property serves only for the title and may be null.
    dialog.setWindowTitle(AProperty ? QStringLiteral("Formula Editor - ") + AProperty->GetName()
                                    : QStringLiteral("Formula Editor"));
    dialog.resize(396, 331);
    auto* layout = new QVBoxLayout(&dialog);
    auto* memo = new QPlainTextEdit(&dialog);
    memo->setObjectName(QStringLiteral("cxMemo1"));
    memo->setPlainText(AFormula);
    layout->addWidget(memo);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only on OK, so Cancel keeps the caller's formula. Line breaks come back as "\n", and
    // the text is not checked here.
    AFormula = memo->toPlainText();
    return true;
}
