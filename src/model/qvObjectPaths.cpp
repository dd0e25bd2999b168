/*
 * Turns path texts into tree objects and properties, builds path texts from objects, and gathers
 * ancestors or descendants of an object. A lookup splits its path at "\", picks a starting object
 * from the first segment and feeds each further segment to ResolveSegment until one gives nil.
 * Walks upward follow Parent(); walks downward visit snapshots of the child lists, parents before
 * their children. The installed root and the page query are shared by the whole program: paths
 * work without a root by falling back to the topmost ancestor, while collecting by page finds
 * nothing until a query is installed.
 */
#include "model/qvObjectPaths.h"

#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "base/qvStrings.h"

#include <algorithm>
#include <cmath>

namespace {
// A plain pointer that is not owned here; read it through RootObject(), which checks that the
// object still exists.
TqvTreeObject* gPathRoot = nullptr;

TqvDrawObjectPageQuery& drawObjectPageQuery()
{
    // Created on first use, so a query can be installed whatever the order in which static objects
    // start up.
    static TqvDrawObjectPageQuery query;
    return query;
}

TqvTreeObjectList* ChildrenOf(const TqvTreeObject* AObject) { return TqvTreeObject::GetItems(AObject); }

// The children as they stand now: loading or events may change the list
// while a walk visits it.
QList<TqvObject*> ChildSnapshot(const TqvTreeObject* AObject)
{
    TqvTreeObjectList* items = ChildrenOf(AObject);
    return items ? items->List() : QList<TqvObject*>();
}

// Searches Storages, then the Templates of each storage, in list order; the first tab whose name
// matches ignoring case wins.
TqvTreeObject* FindTemplateTabIn(TqvTreeObject* ARoot, const QString& AName)
{
    TqvTreeObject* storages = ARoot ? ARoot->Items()->ByName(QStringLiteral("Storages")) : nullptr;
    if (!storages)
        return nullptr;
    // The first call after start-up only loads the list of storages.
    if (!storages->GetChildListLoaded()) {
        storages->LoadChildrenList();
        return nullptr;
    }
    for (TqvObject* o : ChildSnapshot(storages)) {
        auto* storage = static_cast<TqvTreeObject*>(o);
        if (!storage->GetChildListLoaded())
            storage->LoadChildrenList();
        TqvTreeObject* templates = storage->Items()->ByName(QStringLiteral("Templates"));
        if (!templates)
            continue;
        // A Templates list not loaded yet is loaded and passed over, so its tabs can be found by a
        // later call at the earliest.
        if (!templates->GetChildListLoaded()) {
            templates->LoadChildrenList();
            continue;
        }
        for (TqvObject* tab : templates->Items()->List())
            if (tab->GetName().compare(AName, Qt::CaseInsensitive) == 0)
                return static_cast<TqvTreeObject*>(tab);
    }
    return nullptr;
}

// One segment from the object reached so far. AFailed is set when the
// segment is malformed, which makes the whole lookup nil.
TqvTreeObject* ResolveSegment(TqvTreeObject* C, const QString& ASegment, bool& AFailed)
{
    // "*Job" gives the nearest ancestor of type Job; the object reached so far does not count
    // itself.
    if (ASegment.startsWith(QLatin1Char('*')))
        return C->ParentOfType(ASegment.mid(1), false);
    if (ASegment.startsWith(QLatin1Char('!'))) {
        // For "!Find(Walls)" open is 5 and close is 11, so the function is the 4 characters from
        // 1, "Find", and the parameters are the 5 characters from 6, "Walls". Without "(" the
        // whole rest is the function name, as in "!CurrentPage".
        const qsizetype open = ASegment.indexOf(QLatin1Char('('));
        if (open < 0)
            return C->ExecuteFindObjectFunction(ASegment.mid(1), QString());
        const qsizetype close = ASegment.indexOf(QLatin1Char(')'));
        if (close < 0) {
            AFailed = true;
            return nullptr;
        }
        const QString params = close > open ? ASegment.mid(open + 1, close - open - 1) : QString();
        return C->ExecuteFindObjectFunction(ASegment.mid(1, open - 1), params);
    }
    // The index is asked for the GUID alone, so this segment may jump to an object that is not
    // below C.
    if (ASegment.startsWith(QLatin1Char('{')) && ASegment.endsWith(QLatin1Char('}')))
        return GUIDIndex()->Get(ASegment);
    // ".." has no case of its own here and goes to ByName like a name. An object without a child
    // list ends the lookup with nil.
    return C->Items() ? C->Items()->ByName(ASegment) : nullptr;
}

// Names or GUIDs from just below AAncestor down to AObject, joined by "\".
QString DownPath(const TqvTreeObject* AAncestor, const TqvTreeObject* AObject, bool AGUIDs)
{
    QStringList parts;
    for (const TqvTreeObject* o = AObject; o && o != AAncestor; o = o->Parent())
        parts.prepend(AGUIDs ? o->GetGUID() : o->GetName());
    return parts.join(QLatin1Char('\\'));
}

// Climbs from ASelf, adding one "..\" per step, until it meets an object that is ARelative or one
// of its ancestors, then adds the way down. From \Job\A\B to \Job\C this gives "..\..\C". The
// object itself gives an empty text, and its parent gives "..\".
QString RelativeTo(const TqvTreeObject* ASelf, const TqvTreeObject* ARelative, bool AGUIDs)
{
    if (!ARelative)
        return QString::fromLatin1(cPathNotFound);
    QString up;
    const TqvTreeObject* common = ASelf;
    for (; common && !ARelative->HasAsParent(common); common = common->Parent())
        up += QStringLiteral("..\\");
    // The climb ran past the top: the two objects stand in different trees.
    if (!common)
        return QString::fromLatin1(cPathNotFound);
    return up + DownPath(common, ARelative, AGUIDs);
}

QString RestBelow(QString AOwnPath, const QString& APath)
{
    // The closing separator keeps "\Job1" from matching "\Job10\Walls". With it, "\Job\Takeoff"
    // and "\Job\Takeoff\Walls" leave "Walls", while the own path itself or a path elsewhere leaves
    // an empty text. The comparison respects case.
    if (!AOwnPath.endsWith(QLatin1Char('\\')))
        AOwnPath += QLatin1Char('\\');
    return APath.startsWith(AOwnPath) ? APath.mid(AOwnPath.size()) : QString();
}

// AObject itself is not tested. A child that matches is still searched below, so matches nested in
// matches are added too.
void CollectOfClass(const TqvTreeObject* AObject, TqvClass AClass, TqvSimpleTreeObjectList* AList)
{
    for (TqvObject* o : ChildSnapshot(AObject)) {
        auto* child = static_cast<TqvTreeObject*>(o);
        if (child->InheritsFrom(AClass))
            AList->Add(child);
        CollectOfClass(child, AClass, AList);
    }
}

void CollectOfType(const TqvTreeObject* AObject, const QString& AType, TqvSimpleTreeObjectList* AList,
                   bool ARecursive)
{
    for (TqvObject* o : ChildSnapshot(AObject)) {
        auto* child = static_cast<TqvTreeObject*>(o);
        if (child->IsType(AType))
            AList->Add(child);
        if (ARecursive)
            CollectOfType(child, AType, AList, true);
    }
}

void CollectOnPage(const TqvTreeObject* AObject, const TqvTreeObject* APage, TqvSimpleTreeObjectList* AList)
{
    // The query must be installed by now; GetAllDrawObjectChildrenOnPage checks this before it
    // starts the recursion.
    const TqvDrawObjectPageQuery& pageOf = drawObjectPageQuery();
    for (TqvObject* o : ChildSnapshot(AObject)) {
        auto* child = static_cast<TqvTreeObject*>(o);
        if (pageOf(child) == APage)
            AList->Add(child);
        CollectOnPage(child, APage, AList);
    }
}

void AddPropertyOf(const TqvTreeObject* AObject, const QString& AName, TqvSimplePropertyList* AList)
{
    if (TqvProperty* p = TqvPropertyList::ByName(AObject->Properties(), AName))
        AList->Add(p);
}

// Covers all levels below AObject but not AObject itself, which GetAllPropertiesWithName adds on
// request.
void CollectProperties(const TqvTreeObject* AObject, const QString& AName, TqvSimplePropertyList* AList)
{
    for (TqvObject* o : ChildSnapshot(AObject)) {
        auto* child = static_cast<TqvTreeObject*>(o);
        AddPropertyOf(child, AName, AList);
        CollectProperties(child, AName, AList);
    }
}
}

