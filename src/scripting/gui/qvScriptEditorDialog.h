#pragma once
// The script editor the script function EditScriptProperty (and a script
// property's editor button) opens: the property's script as plain text with
// OK and Cancel. A plain stand-in until the program's own editor is built.
#include "scripting/qvScript.h"

#include <QDialog>

class QPlainTextEdit;
class TqvProperty;

class TqvScriptEditorDialog : public QDialog
{
    Q_OBJECT
public:
    TqvScriptEditorDialog(QWidget* AParent, const QString& ACaption, const QString& ASource);
    // Shows the editor on the property's script; OK stores the changed text
    // (nothing for a property that may not be edited or is gone meanwhile).
    static void Execute(QWidget* AParent, TqvProperty* AProperty);
    QPlainTextEdit* Editor = nullptr;
};

// The program's script service: the engine's scripts and this editor.
class TqvProgramScriptService : public TqvEngineScriptService
{
public:
    void OpenScriptEditor(TqvObject* AScriptProperty) override;
};
// Installs it (done by the program's start-up).
void InstallProgramScriptService();
