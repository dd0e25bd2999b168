// The Quarvelle executable.
#include "app/gui/qvProgramStartup.h"
#include "app/qvStartup.h"
#include "base/qvNumberFormat.h"
#include "base/qvWindows.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvForm.h"
#include "shell/qvIdleEvents.h"
#include "storage/qvRoot.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvelle"));
    QApplication::setOrganizationName(QStringLiteral("Quarvelle"));
    CaptureSystemNumberFormat();
    InitializeProgram();
    InitializeRoot();
    TMainForm form;
    MainForm = &form;
    form.show();
    EndProgramStartup();
    const int rc = app.exec();
    if (TqvFormList* forms = FormList())
        forms->AppClosing();
    MainForm = nullptr;
    FinalizeRoot();
    FinalizeProgramCore();
    ClearEventList();
    ClearCursorStack();
    return rc;
}
