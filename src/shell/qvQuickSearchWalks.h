#pragma once
// The quick search's three walks (takeoff items of the open job, templates of
// every storage, ribbon commands of every form), run on the main thread in
// slices: each Step goes on from where the last one stopped until its
// deadline passes, so a keystroke never blocks the window for long. The tree
// and the ribbons belong to the main thread; nothing here runs elsewhere.
#include "model/qvObjectGuard.h"
#include "model/qvTreeObjects.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class TqvForm;

// One match: a tree object, or a ribbon command with the form that carries it.
struct TqvSearchMatch
{
    TqvTreeObject* Object = nullptr;
    QAction* Command = nullptr;
    TqvForm* Form = nullptr;
};
using TqvSearchEmit = std::function<void(const TqvSearchMatch&)>;

// "contains", case ignored; an empty text matches nothing.
bool SearchTextMatches(const QString& AText, const QString& ASearch);
// True when a job is open (the item and template walks need one).
bool SearchJobOpen();

class TqvSearchWalk
{
public:
    virtual ~TqvSearchWalk() = default;
    // Goes on with the walk until it ends or the deadline passes; every match
    // goes to AEmit in walk order. True when the walk has ended.
    virtual bool Step(const QDeadlineTimer& ADeadline, const TqvSearchEmit& AEmit) = 0;
};

// Depth first below the roots, parents before children, in child order;
// children lists not loaded yet are loaded when reached. Objects are tested
// with AMatch. An object deleted between two steps ends its own branch.
class TqvTreeSearchWalk : public TqvSearchWalk
{
public:
    using TMatch = std::function<bool(TqvTreeObject*)>;
    TqvTreeSearchWalk(const QList<TqvTreeObject*>& ARoots, TMatch AMatch);
    bool Step(const QDeadlineTimer& ADeadline, const TqvSearchEmit& AEmit) override;

private:
    struct Frame
    {
        TqvGuardedRef<TqvTreeObject> Parent;
        int Index = 0;
    };
    std::vector<Frame> FStack;
    TMatch FMatch;
};

// Takeoff items under "\Job\Takeoff" whose names contain the text (nothing
// without a job or text). The takeoff folder's tree loads first when it has
// no children yet.
std::unique_ptr<TqvSearchWalk> NewExistingItemsSearch(const QString& ASearch);
// Every object below each storage's "Templates" folder whose name contains
// the text (nothing without a job or text).
std::unique_ptr<TqvSearchWalk> NewTemplatesSearch(const QString& ASearch);
// Every ribbon command of every form, in form-list order, whose caption
// contains the text.
std::unique_ptr<TqvSearchWalk> NewCommandsSearch(const QString& ASearch);
