/*
 * Runs a command and turns a std::exception from it into an error box with its text.
 */
#include "shell/qvCommandFailure.h"

#include "base/qvExceptionText.h"
#include "model/qvServices.h"

void RunShowingFailure(const std::function<void()>& ACommand)
{
    try {
        ACommand();
    } catch (const std::exception& e) {
        if (IqvDialogService* d = DialogService())
            d->MessageDlg(ExceptionText(e), mtError, mbOK);
    }
}