// ---- Unit routines ----------------------------------------------------------------------

TqvTreeObject* RootObject()
{
    // A root that has gone reads as nil instead of a dangling pointer.
    if (gPathRoot && !ObjectIndexListContains(gPathRoot))
        gPathRoot = nullptr;
    return gPathRoot;
}

void SetRootObject(TqvTreeObject* ARoot) { gPathRoot = ARoot; }

// An installed root is returned even for an object outside its tree. Otherwise the topmost
// ancestor serves, which is AObject itself when it has no parent.
TqvTreeObject* PathRoot(const TqvTreeObject* AObject)
{
    if (TqvTreeObject* root = RootObject())
        return root;
    const TqvTreeObject* o = AObject;
    while (o && o->Parent())
        o = o->Parent();
    return const_cast<TqvTreeObject*>(o);
}

// Uses only the installed root: without one it gives nil, whereas an "est" path falls back to the
// topmost ancestor.
TqvTreeObject* FindTemplateTab(const QString& AName) { return FindTemplateTabIn(RootObject(), AName); }

void SetDrawObjectPageQuery(TqvDrawObjectPageQuery AQuery) { drawObjectPageQuery() = std::move(AQuery); }

// ---- Path texts -------------------------------------------------------------------------

QString TqvTreeObject::FullPath() const
{
    // The root's empty name makes a full path start with "\"; an object
    // without parent gives its own name.
    QStringList names;
    for (const TqvTreeObject* o = this; o; o = o->Parent())
        names.prepend(o->GetName());
    return names.join(QLatin1Char('\\'));
}

