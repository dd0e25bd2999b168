/*
 * Turns a workbook's marked cell comments into items below the job's Takeoff folder, and writes
 * each item's GUID back into its comment. ImportExcelTemplate works in two phases:
 * ReadMarkedComments parses and checks while the job is untouched, then one change group covers
 * the folders, items and formulas. TSheetWork carries each sheet's comments from the first phase
 * to the second. The edited sheets are stored into the package one by one, and the package is
 * saved last. A refusal that shows up only in the second phase cancels the change group.
 */
#include "estimating/qvExcelImport.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvExceptionText.h"
#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "base/qvWorkbookPackage.h"
#include "editing/qvPropertyCommands.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "model/qvTypes.h"

#include <QFileInfo>
#include <QSet>

#include <memory>

namespace {

// One marked comment, checked before anything is made.
struct TMarked
{
    int Comment = 0; // index in the sheet's comments
    // The comment's key=value lines; the import adds Path to them before writing them back.
    QStringList Lines;
    // Derived from DigitizerType; it selects the item's class and is also passed as its type.
    QString TypeName;
};

// A comment naming a property the import may not set: the whole import is
// refused and what it made so far is undone.
class EExcelImportRefused : public EqvException
{
public:
    using EqvException::EqvException;
};

QString RefusedPropertyMessage(const QString& ACell, const QString& ASheet, const QString& AProperty)
{
    return QStringLiteral("The comment in cell %1 of sheet \"%2\" names the property \"%3\", which is no number "
                          "property an import may set. Nothing was imported.")
        .arg(ACell, ASheet, AProperty);
}

// The names of an item's own record (name, GUID, type, order) and of its
// event scripts: a linked workbook sets number properties only.
// Compared as the item's property lookup compares names, so that no spelling
// with other blanks or case reaches one of them.
bool IsReservedImportProperty(const QString& AName)
{
    const QString name = AName.trimmed();
    for (const char* reserved : {"Name", "GUID", "Type", "OrderIndex"})
        if (SameName(name, QLatin1String(reserved)))
            return true;
    for (const TqvEventMenuItem& e : EventMenuItems())
        if (SameName(name, e.Property))
            return true;
    return false;
}

// One sheet's work between the two phases. Marked refers to Comments by index, so the order of its
// items must not change before the import has used them.
struct TSheetWork
{
    TqvWorkbookSheet Sheet;
    std::unique_ptr<TqvSheetComments> Comments;
    QList<TMarked> Marked;
};

QString TypeNameOf(int ADigitizerType)
{
    switch (ADigitizerType) {
    case 0: return QStringLiteral("Area");
    case 1: return QStringLiteral("Linear");
    case 2: return QStringLiteral("Segment");
    case 3: return QStringLiteral("Count");
    default: return QStringLiteral("Folder");
    }
}

// The child of that name (trimmed, case ignored), made with the class and
// type when missing; an existing child is used whatever its class.
TqvTreeObject* FindOrMake(TqvTreeObject* AParent, const QString& AName, TqvClass AClass, const QString& AType)
{
    // Because existing children are reused, importing the same workbook again reaches the same
    // items instead of adding duplicates.
    if (TqvTreeObject* o = AParent->Items()->ByName(AName))
        return o;
    return TqvTreeObject::New(AClass, AParent, false, AType, AName);
}

TqvTreeObject* FindOrMakeFolder(TqvTreeObject* AParent, const QString& AName)
{
    return FindOrMake(AParent, AName, TqvFolder::StaticClass(), QStringLiteral("Folder"));
}

void ShowImportError(const QString& AMessage)
{
    const QString text = QStringLiteral("Error Importing from Excel\r\n") + AMessage;
    AddToActionLog(text);
    DialogService()->MessageDlg(text, mtError, mbOK);
}

// Reads the workbook's sheets and their marked comments; raises with a
// message naming sheet and cell for a comment that cannot be imported.
std::vector<TSheetWork> ReadMarkedComments(TqvWorkbookPackage& APackage)
{
    std::vector<TSheetWork> r;
    QSet<QString> done;
    for (const TqvWorkbookSheet& s : APackage.Sheets()) {
        // Sheet entries that share one part are handled once, under the first entry's name;
        // otherwise the same comments would be imported twice.
        if (done.contains(s.Part))
            continue;
        done.insert(s.Part);
        TSheetWork w;
        w.Sheet = s;
        w.Comments = std::make_unique<TqvSheetComments>(APackage, s.Part);
        if (w.Comments->Items().isEmpty())
            continue;
        for (int i = 0; i < w.Comments->Items().size(); ++i) {
            const TqvSheetComment& c = w.Comments->Items().at(i);
            const QStringList lines = SplitCommentLines(c.Text);
            if (ExcelLineValue(lines, QStringLiteral("QVData")) != QLatin1String("True"))
                continue;
            const QString type = ExcelLineValue(lines, QStringLiteral("DigitizerType"));
            bool ok = false;
            // An empty value fails here as well as a fraction: "2" gives Segment, while "2.0"
            // refuses the import.
            const int n = type.toInt(&ok);
            if (!ok)
                throw EqvException(
                    QStringLiteral("The comment in cell %1 of sheet \"%2\" has %3 as DigitizerType, which must be a "
                                   "whole number. Nothing was imported.")
                        .arg(c.Ref, s.Name,
                             type.isEmpty() ? QStringLiteral("no value") : QLatin1Char('"') + type + QLatin1Char('"')));
            const QString property = ExcelLineValue(lines, QStringLiteral("PropertyName"));
            // Reserved names can be refused without an item. Whether a name clashes with a
            // property the item already holds can be told only once the item is found, so that
            // check waits for the import phase.
            if (IsReservedImportProperty(property))
                throw EqvException(RefusedPropertyMessage(c.Ref, s.Name, property.trimmed()));
            w.Marked << TMarked{i, lines, TypeNameOf(n)};
        }
        // A sheet that has comments but no marked one is kept with an empty Marked list, so it
        // still gets its folder.
        r.push_back(std::move(w));
    }
    return r;
}
}

