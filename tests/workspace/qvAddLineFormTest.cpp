// The typed-line dialog, offscreen, typed into with QTest: the running
// calculator and its term lines, the length converted from the entry unit
// to the page's scale units, the offset box, the frame's first tab and the
// remembered position.
#include "qvEntryDialogTestSupport.h"
#include "pages/gui/DimenFrame.h"
#include "workspace/gui/AddLineForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <vector>

namespace {

// Runs the typed-line dialog modally on a scaled page and checks the end point it works out from
// typed lengths and an angle. Run registers the callback that types and clicks in the open dialog,
// then calls ExecuteTypedLine with the start point 100, 100; the call returns after the callback
// has pressed OK or Cancel. At 10 pixels per page unit, the expected end lies 10 times the length
// away from the start. Texts are copied out inside the callback, while the dialog is still open.
class AddLineFormTest : public EntryDialogFixture
{
protected:
    void SetUp() override
    {
        EntryDialogFixture::SetUp();
        // The position is static and outlives each dialog. -1 makes the next one open centred, so
        // the tests do not depend on their order.
        TAddLineForm::PosLeft = -1;
        TAddLineForm::PosTop = -1;
    }
    // Feet (and inches after "/", which moves to the inches box) typed into
    // the Standard boxes.
    static void TypeStandard(TAddLineForm* AForm, const QString& AFeet, const QString& AInches = QString())
    {
        QTest::keyClicks(AForm->DimenFrame->txtFeet, AFeet);
        if (!AInches.isEmpty()) {
            QTest::keyClick(AForm->DimenFrame->txtFeet, '/');
            QTest::keyClicks(AForm->DimenFrame->txtInches, AInches);
        }
    }
    static void NumPad(TAddLineForm* AForm, Qt::Key AKey)
    {
        // The modifier makes the key count as one from the numeric pad, which is where these tests
        // press the calculator's plus and minus.
        QTest::keyClick(AForm->DimenFrame->txtFeet, AKey, Qt::KeypadModifier);
    }
    static QStringList Lines(TAddLineForm* AForm)
    {
        // Gives the raw item text, so a minus term comes back with its markup.
        QStringList lines;
        for (int i = 0; i < AForm->JvHTListBox1->count(); ++i)
            lines << AForm->JvHTListBox1->item(i)->text();
        return lines;
    }
    static void ClickOk(TAddLineForm* AForm) { QTest::mouseClick(AForm->btn2, Qt::LeftButton); }

    // Passes on the result of ExecuteTypedLine: true after OK with a usable length, false after
    // Cancel or a unit that cannot be converted. In the false cases AEnd keeps what the caller put
    // in, which the tests check with unlikely start values.
    bool Run(double AAngle, TFloatPoint& AEnd, bool& AOffset, std::function<void(TAddLineForm*)> AInDialog)
    {
        WhenShown<TAddLineForm>(std::move(AInDialog));
        return TAddLineForm::ExecuteTypedLine(Page, AAngle, {100, 100}, AEnd, AOffset);
    }
};

// A minus term is wrapped in a font tag with its sign inside; the cases add the length and the
// closing tag. A plus term is plain text.
const QString Blue = QStringLiteral("<font color=#0000FF>-");

// Keys[i - 1] is pressed between Terms[i - 1] and Terms[i], so there must be one key fewer than
// terms. An empty first string means that nothing is typed for that term.
struct CalculatorCase
{
    const char* Name;
    // Terms as feet/inches; between them the numeric-pad key pressed.
    std::vector<std::pair<const char*, const char*>> Terms;
    std::vector<Qt::Key> Keys;
    double Feet;
    QStringList Lines;
    const char* Total;
};

} // namespace

