// The search marks a tree view keeps for itself: which objects a search text
// shows under each rule variant, marks of freed objects, and two views
// searching the same objects without touching each other's marks or the
// objects' shared Tag.
#include "shell/qvSearchMarks.h"

#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvTreeObjects.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Root
//   A
//     Filtered
//       Target
//         Child
//           Grandchild
//     Other
//   B
//     Target Two
class SearchMarksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Building and freeing the tree both happen between NewChangeGroup and PostChanges, as
        // does the replacement of an object in a test below.
        NewChangeGroup(QStringLiteral("Build"));
        A = New(Root.get(), "A");
        Hidden = New(A, "Filtered");
        Target = New(Hidden, "Target");
        Child = New(Target, "Child");
        Grandchild = New(Child, "Grandchild");
        Other = New(A, "Other");
        B = New(Root.get(), "B");
        TargetTwo = New(B, "Target Two");
        PostChanges();
    }
    void TearDown() override
    {
        NewChangeGroup(QStringLiteral("Free"));
        // Freed here and not left to the unique_ptr's destructor, which would run after TearDown
        // and so outside this change group.
        Root.reset();
        PostChanges();
    }
    TqvTreeObject* New(TqvTreeObject* AParent, const char* AName)
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, QString(), QString::fromLatin1(AName));
    }
    // Each object's mark as "name=mark", in tree order.
    QStringList Marks(const TqvSearchMarks& AMarks) const
    {
        QStringList r;
        // The list is written out, so a new object in the tree must be added here and to the
        // expected rows as well.
        for (TqvTreeObject* o : {A, Hidden, Target, Child, Grandchild, Other, B, TargetTwo})
            r << o->GetName() + QLatin1Char('=') + QString::number(AMarks.Mark(o));
        return r;
    }
    std::unique_ptr<TqvFolder> Root = std::make_unique<TqvFolder>();
    TqvTreeObject* A = nullptr;
    TqvTreeObject* Hidden = nullptr;
    TqvTreeObject* Target = nullptr;
    TqvTreeObject* Child = nullptr;
    TqvTreeObject* Grandchild = nullptr;
    TqvTreeObject* Other = nullptr;
    TqvTreeObject* B = nullptr;
    TqvTreeObject* TargetTwo = nullptr;
};

TEST_F(SearchMarksTest, EachRuleVariantShowsTheMatchesTheirAncestorsAndDirectChildren)
{
    struct TCase
    {
        const char* Name;
        const char* Text;
        // When set, the object named "Filtered" is the one that is filtered.
        bool Filter;
        // When set, a raise from a match goes no higher than the first filtered ancestor.
        bool StopsAncestors;
        QStringList Expected;
    };
    // 0 is hidden, 1 is shown and 2 is a match. With "TARGET" the object Target gets 2, its
    // ancestors Filtered and A get 1, and so does its child; Grandchild is a level too deep and
    // stays 0. With StopsAncestors the raise still marks Filtered itself with 1 but ends there, so
    // A stays 0. Filtering hides an object, not what is below it: for empty text Filtered is 0 and
    // Target 1. Text of blanks counts as empty.
    const std::vector<TCase> cases = {
        {"empty text shows all", "  ", false, false,
         {"A=1", "Filtered=1", "Target=1", "Child=1", "Grandchild=1", "Other=1", "B=1", "Target Two=1"}},
        {"empty text hides the filtered", "", true, false,
         {"A=1", "Filtered=0", "Target=1", "Child=1", "Grandchild=1", "Other=1", "B=1", "Target Two=1"}},
        {"a deep match raises ancestors and direct children", "TARGET", false, false,
         {"A=1", "Filtered=1", "Target=2", "Child=1", "Grandchild=0", "Other=0", "B=1", "Target Two=2"}},
        {"a match under a filtered folder", "Target", true, false,
         {"A=1", "Filtered=1", "Target=2", "Child=1", "Grandchild=0", "Other=0", "B=1", "Target Two=2"}},
        {"a filtered ancestor stops the raise", "target", true, true,
         {"A=0", "Filtered=1", "Target=2", "Child=1", "Grandchild=0", "Other=0", "B=1", "Target Two=2"}},
        {"a filtered object never matches", "filtered", true, false,
         {"A=0", "Filtered=0", "Target=0", "Child=0", "Grandchild=0", "Other=0", "B=0", "Target Two=0"}},
        {"nothing matches", "nope", false, false,
         {"A=0", "Filtered=0", "Target=0", "Child=0", "Grandchild=0", "Other=0", "B=0", "Target Two=0"}},
    };
    for (const TCase& c : cases) {
        // New for each case, because a search keeps the marks of the searches before it.
        TqvSearchMarks marks;
        TqvSearchMarks::TOptions options;
        // Without a filter the function stays empty, and no object is treated as filtered.
        if (c.Filter)
            options.Filtered = [this](TqvTreeObject* O) { return O == Hidden; };
        options.FilteredStopsAncestors = c.StopsAncestors;
        marks.Search(Root.get(), QString::fromLatin1(c.Text), options);
        EXPECT_EQ(Marks(marks), c.Expected) << c.Name;
    }
}

