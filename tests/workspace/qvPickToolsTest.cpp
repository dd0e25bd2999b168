// The pick tools on a real plan view: Execute waits for clicks queued before
// it, snaps to object points, gives (-1, -1) or the caller's presets when
// cancelled, and a second pick started while the first waits cancels it.
#include "qvPlanViewTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "qvToolTestSupport.h"
#include "platform/qvKeys.h"
#include "storage/qvRoot.h"
#include "workspace/tools/qvPickTools.h"

#include <QTimer>
#include <functional>

namespace {

class PickToolsTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        Set(QStringLiteral("DigitizerSnap"), Value(true));
        Set(QStringLiteral("QuarvelleSnap"), Value(true));
        Sheet = RasterPage(Filled(1000, 800));
        View->SetPage(Sheet);
        Enter();
    }
    // Runs AStep from the event loop once Execute waits.
    static void Later(std::function<void()> AStep, int AMs = 0) { QTimer::singleShot(AMs, qApp, std::move(AStep)); }

    TqvPage* Sheet = nullptr;
};

}

TEST_F(PickToolsTest, APointNearAnObjectPointSnapsToItExactly)
{
    WithoutUndo([this] {
        auto* shape = TqvDrawObject::NewOnPage<TqvToolTestShape>(Root, Sheet, QStringLiteral("Shape"));
        shape->GetPoints()->New()->SetPoint({300.25, 200.5});
        shape->GetPoints()->New()->SetPoint({700, 600});
    });
    // 12 by 9 screen pixels away: 15 pixels, inside the 22 of object snap.
    const QPoint near = ViewAt({300.25, 200.5}) + QPoint(12, 9);
    Later([&] { Click(near); });
    TFloatPoint result{5, 5};
    EXPECT_TRUE(TmaGetPoint::Execute(result, QStringLiteral("Where"), nullptr));
    EXPECT_EQ(result.X, 300.25);
    EXPECT_EQ(result.Y, 200.5);
    EXPECT_FALSE(MouseAction()->IsInStack<TmaGetPoint>());

    // Far from every point the press position itself comes back.
    const QPoint far = ViewAt({500, 400});
    Later([&] { Click(far); });
    EXPECT_TRUE(TmaGetPoint::Execute(result, QStringLiteral("Where"), nullptr));
    const TFloatPoint expected = View->ViewToPage(QPointF(far));
    EXPECT_NEAR(result.X, expected.X, 1e-9);
    EXPECT_NEAR(result.Y, expected.Y, 1e-9);
}

