#pragma once
// What change groups do beyond their snapshots: undo steps for what the
// snapshots cannot bring back, changes kept outside the history, and the
// report of changes no group takes.
#include "model/qvChangeGroups.h"

#include <functional>

// AUndo runs when the group is undone, after its items and last added first;
// ADrop runs when the group leaves the history either way (undone or freed).
// For what the snapshots cannot bring back: a page's stored picture.
void AddUndoStep(TChangeGroup* AGroup, std::function<void()> AUndo, std::function<void()> ADrop = {});
// True when the group holds an undo step.
bool HasUndoSteps(const TChangeGroup* AGroup);

// True when the group with handle AHandle or a later one holds a change or
// an undo step: whether a command recorded anything. Also true when no
// group has the handle, since nothing then tells.
bool ChangesRecordedSince(uint32_t AHandle);

// The group that records now: the last one when it is open, else a new
// unnamed one.
TChangeGroup* CurrentChangeGroup();

// Makes one undo step of the groups from the one with handle AFromHandle on:
// every later group is taken over by the group with handle AIntoHandle (an
// earlier or the first of them) and leaves the history. A group that is
// still open stays open, so that its owner posts it. Nothing happens when
// no group has AIntoHandle.
void JoinChangeGroups(uint32_t AFromHandle, uint32_t AIntoHandle);

// Runs AChange in a group of its own that is written to the storages at once
// and then leaves the history: for what is kept but never undone (the recent
// jobs). A group still open stays open and records on afterwards.
void WithoutUndo(const std::function<void()>& AChange);

// Runs a command in a change group of that name, posted when it ends (also
// on failure). A command that starts a recording opens the recording's
// groups itself, which posts this one; the last of those stays open for the
// points.
void InCommandGroup(const QString& AName, const std::function<void()>& ACommand);

// Told of a change that no open group takes (it then opens an unnamed
// group): the kind and the object. Not-undoable modifications (settings and
// layout kept outside the history) are not told. Debug builds write them to
// the action log; the window test programs list them.
using TUngroupedChangeEvent = std::function<void(TChangeType AType, TqvTreeObject* AObject)>;
extern TUngroupedChangeEvent OnUngroupedChange;

// The GUID a property of that name had on the object before the last undo
// removed it, taken once (empty when none): a command done again after its
// undo makes the properties it made the first time, GUIDs included.
QString TakeUndonePropertyGUID(TqvTreeObject* AOwner, const QString& AName);

// For a tool that made an object and took it away again: when the last
// posted groups, back to the one that added the object at AGUIDPath, hold
// nothing but that object's own changes (its properties and descendants
// included), together they changed nothing and leave the history, so Undo
// names the user's step before them. Returns whether they left.
bool DropGroupsOfVanishedObject(const QString& AGUIDPath);
