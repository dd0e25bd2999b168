#pragma once
// Rewrites the GUID references of a workbook attached to a copied object, so
// that the copy's workbook refers to the copy. Workbooks in the Office Open
// XML format (.xlsx) are edited in place as ZIP archives of XML parts: the
// custom document property "QV9Connected" becomes false, and every cell
// comment whose key=value lines hold "QVData=true" and the "Path" of a copied
// object gets the copy's GUID as its path and the copy's property value
// ("PropertyName", default "Qty") in its cell. The lines are read from the
// alternative text of the comment's shape when it has one, else from the
// comment's text, and written back to the same place.
#include "base/qvWorkbookPackage.h"

#include <QString>
#include <QStringList>

class TqvGUIDMap;

enum TExcelRewrite {
    erRewritten,    // the workbook was rewritten
    erLegacyFormat, // a binary .xls workbook: left as it was
    erFailed,       // not a readable workbook, or the rewrite failed: left as it was
};

// Never raises. A failed rewrite leaves the file as it was: the archive is
// written to a temporary file and renamed over the original only when whole.
// Legacy workbooks are added to LegacyExcelFiles, failures are reported.
TExcelRewrite ReplaceGUIDsInExcel(const QString& AFileName, const TqvGUIDMap* OriginalGUIDList);

// Legacy workbooks met during the current copy, told to the user once at its
// end.
QStringList& LegacyExcelFiles();
