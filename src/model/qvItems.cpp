/*
 * Registers the item and folder classes, keeps a sorted list of object pointers, and finds the
 * storage an object or a path belongs to. The list rests on one binary search: Add, IndexOf and
 * Delete go through Find, and Find is only right while the items stay in the order of Compare. The
 * storage helpers share one class reference that SetStorageClass must fill before IsStorage can
 * answer true. StorageOfPath walks a path one segment at a time from the root and remembers the
 * last storage it passed.
 */
#include "model/qvItems.h"

#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "base/qvStrings.h"

#include <functional>

// ---- Items and folders ---------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvItem, TqvTreeObject)
void TqvItem::GetClassIdentifiers(QStringList& AList)
{
    // The order matters: RegisterItemClasses looks the class up by the first identifier, so
    // another name in front would change what that check tests.
    AList.clear();
    AList << QStringLiteral("Item") << QStringLiteral("TqvItem") << QStringLiteral("Job");
}

QV_IMPLEMENT_CLASS(TqvFolder, TqvTreeObject)
void TqvFolder::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Folder") << QStringLiteral("TqvFolder");
}

void TqvFolder::OnNew()
{
    // A type already present is kept. The default is set before the inherited OnNew runs, so that
    // code already finds a "Type" property.
    if (!Properties()->ByName(QStringLiteral("Type")))
        Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Folder")), TqvTypeProperty::StaticClass(),
                               QStringLiteral("Item"), true);
    TqvTreeObject::OnNew();
}

void RegisterItemClasses()
{
    // Registered again only when another class took over its identifier (the
    // last registration wins), so a repeated start-up changes nothing.
    for (TqvClass c : {TqvItem::StaticClass(), TqvFolder::StaticClass()})
        if (FindQvClass(c->ClassIdentifiers().value(0)) != c)
            RegisterQvClass(c);
}

// ---- Sorted list ---------------------------------------------------------------------------

int TqvSortedList::Compare(const TqvObject* Item1, const TqvObject* Item2) const
{
    // The built-in < on pointers to unrelated objects has no specified order; std::less guarantees
    // a strict total order, which the binary search depends on.
    const std::less<const TqvObject*> less;
    return less(Item1, Item2) ? -1 : less(Item2, Item1) ? 1 : 0;
}

bool TqvSortedList::Find(const TqvObject* AObject, int& AIndex) const
{
    bool found = false;
    int lo = 0;
    int hi = int(FList.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = Compare(FList[mid], AObject);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // A match also moves hi down, so the search goes on to the left. With dupAccept and
            // five items of which 1 to 3 are equal: mid 2 matches and hi becomes 1, mid 0 is
            // smaller and lo becomes 1, mid 1 matches and hi becomes 0. The loop ends with AIndex
            // 1, the first of the run.
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // In the other modes lo = mid is already above hi = mid - 1, so the loop ends at
                // the first match met, which need not be the first of its run.
                if (FDuplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    AIndex = lo;
    return found;
}

int TqvSortedList::Add(TqvObject* AObject)
{
    int index = 0;
    if (Find(AObject, index) && FDuplicates == dupIgnore)
        return index;
    // Find returned the insertion point, so inserting here keeps the order. With dupAccept that is
    // the start of the equal run: a new item goes in front of the equal ones already held.
    FList.insert(index, AObject);
    return index;
}

int TqvSortedList::IndexOf(const TqvObject* AObject) const
{
    int index = 0;
    if (!Find(AObject, index))
        return -1;
    // Items that compare equal need not be the same object (subclasses order
    // by other keys): look for AObject itself within the equal run.
    for (int i = index; i < FList.size() && Compare(FList[i], AObject) == 0; ++i)
        if (FList[i] == AObject)
            return i;
    // Equal items can also lie to the left, because Find stops at whichever match it meets first
    // unless duplicates are accepted.
    for (int i = index - 1; i >= 0 && Compare(FList[i], AObject) == 0; --i)
        if (FList[i] == AObject)
            return i;
    return -1;
}

void TqvSortedList::Delete(const TqvObject* AObject)
{
    const int i = IndexOf(AObject);
    if (i >= 0)
        FList.removeAt(i);
}

void TqvSortedList::InsertObject(int AIndex, TqvObject* AObject)
{
    // The index is clamped: -1 inserts at the front, and one past the end appends.
    FList.insert(qBound(0, AIndex, int(FList.size())), AObject);
}

// ---- Storage helpers ---------------------------------------------------------------------------

namespace {
TqvClass gStorageClass = nullptr;
}

TqvClass StorageClass() { return gStorageClass; }
void SetStorageClass(TqvClass AClass) { gStorageClass = AClass; }

bool IsStorage(const TqvTreeObject* AObject)
{
    return AObject && gStorageClass && AObject->InheritsFrom(gStorageClass);
}

TqvTreeObject* Storage(const TqvTreeObject* AObject)
{
    return AObject ? AObject->ParentOfClass(gStorageClass, false) : nullptr;
}

TqvTreeObject* StorageOfPath(TqvTreeObject* AObject, const QString& APath)
{
    if (!AObject)
        return nullptr;
    TqvTreeObject* root = PathRoot(AObject);
    if (APath.isEmpty())
        return root;
    const QString rootGUID = root ? root->GetGUID() : QString();
    QString path = APath;
    // A relative path is made absolute first, so the walk below can start at the root in each
    // case.
    if (!path.startsWith(QLatin1Char('\\')) && (rootGUID.isEmpty() || !path.startsWith(rootGUID)))
        path = AObject->FullPath() + QLatin1Char('\\') + path;
    // One trailing backslash is dropped; otherwise it could leave an empty last segment that would
    // be looked up as a name.
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    QStringList parts;
    SplitString(path, QLatin1Char('\\'), parts);
    if (parts.isEmpty() || !root)
        return nullptr;
    TqvTreeObject* storage = nullptr;
    TqvTreeObject* c = nullptr;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // The first segment stands for the root when it is empty (the path began with a backslash)
        // or is the root's GUID. A later segment in braces is looked up in the index by itself,
        // independent of the object reached so far; other names are searched from that object.
        if (i == 0)
            c = part.isEmpty() || part == rootGUID ? root : root->FindObject(part);
        else if (part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}')))
            // What FindObject makes of a GUID segment, without its parsing
            // of a path for every segment of every change posted.
            c = part == rootGUID ? root : GUIDIndex()->Get(part);
        else
            c = c->FindObject(part);
        if (!c)
            break;
        // Overwritten at each storage met, so the deepest one remains when the walk ends or breaks
        // off.
        if (IsStorage(c))
            storage = c;
    }
    return storage;
}

// ---- Property helpers ----------------------------------------------------------------------------

TqvTreeObject* TreeParent(const TqvProperty* AProperty) { return AProperty ? AProperty->Owner() : nullptr; }

TqvTreeObject* TreeParent(const TqvPropertyList* AList) { return AList ? AList->Owner() : nullptr; }
