#pragma once
// The estimating grid as a workbook: what the grid shows, written with
// libxlsxwriter, and the Export To Excel command that opens it.
#include <QString>

class TqvcxTreeList;

// Writes the grid to a workbook with one worksheet: row 1 the captions of
// the visible columns in visible order, then one row per visible grid row
// (all its ancestors expanded) in tree order with each cell's stored value:
// numbers as numbers, Booleans as Booleans, anything else as a string (never
// a formula). A column captioned "Color" (any case) leaves its cells empty
// and fills them with the colour the value names. Every column gets a width
// fitted to its longest text. The file is written whole under a temporary
// name and then renamed over AFileName. Raises EqvException naming the file
// on failure.
void ExportTreeListToXlsx(TqvcxTreeList* AList, const QString& AFileName);

// The workbook the Export To Excel command writes for a job: "<job name> -
// Estimate.xlsx" in the program's export folder (ProgramExportFolder; the
// job name made a valid file name).
QString EstimateExportFileName(const QString& AJobName);