TEST_F(AddLineFormTest, CalculatorAddsAndSubtractsTermsAndThePointLiesThatFarAlongTheAngle)
{
    // In the minus case 10' - 2'6" is 7.5 feet, so the total reads 7'6" and the end lies at X =
    // 100 + 75 = 175. In the last case Plus is pressed twice between 10 and 5; the second press
    // finds nothing typed and adds no line, which leaves 10 + 5 = 15.
    const CalculatorCase cases[] = {
        {"plus", {{"10", ""}, {"2", "6"}}, {Qt::Key_Plus}, 12.5, {"+10'0\"", "+2'6\""}, "12'6\""},
        {"minus", {{"10", ""}, {"2", "6"}}, {Qt::Key_Minus}, 7.5, {"+10'0\"", Blue + "2'6\"</font>"}, "7'6\""},
        {"minus then plus",
         {{"10", ""}, {"2", ""}, {"1", ""}},
         {Qt::Key_Minus, Qt::Key_Plus},
         9,
         {"+10'0\"", Blue + "2'0\"</font>", "+1'0\""},
         "9'0\""},
        {"an operator twice adds no empty term", {{"10", ""}, {"", ""}, {"5", ""}}, {Qt::Key_Plus, Qt::Key_Plus}, 15,
         {"+10'0\"", "+5'0\""}, "15'0\""},
    };
    for (const CalculatorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList lines;
        QString total;
        bool panelShown = false;
        TFloatPoint end{-1, -1};
        // Starts as true, so the false expected below has to come from the dialog.
        bool offset = true;
        const bool ok = Run(0, end, offset, [&](TAddLineForm* f) {
            for (size_t i = 0; i < c.Terms.size(); ++i) {
                if (i > 0)
                    NumPad(f, c.Keys[i - 1]);
                if (*c.Terms[i].first)
                    TypeStandard(f, QString::fromLatin1(c.Terms[i].first), QString::fromLatin1(c.Terms[i].second));
            }
            // Read before OK is pressed: the last term is already in the list and in the total
            // although no operator followed it.
            lines = Lines(f);
            total = f->lbl1->text();
            panelShown = f->pnl2->isVisible();
            ClickOk(f);
        });
        ASSERT_TRUE(ok);
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(total, QString::fromLatin1(c.Total));
        EXPECT_TRUE(panelShown);
        EXPECT_FALSE(offset);
        // 10 px per foot, to the right.
        EXPECT_NEAR(end.X, 100 + 10 * c.Feet, 1e-9);
        EXPECT_NEAR(end.Y, 100, 1e-9);
    }
    EXPECT_TRUE(Logged(QStringLiteral("Add Line Form Shown")));
    EXPECT_TRUE(Logged(QStringLiteral("Ok button clicked in Add Line Form")));
}

TEST_F(AddLineFormTest, TermLinesShowAsRichTextWithTheMinusTermInBlue)
{
    QImage list;
    TFloatPoint end;
    bool offset = false;
    Run(0, end, offset, [&](TAddLineForm* f) {
        TypeStandard(f, "10");
        NumPad(f, Qt::Key_Minus);
        TypeStandard(f, "2", "6");
        list = f->JvHTListBox1->grab().toImage();
        QTest::mouseClick(f->btn1, Qt::LeftButton);
    });
    int blue = 0;
    for (int y = 0; y < list.height(); ++y)
        for (int x = 0; x < list.width(); ++x) {
            const QColor p = list.pixelColor(x, y);
            // The limits keep out white, where red and green are high too, and black, where blue
            // is low.
            if (p.blue() > 150 && p.red() < 100 && p.green() < 100)
                ++blue;
        }
    EXPECT_GT(blue, 0) << "the minus term is drawn in blue, not as its markup";
}

