// The Reports tab's output: the "Export" ribbon group (workbook, XML, CSV,
// HTML and a filled workbook template) and the printing commands of
// "Report Actions" (print, preview, page set-up, report settings).
#include "estimating/reports/ReportPageSetupForm.h"
#include "estimating/reports/ReportSettingsForm.h"
#include "estimating/reports/ReportsForm.h"
#include "estimating/reports/qvReportExport.h"
#include "estimating/reports/qvReportPrinting.h"
#include "estimating/reports/qvReportTemplateExport.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "base/qvProcesses.h"
#include "base/qvProgramHome.h"
#include "base/qvWorkbookPackage.h"
#include "workspace/qvSpreadsheetFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QToolBar>

namespace {
const QString cDefaultPrintTitle = QStringLiteral("Quarvelle Report");

// The handlers below send caught exceptions here. The text goes into the action log before the
// message box opens, so it is recorded even while the box waits for an answer.
void ShowError(const QString& AText)
{
    AddToActionLog(AText);
    DialogService()->MessageDlg(AText, mtError, mbOK);
}
}

// ReportActions must exist before this runs: three actions are put on it, and its parent widget
// also becomes the parent of the new ExportActions bar.
void TReportsForm::CreateOutputActions()
{
    // The form is the connection's context object, so the captured this cannot be called through a
    // signal once the form is gone. The bar owns the action it creates; the members only point to
    // it.
    const auto action = [this](QToolBar* ABar, const char* AName, const QString& ACaption,
                               const std::function<void()>& AHandler) {
        QAction* a = ABar->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, AHandler);
        return a;
    };
    btnPrintPreview = action(ReportActions, "btnPrintPreview", QStringLiteral("Print Preview"),
                             [this] { btnPrintClick(true); });
    btnPrintSetup = action(ReportActions, "btnPrintSetup", QStringLiteral("Page Setup"),
                           [this] { btnPrintSetupClick(); });
    btnSettings = action(ReportActions, "btnSettings", QStringLiteral("Report Settings"),
                         [this] { btnSettingsClick(); });
    // The print buttons lead the group.
    for (QAction* a : {btnSettings, btnPrintSetup, btnPrintPreview}) {
        // Each action is taken off the end and put before the current first one, so the loop's
        // order comes out reversed: btnSettings, then btnPrintSetup, then btnPrintPreview leaves
        // Print Preview, Page Setup, Report Settings at the front. Removing first keeps an action
        // from being its own insertion point.
        ReportActions->removeAction(a);
        ReportActions->insertAction(ReportActions->actions().value(0), a);
    }
    ExportActions = new QToolBar(ReportActions->parentWidget());
    ExportActions->setObjectName(QStringLiteral("ExportActions"));
    ExportActions->setWindowTitle(QStringLiteral("Export"));
    btnExportToXL = action(ExportActions, "btnExportToXL", QStringLiteral("Export To Excel"),
                           [this] { btnExportToXLClick(); });
    btnExportToCSV = action(ExportActions, "btnExportToCSV", QStringLiteral("Export to CSV"),
                            [this] { btnExportToCSVClick(); });
    btnExportToXML = action(ExportActions, "btnExportToXML", QStringLiteral("Export to XML"),
                            [this] { btnExportToXMLClick(); });
    btnExportToHTML = action(ExportActions, "btnExportToHTML", QStringLiteral("Export to HTML"),
                             [this] { btnExportToHTMLClick(); });
    btnExportToExcelTemplate = action(ExportActions, "btnExportToExcelTemplate",
                                      QStringLiteral("Export To Excel Template"),
                                      [this] { btnExportToExcelTemplateClick(); });
    btnPrint = action(ExportActions, "btnPrint", QStringLiteral("Print"), [this] { btnPrintClick(false); });
}

// Call this only after CreateOutputActions; the action pointers are null until then and are
// dereferenced here without a test.
void TReportsForm::LocalizeOutputActions()
{
    // Caption is the resource number of the button's text, and the tooltip uses the number after
    // it: Print has 6011 for the text and 6012 for the tooltip. A new row therefore needs two
    // consecutive numbers.
    const struct
    {
        QAction* Action;
        int Caption;
        const char* Text;
    } texts[] = {{btnExportToExcelTemplate, 6003, "Export To Excel Template"},
                 {btnExportToXL, 6005, "Export To Excel"},
                 {btnExportToXML, 6007, "Export to XML"},
                 {btnPrint, 6011, "Print"},
                 {btnPrintPreview, 6013, "Print Preview"},
                 {btnPrintSetup, 6015, "Page Setup"},
                 {btnSettings, 6017, "Report Settings"},
                 {btnExportToCSV, 6023, "Export to CSV"},
                 {btnExportToHTML, 6025, "Export to HTML"}};
    for (const auto& t : texts) {
        t.Action->setText(rs(t.Caption, QString::fromLatin1(t.Text)));
        t.Action->setToolTip(rs(t.Caption + 1, QString::fromLatin1(t.Text)));
    }
    ReportActions->setWindowTitle(rs(6019, QStringLiteral("Report Actions")));
    ExportActions->setWindowTitle(rs(6027, QStringLiteral("Export")));
}

