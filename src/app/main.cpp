// The Quarvelle executable.
#include "app/gui/qvProgramStartup.h"
#include "base/qvNumberFormat.h"
#include "shell/qvCrashHooks.h"

#include <QApplication>

int main(int argc, char** argv)
{
    TqvApplication app(argc, argv);
    InstallCrashHooks();
    QApplication::setApplicationName(QStringLiteral("Quarvelle"));
    QApplication::setOrganizationName(QStringLiteral("Quarvelle"));
    CaptureSystemNumberFormat();
    ApplyProgramHome();
    InitializeProgram();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!RunEarlyStage(arguments))
        return 0;
    return RunMainBlock(arguments);
}
