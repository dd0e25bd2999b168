#pragma once
// Guarded references to model objects: a reference that any holder may keep
// for as long as it likes and that reads as nil once its object is destroyed.
// Windows that show objects (tree-list nodes and the like) hold these instead
// of plain pointers, so that a node whose object died without its window
// being told never hands out a dangling pointer.
#include "model/qvObjects.h"

#include <memory>

// The cell shared by every guarded reference to AObject: it holds the object
// while it lives and nil afterwards. Nil for nil.
std::shared_ptr<TqvObject*> ObjectGuardCell(TqvObject* AObject);
// Makes room for ACount more guarded objects at once, so that a fill that
// guards many objects does not grow the table step by step.
void ReserveObjectGuards(qsizetype ACount);
// Empties the object's cell (its destruction calls this).
void ReleaseObjectGuards(TqvObject* AObject);

template <class T>
class TqvGuardedRef
{
public:
    TqvGuardedRef() = default;
    TqvGuardedRef(T* AObject) { Assign(AObject); }
    TqvGuardedRef& operator=(T* AObject)
    {
        Assign(AObject);
        return *this;
    }
    // The object, nil once it is destroyed.
    T* Get() const { return FCell && *FCell ? FObject : nullptr; }
    T* operator->() const { return Get(); }
    operator T*() const { return Get(); }
    void Assign(T* AObject)
    {
        FObject = AObject;
        FCell = AObject ? ObjectGuardCell(AObject) : nullptr;
    }
    void Clear()
    {
        FObject = nullptr;
        FCell.reset();
    }

private:
    // The typed pointer is read only while the shared cell says it lives.
    T* FObject = nullptr;
    std::shared_ptr<TqvObject*> FCell;
};
