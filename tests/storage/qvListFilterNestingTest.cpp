// Hostile list filters: nesting and chains far beyond any real filter are
// refused with a readable message instead of exhausting the stack.
#include <gtest/gtest.h>

#include "storage/qvListFilter.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvListFilterNestingTestFile {

namespace {

QString Repeat(const char* APiece, int ACount) { return QString::fromLatin1(APiece).repeated(ACount); }

TEST(ListFilterNesting, DeepFiltersAreRefusedWithAShortMessage)
{
    const QString cond = QStringLiteral("Qty = 1");
    const QString cases[] = {
        Repeat("(", 30000) + cond + Repeat(")", 30000),
        Repeat("(", 30000),
        Repeat("NOT ", 30000) + cond,
        Repeat("NOT (", 15000) + cond + Repeat(")", 15000),
        cond + Repeat(" AND Qty = 1", 30000),
        cond + Repeat(" OR Qty = 1", 30000),
    };
    for (const QString& filter : cases) {
        SCOPED_TRACE(filter.left(30).toStdString());
        try {
            TqvListFilter f(filter);
            ADD_FAILURE() << "accepted";
        } catch (const EqvFilterError& e) {
            const QString message = e.Message();
            EXPECT_LT(message.size(), 400) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String("more than"))) << message.toStdString();
        }
    }
}

TEST(ListFilterNesting, NestingWithinTheLimitStillFilters)
{
    const QStringList fields{QStringLiteral("Qty")};
    struct Case
    {
        QString Filter;
        bool Passes; // for Qty = 1
    } cases[] = {
        {Repeat("(", 200) + QStringLiteral("Qty = 1") + Repeat(")", 200), true},
        {Repeat("NOT ", 201) + QStringLiteral("Qty = 1"), false},
        {QStringLiteral("Qty = 2") + Repeat(" OR Qty = 2", 5000) + QStringLiteral(" OR Qty = 1"), true},
        {QStringLiteral("Qty = 1") + Repeat(" AND Qty = 1", 5000) + QStringLiteral(" AND Qty = 2"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filter.left(30).toStdString());
        EXPECT_EQ(TqvListFilter(c.Filter).Matches(fields, {1}), c.Passes);
    }
}

} // namespace

} // namespace qvListFilterNestingTestFile
