#pragma once
// The reports grid poured into a workbook made from a spreadsheet template:
// each sheet in turn holds the cell "<begin data>" and, below it, "<end
// data>" (the whole text of a cell in column A, case ignored); both are
// cleared and the rows between them, both included, take the grid's rows as
// shown, one per sheet row; what does not fit goes on to the next sheet.
#include "estimating/reports/qvReportSnapshot.h"

// Fills the workbook (an .xlsx or .xlsm package) in place and saves it.
// Returns the message of a marker that is missing ("<begin data> " + the
// not-found word + " " + the sheet number), empty when every row went in;
// the cells written before a missing marker are kept. Raises EqvException
// when the workbook cannot be read or written, or has no sheet for the rows
// still left.
QString FillReportTemplate(const TqvReportSnapshot& AReport, const QString& AWorkbook, const QString& ANotFoundWord);

// The workbook a template becomes: its name with ".xlsx" (".xlsm" for a
// macro template) in AFolder.
QString TemplateWorkbookName(const QString& ATemplate, const QString& AFolder);