TEST_F(PickToolsTest, EscapeCancelsEachPick)
{
    struct Case
    {
        const char* Name;
        std::function<bool(TFloatPoint&, TFloatPoint&)> Run;
        TFloatPoint Expected1, Expected2;
    };
    const Case cases[] = {
        {"point", [](TFloatPoint& A, TFloatPoint&) { return TmaGetPoint::Execute(A, QStringLiteral("P"), nullptr); },
         {-1, -1}, {7, 8}},
        {"line", [](TFloatPoint& A, TFloatPoint& B) { return TmaGetLine::Execute(A, B, nullptr, QStringLiteral("L")); },
         {5, 6}, {7, 8}},
        {"rect", [](TFloatPoint& A, TFloatPoint& B) { return TmaGetRect::Execute(A, B, nullptr, QStringLiteral("R")); },
         {5, 6}, {7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFloatPoint a{5, 6}, b{7, 8};
        // The first point is already clicked when Esc comes.
        Later([&] {
            if (std::string(c.Name) != "point")
                Click(ViewAt({100, 100}));
            Escape();
        });
        EXPECT_FALSE(c.Run(a, b));
        EXPECT_EQ(a, c.Expected1);
        EXPECT_EQ(b, c.Expected2);
    }
}

TEST_F(PickToolsTest, ALineTakesTwoClicksARectangleAPressDragAndRelease)
{
    TFloatPoint a, b;
    const QPoint p1 = ViewAt({100, 120}), p2 = ViewAt({400, 300});
    QStringList hints;
    Later([&] {
        hints << MouseAction()->ToolHint();
        Click(p1);
        hints << MouseAction()->ToolHint();
        Click(p2);
    });
    ASSERT_TRUE(TmaGetLine::Execute(a, b, nullptr, QStringLiteral("Span")));
    EXPECT_EQ(hints, QStringList({"Span: Click First Point", "Span: Click Second Point"}));
    const TFloatPoint e1 = View->ViewToPage(QPointF(p1)), e2 = View->ViewToPage(QPointF(p2));
    EXPECT_NEAR(a.X, e1.X, 1e-9);
    EXPECT_NEAR(a.Y, e1.Y, 1e-9);
    EXPECT_NEAR(b.X, e2.X, 1e-9);
    EXPECT_NEAR(b.Y, e2.Y, 1e-9);

    // Press, drag past two points, release a little further on: the box
    // ends at the last pointer position before the release.
    const QPoint d1 = ViewAt({200, 200}), via = d1 + QPoint(60, 40), last = d1 + QPoint(150, 90);
    QImage overlay;
    Later([&] {
        Move(d1, Qt::NoButton);
        Press(Qt::LeftButton, d1);
        Move(via, Qt::LeftButton);
        Move(last, Qt::LeftButton);
        overlay = QImage(View->Image()->viewport()->size(), QImage::Format_ARGB32);
        overlay.fill(Qt::white);
        TImageForm* v = View.data();
        MouseAction()->DrawOnBuffer(&overlay, [v](const QPointF& P) { return v->PageToView({P.x(), P.y()}); }, v);
        Release(Qt::LeftButton, last + QPoint(3, 3));
    });
    ASSERT_TRUE(TmaGetRect::Execute(a, b, nullptr, QStringLiteral("Box")));
    const TFloatPoint r1 = View->ViewToPage(QPointF(d1)), r2 = View->ViewToPage(QPointF(last));
    EXPECT_NEAR(a.X, r1.X, 1e-9);
    EXPECT_NEAR(a.Y, r1.Y, 1e-9);
    EXPECT_NEAR(b.X, r2.X, 1e-9);
    EXPECT_NEAR(b.Y, r2.Y, 1e-9);
    // Inside the box: light blue over white at alpha 100.
    const QRgb inside = overlay.pixel(d1 + QPoint(75, 45));
    EXPECT_LT(qRed(inside), 240);
    EXPECT_GT(qBlue(inside), qRed(inside));
    EXPECT_EQ(overlay.pixel(last + QPoint(40, 40)), qRgb(255, 255, 255));
}

TEST_F(PickToolsTest, ASecondPickWhileTheFirstWaitsCancelsTheFirstAndCompletes)
{
    TFloatPoint first{9, 9}, second{9, 9};
    bool secondPicked = false;
    const QPoint at = ViewAt({250, 150});
    Later([&] {
        // Runs inside the first Execute's wait; the click inside the second's.
        Later([&] { Click(at); });
        secondPicked = TmaGetPoint::Execute(second, QStringLiteral("Second"), nullptr);
    });
    EXPECT_FALSE(TmaGetPoint::Execute(first, QStringLiteral("First"), nullptr));
    EXPECT_EQ(first, (TFloatPoint{-1, -1}));
    EXPECT_TRUE(secondPicked);
    const TFloatPoint e = View->ViewToPage(QPointF(at));
    EXPECT_NEAR(second.X, e.X, 1e-9);
    EXPECT_NEAR(second.Y, e.Y, 1e-9);
}

TEST_F(PickToolsTest, NothingIsWrittenToTheCallerOnceExecuteReturned)
{
    // The application ends while the pick waits: Execute returns with the
    // point as it was, and the tool, still current, may be clicked later.
    TFloatPoint point{3, 4};
    bool terminating = false;
    const auto saved = RootTerminationRequested;
    RootTerminationRequested = [&] { return terminating; };
    Later([&] { terminating = true; });
    EXPECT_FALSE(TmaGetPoint::Execute(point, QStringLiteral("Ending"), nullptr));
    RootTerminationRequested = saved;
    EXPECT_EQ(point, (TFloatPoint{3, 4}));
    ASSERT_TRUE(MouseAction()->IsInStack<TmaGetPoint>());
    Click(ViewAt({400, 300}));
    EXPECT_FALSE(MouseAction()->IsInStack<TmaGetPoint>());
    EXPECT_EQ(point, (TFloatPoint{3, 4})) << "written after Execute returned";

    // The stack reset ends a pick without its own cancel: Execute returns.
    auto gone = std::make_unique<TFloatPoint>(TFloatPoint{3, 4});
    Later([] { ResetMouseActions(); });
    EXPECT_FALSE(TmaGetPoint::Execute(*gone, QStringLiteral("Gone"), nullptr));
}

TEST_F(PickToolsTest, TheLinePickServiceAnswersTheModel)
{
    InstallPickTools();
    double x1 = 1, y1 = 2, x2 = 3, y2 = 4;
    const QPoint p1 = ViewAt({50, 60}), p2 = ViewAt({500, 60});
    Later([&] {
        Click(p1);
        Click(p2);
    });
    EXPECT_TRUE(LinePick()->GetLine(QStringLiteral("Run"), x1, y1, x2, y2));
    EXPECT_NEAR(x1, View->ViewToPage(QPointF(p1)).X, 1e-9);
    EXPECT_NEAR(x2, View->ViewToPage(QPointF(p2)).X, 1e-9);
    Later([] { Escape(); });
    EXPECT_FALSE(LinePick()->GetLine(QStringLiteral("Run"), x1, y1, x2, y2));
    EXPECT_NEAR(x2, View->ViewToPage(QPointF(p2)).X, 1e-9) << "a cancelled pick leaves the points";
    SetLinePick(nullptr);
}
