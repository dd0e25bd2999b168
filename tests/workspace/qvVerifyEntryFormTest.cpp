// The exact-entry dialog, offscreen: the clicked offset split into feet,
// inches and sixteenths (rounded to the inch), the direction buttons and the
// angle; OK places the point from what the dialog shows, Cancel leaves it;
// the carry rules between the spin edits; the OK button under the pointer.
#include "qvEntryDialogTestSupport.h"
#include "workspace/gui/VerifyEntryForm.h"

#include <QScopeGuard>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QEnterEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <array>

namespace {

using Triple = std::array<int, 3>;

// Feet, inches, sixteenths in that order, so one comparison covers a whole triple and a failure
// shows all three numbers.
Triple Values(QSpinBox* F, QSpinBox* I, QSpinBox* S) { return {F->value(), I->value(), S->value()}; }

// The tests hand WhenShown a callback first and call Execute after it. The callback works the open
// dialog and has to end by clicking OK or Cancel, since Execute returns only once the dialog is
// closed.
class VerifyEntryFormTest : public EntryDialogFixture
{
protected:
    // Offsets are measured from here. Page Y grows downwards, so a point above the reference has a
    // negative Y offset.
    const TFloatPoint Ref{100, 100};
};

// Page 10 px per foot: one inch is 10/12 px.
constexpr double Inch = 10.0 / 12.0;

} // namespace

