// The automation event queue: ids from the start value, lines "id=text",
// lookup by the part before the first "=", the 10000-line limit and the
// wrap-around of the id counter.
#include "scripting/com/qvEventQue.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvEventQueTestFile {

TEST(EventQueTest, FirstIdAndLineLookup)
{
    TEventQue q;
    const int32_t first = q.Add(QStringLiteral("{A}"));
    EXPECT_EQ(first, -2147483639);
    ASSERT_EQ(q.FEventList.size(), 1);
    EXPECT_TRUE(q.FEventList.first().startsWith(QStringLiteral("-2147483639=")));

    struct Case { QString Text; };
    const Case cases[] = {
        {QStringLiteral("a=b")},   // only the first "=" separates
        {QString()},               // an empty text is queued too
        {QStringLiteral("==")},
        {QStringLiteral("{5C9A}")},
    };
    for (const Case& c : cases) {
        const int32_t id = q.Add(c.Text);
        EXPECT_EQ(q.Event(id), c.Text) << c.Text.toStdString();
    }
    EXPECT_EQ(q.FEventList.last(), QString::number(first + 4) + QStringLiteral("={5C9A}"));
    EXPECT_EQ(q.Event(first), QStringLiteral("{A}"));
    // Reading leaves the line in place.
    EXPECT_EQ(q.Event(first), QStringLiteral("{A}"));
    // Never handed out, and a prefix of a queued id.
    EXPECT_EQ(q.Event(first + 100), QString());
    EXPECT_EQ(q.Event(-2), QString());
    EXPECT_EQ(q.Event(0), QString());
}

TEST(EventQueTest, OldestLineDroppedBeyondTenThousand)
{
    TEventQue q;
    const int32_t first = q.Add(QStringLiteral("oldest"));
    const int32_t second = q.Add(QStringLiteral("second"));
    for (int i = 2; i < 10000; ++i)
        q.Add(QStringLiteral("x"));
    ASSERT_EQ(q.FEventList.size(), 10000);
    EXPECT_EQ(q.Event(first), QStringLiteral("oldest"));

    const int32_t last = q.Add(QStringLiteral("newest"));
    EXPECT_EQ(q.FEventList.size(), 10000);
    EXPECT_EQ(q.Event(first), QString());
    EXPECT_EQ(q.Event(second), QStringLiteral("second"));
    EXPECT_EQ(q.Event(last), QStringLiteral("newest"));
}

TEST(EventQueTest, CounterWrapsAfterTheHighestId)
{
    TEventQue q;
    q.FID = 2147483640;
    const int32_t high = q.Add(QStringLiteral("high"));
    EXPECT_EQ(high, 2147483641);
    EXPECT_EQ(q.FID, TEventQue::cStartID);
    const int32_t again = q.Add(QStringLiteral("again"));
    EXPECT_EQ(again, -2147483639);
    EXPECT_EQ(q.Event(high), QStringLiteral("high"));
    EXPECT_EQ(q.Event(again), QStringLiteral("again"));
}

} // namespace qvEventQueTestFile
