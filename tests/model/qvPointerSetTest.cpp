#include <gtest/gtest.h>

#include "model/qvPointerSet.h"

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// Inserts and removes in a random order, from addresses that collide in
// long runs (consecutive, aligned as objects are) and across the table's
// wrap: after every step the set answers every address as a reference set
// does, and removing never loses an entry that a later one displaced.
TEST(PointerSet, AnswersAsAReferenceSetThroughInsertsRemovesAndGrowth)
{
    struct TCase
    {
        const char* Name;
        uintptr_t Base;
        uintptr_t Stride;
        int Addresses;
    };
    const TCase cases[] = {
        {"objects 16 apart", 0x7f0000001000, 16, 3000},
        {"objects 400 apart", 0x555500000000, 400, 3000},
        {"pages apart", 0x100000, 4096, 1500},
        {"few, so the table stays small", 0x2000, 64, 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<const void*> addresses;
        for (int i = 0; i < c.Addresses; ++i)
            addresses.push_back(reinterpret_cast<const void*>(c.Base + uintptr_t(i) * c.Stride));
        std::mt19937 random(7);
        TqvPointerSet set;
        std::set<const void*> reference;
        for (int step = 0; step < 6 * c.Addresses; ++step) {
            const void* p = addresses[random() % addresses.size()];
            // Two inserts to a removal in the first half, the other way round after.
            const bool firstHalf = step < 3 * c.Addresses;
            const bool insert = (random() % 3 == 0) != firstHalf;
            if (insert)
                EXPECT_EQ(set.Insert(p), reference.insert(p).second);
            else
                EXPECT_EQ(set.Remove(p), reference.erase(p) == 1);
            ASSERT_EQ(set.Size(), reference.size());
            if (step % 97 == 0) {
                for (const void* q : addresses)
                    ASSERT_EQ(set.Contains(q), reference.count(q) == 1) << step;
            }
        }
        for (const void* q : addresses)
            EXPECT_EQ(set.Contains(q), reference.count(q) == 1);
        for (const void* q : addresses)
            set.Remove(q);
        EXPECT_EQ(set.Size(), 0u);
        for (const void* q : addresses)
            EXPECT_FALSE(set.Contains(q));
    }
}

TEST(PointerSet, NilIsNeverAMember)
{
    TqvPointerSet set;
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_FALSE(set.Remove(nullptr));
    EXPECT_FALSE(set.Insert(nullptr));
    int x = 0;
    EXPECT_TRUE(set.Insert(&x));
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_EQ(set.Size(), 1u);
}

} // namespace
