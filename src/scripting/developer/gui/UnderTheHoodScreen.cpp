// Showing and freeing "Under The Hood" for the setting "Show Under The Hood
// Screen", apart from the form's unit: the main window's header and the
// process helpers the form uses cannot share one unit.
#include "scripting/developer/gui/UnderTheHoodForm.h"

#include "shell/MainUnit.h"
#include "shell/qvShellServices.h"

// ---- Showing and freeing ---------------------------------------------------------------------------------

void ShowUnderTheHoodScreen(bool AShow)
{
    if (AShow) {
        if (!UnderTheHoodForm && MainForm)
            UnderTheHoodForm = TqvDockForm::Create<TUnderTheHoodForm>(MainForm);
        return;
    }
    if (!UnderTheHoodForm) {
        UnRegisterDockForm(&UnderTheHoodForm);
        return;
    }
    TUnderTheHoodForm* form = UnderTheHoodForm;
    UnderTheHoodForm = nullptr;
    // A command of the form itself may have turned the setting off: the form
    // goes once that command has returned.
    if (form->FCommandDepth > 0) {
        form->hide();
        form->deleteLater();
    } else {
        form->Free();
    }
}

void RegisterUnderTheHoodForm() { SetUnderTheHoodScreenHandler(&ShowUnderTheHoodScreen); }
