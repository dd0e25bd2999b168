/*
 * Builds and runs searches that can be interrupted and taken up again. A factory function returns
 * a walk, and its owner calls Step with a fresh deadline until it returns true; matches go out
 * through the emit callback on the way. Between steps a walk keeps its position in its own fields,
 * and it holds forms, actions and tree parents through guarded pointers, since they may be deleted
 * in the meantime.
 */
#include "shell/qvQuickSearchWalks.h"

#include "model/qvAlias.h"
#include "model/qvObjectPaths.h"
#include "pages/qvTakeoffItems.h"
#include "shell/forms/qvForm.h"
#include "shell/forms/qvRibbon.h"

#include <QAction>

namespace {
// Deadlines are read only every few objects: reading the clock costs more
// than testing one name.
constexpr int cClockEvery = 32;

// The & in an action's text marks its shortcut letter: "&Open" must become "Open", or a search
// such as "&Op" would match and one across the mark, "save as" in "Save &As", would not.
QString plainCaption(const QAction* AAction)
{
    QString caption = AAction->text();
    caption.remove(QLatin1Char('&'));
    return caption;
}

// A walk that has ended before it starts. The factories return it instead of null, so the caller
// can call Step without a test.
class TNoSearch : public TqvSearchWalk
{
public:
    bool Step(const QDeadlineTimer&, const TqvSearchEmit&) override { return true; }
};

class TCommandsSearchWalk : public TqvSearchWalk
{
public:
    // Takes a snapshot of the form list, so forms opened later are not searched. A form destroyed
    // before its turn reads as null and is passed over.
    explicit TCommandsSearchWalk(const QString& ASearch) : FSearch(ASearch)
    {
        if (TqvFormList* list = FormList())
            for (int i = 0; i < list->Count(); ++i)
                FForms << list->GetItem(i);
    }
    bool Step(const QDeadlineTimer& ADeadline, const TqvSearchEmit& AEmit) override
    {
        int n = 0;
        while (FFormIndex < FForms.size()) {
            TqvForm* form = FForms[FFormIndex];
            TqvRibbon* ribbon = form ? form->GetRibbon() : nullptr;
            // Index 0 means the form is entered afresh, so its actions are collected again. After
            // a pause the index is above 0 and the stored list is used: stopped after 32 of 50
            // commands, the next Step goes on with the entry at index 32. Clearing happens for a
            // form without a ribbon too, or the previous form's commands would be searched twice.
            if (FCommandIndex == 0)
                FCommands.clear();
            if (ribbon && FCommandIndex == 0)
                for (QAction* a : ribbon->AllActions())
                    FCommands << a;
            while (FCommandIndex < FCommands.size()) {
                QAction* a = FCommands[FCommandIndex++];
                if (a && SearchTextMatches(plainCaption(a), FSearch))
                    AEmit({nullptr, a, form});
                if (++n % cClockEvery == 0 && ADeadline.hasExpired())
                    return false;
            }
            ++FFormIndex;
            FCommandIndex = 0;
        }
        return true;
    }

private:
    QString FSearch;
    QList<QPointer<TqvForm>> FForms;
    QList<QPointer<QAction>> FCommands;
    qsizetype FFormIndex = 0;
    qsizetype FCommandIndex = 0;
};
}

bool SearchTextMatches(const QString& AText, const QString& ASearch)
{
    // QString::contains finds an empty text in every string, hence the separate test.
    return !ASearch.isEmpty() && AText.contains(ASearch, Qt::CaseInsensitive);
}

bool SearchJobOpen()
{
    TqvJobAlias* job = Job();
    return job && job->LinkedObject();
}

// ---- TqvTreeSearchWalk --------------------------------------------------------------------

TqvTreeSearchWalk::TqvTreeSearchWalk(const QList<TqvTreeObject*>& ARoots, TMatch AMatch) : FMatch(std::move(AMatch))
{
    // The roots are walked in order: the first is on top of the stack.
    for (qsizetype i = ARoots.size() - 1; i >= 0; --i)
        if (ARoots[i])
            FStack.push_back({ARoots[i], 0});
}

