#pragma once
// The global script functions that make windows (NewForm, NewLabel, ...) sit
// in the core's function table; the windows come from the program's window
// layer, which installs this service. Without it (a run without windows)
// those functions give 0.
class TScript;
class TqsCallContext;

enum TScriptControlKind { sckLabel, sckEdit, sckButton, sckRadioButton, sckCheckBox, sckColorBox, sckComboBox };

class IqvScriptForms
{
public:
    virtual ~IqvScriptForms() = default;
    // NewForm([Width], [Height], [Caption]): a form recorded in the script's
    // FormList; the call's result is the form.
    virtual void NewForm(TScript& AScript, TqsCallContext& AContext) = 0;
    // NewLabel and the others: a control on the form the run made last
    // (Left, Top, then the kind's own arguments); 0 when the run made none.
    virtual void NewControl(TScriptControlKind AKind, TScript& AScript, TqsCallContext& AContext) = 0;
};

IqvScriptForms* ScriptForms();
void SetScriptForms(IqvScriptForms* AService);

// The handlers of the function table's window entries.
namespace ScriptFunctions {
void NewForm(TScript& S, TqsCallContext& C);
void NewLabel(TScript& S, TqsCallContext& C);
void NewEdit(TScript& S, TqsCallContext& C);
void NewButton(TScript& S, TqsCallContext& C);
void NewRadioButton(TScript& S, TqsCallContext& C);
void NewCheckBox(TScript& S, TqsCallContext& C);
void NewColorBox(TScript& S, TqsCallContext& C);
void NewComboBox(TScript& S, TqsCallContext& C);
} // namespace ScriptFunctions
