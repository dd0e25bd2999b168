/*
 * Passes the page objects' dialog requests on to the workspace forms, so that the model side needs
 * only the interface. Installation registers one static instance and the scale disclaimer form
 * with it.
 */
#include "workspace/gui/qvWorkspacePageObjectDialogs.h"

#include "workspace/gui/ConfirmDimForm.h"
#include "pages/qvBookmark.h"
#include "workspace/gui/ScaleDisclaimerForm.h"
#include "workspace/gui/SnapshotForm.h"

bool TqvWorkspacePageObjectDialogs::ConfirmDimension(TqvTreeObject* ADimension)
{
    return TConfirmDimForm::Execute(ADimension);
}

QObject* TqvWorkspacePageObjectDialogs::OpenSnapshotWindow(TqvTreeObject* ABookmark)
{
    // An object that is not a bookmark reaches the form as null.
    return TSnapshotForm::Execute(dynamic_cast<TqvBookmark*>(ABookmark));
}

void TqvWorkspacePageObjectDialogs::ShowSnapshotWindow(QObject* AWindow) { ::ShowSnapshotWindow(AWindow); }

void InstallWorkspacePageObjectDialogs()
{
    static TqvWorkspacePageObjectDialogs dialogs;
    SetPageObjectDialogs(&dialogs);
    InstallScaleDisclaimerForm();
}
