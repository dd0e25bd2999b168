// The Quarvelle executable.
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvEvents.h"
#include "model/qvItems.h"
#include "model/qvNumberFormat.h"
#include "model/qvTreeLoading.h"
#include "model/qvTypes.h"
#include "model/qvWindows.h"
#include "pages/qvPageObjectKinds.h"
#include "shell/MainUnit.h"
#include "shell/qvDialogs.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvelle"));
    QApplication::setOrganizationName(QStringLiteral("Quarvelle"));
    CaptureSystemNumberFormat();
    RegisterItemClasses();
    RegisterFolderStorageClass();
    RegisterPageObjectClasses();
    RegisterAliasClasses();
    InstallTreeLoadingHooks();
    InstallChangeGroupHooks();
    InstallTypeHooks();
    InstallEventHooks();
    InstallAliasHooks();
    InstallDialogService();
    InstallKeyboardTracker();
    RegisterRootClass();
    InitializeRoot();
    TMainForm form;
    MainForm = &form;
    form.show();
    const int rc = app.exec();
    MainForm = nullptr;
    FinalizeRoot();
    ClearCursorStack();
    return rc;
}
