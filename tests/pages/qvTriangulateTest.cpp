// The triangle: side and angle labels, the hit test along its sides and the
// label boxes it draws.
#include "pages/qvTriangulate.h"
#include "qvAnnotationTestSupport.h"
#include "base/qvNumberFormat.h"

namespace {

class TriangulateTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        Page->SetScaleX(100); // 100 pixels per foot
        Page->SetScaleUnits(QStringLiteral("FT"));
    }
    static QStringList Texts(const QList<TqvTriangleLabel>& ALabels)
    {
        QStringList r;
        for (const TqvTriangleLabel& l : ALabels)
            r << l.Text;
        return r;
    }
    static QString Deg(const char* AText) { return QString::fromLatin1(AText) + QChar(0x02DA); }
};

}

TEST_F(TriangulateTest, RegisteredWithItsRecordingOptions)
{
    EXPECT_EQ(FindQvClass(QStringLiteral("Triangulate")), TqvTriangulate::StaticClass());
    const TRecordOptions r = TqvTriangulate::ClassRecordOptions();
    EXPECT_EQ(r.MinPoints, 3);
    EXPECT_EQ(r.MaxPoints, 3);
    EXPECT_EQ(r.ToolHint, QStringLiteral("Click next triangulate point"));
    EXPECT_TRUE(r.RequirePageScaled);
    EXPECT_FALSE(r.AllowArcs);
}

TEST_F(TriangulateTest, RightTriangleShowsItsSidesAndAngles)
{
    auto* t = NewObject<TqvTriangulate>({{0, 0}, {300, 0}, {0, 400}});
    // The whole page at one buffer pixel per page pixel, and zoomed out by two.
    for (double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        const QList<TqvTriangleLabel> labels = t->Labels(QSize(500, 500), View(500 * zoom));
        EXPECT_EQ(Texts(labels), (QStringList{t->MeasurementToString(3), t->MeasurementToString(4),
                                              t->MeasurementToString(5), Deg("53.13"), Deg("90.00"), Deg("36.87")}));
    }
    EXPECT_EQ(t->MeasurementToString(3), QStringLiteral("3'0\""));
    EXPECT_EQ(t->LabelFontHeight(QSize(500, 500), View(500)), 20);
}

TEST_F(TriangulateTest, LabelsFollowTheDisplayTypeAndTheDecimalSeparator)
{
    // Sides are bare lengths (no units, no trailing blank); angles are
    // written with the program's decimal separator.
    struct Case
    {
        const char* Type;
        const char* English;
        char Decimal;
        QStringList Expected;
    } cases[] = {
        {"Metric", "", '.', {"3.000", "4.000", "5.000", "53.13", "90.00", "36.87"}},
        {"Metric", "", ',', {"3,000", "4,000", "5,000", "53,13", "90,00", "36,87"}},
        {"English", "FIS", ',', {"3-00-00", "4-00-00", "5-00-00", "53,13", "90,00", "36,87"}},
    };
    auto* t = NewObject<TqvTriangulate>({{0, 0}, {300, 0}, {0, 400}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Decimal);
        Page->SetMeasurementType(QLatin1String(c.Type));
        Page->SetEnglishDisplayType(QLatin1String(c.English));
        TqvNumberFormat f;
        f.DecimalSeparator = QLatin1Char(c.Decimal);
        f.ThousandSeparator = QLatin1Char(c.Decimal == ',' ? '.' : ',');
        SetNumberFormat(f);
        QStringList expected = c.Expected;
        for (int i = 3; i < 6; ++i)
            expected[i] += QChar(0x02DA);
        EXPECT_EQ(Texts(t->Labels(QSize(500, 500), View(500))), expected);
    }
    SetNumberFormat(TqvNumberFormat());
}

TEST_F(TriangulateTest, WhileRecordingTwoPointsOnlyTheFirstSideIsLabelled)
{
    auto* t = NewObject<TqvTriangulate>({{0, 0}, {300, 0}});
    const QList<TqvTriangleLabel> labels = t->Labels(QSize(500, 500), View(500));
    QStringList sides;
    for (const TqvTriangleLabel& l : labels)
        if (!l.Text.endsWith(QChar(0x02DA)))
            sides << l.Text;
    EXPECT_EQ(sides, QStringList{t->MeasurementToString(3)});
}

TEST_F(TriangulateTest, HitWithinFiveScreenPixelsOfASide)
{
    auto* t = NewObject<TqvTriangulate>({{100, 100}, {400, 100}, {100, 500}});
    struct Case { TFloatPoint At; double Scale; bool Hit; } cases[] = {
        {{250, 104}, 1, true},   // 4 px below the top side
        {{250, 106}, 1, false},  // 6 px
        {{250, 108}, 0.5, true}, // 4 screen px at half size
        {{250, 112}, 0.5, false},
        {{96, 300}, 1, true},    // beside the left side
        {{150, 200}, 1, false},  // inside, far from every side
    };
    for (const Case& c : cases)
        EXPECT_EQ(t->HitTest(c.At, c.Scale), c.Hit) << c.At.X << "," << c.At.Y << " at " << c.Scale;
    EXPECT_FALSE(NewObject<TqvTriangulate>()->HitTest({0, 0}, 1));
}

TEST_F(TriangulateTest, LabelBoxesAreTranslucentYellowAndSelectionIsStippled)
{
    auto* t = NewObject<TqvTriangulate>({{50, 50}, {350, 50}, {50, 450}});
    QImage buffer = WhiteBuffer(500);
    t->Draw(buffer, View(500), true);
    const QList<TqvTriangleLabel> labels = t->Labels(buffer.size(), View(500));
    ASSERT_FALSE(labels.isEmpty());
    // The top side's label lies above the side; probe near its box's left end,
    // away from the text.
    const QRectF box = labels.first().Box.boundingRect();
    EXPECT_LT(box.bottom(), 52);
    const QRgb probe = buffer.pixel(int(box.left()) + 2, int(box.center().y()));
    // 0x8C yellow over white.
    EXPECT_EQ(qRed(probe), 255);
    EXPECT_EQ(qGreen(probe), 255);
    EXPECT_NEAR(qBlue(probe), 255 - 0x8C, 2);

    // Selected: the outline gets five white and five black pixels in turn.
    QImage selected = WhiteBuffer(500);
    t->SetSelected(true);
    t->Draw(selected, View(500), false);
    int black = 0;
    for (int x = 150; x < 170; ++x)
        black += selected.pixel(x, 50) == qRgb(0, 0, 0);
    EXPECT_EQ(black, 10);
}