// The first case traced: 71 7/8 inches are 59.896 px, which round to 72 inches; the dialog shows
// 6' 0" and OK places the point at 60 px, not where it was clicked.
TEST_F(VerifyEntryFormTest, ShowsTheOffsetRoundedToTheInchAndOkPlacesWhatItShows)
{
    struct Case
    {
        const char* Name;
        TFloatPoint Offset; // page pixels from the reference
        // X and Y are shown without a sign; the direction buttons carry it. The distance is
        // rounded by itself: for (-25, 30) it is 39.05 px or 46.9 inches, shown as 3' 11".
        Triple X, Y, Distance;
        // False stands for the opposite button, so an offset of zero is expected to show right and
        // up.
        bool Left, Down;
        // Degrees counted anticlockwise from the right: (-25, 30) lies left and below, 180 +
        // 50.1944.
        double Angle;
        TFloatPoint Placed; // offset after OK
    };
    const Case cases[] = {
        {"5' 11 7/8\" right carries to 6' 0\"", {71 * Inch + 14 * Inch / 16, 0}, {6, 0, 0}, {0, 0, 0}, {6, 0, 0},
         false, false, 0, {60, 0}},
        {"straight up", {0, -60}, {0, 0, 0}, {6, 0, 0}, {6, 0, 0}, false, false, 90, {0, -60}},
        {"7/16\" rounds down", {5 * 10 + 11 * Inch + 7 * Inch / 16, 0}, {5, 11, 0}, {0, 0, 0}, {5, 11, 0}, false,
         false, 0, {5 * 10 + 11 * Inch, 0}},
        {"left and down", {-25, 30}, {2, 6, 0}, {3, 0, 0}, {3, 11, 0}, true, true, 230.1944, {-25, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFloatPoint point{Ref.X + c.Offset.X, Ref.Y + c.Offset.Y};
        Triple x{}, y{}, d{};
        bool left = false, right = false, up = false, down = false;
        // No case expects -1, so a callback that never ran can't pass for an angle of 0.
        double angle = -1;
        WhenShown<TVerifyEntryForm>([&](TVerifyEntryForm* f) {
            x = Values(f->XVerifyF, f->XVerifyI, f->XVerifyS);
            y = Values(f->YVerifyF, f->YVerifyI, f->YVerifyS);
            d = Values(f->VerifyF, f->VerifyI, f->VerifyS);
            left = f->VerifyLeft->isChecked();
            right = f->VerifyRight->isChecked();
            up = f->VerifyUp->isChecked();
            down = f->VerifyDown->isChecked();
            angle = f->VerifyAngle->value();
            // OK reads the tab in front. In the left and down case that matters: the rounded
            // distance of 3' 11" is 39.17 px and would miss (-25, 30), while the X and Y fields
            // give it exactly.
            EXPECT_EQ(f->RzPageControl1->currentWidget(), f->tsHorVer);
            QTest::mouseClick(f->btnOK, Qt::LeftButton);
        });
        ASSERT_TRUE(TVerifyEntryForm::Execute(Ref, point));
        EXPECT_EQ(x, c.X);
        EXPECT_EQ(y, c.Y);
        EXPECT_EQ(d, c.Distance);
        EXPECT_EQ(left, c.Left);
        EXPECT_EQ(right, !c.Left);
        EXPECT_EQ(down, c.Down);
        EXPECT_EQ(up, !c.Down);
        EXPECT_DOUBLE_EQ(angle, c.Angle);
        // Whole feet and inches at 10 px per foot: exact, not near.
        EXPECT_DOUBLE_EQ(point.X, Ref.X + c.Placed.X);
        EXPECT_DOUBLE_EQ(point.Y, Ref.Y + c.Placed.Y);
    }
    EXPECT_TRUE(Logged(QStringLiteral("Verify Entry Form Shown")));
    EXPECT_TRUE(Logged(QStringLiteral("Verify Entry Form Closed")));
}

// 5' are 50 px; at 30 degrees that is 43.3 px to the right and 25 px up, and up is subtracted from
// Y.
TEST_F(VerifyEntryFormTest, TheAngleTabPlacesTheDistanceAlongTheAngle)
{
    TFloatPoint point{130, 100};
    WhenShown<TVerifyEntryForm>([&](TVerifyEntryForm* f) {
        // The tab has to be in front when OK is clicked, or the point would come from the
        // horizontal and vertical fields.
        f->RzPageControl1->setCurrentWidget(f->tsAngleDis);
        f->VerifyF->setValue(5);
        f->VerifyI->setValue(0);
        f->VerifyAngle->setValue(30);
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(TVerifyEntryForm::Execute(Ref, point));
    EXPECT_NEAR(point.X, 100 + 50 * std::sqrt(3.0) / 2, 1e-9);
    EXPECT_NEAR(point.Y, 100 - 25, 1e-9);
}

TEST_F(VerifyEntryFormTest, EditedDirectionsAndDistancesGiveThePoint)
{
    // Opens as 1' 0" to the right and nothing vertically, so both directions and both distances
    // have to come from the edits below.
    TFloatPoint point{110, 100};
    WhenShown<TVerifyEntryForm>([&](TVerifyEntryForm* f) {
        QTest::mouseClick(f->VerifyLeft, Qt::LeftButton);
        QTest::mouseClick(f->VerifyDown, Qt::LeftButton);
        // Selecting first makes the typed digit replace the 1 already there instead of joining it.
        f->XVerifyF->selectAll();
        QTest::keyClicks(f->XVerifyF, "3");
        f->YVerifyI->selectAll();
        QTest::keyClicks(f->YVerifyI, "6");
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(TVerifyEntryForm::Execute(Ref, point));
    // 3' to the left are 30 px, and 6 inches down are 6 * 10 / 12 = 5 px.
    EXPECT_DOUBLE_EQ(point.X, 100 - 30);
    EXPECT_DOUBLE_EQ(point.Y, 100 + 5);
}

TEST_F(VerifyEntryFormTest, CancelLeavesThePoint)
{
    // 59.9 px are not a whole inch and would show as 6' 0". A Cancel that still wrote the rounded
    // value would give 160 and be caught.
    TFloatPoint point{159.9, 100};
    bool showing = false;
    WhenShown<TVerifyEntryForm>([&](TVerifyEntryForm* f) {
        showing = TVerifyEntryForm::IsShowing();
        // An edit that must be thrown away together with the dialog.
        f->XVerifyF->setValue(9);
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(TVerifyEntryForm::Execute(Ref, point));
    EXPECT_TRUE(showing);
    EXPECT_FALSE(TVerifyEntryForm::IsShowing());
    EXPECT_EQ(point, (TFloatPoint{159.9, 100}));
    EXPECT_TRUE(Logged(QStringLiteral("Verify Entry Form Closed")));
}

TEST_F(VerifyEntryFormTest, CarryRulesBetweenFeetInchesAndSixteenths)
{
    // The values double as indexes into a triple, both for the numbers and for the spin boxes.
    enum TField { F, I, S };
    struct Case
    {
        const char* Name;
        Triple Start;
        TField Field;
        Qt::Key Key;
        Triple Result;
    };
    const Case cases[] = {
        {"sixteenths above 15 carry into the inches and feet", {1, 11, 15}, S, Qt::Key_Up, {2, 0, 0}},
        {"sixteenths below 0 borrow an inch", {1, 0, 0}, S, Qt::Key_Down, {0, 11, 15}},
        {"inches above 11 carry into the feet", {1, 11, 3}, I, Qt::Key_Up, {2, 0, 3}},
        {"inches below 0 borrow a foot", {2, 0, 3}, I, Qt::Key_Down, {1, 11, 3}},
        {"feet below 0 clear all three", {0, 5, 3}, F, Qt::Key_Down, {0, 0, 0}},
        {"borrowing from no feet clears all three", {0, 0, 4}, I, Qt::Key_Down, {0, 0, 0}},
        {"inside the ranges nothing carries", {3, 4, 5}, S, Qt::Key_Up, {3, 4, 6}},
    };
    TFloatPoint point{100, 100};
    // Built directly and never executed, so one form serves all the cases without a modal loop.
    // The point is declared before it and so outlives it.
    std::unique_ptr<TVerifyEntryForm> form(TqvForm::Create<TVerifyEntryForm>(Ref, &point));
    // The same rules on each triple.
    const std::array<std::array<QSpinBox*, 3>, 3> triples{{{form->XVerifyF, form->XVerifyI, form->XVerifyS},
                                                           {form->YVerifyF, form->YVerifyI, form->YVerifyS},
                                                           {form->VerifyF, form->VerifyI, form->VerifyS}}};
    for (const auto& t : triples)
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(t[0]->objectName(), QString::fromLatin1(c.Name)).toStdString());
            for (int i = 0; i < 3; ++i)
                t[i]->setValue(c.Start[i]);
            // Filling the boxes one after another must not set off a carry itself, otherwise the
            // key would start from other numbers than the case names.
            ASSERT_EQ(Values(t[0], t[1], t[2]), c.Start);
            // One step of the arrow key. From {1, 0, 0}, sixteenths down gives 15 and borrows an
            // inch; there is none, so the inches become 11 and the foot goes.
            QTest::keyClick(t[c.Field], c.Key);
            EXPECT_EQ(Values(t[0], t[1], t[2]), c.Result);
        }
}

TEST_F(VerifyEntryFormTest, OpensWithTheOkButtonUnderThePointer)
{
    // The pointer goes back where it was: left here, it would lie over the
    // windows of the tests that follow.
    const QPoint before = QCursor::pos();
    // A guard rather than a last line, because the skip below returns early.
    const auto restore = qScopeGuard([before] { QCursor::setPos(before); });
    QCursor::setPos(400, 300);
    TFloatPoint point{150, 100};
    QPoint okCentre;
    WhenShown<TVerifyEntryForm>([&](TVerifyEntryForm* f) {
        // Taken while the dialog is up, in screen coordinates like the cursor position it is
        // compared with.
        okCentre = f->btnOK->mapToGlobal(f->btnOK->rect().center());
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    TVerifyEntryForm::Execute(Ref, point);
    if (QCursor::pos() != QPoint(400, 300))
        GTEST_SKIP() << "the platform does not move the pointer";
    EXPECT_EQ(okCentre, QPoint(400, 300));
}

TEST_F(VerifyEntryFormTest, ASpinEditUnderThePointerTakesTheFocus)
{
    TFloatPoint point{150, 100};
    bool focused = false;
    WhenShown<TVerifyEntryForm>([&](TVerifyEntryForm* f) {
        // Sent by hand, so the test does not depend on a platform that can move the pointer.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(f->YVerifyI, &enter);
        // The window's focus child: the offscreen window need not be active.
        focused = f->focusWidget() == f->YVerifyI;
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    TVerifyEntryForm::Execute(Ref, point);
    EXPECT_TRUE(focused);
}