TqvReportSnapshot TReportsForm::Snapshot() const { return TakeReportSnapshot(cxGrid1); }

// One dialog serves the four file exports, so whatever differs between them has to be set again on
// each call. An empty result means that the user cancelled, and the callers then stop without
// writing.
QString TReportsForm::AskExportFileName(const QString& AFilter, const QString& ADefaultSuffix, bool AConfirmOverwrite)
{
    if (!SaveDialog) {
        SaveDialog = new QFileDialog(this);
        SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
        SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog->setFileMode(QFileDialog::AnyFile);
        // Confirmation starts switched off; the first call with AConfirmOverwrite true turns it on
        // for the dialog's remaining life, because nothing turns it off again.
        SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    // Once an export asked before overwriting, every later one asks too.
    if (AConfirmOverwrite)
        SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    // Both calls replace the values of the previous export; without them a CSV export after an
    // Excel one would still offer *.xlsx and append that suffix.
    SaveDialog->setNameFilters({AFilter});
    SaveDialog->setDefaultSuffix(ADefaultSuffix);
    SaveDialog->selectFile(QString());
    if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
        return QString();
    return SaveDialog->selectedFiles().constFirst();
}

void TReportsForm::btnExportToXLClick()
{
    // Logged before the dialog opens, so a cancelled export leaves an entry too.
    AddToActionLog(QStringLiteral("Reports Window: Export to Excel button clicked"));
    const QString chosen = AskExportFileName(QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"), true);
    if (chosen.isEmpty())
        return;
    // The adjusted name is kept in a variable because the same file is written and then opened.
    const QString file = ReplaceExportExtension(chosen, QStringLiteral(".xlsx"));
    try {
        // The grid is read only after the dialog has closed. Taking the snapshot inside the try
        // block means that a failure there is reported like a failed write, and no exception
        // leaves the slot into Qt's event loop.
        WriteReportXlsx(Snapshot(), file);
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
        return;
    }
    // Reached only after a successful write; the catch block returns first.
    OpenWrittenFile(file);
}

void TReportsForm::btnExportToXMLClick()
{
    AddToActionLog(QStringLiteral("Reports Window: Export to XML button clicked"));
    const QString chosen = AskExportFileName(QStringLiteral("XML Data File (*.xml)"), QStringLiteral("xml"), true);
    if (chosen.isEmpty())
        return;
    const QString file = ReplaceExportExtension(chosen, QStringLiteral(".xml"));
    try {
        WriteReportXml(Snapshot(), file);
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
        return;
    }
    OpenWrittenFile(file);
}

// Unlike the Excel and XML exports, this one does not open the written file, so the handler can
// simply end after the error message.
void TReportsForm::btnExportToCSVClick()
{
    AddToActionLog(QStringLiteral("Reports Window: Export to CSV button clicked"));
    const QString chosen = AskExportFileName(QStringLiteral("CSV Files (*.csv)"), QStringLiteral("csv"), false);
    if (chosen.isEmpty())
        return;
    try {
        WriteReportCsv(Snapshot(), ReplaceExportExtension(chosen, QStringLiteral(".csv")));
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
    }
}

void TReportsForm::btnExportToHTMLClick()
{
    AddToActionLog(QStringLiteral("Reports Window: Export to HTML button clicked"));
    const QString chosen =
        AskExportFileName(QStringLiteral("HTML Files (*.html *.htm)"), QStringLiteral("html"), false);
    if (chosen.isEmpty())
        return;
    try {
        // The page gets the same title as a printout, taken from the tree's focus at the time of
        // the export.
        WriteReportHtml(Snapshot(), HtmlExportFileName(chosen), PrintTitle());
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
    }
}

// Makes a workbook from the chosen template in the program's export folder, fills that workbook
// from the grid and opens it. The user picks only the template, not the name of the result.
void TReportsForm::btnExportToExcelTemplateClick()
{
    AddToActionLog(QStringLiteral("Reports Window: Export to Excel Template button clicked"));
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("OpenExcelTemplateDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Excel Templates (*.xltx *.xltm *.xlt)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // The suffix test compares the whole last suffix, so "Bid.XLT" is refused at once while
    // "Bid.xltx" goes on to IsLegacyWorkbook, which can still refuse a file whatever its name
    // says.
    if (QFileInfo(file).suffix().compare(QLatin1String("xlt"), Qt::CaseInsensitive) == 0 || IsLegacyWorkbook(file)) {
        ShowError(QStringLiteral("\"%1\" is a template in the old binary format, which cannot be filled here. "
                                 "Save it as an .xltx template and try again.")
                      .arg(QDir::toNativeSeparators(file)));
        return;
    }
    const QString folder = ProgramExportFolder();
    const QString workbook = TemplateWorkbookName(file, folder);
    QString message;
    // Override cursors stack, so every way out from here must restore exactly once: the catch
    // block does it before returning, the normal path after the try block.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        QDir().mkpath(folder);
        ConvertSpreadsheetTemplate(file, workbook);
        // Filling works on the converted workbook, so the conversion has to come first. A returned
        // message is not treated as a failure: it is shown below and the workbook still opens,
        // whereas an exception ends the export.
        message = FillReportTemplate(Snapshot(), workbook, rs(6030, QStringLiteral("not found")));
    } catch (const std::exception& e) {
        // Restored before the message box, which would otherwise appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        ShowError(ExceptionText(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    if (!message.isEmpty())
        DialogService()->MessageDlg(message, mtError, mbOK);
    // The workbook opens with what was written, as far as it got.
    OpenWrittenFile(workbook);
}

// ---- Printing -----------------------------------------------------------------------------------------

QString TReportsForm::PrintTitle() const
{
    // The name comes from the node focused in the tree, not from FLoadedLayoutItem, so a focused
    // folder gives its own name as the title.
    TqvTreeObject* focused = tlReport->GetFocusedTreeObject();
    return focused ? focused->GetName() : cDefaultPrintTitle;
}

// The form keeps ownership, so callers must not delete the printer. No page set-up is applied
// here; the callers do that themselves.
QPrinter* TReportsForm::Printer1()
{
    if (!FPrinter)
        FPrinter = std::make_shared<QPrinter>(QPrinter::HighResolution);
    return FPrinter.get();
}

int TReportsForm::PrintReport(QPrinter& APrinter)
{
    // Applied on every run, since the printer is kept between jobs and a dialog may have changed
    // it since the settings were last applied.
    ApplyReportPageSetup(APrinter, PrintSettings);
    APrinter.setDocName(PrintTitle());
    TqvReportPrintJob job;
    // A fresh snapshot for each run, so a printout shows the grid as it is at that moment.
    job.Report = Snapshot();
    job.Settings = PrintSettings;
    job.View = FLoadedLayoutItem.Get();
    return PaintReport(APrinter, job);
}

void TReportsForm::btnPrintClick(bool APreview)
{
    // The printer is set up before either dialog is built, so both start from the report's page
    // settings and document name.
    QPrinter* printer = Printer1();
    ApplyReportPageSetup(*printer, PrintSettings);
    printer->setDocName(PrintTitle());
    try {
        if (APreview) {
            QPrintPreviewDialog preview(printer, this);
            preview.setObjectName(QStringLiteral("PreviewReport"));
            preview.setWindowTitle(QStringLiteral("Preview Quarvelle Report"));
            // The preview asks for its pages through this signal, possibly several times while it
            // is open, and each request paints the whole report again. Its own print button uses
            // the same signal.
            connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* APrinter) {
                PrintReport(*APrinter);
            });
            preview.setWindowState(Qt::WindowMaximized);
            preview.exec();
            return;
        }
        QPrintDialog dialog(printer, this);
        dialog.setObjectName(QStringLiteral("printdlg"));
        if (dialog.exec() != QDialog::Accepted)
            return;
        PrintReport(*printer);
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
    }
}

void TReportsForm::btnPrintSetupClick()
{
    if (!TReportPageSetupForm::Execute(this, PrintSettings))
        return;
    // Brings the kept printer in line at once, creating it if nothing has been printed yet.
    ApplyReportPageSetup(*Printer1(), PrintSettings);
    // The new settings live only in PrintSettings for now; enabling Save lets the user store them
    // in a view.
    btnSaveReport->setEnabled(true);
}

void TReportsForm::btnSettingsClick()
{
    // The printer is not touched here, because PrintReport hands the current PrintSettings to each
    // job.
    if (TReportSettingsForm::Execute(this, PrintSettings))
        btnSaveReport->setEnabled(true);
}
