#pragma once
// Spreadsheet files of the job: a workbook or a workbook template attached
// to the job's attachments (a template becomes a workbook on the way) and
// workbooks opened with the desktop's spreadsheet program.
#include <QString>

class QWidget;
class TqvTreeObject;

// The extension, with its dot, that a spreadsheet file gets as an
// attachment: ".xlsx" for ".xltx", ".xlsm" for ".xltm", ".xls" for ".xlt"
// (any letter case), else the file's own. AConvert tells whether the file is
// a package template that must be rebuilt as a workbook.
QString SpreadsheetAttachmentExtension(const QString& AFileName, bool* AConvert = nullptr);

// Writes the workbook package of a template package: every entry copied as
// it is, in order, except "[Content_Types].xml", whose ".template." become
// ".sheet.". Nothing is extracted to disk. Raises EqvException naming the
// file when it is no package or cannot be written.
void ConvertSpreadsheetTemplate(const QString& ATemplate, const QString& AWorkbook);

// Attaches the spreadsheet to the job's "Attachments" (a template converted
// in a temporary folder that is removed afterwards) and returns the new
// attachment item. Raises EqvException on failure.
TqvTreeObject* AttachSpreadsheetToJob(const QString& AFileName);

// "Attach Excel File to Job": asks for a template or workbook (starting in
// the user's templates folder), attaches it and opens the attached copy.
// Errors are shown; without an open job nothing happens.
void AttachExcelFileToJobCommand(QWidget* AParent);
// "Open Excel File in Job": asks for workbooks and opens each with the
// desktop's spreadsheet program. Without an open job nothing happens.
void OpenExcelFileInJobCommand(QWidget* AParent);