TEST_F(AddLineFormTest, TheLengthIsConvertedFromTheEntryUnitToThePagesScaleUnits)
{
    struct Case
    {
        const char* Name;
        const char* JobType;
        const char* PageUnits;
        const char* Typed;
        const char* Unit; // on the Metric tab; nullptr: feet on Standard
        double Pixels;
    };
    // Each length is converted to the page's unit and then multiplied by 10: 1000 mm are 1 m and
    // give 10, 10 ft are 3.048 m and give 30.48, and 3.048 m are 10 ft and give 100.
    const Case cases[] = {
        {"1000 mm on a page in metres", "Metric", "M", "1000", "MM", 10},
        {"10 ft on a page in metres", "English", "M", "10", nullptr, 30.48},
        {"metres on a page in metres", "Metric", "M", "2.5", "M", 25},
        {"feet on a page in feet", "English", "FT", "10", nullptr, 100},
        {"metres on a page in feet", "Metric", "FT", "3.048", "M", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set before the dialog opens, because the job's type decides which tab it starts on.
        WithoutUndo([&] { House->SetMeasurementType(QString::fromLatin1(c.JobType)); });
        ScalePage(10, QString::fromLatin1(c.PageUnits));
        TFloatPoint end;
        bool offset = false;
        const bool ok = Run(0, end, offset, [&](TAddLineForm* f) {
            if (c.Unit) {
                EXPECT_EQ(f->DimenFrame->PageControl->currentWidget(), f->DimenFrame->tsMetric);
                f->DimenFrame->cmbUnits->setCurrentText(QString::fromLatin1(c.Unit));
                QTest::keyClicks(f->DimenFrame->DecDimen, QString::fromLatin1(c.Typed));
            } else {
                TypeStandard(f, QString::fromLatin1(c.Typed));
            }
            ClickOk(f);
        });
        ASSERT_TRUE(ok);
        EXPECT_NEAR(end.X, 100 + c.Pixels, 1e-9);
    }
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

TEST_F(AddLineFormTest, AUnitWithoutFactorToThePagesUnitGivesAMessageAndNoPoint)
{
    WithoutUndo([this] { House->SetMeasurementType(QStringLiteral("Metric")); });
    ScalePage(10, QStringLiteral("M"));
    TFloatPoint end{-7, -7};
    bool offset = false;
    const bool ok = Run(0, end, offset, [&](TAddLineForm* f) {
        f->DimenFrame->cmbUnits->setCurrentText(QStringLiteral("KM"));
        QTest::keyClicks(f->DimenFrame->DecDimen, "2");
        ClickOk(f);
    });
    EXPECT_FALSE(ok);
    // OK was pressed, yet the caller's point is untouched.
    EXPECT_EQ(end, (TFloatPoint{-7, -7}));
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("\"KM\""))) << Dialogs.Messages[0].toStdString();
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("\"M\""))) << Dialogs.Messages[0].toStdString();
}

