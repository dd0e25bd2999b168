/*
 * Redirects the linked cells of an Excel workbook from original tree objects to their copies. A
 * cell is linked by its comment: where that says QVData true and its Path is in the GUID map, the
 * cell gets the copy's property value and the comment the copy's GUID. ReplaceGUIDsInExcel opens
 * the package, lets RewriteSheet treat the sheets and saves as the last step, so an error before
 * that leaves the changes unsaved.
 */
#include "model/qvExcelGUIDs.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvWindows.h"
#include "model/qvCopyMove.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvValue.h"

#include <QSet>

#include <memory>

namespace {

// A property value as a cell value: a Boolean, a number, else its text.
QVariant CellValueOf(const Value& AValue)
{
    double d = 0;
    if (AValue.IsEmptyOrNull())
        return QVariant();
    // Booleans are tested before numbers so that they reach the cell as Booleans. A number that
    // does not convert to double falls through to text.
    if (AValue.IsBoolean())
        return QVariant(VarToBoolDef(AValue, false));
    if (AValue.IsNumeric() && TryVarAsFloat(AValue, d))
        return QVariant(d);
    return QVariant(VarToStringDef(AValue, QString()));
}

// Rewrites the comments of one worksheet; true when a formula was replaced.
bool RewriteSheet(TqvWorkbookPackage& APackage, const QString& ASheet, const TqvGUIDMap* AMap, bool& AChanged)
{
    TqvSheetComments comments(APackage, ASheet);
    if (comments.Items().isEmpty())
        return false;
    // Opened at the first linked comment, so a sheet without any has its cells left alone; a
    // non-null pointer later means that there are cells to store.
    std::unique_ptr<TqvWorksheetCells> cells;
    bool formulaReplaced = false;
    for (TqvSheetComment& c : comments.Items()) {
        QStringList lines = SplitCommentLines(c.Text);
        try {
            if (ExcelLineValue(lines, QStringLiteral("QVData")).compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
                continue;
            // Without a map, or with a Path the map does not know, the comment keeps its present
            // target.
            TqvTreeObject* copy = AMap ? AMap->Copy(ExcelLineValue(lines, QStringLiteral("Path"))) : nullptr;
            if (!copy)
                continue;
            // A comment without a property name means Qty, and the name is written back below, so
            // it is explicit from then on.
            QString name = ExcelLineValue(lines, QStringLiteral("PropertyName"));
            if (name.isEmpty())
                name = QStringLiteral("Qty");
            if (!cells)
                cells = std::make_unique<TqvWorksheetCells>(APackage, ASheet);
            // SetValue must stand left of the || operator; on the right it would be skipped once a
            // formula had been replaced.
            formulaReplaced = cells->SetValue(c.Ref, CellValueOf(copy->Properties()->GetValue(name))) || formulaReplaced;
            SetExcelLineValue(lines, QStringLiteral("Path"), copy->GetGUID());
            SetExcelLineValue(lines, QStringLiteral("PropertyName"), name);
            comments.SetText(c, lines);
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("Error in Excel: ") + QString::fromUtf8(e.what()) + QStringLiteral("\r\n") +
                           lines.join(QStringLiteral("\r\n")));
            // Rethrown after logging, so one failing comment stops the whole workbook before it is
            // saved.
            throw;
        }
    }
    if (cells) {
        cells->Store();
        AChanged = true;
    }
    comments.Store();
    return formulaReplaced;
}

// A hostile or unsound package is refused as a whole, wherever the fault
// shows: the user is told that the workbook could not be opened, the log
// names the file and the fault.
TExcelRewrite RefuseWorkbook(const QString& AFileName, const EBadWorkbookPackage& AError)
{
    AddToActionLog(QStringLiteral("Workbook refused: ") + AFileName + QStringLiteral(": ") + AError.Message());
    DialogService()->MessageDlg(QStringLiteral("Unable to open file in excel."), mtError, mbOK);
    return erFailed;
}
}

QStringList& LegacyExcelFiles()
{
    // One list for the whole program, handed out by reference, so a change made by a caller is
    // seen by all.
    static QStringList list;
    return list;
}

TExcelRewrite ReplaceGUIDsInExcel(const QString& AFileName, const TqvGUIDMap* OriginalGUIDList)
{
    if (IsLegacyWorkbook(AFileName)) {
        // A file met twice is listed once.
        if (!LegacyExcelFiles().contains(AFileName))
            LegacyExcelFiles() << AFileName;
        return erLegacyFormat;
    }
    std::unique_ptr<TqvWorkbookPackage> archive;
    QString workbook;
    try {
        archive = std::make_unique<TqvWorkbookPackage>(AFileName);
        workbook = archive->WorkbookPart();
    } catch (const EBadWorkbookPackage& e) {
        return RefuseWorkbook(AFileName, e);
    } catch (const std::exception&) {
        DialogService()->MessageDlg(QStringLiteral("Unable to open file in excel."), mtError, mbOK);
        return erFailed;
    }
    try {
        // Runs whether or not a comment is linked, so the package is saved even when no cell
        // changes.
        SetConnectedFalse(*archive);
        bool changed = false, formulaReplaced = false;
        // A part named by several sheets is rewritten once.
        QSet<QString> done;
        for (const TqvWorkbookSheet& s : archive->Sheets()) {
            if (done.contains(s.Part))
                continue;
            done.insert(s.Part);
            formulaReplaced = RewriteSheet(*archive, s.Part, OriginalGUIDList, changed) || formulaReplaced;
        }
        // The calculation chain lists the cells that hold formulas. An entry for a cell whose
        // formula is gone can make Excel report a damaged file, while a missing chain is simply
        // rebuilt.
        if (formulaReplaced)
            DropCalcChain(*archive, workbook);
        archive->Save();
    } catch (const EBadWorkbookPackage& e) {
        return RefuseWorkbook(AFileName, e);
    } catch (const std::exception& e) {
        DebugMessage(QStringLiteral("Error updating Excel file data in ReplaceGUIDsInExcel.\r\n") +
                     QString::fromUtf8(e.what()));
        return erFailed;
    }
    return erRewritten;
}
