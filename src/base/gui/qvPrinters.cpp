/*
 * Reads and changes the system's default printer and holds the one QPrinter whose page settings
 * the program shares. A change of default goes out through the CUPS tool lpoptions and does not
 * touch a shared printer that already exists.
 */
#include "base/gui/qvPrinters.h"

#include "base/qvExceptions.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>

QString DefaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

std::function<void(const QString&)> OnChangeDefaultPrinter;

void ChangeDefaultPrinter(const QString& APrinterName)
{
    if (OnChangeDefaultPrinter)
        OnChangeDefaultPrinter(APrinterName);
    if (APrinterName.isEmpty() || QPrinterInfo::printerInfo(APrinterName).isNull())
        throw EqvException(QStringLiteral("Printer \"%1\" not found").arg(APrinterName));
    const QString lpoptions = QStandardPaths::findExecutable(QStringLiteral("lpoptions"));
    if (lpoptions.isEmpty())
        throw EqvException(QStringLiteral("Cannot change the default printer: lpoptions is not installed"));
    QProcess p;
    p.start(lpoptions, {QStringLiteral("-d"), APrinterName});
    // Blocks the caller for up to ten seconds; a failed start, a timeout, a crash and a non-zero
    // exit code all raise.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw EqvException(QStringLiteral("Cannot make \"%1\" the default printer: %2")
                               .arg(APrinterName, QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
}

std::function<bool()> PdfFileOutputAvailable = [] { return true; };

QPrinter* CurrentPrinter()
{
    // Built on the first call rather than at load, because QPrinter needs the application object
    // to exist.
    static QPrinter printer(QPrinter::HighResolution);
    return &printer;
}

void GetDocumentProperties()
{
    QPageSetupDialog dlg(CurrentPrinter(), QApplication::activeWindow());
    dlg.exec();
}
