#pragma once
// Deep copies with new GUIDs, moves relative to a target object, deletion
// and the rebuild of an object whose type asks for another class. The
// TqvTreeObject members CreateCopy, Delete, QueryDelete and the GUID
// rewriting are defined in qvCopyMove.cpp.
#include "model/qvTreeObjects.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Options of CreateCopy (bit values as stored).
enum TCreateCopyOption : int {
    ccIgnoreSubitems = 1,         // copy no children
    ccConvertStoragesToItems = 2, // a storage is copied as a TqvItem
    ccAsNew = 4,                  // create the copy through New
    ccSkipSections = 8,           // do not copy children that are sections
    ccTemporary = 16,             // the copies are temporary objects
    ccAutoClassFromType = 32,     // the class follows the type
};
using TCreateCopyOptions = int;

// The GUID map of one copy: source GUID (ignoring case) to the copy made for
// it, in the order the copies were made.
class TqvGUIDMap
{
public:
    void Add(const QString& AGUID, TqvTreeObject* ACopy);
    // The copy made for the source GUID (with or without braces as stored);
    // nil when none or when the copy has gone.
    TqvTreeObject* Copy(const QString& AGUID) const;
    bool Contains(const QString& AGUID) const { return FMap.contains(AGUID.toUpper()); }
    int Count() const { return int(FMap.size()); }
    const QStringList& SourceGUIDs() const { return FOrder; }

private:
    QHash<QString, TqvTreeObject*> FMap;
    QStringList FOrder;
};

// The file types of attached workbooks.
extern const QStringList ExcelExt;
// A workbook was rewritten during the current copy.
extern bool FCopiedExcelFiles;


// The per-tag step of UpdateGUIDsInFormulas: "{" + ATag + "}" becomes the
// copy's GUID when it is a source GUID of the map, else stays as it was.
QString ReplaceGUIDsInFormulasProc(const QString& ATag, const TqvGUIDMap* AUserData);
// Rewrites every "{...}" group of a formula through the map.
QString ReplaceGUIDsInFormula(const QString& AFormula, const TqvGUIDMap* AMap);

// Moves AObject above, below, or first or last inside ADest. A move into a
// list of another storage replaces AObject by a copy there (and deletes the
// moved object); the variable then holds the copy.
void MoveObject(TqvTreeObject*& AObject, TqvTreeObject* ADest, TMoveAction AMoveAction);

// Replaces AObject by an instance of the class its type asks for, keeping its
// properties, children and place; the variable then holds the new instance.
void RebuildObject(TqvTreeObject*& AObject);

// While a copy batch is open, the outermost copies do not post their changes
// one by one: the batch posts them all when it closes and then rewrites the
// attached workbooks, so that a paste of several objects stays one change
// group and one undo step.
class TqvCopyBatch
{
public:
    TqvCopyBatch();
    ~TqvCopyBatch();
    TqvCopyBatch(const TqvCopyBatch&) = delete;
    TqvCopyBatch& operator=(const TqvCopyBatch&) = delete;
};
