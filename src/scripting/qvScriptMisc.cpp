/*
 * Keeps a list of numbers with text tags and offers it to scripts as the class TFloatList. Init
 * registers the class with the engine, and each script method forwards to the C++ list behind the
 * script object. Indexes are zero-based, and a bad one raises a script error.
 */
#include "scripting/qvScriptMisc.h"

#include "platform/scripter/qsErrors.h"

int TFloatList::Add(double AValue, const QString& ATag)
{
    // The list owns its items through raw pointers, so whatever removes one must also free it.
    FList.append(new TFloatItem{AValue, ATag});
    return int(FList.size()) - 1;
}

// Get and Delete call this before touching the list, so a bad index becomes an EListError.
void TFloatList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EqsError(QStringLiteral("List index out of bounds (%1)").arg(AIndex), QStringLiteral("EListError"));
}

void TFloatList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    delete FList.takeAt(AIndex);
}

void TFloatList::Clear()
{
    // Running from the end means no remaining item has to shift when one is removed.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

TFloatItem TFloatList::Get(int AIndex) const
{
    CheckIndex(AIndex);
    // Returns a copy, so the caller's item stays valid after the entry is deleted.
    return *FList.at(AIndex);
}

void TFloatList::Sort()
{
    // Each later entry smaller than the one now at P moves to P: a stable
    // selection by insertion, at most n(n-1)/2 comparisons.
    for (int p = 0; p + 1 < Count(); ++p)
        for (int j = p + 1; j < Count(); ++j)
            if (FList.at(j)->Value < FList.at(p)->Value)
                FList.move(j, p);
}

void TqvapMiscLibrary::Init(TqsEngine& E)
{
    using Ctx = TqsCallContext;
    // The cast is unchecked and relies on these methods being defined only on this class.
    auto listOf = [](Ctx& c) { return static_cast<TFloatList*>(c.Instance()); };
    TqsClass* cls = E.DefineClass(QStringLiteral("TFloatList"), E.FindClass(QStringLiteral("TObject")));
    // The engine holds a void pointer; the cast back is needed for the list's destructor to run.
    cls->Destructor = [](void* p) { delete static_cast<TFloatList*>(p); };
    cls->DefineMethod(QStringLiteral("Create"), 0, tkObject, cls,
                      [](Ctx& c) { c.SetResult(c.MakeObject(new TFloatList, c.ConstructClass())); }, true);
    cls->DefineMethod(QStringLiteral("Add"), 2, tkInteger, nullptr, [listOf](Ctx& c) {
        // The tag is optional, and an omitted one is stored as an empty string.
        const QString tag = c.ArgCount() > 1 ? c.ArgString(1) : QString();
        c.SetResult(TqsVariant(int64_t(listOf(c)->Add(c.ArgFloat(0), tag))));
    }, false, 1);
    cls->DefineMethod(QStringLiteral("Delete"), 1, tkNone, nullptr,
                      [listOf](Ctx& c) { listOf(c)->Delete(int(c.ArgInt(0))); });
    cls->DefineMethod(QStringLiteral("GetFloat"), 1, tkFloat, nullptr,
                      [listOf](Ctx& c) { c.SetResult(TqsVariant(listOf(c)->Get(int(c.ArgInt(0))).Value)); });
    cls->DefineMethod(QStringLiteral("GetTag"), 1, tkString, nullptr,
                      [listOf](Ctx& c) { c.SetResult(TqsVariant(listOf(c)->Get(int(c.ArgInt(0))).Tag)); });
    cls->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [listOf](Ctx& c) { listOf(c)->Clear(); });
    cls->DefineMethod(QStringLiteral("Count"), 0, tkInteger, nullptr,
                      [listOf](Ctx& c) { c.SetResult(TqsVariant(int64_t(listOf(c)->Count()))); });
    cls->DefineMethod(QStringLiteral("Sort"), 0, tkNone, nullptr, [listOf](Ctx& c) { listOf(c)->Sort(); });
}
