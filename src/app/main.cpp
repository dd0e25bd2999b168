// The Quarvelle executable.
#include "shell/MainUnit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvelle"));
    QApplication::setOrganizationName(QStringLiteral("Quarvelle"));
    TMainForm form;
    MainForm = &form;
    form.show();
    const int rc = app.exec();
    MainForm = nullptr;
    return rc;
}
