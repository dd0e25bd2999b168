#pragma once
// The reports grid on paper: the page set-up a view keeps, its stored form,
// the title and footnotes as text formulas on the loaded view, and the
// painter that lays the grid's snapshot out page by page (the column
// header on every page, columns sized to the page width, group rows
// expanded, property cells drawn by their properties).
#include "estimating/reports/ReportsForm.h"
#include "estimating/reports/qvReportSnapshot.h"

#include <QByteArray>
#include <functional>

class QPainter;
class QPrinter;
class TqvTreeObject;

// The "ReportSettings" stream of a view, and reading it back (false, and
// the settings untouched, when the stream is damaged). An older stream
// without fonts and colours reads with their defaults.
QByteArray WriteReportSettings(const TReportPrintSettings& ASettings);
bool ReadReportSettings(const QByteArray& AData, TReportPrintSettings& ASettings);

// Paper, orientation and margins of the settings on the printer, and back.
void ApplyReportPageSetup(QPrinter& APrinter, const TReportPrintSettings& ASettings);
void ReadReportPageSetup(const QPrinter& APrinter, TReportPrintSettings& ASettings);

// A title or footnote text evaluated as a text formula on the view's
// properties ("Total for [Name]"); the text as it is without a view, and
// the error's text when it does not evaluate.
QString ReportBandText(const QString& AFormula, TqvTreeObject* AView);

struct TqvReportPrintJob
{
    TqvReportSnapshot Report;
    TReportPrintSettings Settings;
    // The loaded report view the title and footnotes are evaluated on.
    TqvTreeObject* View = nullptr;
};

// Draws the report on the printer (its document already set up), one page
// after another; returns the number of pages.
int PaintReport(QPrinter& APrinter, const TqvReportPrintJob& AJob);