QString TqvTreeObject::FullGUIDPath() const
{
    // The text starts with the root's GUID, which FindObject accepts as a first segment in place
    // of the empty name.
    QStringList guids;
    for (const TqvTreeObject* o = this; o; o = o->Parent())
        guids.prepend(o->GetGUID());
    return guids.join(QLatin1Char('\\'));
}

QString TqvTreeObject::RelativePath(const TqvTreeObject* ARelative) const { return RelativeTo(this, ARelative, false); }

QString TqvTreeObject::RelativePath(const QString& APath) const { return RestBelow(FullPath(), APath); }

QString TqvTreeObject::RelativeGUIDPath(const TqvTreeObject* ARelative) const
{
    return RelativeTo(this, ARelative, true);
}

QString TqvTreeObject::RelativeGUIDPath(const QString& AGUIDPath) const
{
    return RestBelow(FullGUIDPath(), AGUIDPath);
}

// ---- Lookup -------------------------------------------------------------------------------

TqvTreeObject* TqvTreeObject::FindObject(const QString& AObjectPath)
{
    if (AObjectPath.isEmpty())
        return nullptr;
    QString path = AObjectPath;
    // Lets a path such as "..\", which RelativePath gives for the parent, resolve without an empty
    // last segment.
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    QStringList segments;
    SplitString(path, QLatin1Char('\\'), segments);
    if (segments.isEmpty())
        return this; // the path "\" alone

    // c is the starting object and next the first segment still to resolve. "\Job\Takeoff" splits
    // into "", "Job" and "Takeoff", so c becomes the root and next 1; "Walls\North" starts at this
    // object with next 0.
    TqvTreeObject* c = this;
    qsizetype next = 0;
    const QString& first = segments.first();
    if (first.compare(QLatin1String("est"), Qt::CaseInsensitive) == 0) {
        // A template tab, else the folder of that name in the open job's
        // takeoff folder. "est" without a tab name names nothing.
        if (segments.size() < 2 || segments[1].isEmpty())
            return nullptr;
        // The root comes from PathRoot rather than from FindTemplateTab, so that "est" also works
        // before a root is installed.
        TqvTreeObject* root = PathRoot(this);
        c = FindTemplateTabIn(root, segments[1]);
        if (!c && root)
            c = root->FindObject(QStringLiteral("\\Job\\Takeoff\\") + segments[1]);
        // "est" and the tab name are both used up; further segments resolve below the tab.
        next = 2;
    } else if (first.isEmpty()) {
        c = PathRoot(this);
        next = 1;
    } else if (TqvTreeObject* root = PathRoot(this); root && !root->GetGUID().isEmpty() && first == root->GetGUID()) {
        c = root;
        next = 1;
    }
    for (qsizetype i = next; i < segments.size() && c; ++i) {
        bool failed = false;
        c = ResolveSegment(c, segments[i], failed);
        if (failed)
            return nullptr;
    }
    return c;
}

TqvTreeObject* TqvTreeObject::ExecuteFindObjectFunction(const QString& AFunc, const QString& AParams)
{
    // Function names ignore case, and an unknown one gives nil. "CurrentPage" ignores both its
    // parameters and the object it is called on.
    if (AFunc.compare(QLatin1String("Find"), Qt::CaseInsensitive) == 0)
        return FindChild(AParams);
    if (AFunc.compare(QLatin1String("CurrentPage"), Qt::CaseInsensitive) == 0)
        return AsTreeObject(PointerTools()->ActivePage());
    return nullptr;
}

