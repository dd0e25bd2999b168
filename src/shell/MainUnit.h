#pragma once
// The main window.
#include <QMainWindow>

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget* AParent = nullptr);
};

extern TMainForm* MainForm;
