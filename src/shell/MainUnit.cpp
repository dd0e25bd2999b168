#include "shell/MainUnit.h"

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* AParent) : QMainWindow(AParent)
{
    setWindowTitle(QStringLiteral("Quarvelle"));
    resize(1024, 768);
}
