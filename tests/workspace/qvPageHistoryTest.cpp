// The page history: the list itself over real pages (going back and showing
// another page cuts the forward part, showing the next page again only
// moves, a deleted page is skipped) and the plan view's Back and Forward.
#include "qvPlanViewTestSupport.h"
#include "workspace/qvPageHistory.h"

namespace {

class PageHistoryTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        for (const char* name : {"A", "B", "C", "D"})
            Pages << RasterPage(Filled(200, 100), QString::fromLatin1(name));
    }
    TqvPage* P(char AName) const { return Pages.at(AName - 'A'); }
    // The names of the history's live entries, "-" for a gone one, the
    // current one in brackets.
    static QString Names(const TPageHistoryList& AList)
    {
        QStringList r;
        for (int i = 0; i < AList.Count(); ++i) {
            TqvPage* p = AList.Page(i);
            const QString name = p ? p->GetName() : QStringLiteral("-");
            r << (i == AList.Position() ? QLatin1Char('[') + name + QLatin1Char(']') : name);
        }
        return r.join(QLatin1Char(' '));
    }
    QList<TqvPage*> Pages;
};

TEST_F(PageHistoryTest, BackThenAnotherPageCutsTheForwardPart)
{
    TPageHistoryList h;
    EXPECT_EQ(h.Position(), -1);
    EXPECT_FALSE(h.CanBack());
    EXPECT_FALSE(h.CanForward());
    EXPECT_EQ(h.Back(), nullptr);
    EXPECT_EQ(h.Forward(), nullptr);
    h.Add(nullptr);
    EXPECT_EQ(h.Count(), 0);
    h.Add(P('A'));
    h.Add(P('B'));
    h.Add(P('C'));
    EXPECT_EQ(Names(h), QStringLiteral("A B [C]"));
    EXPECT_EQ(h.Back(), P('B'));
    EXPECT_TRUE(h.CanForward());
    h.Add(P('D'));
    EXPECT_EQ(Names(h), QStringLiteral("A B [D]"));
    EXPECT_FALSE(h.CanForward());
    EXPECT_EQ(h.Forward(), nullptr);
    EXPECT_EQ(h.Position(), 2);
}

TEST_F(PageHistoryTest, ShowingTheNextPageAgainOnlyMovesAndTheShownPageIsNotRepeated)
{
    TPageHistoryList h;
    h.Add(P('A'));
    h.Add(P('B'));
    EXPECT_EQ(h.Back(), P('A'));
    h.Add(P('B'));
    EXPECT_EQ(Names(h), QStringLiteral("A [B]"));
    h.Add(P('B'));
    EXPECT_EQ(Names(h), QStringLiteral("A [B]"));
    // Back and forward through Add, as the view does: the list stays.
    h.Add(h.Back());
    h.Add(h.Forward());
    EXPECT_EQ(Names(h), QStringLiteral("A [B]"));
    EXPECT_EQ(h.Back(), P('A'));
    EXPECT_EQ(h.Back(), nullptr);
    EXPECT_EQ(h.Position(), 0);
}

TEST_F(PageHistoryTest, ADeletedPageIsSkippedBothWays)
{
    TPageHistoryList h;
    for (char c : {'A', 'B', 'C'})
        h.Add(P(c));
    WithoutUndo([this] { P('B')->Delete(); });
    EXPECT_EQ(Names(h), QStringLiteral("A - [C]"));
    EXPECT_TRUE(h.CanBack());
    EXPECT_EQ(h.Back(), P('A'));
    EXPECT_TRUE(h.CanForward());
    EXPECT_EQ(h.Forward(), P('C'));
    WithoutUndo([this] { P('A')->Delete(); });
    EXPECT_FALSE(h.CanBack());
    EXPECT_EQ(h.Back(), nullptr);
    EXPECT_EQ(h.Position(), 2);
}

TEST_F(PageHistoryTest, ThePlanViewRecordsEveryShownPageAndGoesBackAndForward)
{
    for (char c : {'A', 'B', 'C'})
        View->SetPage(P(c));
    EXPECT_EQ(Names(View->HistoryList()), QStringLiteral("A B [C]"));
    View->HistoryBack();
    EXPECT_EQ(View->Page(), P('B'));
    View->HistoryBack();
    EXPECT_EQ(View->Page(), P('A'));
    View->HistoryBack();
    EXPECT_EQ(View->Page(), P('A'));
    View->HistoryForward();
    EXPECT_EQ(View->Page(), P('B'));
    EXPECT_EQ(Names(View->HistoryList()), QStringLiteral("A [B] C"));
    View->SetPage(P('D'));
    EXPECT_EQ(Names(View->HistoryList()), QStringLiteral("A B [D]"));
    // Reloading the page shown (a turned image) is no new entry.
    ReloadAllWithPage(P('D'));
    EXPECT_EQ(Names(View->HistoryList()), QStringLiteral("A B [D]"));
}

}
