/*
 * Opens a property's formula in a modal plain-text dialog and stores the text when the user
 * confirms a change. The script service passes the object it is given to Execute, which does the
 * checks before and after the dialog runs.
 */
#include "scripting/gui/qvScriptEditorDialog.h"

#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "shell/MainUnit.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TqvScriptEditorDialog::TqvScriptEditorDialog(QWidget* AParent, const QString& ACaption, const QString& ASource)
    : QDialog(AParent)
{
    setWindowTitle(ACaption);
    auto* layout = new QVBoxLayout(this);
    Editor = new QPlainTextEdit(this);
    Editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Editor->setPlainText(ASource);
    layout->addWidget(Editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(640, 480);
}

void TqvScriptEditorDialog::Execute(QWidget* AParent, TqvProperty* AProperty)
{
    if (!AProperty)
        return;
    // The dialog runs an event loop in which the property may be deleted; the guarded reference
    // then gives null.
    TqvGuardedRef<TqvProperty> property(AProperty);
    const QString source = AProperty->GetFormula();
    TqvScriptEditorDialog dialog(AParent, QStringLiteral("Script Editor - ") + AProperty->GetName(), source);
    dialog.Editor->setReadOnly(!AProperty->CanEditFormula());
    if (dialog.exec() != QDialog::Accepted || !property.Get())
        return;
    const QString edited = dialog.Editor->toPlainText();
    // Asked again because the right to edit may have changed while the dialog was open. Unchanged
    // text is not stored.
    if (edited != source && property->CanEditFormula())
        property->SetFormula(edited);
}

void TqvProgramScriptService::OpenScriptEditor(TqvObject* AScriptProperty)
{
    TqvScriptEditorDialog::Execute(MainForm, dynamic_cast<TqvProperty*>(AScriptProperty));
}

void InstallProgramScriptService()
{
    // Static, because the service is registered by address and must outlive this call.
    static TqvProgramScriptService service;
    SetScriptService(&service);
}
