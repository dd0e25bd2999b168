#include "workspace/gui/qvPlanFileDialog.h"

#include "base/qvFiles.h"

#include <QApplication>
#include <QFileDialog>

QStringList TqvPlanFileDialogServices::AskForPlanFiles()
{
    QStringList patterns;
    for (const QString& ext : ValidExtentions())
        patterns << QLatin1Char('*') + ext;
    const QString filter = QStringLiteral("Plan files (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), QStringLiteral("Add Pages"), QString(), filter);
}

void InstallPlanFileDialog()
{
    static TqvPlanFileDialogServices services;
    SetPagesPanelServices(&services);
}
