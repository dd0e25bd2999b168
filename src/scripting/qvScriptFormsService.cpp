/*
 * Passes the script functions that make windows on to one installed service, and answers them with
 * 0 while none is installed.
 */
#include "scripting/qvScriptFormsService.h"

#include "platform/scripter/qsEngine.h"

namespace {
// Not owned here: whoever installs a service must replace or clear it through SetScriptForms
// before freeing it.
IqvScriptForms* gScriptForms = nullptr;

void control(TScriptControlKind AKind, TScript& S, TqsCallContext& C)
{
    // Tested at every call, so the service may be installed after the functions have been
    // registered with an engine.
    if (gScriptForms)
        gScriptForms->NewControl(AKind, S, C);
    else
        C.SetResult(TqsVariant(int64_t(0)));
}
} // namespace

IqvScriptForms* ScriptForms() { return gScriptForms; }
void SetScriptForms(IqvScriptForms* AService) { gScriptForms = AService; }

namespace ScriptFunctions {
void NewForm(TScript& S, TqsCallContext& C)
{
    if (gScriptForms)
        gScriptForms->NewForm(S, C);
    else
        C.SetResult(TqsVariant(int64_t(0)));
}
void NewLabel(TScript& S, TqsCallContext& C) { control(sckLabel, S, C); }
void NewEdit(TScript& S, TqsCallContext& C) { control(sckEdit, S, C); }
void NewButton(TScript& S, TqsCallContext& C) { control(sckButton, S, C); }
void NewRadioButton(TScript& S, TqsCallContext& C) { control(sckRadioButton, S, C); }
void NewCheckBox(TScript& S, TqsCallContext& C) { control(sckCheckBox, S, C); }
void NewColorBox(TScript& S, TqsCallContext& C) { control(sckColorBox, S, C); }
void NewComboBox(TScript& S, TqsCallContext& C) { control(sckComboBox, S, C); }
} // namespace ScriptFunctions
