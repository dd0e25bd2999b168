#pragma once
// The window that shows while a script has run for more than a second:
// "Script running" with a Cancel button (Esc cancels too). It is modal, so
// the rest of the program takes no input while the script runs; Cancel
// aborts every script run in progress.
#include "scripting/qvScriptRunWatch.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

class TqvScriptWaitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TqvScriptWaitDialog(QWidget* AParent = nullptr);
    void SetScriptName(const QString& AName);
    QLabel* Message = nullptr;
    QPushButton* CancelButton = nullptr;
    bool CancelRequested = false;

protected:
    void reject() override;
};

class TqvScriptWaitWindow : public IqvScriptWaitWindow
{
public:
    bool Poll(const QString& AScriptName) override;
    void Hide() override;
    // The window while it is up; nil otherwise.
    TqvScriptWaitDialog* Dialog() const { return FDialog; }

private:
    QPointer<TqvScriptWaitDialog> FDialog;
};

// Installs the wait window for every script run (the program's start-up).
void InstallScriptWaitWindow();
