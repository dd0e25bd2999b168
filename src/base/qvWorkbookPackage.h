#pragma once
// Workbooks in the Office Open XML format (.xlsx) read and updated in place
// as ZIP archives of XML parts: the parts and their relationships, the
// worksheets by name, the custom document property "QV9Connected", cell
// values and the cell comments with the alternative text of their shapes.
// Changed parts are kept in memory and written when the package is saved
// (libzip writes a temporary file and renames it over the original only when
// it is whole). Parts are read with caps on their declared sizes, and a
// relationship that points outside the package refuses the whole file.
#include "base/qvExceptions.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <pugixml.hpp>

struct zip;

// A part is missing, malformed or cannot be written.
class EWorkbookPackage : public EqvException
{
public:
    using EqvException::EqvException;
};

// The package itself is unsound or hostile (a part name outside the package,
// a part larger than the archive can hold): the whole file is refused.
class EBadWorkbookPackage : public EWorkbookPackage
{
public:
    using EWorkbookPackage::EWorkbookPackage;
};

struct TqvPackageRelationship
{
    QString Id, Type, Target;
    // A target outside the package (a hyperlink, a linked file): not a part,
    // never resolved or read.
    bool External = false;
};

struct TqvWorkbookSheet
{
    QString Name;
    QString Part;
};

class TqvWorkbookPackage
{
public:
    // Raises EWorkbookPackage when the file is no archive.
    explicit TqvWorkbookPackage(const QString& AFileName);
    ~TqvWorkbookPackage();
    TqvWorkbookPackage(const TqvWorkbookPackage&) = delete;
    TqvWorkbookPackage& operator=(const TqvWorkbookPackage&) = delete;

    const QString& FileName() const { return FFileName; }
    bool Has(const QString& AName) const;
    QByteArray Read(const QString& AName);
    void Load(pugi::xml_document& ADocument, const QString& AName, unsigned AOptions = pugi::parse_full);
    void Write(const QString& AName, const pugi::xml_document& ADocument);
    void Remove(const QString& AName);
    // Writes the changed parts; the package cannot be used afterwards.
    void Save();

    // The relationships of a part (the package's own for an empty name).
    QList<TqvPackageRelationship> Relationships(const QString& APart);
    // The workbook part; raises EWorkbookPackage when there is none.
    QString WorkbookPart();
    // The worksheets in the workbook's order with their parts (a sheet whose
    // part is missing is left out).
    QList<TqvWorkbookSheet> Sheets();

private:
    QString FFileName;
    zip* FZip = nullptr;
    quint64 FPartLimit = 0;
    quint64 FTotalRead = 0;
    QMap<QString, QByteArray> FChanged;
    QStringList FRemoved;
};

// ---- Helpers over the parts ---------------------------------------------------------------------------
// The element name without its namespace prefix.
QString PackageLocalName(const pugi::xml_node& ANode);
pugi::xml_node PackageChild(const pugi::xml_node& ANode, const char* ALocal);
// A part name relative to the folder of the part that refers to it (from the
// package root when it begins with "/"); raises EBadWorkbookPackage for a
// target above the root.
QString ResolvePackagePart(const QString& ABaseFolder, const QString& ATarget);
// The relationships part of a part.
QString PackageRelsOf(const QString& APart);
// The first internal target whose type ends with the suffix; empty when none.
QString PackageTargetOfType(const QList<TqvPackageRelationship>& ARels, const char* ATypeSuffix);

// Whether the file is a binary (legacy) workbook by its signature.
bool IsLegacyWorkbook(const QString& AFileName);

// Sets the custom document property "QV9Connected" to false, creating it
// (and the custom properties part) when missing.
void SetConnectedFalse(TqvWorkbookPackage& APackage);

// ---- Cells ----------------------------------------------------------------------------------------------
// "B12" -> column 2, row 12 (1-based); false for anything else.
bool ParseCellRef(const QString& ARef, int& ACol, int& ARow);

// One worksheet part loaded for cell writing; the rows by number are gathered
// once (looking each up by walking the sheet would be quadratic).
class TqvWorksheetCells
{
public:
    TqvWorksheetCells(TqvWorkbookPackage& APackage, const QString& APart);
    // Writes the value into the cell (creating row and cell in their
    // order): a number, a Boolean, a text as an inline string, nothing for an
    // invalid or empty value. True when a formula was replaced.
    bool SetValue(const QString& ARef, const QVariant& AValue);
    bool Changed() const { return FChanged; }
    // Writes the part back when it changed.
    void Store();

private:
    TqvWorkbookPackage& FPackage;
    QString FPart;
    pugi::xml_document FSheet;
    std::map<int, pugi::xml_node> FRows;
    bool FRowsBuilt = false;
    bool FChanged = false;
};

// Drops the calculation chain, which must not name a cell whose formula was
// replaced by a value; the spreadsheet program rebuilds it.
void DropCalcChain(TqvWorkbookPackage& APackage, const QString& AWorkbook);

// ---- Comments -------------------------------------------------------------------------------------------
struct TqvSheetComment
{
    QString Ref;
    int Row = 0, Column = 0; // 1-based
    // The key=value text: the shape's alternative text when it has one,
    // else the comment's own text.
    QString Text;
    bool FromAlt = false;
    pugi::xml_node Node;
    pugi::xml_node Shape;
};

// The comments of one worksheet (none when it has no comments part). A
// drawing that is not well-formed XML still leaves the comment texts.
class TqvSheetComments
{
public:
    TqvSheetComments(TqvWorkbookPackage& APackage, const QString& ASheetPart);
    QList<TqvSheetComment>& Items() { return FItems; }
    // Writes the lines back to where the text came from, with the line
    // breaks of the original text.
    void SetText(TqvSheetComment& AComment, const QStringList& ALines);
    // Writes the changed parts back.
    void Store();

private:
    TqvWorkbookPackage& FPackage;
    QString FCommentsPart, FVmlPart;
    pugi::xml_document FComments, FVml;
    QList<TqvSheetComment> FItems;
    bool FCommentsChanged = false, FVmlChanged = false;
};

// The lines of a text, split at any line break.
QStringList SplitCommentLines(const QString& AText);
// The key=value lines of a comment: the value of a key (ignoring case),
// empty when absent; and the lines with a key set (appended when absent).
QString ExcelLineValue(const QStringList& ALines, const QString& AKey);
void SetExcelLineValue(QStringList& ALines, const QString& AKey, const QString& AValue);
