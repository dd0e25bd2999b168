// The Quarvelle executable.
#include "app/gui/qvProgramStartup.h"
#include "base/qvNumberFormat.h"
#include "shell/qvCrashHooks.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The Help tab's web engine refuses its sandbox when run as root.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine shares the application's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TqvApplication app(argc, argv);
    // The names first: they make the folder the crash hooks write to.
    QApplication::setApplicationName(QStringLiteral("Quarvelle"));
    QApplication::setOrganizationName(QStringLiteral("Quarvelle"));
    InstallCrashHooks();
    CaptureSystemNumberFormat();
    ApplyProgramHome();
    InitializeProgram();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!RunEarlyStage(arguments))
        return 0;
    return RunMainBlock(arguments);
}
