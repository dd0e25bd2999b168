/*
 * Shows a cancel window during a script run. Each Poll creates the window if there is none, lets
 * Qt handle waiting events and reports whether cancelling was requested; Hide removes the window,
 * so the next Poll starts with a fresh one.
 */
#include "scripting/gui/qvScriptWaitWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TqvScriptWaitDialog::TqvScriptWaitDialog(QWidget* AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Script running"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose, false);
    Message = new QLabel(this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Message);
    layout->addLayout(buttons);
    // reject is virtual, so the click reaches the override below, as do Esc and the window's close
    // button.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetScriptName(QString());
}

void TqvScriptWaitDialog::SetScriptName(const QString& AName)
{
    Message->setText(AName.isEmpty() ? QStringLiteral("A script is running.")
                                     : QStringLiteral("The script \"%1\" is running.").arg(AName));
}

// QDialog::reject is deliberately not called, as it would hide the window; here only the flag is
// set, which Poll returns.
void TqvScriptWaitDialog::reject()
{
    // The window stays until the run has ended; the run stops at its next step.
    CancelRequested = true;
    CancelButton->setEnabled(false);
    Message->setText(QStringLiteral("Stopping the script..."));
}

bool TqvScriptWaitWindow::Poll(const QString& AScriptName)
{
    if (!FDialog) {
        FDialog = new TqvScriptWaitDialog(QApplication::activeWindow());
        // The name is taken only at creation, so later polls leave the text alone, including
        // "Stopping the script...".
        FDialog->SetScriptName(AScriptName);
        FDialog->show();
    }
    // The run holds the main thread: its events are handled here, a few
    // times a second.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Checked again because the events just handled may have deleted the window, for example along
    // with its parent.
    return FDialog && FDialog->CancelRequested;
}

// The QPointer turns null with the deletion, and deleting null does nothing, so Hide may be called
// without a window.
void TqvScriptWaitWindow::Hide() { delete FDialog.data(); }

void InstallScriptWaitWindow()
{
    // Static because only its address is handed over, which must stay valid after this function
    // returns.
    static TqvScriptWaitWindow window;
    SetScriptWaitWindow(&window);
}