TEST_F(AddLineFormTest, AngleSpaceAndCancel)
{
    // Up at 90 degrees, Space ticks the offset box instead of moving to the
    // inches box.
    TFloatPoint end;
    bool offset = false;
    QString feetAfterSpace;
    bool showing = false;
    bool ok = Run(90, end, offset, [&](TAddLineForm* f) {
        showing = TAddLineForm::IsShowing();
        TypeStandard(f, "4");
        QTest::keyClick(f->DimenFrame->txtFeet, Qt::Key_Space);
        feetAfterSpace = f->DimenFrame->txtFeet->text();
        ClickOk(f);
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(showing);
    EXPECT_FALSE(TAddLineForm::IsShowing());
    EXPECT_TRUE(offset);
    EXPECT_EQ(feetAfterSpace, QStringLiteral("4"));
    EXPECT_NEAR(end.X, 100, 1e-9);
    // Y grows downwards on the page, so 4 feet up at 90 degrees end at 100 - 40 = 60.
    EXPECT_NEAR(end.Y, 60, 1e-9);

    end = {-3, -3};
    ok = Run(0, end, offset, [&](TAddLineForm* f) {
        TypeStandard(f, "4");
        QTest::mouseClick(f->btn1, Qt::LeftButton);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(end, (TFloatPoint{-3, -3}));
}

TEST_F(AddLineFormTest, DiagonalPicturesShowOnlyAtTheFourDiagonalAngles)
{
    TAddLineForm form;
    // The form is never shown, so isVisible would be false throughout; isHidden tells what was set
    // on the button itself. 315.5 makes sure that an angle close to a diagonal does not count as
    // one.
    for (const double a : {0.0, 30.0, 45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0, 315.5}) {
        form.AngleEdit->setValue(a);
        const bool diagonal = a == 45 || a == 135 || a == 225 || a == 315;
        EXPECT_EQ(!form.btn3->isHidden(), diagonal) << a;
        EXPECT_EQ(!form.btn4->isHidden(), diagonal) << a;
    }
}

TEST_F(AddLineFormTest, TheFramesTabFollowsTheJobAndAutoIsNotOffered)
{
    struct Case
    {
        const char* Type;
        const char* Display;
        const char* Tab;
    };
    // The last case has the same display type as the first but another tab: for a metric job the
    // measurement type decides.
    const Case cases[] = {
        {"English", "English", "tsStandard"},
        {"English", "English F-I-S", "tsFIS"},
        {"Metric", "English", "tsMetric"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tab);
        WithoutUndo([&] {
            House->SetMeasurementType(QString::fromLatin1(c.Type));
            House->SetEnglishDisplayType(QString::fromLatin1(c.Display));
        });
        QString tab;
        bool autoOffered = true;
        QString caption;
        TFloatPoint end;
        bool offset = false;
        Run(0, end, offset, [&](TAddLineForm* f) {
            tab = f->DimenFrame->PageControl->currentWidget()->objectName();
            autoOffered = f->DimenFrame->PageControl->isTabVisible(
                f->DimenFrame->PageControl->indexOf(f->DimenFrame->tsAuto));
            caption = f->windowTitle();
            QTest::mouseClick(f->btn1, Qt::LeftButton);
        });
        EXPECT_EQ(tab, QString::fromLatin1(c.Tab));
        EXPECT_FALSE(autoOffered);
        EXPECT_EQ(caption, QStringLiteral("Add Line"));
    }
}

TEST_F(AddLineFormTest, FISTermsAddUpInFeet)
{
    WithoutUndo([this] { House->SetEnglishDisplayType(QStringLiteral("English F-I-S")); });
    TFloatPoint end;
    bool offset = false;
    QStringList lines;
    const bool ok = Run(0, end, offset, [&](TAddLineForm* f) {
        // Read from the right: two digits of sixteenths, two of inches, the rest feet, so 50608 is
        // 5 feet, 6 inches and 8 sixteenths. In 1200 the 12 inches carry over into 1 foot, which
        // the list shows as 1-00-00.
        QTest::keyClicks(f->DimenFrame->FISDimen, "50608");
        QTest::keyClick(f->DimenFrame->FISDimen, Qt::Key_Plus, Qt::KeypadModifier);
        QTest::keyClicks(f->DimenFrame->FISDimen, "1200");
        lines = Lines(f);
        ClickOk(f);
    });
    ASSERT_TRUE(ok);
    // 5' 6 8/16" + 1' 0".
    EXPECT_EQ(lines, QStringList({"+5-06-08", "+1-00-00"}));
    // 5 + 6.5 / 12 + 1 is about 6.5417 feet, so the end lies near X = 165.417.
    EXPECT_NEAR(end.X, 100 + 10 * (5 + 6.5 / 12 + 1), 1e-9);
}

TEST_F(AddLineFormTest, ReopensWhereItWasClosed)
{
    QPoint first, second;
    QRect screen;
    TFloatPoint end;
    bool offset = false;
    Run(0, end, offset, [&](TAddLineForm* f) {
        first = f->frameGeometry().center();
        screen = f->screen()->availableGeometry();
        // Moved and then cancelled: the place is kept without OK too.
        f->move(123, 77);
        QTest::mouseClick(f->btn1, Qt::LeftButton);
    });
    Run(0, end, offset, [&](TAddLineForm* f) {
        second = f->pos();
        QTest::mouseClick(f->btn1, Qt::LeftButton);
    });
    // Centred the first time.
    EXPECT_LE((first - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(second, QPoint(123, 77));
    EXPECT_EQ(TAddLineForm::PosLeft, 123);
    EXPECT_EQ(TAddLineForm::PosTop, 77);
}