TqvProperty* TqvTreeObject::FindProperty(const QString& APropertyPath)
{
    if (APropertyPath.isEmpty())
        return nullptr;
    // "\Qty" leaves an empty object part: a property of this object.
    const QString objectPart = ExtractPath(APropertyPath);
    // The object part goes through FindObject, so its special segments work here too: "*Job\Qty"
    // is the property Qty of the nearest ancestor of type Job.
    TqvTreeObject* o = objectPart.isEmpty() ? this : FindObject(objectPart);
    return o ? TqvPropertyList::ByName(o->Properties(), ExtractName(APropertyPath)) : nullptr;
}

TqvTreeObject* TqvTreeObject::FindChild(const QString& AName)
{
    if (AName.isEmpty() || !Items())
        return nullptr;
    // Direct children are tried before any deeper level, so a near match beats a deeper one under
    // an earlier child. Below that the search goes depth first: with children P and R, "P\Q\X" is
    // found before "R\X".
    if (TqvTreeObject* direct = Items()->ByName(AName))
        return direct;
    for (TqvObject* o : ChildSnapshot(this))
        if (TqvTreeObject* r = static_cast<TqvTreeObject*>(o)->FindChild(AName))
            return r;
    return nullptr;
}

TqvTreeObject* TqvTreeObject::FindChildOfType(const QString& AType)
{
    // Unlike FindChild, this searches everything below one child before testing the next child.
    for (TqvObject* o : ChildSnapshot(this)) {
        auto* child = static_cast<TqvTreeObject*>(o);
        if (child->IsType(AType))
            return child;
        if (TqvTreeObject* r = child->FindChildOfType(AType))
            return r;
    }
    return nullptr;
}

// ---- Ancestors ----------------------------------------------------------------------------

TqvTreeObject* TqvTreeObject::ParentOfClass(TqvClass AClass, bool IncludeSelf) const
{
    if (!AClass)
        return nullptr;
    for (TqvTreeObject* o = IncludeSelf ? const_cast<TqvTreeObject*>(this) : Parent(); o; o = o->Parent())
        if (o->InheritsFrom(AClass))
            return o;
    return nullptr;
}

TqvTreeObject* TqvTreeObject::ParentOfType(const QString& AType, bool IncludeSelf) const
{
    for (TqvTreeObject* o = IncludeSelf ? const_cast<TqvTreeObject*>(this) : Parent(); o; o = o->Parent())
        if (o->IsType(AType))
            return o;
    return nullptr;
}

bool TqvTreeObject::HasAsParent(const TqvTreeObject* AParent) const
{
    if (!AParent)
        return false;
    // The walk starts at this object, so an object counts as its own parent. RelativeTo relies on
    // this to give paths without "..\" for objects below the starting one.
    for (const TqvTreeObject* o = this; o; o = o->Parent())
        if (o == AParent)
            return true;
    return false;
}

bool TqvTreeObject::HasParentOfType(const QString& AType) const { return ParentOfType(AType, true) != nullptr; }

TqvSimpleTreeObjectList* TqvTreeObject::GetParents(const TqvTreeObject* ABaseParent, bool IncludeBase) const
{
    // The caller owns the list. It runs from the topmost ancestor down and leaves this object out:
    // for \Job\Takeoff\Walls with base Job it holds Takeoff, or Job and Takeoff with IncludeBase.
    // A base that is nil or no ancestor lets the walk run to the top.
    auto* list = new TqvSimpleTreeObjectList();
    for (TqvTreeObject* p = Parent(); p; p = p->Parent()) {
        if (p == ABaseParent) {
            if (IncludeBase)
                list->Insert(0, p);
            break;
        }
        list->Insert(0, p);
    }
    return list;
}

bool TqvTreeObject::IsAType() const
{
    // Under (or being) the root's child "_Types" or "Types". Walking up needs
    // no lookup, so nothing gets loaded.
    const TqvTreeObject* root = PathRoot(this);
    for (const TqvTreeObject* o = this; o; o = o->Parent())
        if (o->Parent() == root && root) {
            // Only the ancestor directly below the root decides: an object in \Job\Types is judged
            // by "Job" and is no type.
            const QString name = o->GetName().trimmed();
            return name.compare(QLatin1String("_Types"), Qt::CaseInsensitive) == 0 ||
                   name.compare(QLatin1String("Types"), Qt::CaseInsensitive) == 0;
        }
    return false;
}