QString ImportedObjectName(const QString& AText)
{
    QString r = AText;
    for (QChar& ch : r)
        if (ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            ch = QLatin1Char('_');
    // Trimmed before the dots are tested, so that " .. " is caught too and becomes "__". Blank
    // text comes back empty, which the import reads as no folder given.
    r = r.trimmed();
    if (!r.isEmpty() && r.count(QLatin1Char('.')) == r.size())
        r.fill(QLatin1Char('_'));
    return r;
}

bool ImportExcelTemplate(const QString& AFileName)
{
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    if (!job)
        return false;
    AddToActionLog(QStringLiteral("Importing Excel Template: ") + AFileName);
    const QString fileName = QFileInfo(AFileName).fileName();
    if (IsLegacyWorkbook(AFileName)) {
        ShowImportError(QStringLiteral("%1 is a legacy workbook and cannot be read here; save it as .xlsx.").arg(fileName));
        return false;
    }
    // Everything that can be checked without touching the job happens in this first try block, so
    // its handlers can simply return.
    std::unique_ptr<TqvWorkbookPackage> package;
    std::vector<TSheetWork> sheets;
    QString workbookPart;
    try {
        package = std::make_unique<TqvWorkbookPackage>(AFileName);
        workbookPart = package->WorkbookPart();
        sheets = ReadMarkedComments(*package);
    } catch (const EWorkbookPackage& e) {
        ShowImportError(QStringLiteral("%1 cannot be read as a workbook: %2").arg(fileName, e.Message()));
        return false;
    } catch (const std::exception& e) {
        ShowImportError(ExceptionText(e));
        return false;
    }

    const int oldCursor = ScreenCursor();
    SetScreenCursor(crWaitGreen);
    // From here on there must be no early return: the update, the message lock and the cursor are
    // undone by the plain code at the end, which both handlers below fall through to.
    TqvObject::BeginUpdate(job);
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->LockMessages(true);
    bool done = false;
    const uint32_t group = NewChangeGroup(QStringLiteral("Import Excel Templates"));
    try {
        try {
            // Failing to clear the connected flag is only logged and the import goes on, but a bad
            // package is passed to the outer handler and ends it.
            SetConnectedFalse(*package);
        } catch (const EBadWorkbookPackage&) {
            throw;
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("Error Disconnecting Excel: ") + ExceptionText(e));
        }
        TqvTreeObject* takeoff = FindOrMakeFolder(job, QStringLiteral("Takeoff"));
        TqvTreeObject* book = FindOrMakeFolder(takeoff, ImportedObjectName(fileName));
        bool formulaReplaced = false;
        for (TSheetWork& w : sheets) {
            TqvTreeObject* sheetFolder = FindOrMakeFolder(book, ImportedObjectName(w.Sheet.Name));
            // Loaded at the sheet's first marked comment, so the cells of a sheet without one are
            // neither read nor stored.
            std::unique_ptr<TqvWorksheetCells> cells;
            for (TMarked& m : w.Marked) {
                TqvSheetComment& c = w.Comments->Items()[m.Comment];
                TqvTreeObject* target = sheetFolder;
                // The name is cleaned before the test for empty, so a TargetFolder of blanks falls
                // back to Folder. With both empty the item goes directly into the sheet's folder.
                QString sub = ImportedObjectName(ExcelLineValue(m.Lines, QStringLiteral("TargetFolder")));
                if (sub.isEmpty())
                    sub = ImportedObjectName(ExcelLineValue(m.Lines, QStringLiteral("Folder")));
                if (!sub.isEmpty())
                    target = FindOrMakeFolder(sheetFolder, sub);
                QString propertyName = ExcelLineValue(m.Lines, QStringLiteral("PropertyName"));
                if (propertyName.isEmpty())
                    propertyName = QStringLiteral("Qty");
                QString formula = ExcelLineValue(m.Lines, QStringLiteral("PropertyFormula"));
                if (formula.isEmpty())
                    formula = QStringLiteral("[Takeoff]");
                // Comments with the same folder and Name share one item, so several cells can each
                // set a different property of it.
                TqvTreeObject* item = FindOrMake(target, ImportedObjectName(ExcelLineValue(m.Lines, QStringLiteral("Name"))),
                                                 FindClassByType(m.TypeName), m.TypeName);
                // The item (or its type) may hold the name as a text or script
                // property: only a number property takes the formula.
                if (TqvProperty* existing = item->Properties()->ByName(propertyName))
                    if (!existing->InheritsFrom(TqvNumberProperty::StaticClass()))
                        throw EExcelImportRefused(RefusedPropertyMessage(c.Ref, w.Sheet.Name, propertyName));
                // The check above has ruled out an existing property of another class, so this
                // finds a number property or makes one.
                TqvProperty* p = item->Properties()->FindOrNew(propertyName, TqvNumberProperty::StaticClass(),
                                                              QStringLiteral("Item"));
                p->SetFormula(formula);
                SetExcelLineValue(m.Lines, QStringLiteral("Path"), item->GetGUID());
                // Each pair a line ending with a line break.
                QStringList lines = m.Lines;
                // Trailing empty lines are dropped before one is added, so "a=1", "", "" becomes
                // "a=1", "" and repeated imports do not pile up blank lines.
                while (!lines.isEmpty() && lines.last().isEmpty())
                    lines.removeLast();
                lines << QString();
                w.Comments->SetText(c, lines);
                if (!cells)
                    cells = std::make_unique<TqvWorksheetCells>(*package, w.Sheet.Part);
                // SetValue must stand on the left of the ||: the other way round, the first
                // replaced formula would short-circuit the test and later cells would not be
                // written.
                formulaReplaced = cells->SetValue(c.Ref, QVariant(0.0)) || formulaReplaced;
            }
            w.Comments->Store();
            if (cells)
                cells->Store();
        }
        // The calculation chain lists the cells that hold formulas, and an entry for a cell that
        // has lost its formula can make Excel report the file as damaged. One drop after all
        // sheets is enough.
        if (formulaReplaced)
            DropCalcChain(*package, workbookPart);
        package->Save();
        // Set only after the save, so an exception at any earlier step leaves the result false.
        done = true;
    } catch (const EExcelImportRefused& e) {
        // Nothing of a refused workbook stays: the items made for its earlier
        // comments are undone, and the workbook was not saved.
        CancelChangeGroup(group);
        ShowImportError(e.Message());
    } catch (const std::exception& e) {
        ShowImportError(ExceptionText(e));
    }
    // Runs after success and after a handled error alike, with the job still inside its update;
    // the forms are refreshed last, once messages are unlocked.
    PostChanges();
    SetScreenCursor(oldCursor);
    TqvObject::EndUpdate(job);
    if (IqvFormBroadcaster* forms = qvFormList()) {
        forms->LockMessages(false);
        forms->RefreshForms();
    }
    return done;
}
