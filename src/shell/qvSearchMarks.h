#pragma once
// The marks a searchable tree view keeps for the objects it shows: hidden,
// shown, or a match of the search text. A match shows its ancestors and its
// direct children. Each view owns its marks, kept by object in a hash of
// guarded references, so that one view's search never changes what another
// view shows (the objects' shared Tag is left alone).
#include "model/qvObjectGuard.h"

#include <QHash>
#include <QString>
#include <functional>

class TqvTreeObject;

// The mark of one object: left out, shown, or matching the search text.
enum TqvSearchFlag { sfSkip = 0, sfAdd = 1, sfMatched = 2 };

class TqvSearchMarks
{
public:
    // The rule variants of the views.
    struct TOptions
    {
        // Objects the view never shows (a type filter, hidden sections):
        // they never match, stay hidden without a search text and are not
        // raised as a match's children.
        std::function<bool(TqvTreeObject*)> Filtered;
        // A filtered ancestor is still shown, but the ancestors above it are
        // not raised through it.
        bool FilteredStopsAncestors = false;
        // Child lists not loaded yet are loaded on the walk; without, only
        // the objects in memory are marked.
        bool LoadChildren = true;
        // Every object below a match is a match too (a picker lists and
        // opens whole subtrees); without, a match's direct children are
        // shown.
        bool MatchRaisesDescendants = false;
        // Without loading, a child list not marked loaded is not walked
        // even for the children it holds.
        bool LoadedListsOnly = false;
    };

    // An object's mark; sfSkip for one never marked, or marked and since freed.
    TqvSearchFlag Mark(const TqvTreeObject* AObject) const;
    void SetMark(TqvTreeObject* AObject, TqvSearchFlag AFlag);
    // Raises the mark to AFlag; never lowers it.
    void Raise(TqvTreeObject* AObject, TqvSearchFlag AFlag);
    void Clear() { FMarks.clear(); }
    int Count() const { return int(FMarks.size()); }

    // Marks every object below ARoot (not ARoot itself) with AFlag.
    void MarkBelow(TqvTreeObject* ARoot, TqvSearchFlag AFlag, const TOptions& AOptions);
    // Marks the objects below ARoot for the search text (trimmed): without
    // one every object is shown (filtered ones hidden); with one every
    // object starts hidden, then each whose name holds the text (ignoring
    // case) is a match, its ancestors up to the top of the tree and its
    // direct children (or, with MatchRaisesDescendants, all objects below
    // it as matches) are shown. Marks outside the subtree stay as they were
    // (a view may search several subtrees; Clear starts afresh).
    void Search(TqvTreeObject* ARoot, const QString& AText, const TOptions& AOptions);
    void Search(TqvTreeObject* ARoot, const QString& AText) { Search(ARoot, AText, TOptions()); }

private:
    struct TEntry
    {
        TqvGuardedRef<TqvTreeObject> Object;
        TqvSearchFlag Flag = sfSkip;
    };
    void RaiseAncestors(TqvTreeObject* AObject, const TOptions& AOptions);
    QHash<const TqvTreeObject*, TEntry> FMarks;
};
