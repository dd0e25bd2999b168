#pragma once
// The tree object's side of lazy loading and saving: an object is light
// (built from its parent's children list), loaded (all its own properties) or
// has its children list loaded; every step goes through the nearest storage
// at or above it. The members of TqvTreeObject that read and write the "Item"
// element are defined in qvTreeLoading.cpp.
#include "model/qvTreeObjects.h"

#include <functional>

// Installs Load, LoadChildrenList, LoadTree, the storage child count and the
// partial-load names into TreeHooks() (at start-up; tests after resetting the
// hooks).
void InstallTreeLoadingHooks();

// Whether a tree load keeps the window responsive (the setting of that name
// or the program starting up); empty: never.
extern std::function<bool()> ProcessMessagesWhileLoadingTreeHook;

// Storage tag that keeps the class identifier of an element whose class is
// not registered, so that the object is written back under its own class.
extern const QString cUnregisteredClassTag;