TEST_F(SearchMarksTest, ARaiseNeverLowersAMarkAndAFreedObjectReadsAsHidden)
{
    TqvSearchMarks marks;
    marks.Search(Root.get(), QStringLiteral("Other"));
    EXPECT_EQ(marks.Mark(Other), sfMatched);
    // A raise keeps the higher mark: Other stays at sfMatched, while Grandchild below goes from
    // sfSkip to sfAdd.
    marks.Raise(Other, sfAdd);
    EXPECT_EQ(marks.Mark(Other), sfMatched);
    EXPECT_EQ(marks.Mark(Grandchild), sfSkip);
    marks.Raise(Grandchild, sfAdd);
    EXPECT_EQ(marks.Mark(Grandchild), sfAdd);
    NewChangeGroup(QStringLiteral("Replace"));
    // Its mark is sfAdd when it is freed, and the replacement gets the same name and parent.
    // Neither of these may pass the mark on.
    delete Grandchild;
    Grandchild = nullptr;
    TqvTreeObject* again = New(Child, "Grandchild");
    PostChanges();
    // A new object may take the freed one's address: it is not marked.
    EXPECT_EQ(marks.Mark(again), sfSkip);
    // Null is a valid question and reads as hidden.
    EXPECT_EQ(marks.Mark(nullptr), sfSkip);
    Grandchild = again;
}

TEST_F(SearchMarksTest, TwoViewsSearchingTheSameObjectsKeepTheirOwnMarksAndLeaveTheTag)
{
    // A known value to find again after both searches. For "Other", A is an ancestor of the match,
    // Target is unmarked and Other is the match, so a write to the Tag in any of these roles would
    // show.
    for (TqvTreeObject* o : {A, Target, Other})
        o->Tag = Value(int32_t(7));
    TqvSearchMarks summary;
    TqvSearchMarks picker;
    summary.Search(Root.get(), QStringLiteral("Other"));
    const QStringList before = Marks(summary);
    // Target is no match here, since its name lacks the " Two".
    picker.Search(Root.get(), QStringLiteral("Target Two"));
    EXPECT_EQ(Marks(summary), before);
    EXPECT_EQ(summary.Mark(Other), sfMatched);
    EXPECT_EQ(picker.Mark(Other), sfSkip);
    EXPECT_EQ(picker.Mark(TargetTwo), sfMatched);
    // A Tag that was emptied would read as the default 0 and fail as well.
    for (TqvTreeObject* o : {A, Target, Other})
        EXPECT_EQ(VarToIntDef(o->Tag, 0), 7) << o->GetName().toStdString();
}

TEST_F(SearchMarksTest, ASecondSubtreeSearchKeepsTheFirstsMarksUntilCleared)
{
    TqvSearchMarks marks;
    marks.Search(A, QStringLiteral("Other"));
    // A search doesn't clear first, so marks add up over several subtrees. To start afresh, the
    // caller has to call Clear.
    marks.Search(B, QStringLiteral("Two"));
    EXPECT_EQ(marks.Mark(Other), sfMatched);
    EXPECT_EQ(marks.Mark(TargetTwo), sfMatched);
    marks.Clear();
    EXPECT_EQ(marks.Mark(Other), sfSkip);
}

} // namespace
