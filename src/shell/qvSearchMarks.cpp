/*
 * Works out which objects of a tree a searchable view shows, and keeps the result in FMarks by
 * object. Search first resets every object it walks, then raises marks around each object whose
 * name holds the text; MarkBelow gives one flag to a whole subtree. Both go down the tree through
 * ForEachBelow. Raising never lowers a mark, so the order in which matches are met does not
 * matter.
 */
#include "shell/qvSearchMarks.h"

#include "model/qvTreeObjects.h"

#include <QList>

namespace {

template <class F>
void ForEachBelow(TqvTreeObject* AObject, bool ALoad, F&& AFunction, bool ALoadedOnly = false)
{
    // The child list is brought in before Items is read, so that objects loaded by this call are
    // visited too.
    if (ALoad)
        AObject->ChildListNeeded();
    else if (ALoadedOnly && !AObject->GetChildListLoaded())
        return;
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        AFunction(child);
        ForEachBelow(child, ALoad, AFunction, ALoadedOnly);
    }
}

bool IsFiltered(const TqvSearchMarks::TOptions& AOptions, TqvTreeObject* AObject)
{
    return AOptions.Filtered && AOptions.Filtered(AObject);
}

} // namespace

TqvSearchFlag TqvSearchMarks::Mark(const TqvTreeObject* AObject) const
{
    const auto it = FMarks.constFind(AObject);
    // An entry whose object died (and whose address may be taken again) counts as none.
    if (it == FMarks.constEnd() || it->Object.Get() != AObject)
        return sfSkip;
    return it->Flag;
}

void TqvSearchMarks::SetMark(TqvTreeObject* AObject, TqvSearchFlag AFlag)
{
    // A null object gets no entry. An entry left by a dead object at the same address is taken
    // over, as both the reference and the flag are written.
    if (!AObject)
        return;
    TEntry& e = FMarks[AObject];
    e.Object = AObject;
    e.Flag = AFlag;
}

void TqvSearchMarks::Raise(TqvTreeObject* AObject, TqvSearchFlag AFlag)
{
    if (AObject && Mark(AObject) < AFlag)
        SetMark(AObject, AFlag);
}

void TqvSearchMarks::MarkBelow(TqvTreeObject* ARoot, TqvSearchFlag AFlag, const TOptions& AOptions)
{
    if (!ARoot)
        return;
    ForEachBelow(
        ARoot, AOptions.LoadChildren,
        [&](TqvTreeObject* O) { SetMark(O, AFlag != sfSkip && IsFiltered(AOptions, O) ? sfSkip : AFlag); },
        AOptions.LoadedListsOnly);
}

void TqvSearchMarks::RaiseAncestors(TqvTreeObject* AObject, const TOptions& AOptions)
{
    // A filtered ancestor was raised in the round before, so the break only keeps its own parent
    // from being raised through it.
    for (TqvTreeObject* o = AObject; o->Parent(); o = o->Parent()) {
        if (AOptions.FilteredStopsAncestors && IsFiltered(AOptions, o))
            break;
        Raise(o->Parent(), sfAdd);
    }
}

void TqvSearchMarks::Search(TqvTreeObject* ARoot, const QString& AText, const TOptions& AOptions)
{
    if (!ARoot)
        return;
    const QString text = AText.trimmed();
    if (text.isEmpty()) {
        MarkBelow(ARoot, sfAdd, AOptions);
        return;
    }
    // Every mark is reset before the first is raised. Resetting during the matching would wipe
    // marks an earlier match gave to objects further down.
    QList<TqvTreeObject*> all;
    ForEachBelow(
        ARoot, AOptions.LoadChildren,
        [&](TqvTreeObject* O) {
            SetMark(O, sfSkip);
            all << O;
        },
        AOptions.LoadedListsOnly);
    for (TqvTreeObject* o : std::as_const(all)) {
        if (IsFiltered(AOptions, o) || !o->GetName().contains(text, Qt::CaseInsensitive))
            continue;
        Raise(o, sfMatched);
        RaiseAncestors(o, AOptions);
        if (AOptions.MatchRaisesDescendants) {
            // Nothing is loaded here: the first walk has already loaded the lists if that was
            // wanted.
            ForEachBelow(
                o, false,
                [&](TqvTreeObject* D) {
                    if (!IsFiltered(AOptions, D))
                        Raise(D, sfMatched);
                },
                AOptions.LoadedListsOnly);
            continue;
        }
        TqvTreeObjectList* items = o->Items();
        for (int i = 0; items && i < items->Count(); ++i)
            if (!IsFiltered(AOptions, items->GetItem(i)))
                Raise(items->GetItem(i), sfAdd);
    }
}
