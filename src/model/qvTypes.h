#pragma once
// Types, inheritance and templates. An object names its type in "Type";
// applying the type links it to the type object found under "\Types" or
// "\_Types", lets its properties inherit the type's and decides the class of
// copies. Applications are deferred during an update, queued while locked
// (types first when the lock ends) and dropped while blocked. The
// TqvTreeObject members declared in qvTreeObjects.h under "Types and
// templates" are defined in qvTypes.cpp.
#include "model/qvTreeObjects.h"

#include <QStringList>
#include <functional>

enum TqvTemplateAction : int {
    taNone = 0, taMerge = 1, taRecord = 2, taRecordSubItem = 3, taSubItem = 4, taSectionSubItem = 5, taRunScript = 6
};
// "None", "Merge", "Record", "Record SubItem", "SubItem", "Section SubItem",
// "Run Script", in ordinal order.
extern const QStringList TemplateActionStrings;
// Blanks removed and case ignored; "SubitemPart" and "SectionSubitemPart"
// read as their actions; empty or unknown text gives taNone.
TqvTemplateAction StringToTemplateAction(const QString& AString);

// Called at the start of every real type application (progress of job
// loads); empty when nobody listens.
using TOnApplyType = std::function<void(TqvTreeObject*)>;
extern TOnApplyType FOnApplyType;

// The tree-object class for a type name: a registered class of that
// identifier, else the class named by the type object or a type it inherits
// from, else TqvItem.
TqvClass FindClassByType(const QString& AType);

// The apply-type lock: while held, applications are queued; releasing the
// outermost lock applies the queue, each type object before the objects
// that use it. Calls are paired by the callers.
void LockApplyType(bool ALock);
// The apply-type block: while held, applications are dropped unless forced.
void BlockApplyType(bool ABlock);
// The queue (a monitored list: deleted objects leave it).
TqvSimpleTreeObjectList* LockApplyTypeList();
void ApplyLockedType(TqvTreeObject* AItem, TqvSimpleTreeObjectList* AStackList);
int32_t LockApplyTypeCount();
// True while a type is being applied: the windows' update that is open then
// announces each object it changes, so a window may redraw only those.
bool ApplyingTypeNow();
int32_t BlockApplyTypeCount();

// Installs the type application, lock, block and queue into TreeHooks() (at
// start-up; tests after resetting the hooks).
void InstallTypeHooks();
// Clears the counters and the queue (tests).
void ResetApplyTypeState();