// A job counts as being under itself, but a job kept among the types does not count.
bool TqvTreeObject::IsUnderAJob() const { return ParentOfType(QStringLiteral("Job"), true) && !IsAType(); }

// ---- Descendants --------------------------------------------------------------------------

void TqvTreeObject::GetAllChildrenOfClass(TqvClass AClass, TqvSimpleTreeObjectList* AList) const
{
    if (AClass && AList)
        CollectOfClass(this, AClass, AList);
}

TqvSimpleTreeObjectList* TqvTreeObject::GetAllChildrenOfClass(TqvClass AClass) const
{
    // The caller owns the list; it is empty, not nil, when AClass is nil or nothing matches.
    auto* list = new TqvSimpleTreeObjectList();
    GetAllChildrenOfClass(AClass, list);
    return list;
}

void TqvTreeObject::GetAllChildrenOfType(const QString& AType, TqvSimpleTreeObjectList* AList, bool Recursive) const
{
    if (AList)
        CollectOfType(this, AType, AList, Recursive);
}

void TqvTreeObject::GetAllDrawObjectChildrenOnPage(const TqvTreeObject* APage, TqvSimpleTreeObjectList* AList) const
{
    // A nil page is refused because it would match every object for which the query answers nil.
    if (AList && APage && drawObjectPageQuery())
        CollectOnPage(this, APage, AList);
}

void TqvTreeObject::GetAllPropertiesWithName(const QString& AName, TqvSimplePropertyList* AList, bool IncludeSelf,
                                             bool DirectChildrenOnly) const
{
    if (!AList)
        return;
    if (IncludeSelf)
        AddPropertyOf(this, AName, AList);
    if (DirectChildrenOnly) {
        for (TqvObject* o : ChildSnapshot(this))
            AddPropertyOf(static_cast<TqvTreeObject*>(o), AName, AList);
    } else {
        CollectProperties(this, AName, AList);
    }
}

TqvTreeObject* TqvTreeObject::NextTreeItem(bool IncludeChildren) const
{
    // One step of a walk that visits parents before children; passing false skips everything below
    // this object.
    if (IncludeChildren && TqvObjectList::Count(Items()) > 0)
        return Items()->GetItem(0);
    // Without a next sibling the step climbs until an ancestor has one. If A holds B and D, and B
    // holds C, the step from C goes through B to D. Nothing stops the climb at the object where a
    // walk began, so a caller walking one branch must check for its end itself.
    for (const TqvTreeObject* o = this; o; o = o->Parent())
        if (TqvObject* sibling = o->Next(false))
            return static_cast<TqvTreeObject*>(sibling);
    return nullptr;
}

TqvSimpleTreeObjectList* TqvTreeObject::GetChildrenOrdered() const
{
    // Ascending order index, equal indexes in list order (a stable sort is
    // the same as inserting each child before the first greater one). An
    // order index that is not a number goes last, so the ordering stays
    // total whatever a file held.
    QList<TqvObject*> ordered = ChildSnapshot(this);
    std::stable_sort(ordered.begin(), ordered.end(), [](const TqvObject* a, const TqvObject* b) {
        const double x = a->GetOrderIndex();
        const double y = b->GetOrderIndex();
        // A plain "<" would make NaN equal to every number, which is no valid order for the sort.
        // Here a number comes before NaN and two NaNs are equal, so 2, NaN, 1 becomes 1, 2, NaN.
        if (std::isnan(x) || std::isnan(y))
            return !std::isnan(x) && std::isnan(y);
        return x < y;
    });
    // A new list that the caller owns; the order of the object's own child list stays as it was.
    auto* list = new TqvSimpleTreeObjectList();
    for (TqvObject* o : ordered)
        list->Add(o);
    return list;
}

TqvTreeObject* TqvTreeObject::ForceFolders(const QString& AFolderPath)
{
    QString path = AFolderPath;
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    QStringList segments;
    SplitString(path, QLatin1Char('\\'), segments);
    TqvTreeObject* c = this;
    for (const QString& segment : segments) {
        // Skipping empty segments means a leading "\" does not lead to the root as in FindObject:
        // "\A\B" is made below this object, and an empty path gives this object.
        if (segment.isEmpty())
            continue;
        // ".." goes up as in any path; above the top it names nothing rather
        // than making a folder called "..".
        if (segment.trimmed() == QLatin1String(".."))
            c = c->Parent();
        else
            c = c->Items()->FindOrNew(segment, TqvFolder::StaticClass());
        // Folders already made for earlier segments stay when a later one fails.
        if (!c)
            return nullptr;
    }
    return c;
}
