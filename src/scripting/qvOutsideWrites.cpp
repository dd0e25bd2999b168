#include "scripting/qvOutsideWrites.h"

#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvSettings.h"

void RunOutsideWrite(const QString& AGroupName, const std::function<void()>& ACall)
{
    // The new group posts the pending ones first; those left unposted by an
    // earlier failure are tried again without a question, as their failure
    // was reported when it happened and is not this caller's.
    uint32_t handle = 0;
    {
        TqvWriteFailureScope quiet(wfQuiet);
        handle = NewChangeGroup(AGroupName);
    }
    TqvWriteFailureScope raise(wfRaise);
    auto post = [handle] {
        PostChangesFrom(handle);
        TChangeGroupList* list = ChangeGroupList();
        for (int i = list->Count() - 1; i >= 0; --i) {
            TChangeGroup* g = list->Item(i);
            if (g->ChangeGroupHandle() != handle)
                continue;
            if (g->Posted && g->Count() == 0 && !HasUndoSteps(g))
                list->Delete(g);
            break;
        }
    };
    try {
        try {
            ACall();
        } catch (const EqvWriteFailed&) {
            throw;
        } catch (...) {
            post();
            throw;
        }
        post();
        // A storage that writes at the end of a posting (one file for many
        // records) notes its failure rather than raising it mid-posting.
        if (!raise.FirstFailure().isEmpty())
            throw EqvWriteFailed(raise.FirstFailure());
    } catch (const EqvWriteFailed&) {
        // The undo writes the records back as they were; one that still
        // cannot be written is what the disk holds anyway.
        TqvWriteFailureScope quiet(wfQuiet);
        CancelChangesTo(handle);
        throw;
    }
}

bool OutsideWritesMustWait() { return StartingUp || ChangeLocked(); }