bool TqvTreeSearchWalk::Step(const QDeadlineTimer& ADeadline, const TqvSearchEmit& AEmit)
{
    int n = 0;
    while (!FStack.empty()) {
        // This reference ends with the push_back below, which may move the frames; nothing after
        // that push may use it.
        Frame& top = FStack.back();
        TqvTreeObject* parent = top.Parent.Get();
        if (parent && !parent->GetChildListLoaded())
            parent->LoadChildren();
        TqvTreeObjectList* items = parent ? parent->Items() : nullptr;
        // A deleted parent gives null items, so its frame is dropped here just like one whose
        // children are all done.
        if (!items || top.Index >= items->Count()) {
            FStack.pop_back();
            continue;
        }
        // The index moves on before the child is pushed, so the frame already points to the next
        // sibling when the walk returns to it. With children A (holding A1) and B, the order is A,
        // A1, B.
        TqvTreeObject* child = items->GetItem(top.Index++);
        if (FMatch(child))
            AEmit({child, nullptr, nullptr});
        // Parents before children: the child's own children come next.
        if (!child->GetChildListLoaded() || (child->Items() && child->Items()->Count() > 0))
            FStack.push_back({child, 0});
        if (++n % cClockEvery == 0 && ADeadline.hasExpired())
            return FStack.empty();
    }
    return true;
}

// ---- The three searches ----------------------------------------------------------------------

std::unique_ptr<TqvSearchWalk> NewExistingItemsSearch(const QString& ASearch)
{
    if (ASearch.isEmpty() || !SearchJobOpen())
        return std::make_unique<TNoSearch>();
    TqvTreeObject* root = RootObject();
    TqvTreeObject* takeoff = root ? root->FindObject(QStringLiteral("\\Job\\Takeoff")) : nullptr;
    if (!takeoff)
        return std::make_unique<TNoSearch>();
    if (!takeoff->Items() || takeoff->Items()->Count() == 0)
        takeoff->LoadTree();
    // The cast limits the matches, not the walk: folders are not emitted but their children are
    // still visited. The search text is captured by value because the walk outlives this call.
    return std::make_unique<TqvTreeSearchWalk>(QList<TqvTreeObject*>{takeoff}, [ASearch](TqvTreeObject* AObject) {
        return dynamic_cast<TqvTakeoffItem*>(AObject) && SearchTextMatches(AObject->GetName(), ASearch);
    });
}

std::unique_ptr<TqvSearchWalk> NewTemplatesSearch(const QString& ASearch)
{
    if (ASearch.isEmpty() || !SearchJobOpen())
        return std::make_unique<TNoSearch>();
    TqvTreeObject* root = RootObject();
    TqvTreeObject* storages = root ? root->Items()->ByName(QStringLiteral("Storages")) : nullptr;
    QList<TqvTreeObject*> folders;
    if (storages) {
        if (!storages->GetChildListLoaded())
            storages->LoadChildren();
        // Only the storages and their direct children are loaded here; what lies below the
        // "Templates" folders is loaded by Step within its deadlines. With no folder found, the
        // walk's first Step ends it.
        for (int i = 0; i < storages->Items()->Count(); ++i) {
            TqvTreeObject* storage = storages->Items()->GetItem(i);
            if (!storage->GetChildListLoaded())
                storage->LoadChildren();
            if (TqvTreeObject* templates = storage->Items()->ByName(QStringLiteral("Templates")))
                folders << templates;
        }
    }
    return std::make_unique<TqvTreeSearchWalk>(
        folders, [ASearch](TqvTreeObject* AObject) { return SearchTextMatches(AObject->GetName(), ASearch); });
}

std::unique_ptr<TqvSearchWalk> NewCommandsSearch(const QString& ASearch)
{
    if (ASearch.isEmpty())
        return std::make_unique<TNoSearch>();
    return std::make_unique<TCommandsSearchWalk>(ASearch);
}
