/*
 * Checks that looking a name up through the index gives the same item as walking the list. The
 * first test compares keys across the 16-bit code units, and the second puts one long list through
 * a table of changes. A change works on the list as the earlier ones left it, so the order of the
 * table matters. After each change, ByName is compared with the plain search in FirstNamed for a
 * fixed set of names.
 */
#include "model/qvObjectNameIndex.h"
#include "qvTreeTestSupport.h"

#include <functional>

// Every code unit that equals an ASCII letter ignoring case shares its key, so
// an indexed lookup never misses a name the item-by-item search finds.
TEST(ObjectNameIndex, KeyIsSharedByEverySpellingEqualIgnoringCase)
{
    for (char16_t letter = 'A'; letter <= 'z'; ++letter) {
        if (letter > 'Z' && letter < 'a')
            continue;
        const QString ascii(QChar{letter});
        // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and the
        // loop would not end.
        for (uint32_t u = 0; u <= 0xFFFF; ++u) {
            // A lone surrogate is half of a character, so it makes no one-unit name to compare.
            if (QChar::isSurrogate(u))
                continue;
            const QString other(QChar{char16_t(u)});
            if (QString::compare(other, ascii, Qt::CaseInsensitive) == 0) {
                EXPECT_EQ(TqvObjectNameIndex::Key(other), TqvObjectNameIndex::Key(ascii)) << int(u) << " " << int(letter);
            }
        }
    }
    EXPECT_EQ(TqvObjectNameIndex::Key(QStringLiteral("K\u00e4se")), TqvObjectNameIndex::Key(QStringLiteral("\u212a\u00c4SE")));
    // A key that was the same for every name would pass the checks above but fails here.
    EXPECT_NE(TqvObjectNameIndex::Key(QStringLiteral("Wall 1")), TqvObjectNameIndex::Key(QStringLiteral("Wall 2")));
}

using ObjectNameIndexList = TreeFixture;

namespace {
// The first item of the list named AName ignoring case, searched item by item.
TqvObject* FirstNamed(TqvObjectList* AList, const QString& AName)
{
    // Reads the names alone and no index, so its answer is independent. Among duplicates the
    // lowest position wins.
    for (TqvObject* o : *AList)
        if (QString::compare(o->GetName(), AName, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}
}

// A long list answers as a search item by item after every kind of change:
// appends, inserts, moves, renames, removals, deletions, sorting and a second
// item of the same name ahead of the first.
TEST_F(ObjectNameIndexList, LongListFindsTheFirstItemOfTheNameAfterEveryChange)
{
    TqvTreeObject* folder = NewItem(Root, QStringLiteral("Folder"));
    for (int i = 0; i < 60; ++i)
        NewItem(folder, QStringLiteral("Area %1").arg(i));
    TqvObjectList* list = folder->Items();
    const QStringList names = {"Area 0",  "AREA 7", "area 59", "Area 60", "Types", "types",  "Kiosk",
                               "\u212aiosk", "Wall",   "New Item", "Moved",   "",      "Area 5 ", "Renamed",
                               "Elsewhere", "AREA 20", "Area 33"};
    const auto item = [&](int I) { return static_cast<TqvTreeObject*>(list->GetItem(I)); };
    struct Step
    {
        const char* What;
        // Runs when its turn comes, so a position such as item(10) means the list as it is then.
        std::function<void()> Change;
    };
    // After the insert at the top, item(10) is Area 9 and item(3) is Area 2. Once both are
    // spellings of Kiosk, the one at 3 must be found, although it was renamed later.
    const Step steps[] = {
        {"first lookups", [] {}},
        {"append", [&] { NewItem(folder, QStringLiteral("Types")); }},
        {"append a second of the name", [&] { NewItem(folder, QStringLiteral("TYPES")); }},
        {"insert at the top",
         [&] { TqvTreeObject::NewAt(TqvTestItem::StaticClass(), folder, QString(), QStringLiteral("types"), maIntoTop); }},
        {"rename", [&] { item(10)->SetName(QStringLiteral("Kiosk")); }},
        {"rename to a folded spelling", [&] { item(3)->SetName(QStringLiteral("\u212aIOSK")); }},
        {"move", [&] { list->Move(int(list->Count()) - 1, 0); }},
        {"quiet insert", [&] {
             // Made without a parent, so it is QuietInsert alone that brings it into the list.
             TqvTreeObject* o = NewItem(nullptr, QStringLiteral("Moved"));
             list->QuietInsert(o, 1);
         }},
        {"remove", [&] { delete item(0); }},
        {"extract", [&] { delete list->Extract(item(2)); }},
        {"rename to a name further up", [&] { item(40)->SetName(QStringLiteral("area 59")); }},
        {"rename the first of a name away", [&] { FirstNamed(list, QStringLiteral("types"))->SetName(QStringLiteral("Elsewhere")); }},
        {"rename to the same name in other letter case", [&] { item(20)->SetName(item(20)->GetName().toUpper()); }},
        {"rename to a blank name", [&] { item(30)->SetName(QString()); }},
        {"rename the last item to a name of an earlier one", [&] { item(list->Count() - 1)->SetName(QStringLiteral("Area 33")); }},
        {"rename back", [&] { item(list->Count() - 1)->SetName(QStringLiteral("Elsewhere")); }},
        {"put item", [&] {
             // Both pointers are fetched first, because after the first PutItem position 4 no
             // longer holds a.
             TqvObject* a = item(4);
             TqvObject* b = item(5);
             list->PutItem(4, b);
             list->PutItem(5, a);
         }},
        {"sort by order index", [&] {
             item(1)->SetOrderIndex(-10);
             list->SortByOrderIndex();
         }},
        {"delete the first of a name", [&] { delete FirstNamed(list, QStringLiteral("types")); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        s.Change();
        // The test is about a long list, so it stops here if the changes ever shrink it too far.
        ASSERT_GE(list->Count(), 32);
        for (const QString& n : names) {
            SCOPED_TRACE(n.toStdString());
            // Compares pointers, so finding a later duplicate is a failure too. For an absent name
            // both sides are nil.
            EXPECT_EQ(list->ByName(n), FirstNamed(list, n));
        }
    }
    EXPECT_EQ(folder->Items()->ByName(QStringLiteral(" area 7 ")), FirstNamed(list, QStringLiteral("Area 7")));
}
