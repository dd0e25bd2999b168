/*
 * Shows a progress dialog for each task started through the service and reports a cancel by
 * setting the caller's flag. The window lives as long as the object Start returns.
 */
#include "workspace/gui/ProgressWindow.h"

#include "model/qvProgress.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>

namespace {
class TqvProgressWindow : public IqvProgressWindow
{
public:
    TqvProgressWindow(QWidget* AOwner, bool* ACancel, int AMaximum)
    {
        FDialog = new QProgressDialog(AOwner);
        FDialog->setObjectName(QStringLiteral("ProgressWindow"));
        FDialog->setWindowModality(Qt::NonModal);
        // Reaching the maximum neither hides nor resets the dialog; it stays until its object is
        // destroyed.
        FDialog->setAutoClose(false);
        FDialog->setAutoReset(false);
        FDialog->setMinimumDuration(0);
        // A maximum of 0 or less gives the range 0 to 0, which Qt shows as a busy bar.
        FDialog->setRange(0, std::max(0, AMaximum));
        FDialog->setValue(0);
        FDialog->setMinimumWidth(360);
        // Closed in any other way (Escape, or the program's termination
        // closing its modal windows) is Cancel too: the closed window's
        // work must not run on unseen.
        if (ACancel) {
            // The flag is written through the caller's pointer, so it has to outlive the dialog.
            QObject::connect(FDialog, &QProgressDialog::canceled, FDialog, [ACancel] { *ACancel = true; });
            QObject::connect(FDialog, &QDialog::rejected, FDialog, [ACancel] { *ACancel = true; });
        }
        FDialog->show();
        // Lets the window paint before the work starts, without taking clicks or keys.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~TqvProgressWindow() override { delete FDialog.data(); }

    void SetCaption(const QString& ACaption) override
    {
        if (FDialog)
            FDialog->setWindowTitle(ACaption);
    }
    void SetModal(bool AModal) override
    {
        if (!FDialog)
            return;
        // Modality takes effect when the window shows.
        FDialog->hide();
        FDialog->setWindowModality(AModal ? Qt::ApplicationModal : Qt::NonModal);
        FDialog->show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void UpdateStatus(const QString& AFirstLine, const QString& ASecondLine, int APosition) override
    {
        if (!FDialog)
            return;
        FDialog->setLabelText(ASecondLine.isEmpty() ? AFirstLine : AFirstLine + QLatin1Char('\n') + ASecondLine);
        // Positions outside the range are clamped: 120 of 100 shows 100.
        FDialog->setValue(std::clamp(APosition, FDialog->minimum(), FDialog->maximum()));
        FDialog->repaint();
    }

private:
    // Goes nil when the owner deletes the dialog first; the methods then do nothing.
    QPointer<QProgressDialog> FDialog;
};

class TqvProgressWindows : public IqvProgress
{
public:
    std::unique_ptr<IqvProgressWindow> Start(QObject* AOwner, bool* ACancel, int AMaximum) override
    {
        // An owner that is not a widget gives a dialog without a parent.
        return std::make_unique<TqvProgressWindow>(qobject_cast<QWidget*>(AOwner), ACancel, AMaximum);
    }
};
} // namespace

IqvProgress* ProgressWindows()
{
    static TqvProgressWindows windows;
    return &windows;
}

void InstallProgressWindows() { SetProgressService(ProgressWindows()); }
