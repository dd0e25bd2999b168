// The Quarvelle executable.
#include "app/gui/qvProgramStartup.h"
#include "app/qvStartup.h"
#include "base/qvNumberFormat.h"
#include "base/qvWindows.h"
#include "shell/MainUnit.h"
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
    MainForm = nullptr;
    FinalizeRoot();
    FinalizeProgramCore();
    ClearCursorStack();
    return rc;
}
