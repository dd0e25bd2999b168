#pragma once
// The reports grid written to files from its snapshot: a workbook (.xlsx),
// XML of the selected records, CSV and HTML of every record. Every file is
// written whole under a temporary name and renamed over the target; a
// failure raises EqvException naming the file.
#include "estimating/reports/qvReportSnapshot.h"

// The chosen name with its extension replaced by AExtension (with its dot);
// a name without one gets it appended.
QString ReplaceExportExtension(const QString& AFileName, const QString& AExtension);
// The HTML export keeps the chosen name's own extension; ".html" when it has
// none.
QString HtmlExportFileName(const QString& AFileName);

// A text a spreadsheet would run as a formula (it begins with "=", "+",
// "-", "@", a tab or a carriage return and is no number) gets a leading
// apostrophe; anything else is returned as it is.
QString NeutralizeFormulaText(const QString& AText);
// One CSV field: enclosed in double quotes, embedded quotes doubled.
QString CsvField(const QString& AText);

// A number pattern of the program (digits "0" and "#", "." and ",", "E+"
// and "E-", ";" between sections, texts in quotes, any other character a
// literal) as a spreadsheet number format that shows numbers as FormatFloat
// writes them: the literals quoted, a grouping comma only between digits (a
// spreadsheet scales by a trailing one), the picture's negative section
// written out where a spreadsheet would place the sign elsewhere or leave an
// empty section blank, and a zero section where a spreadsheet would show
// nothing for zero.
QString SpreadsheetNumberFormat(const QString& APattern);
// Row 1 the captions, then every row: a group row's text in the column of
// its level, a record's display texts below the captions. A numeric
// column's cell that shows a number is written as that number with the
// column's pattern as its number format, so that the sheet shows what the
// grid shows and can sum it; every other text is written as a string.
void WriteReportXlsx(const TqvReportSnapshot& AReport, const QString& AFileName);
// The selected records as <Report><Record><Field Column="caption">text...
void WriteReportXml(const TqvReportSnapshot& AReport, const QString& AFileName);
// The captions, then every record (group rows are no records), values
// separated by "," and each quoted, lines ended by CR LF, UTF-8.
void WriteReportCsv(const TqvReportSnapshot& AReport, const QString& AFileName);
// One table: the captions as header cells, group rows as rows spanning the
// table, every record; all texts escaped.
void WriteReportHtml(const TqvReportSnapshot& AReport, const QString& AFileName, const QString& ATitle);
