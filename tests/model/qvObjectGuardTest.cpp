// Guarded references: nil once the object dies, whichever way it dies, and
// however many references there are.
#include "model/qvItems.h"
#include "model/qvObjectGuard.h"

#include <gtest/gtest.h>

TEST(ObjectGuard, AReferenceReadsNilOnceItsObjectIsDestroyed)
{
    auto* parent = TqvTreeObject::New<TqvItem>(nullptr, true);
    auto* child = TqvTreeObject::New<TqvItem>(parent, true);
    TqvGuardedRef<TqvTreeObject> toParent = parent;
    TqvGuardedRef<TqvTreeObject> toChild = child;
    TqvGuardedRef<TqvTreeObject> again = child;
    TqvGuardedRef<TqvTreeObject> none;
    EXPECT_EQ(toParent.Get(), parent);
    EXPECT_EQ(again.Get(), child);
    EXPECT_EQ(none.Get(), nullptr);

    delete child;
    EXPECT_EQ(toChild.Get(), nullptr);
    EXPECT_EQ(again.Get(), nullptr);
    EXPECT_EQ(toParent.Get(), parent);

    // Children die with their parent.
    auto* grandchild = TqvTreeObject::New<TqvItem>(TqvTreeObject::New<TqvItem>(parent, true), true);
    TqvGuardedRef<TqvTreeObject> deep = grandchild;
    delete parent;
    EXPECT_EQ(toParent.Get(), nullptr);
    EXPECT_EQ(deep.Get(), nullptr);

    // A reference made later to a new object at any address is its own.
    auto* fresh = TqvTreeObject::New<TqvItem>(nullptr, true);
    TqvGuardedRef<TqvTreeObject> toFresh = fresh;
    EXPECT_EQ(toFresh.Get(), fresh);
    EXPECT_EQ(toChild.Get(), nullptr);
    toFresh.Clear();
    EXPECT_EQ(toFresh.Get(), nullptr);
    delete fresh;
}
