// Colour, slider and dimension properties.
#include "base/qvNumberFormat.h"
#include "model/qvNumberKinds.h"
#include "qvTreeTestSupport.h"

#include <QImage>
#include <QPainter>

namespace {

// Creates colour, slider and dimension properties on an item of a test tree and checks their
// results, their attribute lines and, for colours, the painted pixels. Add goes through the item's
// own property list, so the properties calculate as they would in a job; a test then changes the
// formula, kind or attributes and reads the result again. The number format is global: SetUp sets
// the default, and the test that switches to a decimal comma puts it back.
class NumberKindsFixture : public TreeFixture
{
protected:
    void SetUp() override
    {
        // The base class has to run first, because Root, used below, belongs to its tree.
        TreeFixture::SetUp();
        SetNumberFormat(TqvNumberFormat());
        Item = NewItem(Root, QStringLiteral("Wall"));
    }
    // The cast is unchecked and holds because New is given T's own class. The property belongs to
    // the item's list, so tests must not delete it.
    template <class T>
    T* Add(const QString& AName, const QString& AFormula)
    {
        return static_cast<T*>(Item->Properties()->New(T::StaticClass(), AName, AFormula));
    }
    TqvTreeObject* Item = nullptr;
};

TEST_F(NumberKindsFixture, ColourFormulaEditOnlyForNonColourFormulas)
{
    // Empty text and plain digits count as a colour. A sign, a tag, an operator or a number too
    // large for 32 bits, such as 99999999999, calls for the formula editor.
    struct Case
    {
        const char* Formula;
        bool FormulaEdit;
    } cases[] = {{"255", false}, {"", false}, {"0", false}, {"[Color]", true}, {"-1", true}, {"+5", true},
                 {"99999999999", true}, {"2*3", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        // Starts with an empty formula, so the check after SetFormula proves that the answer
        // follows the formula and is not fixed at creation.
        auto* p = Add<TqvColorProperty>(QStringLiteral("Color"), QString());
        EXPECT_FALSE(p->FormulaEdit());
        p->SetFormula(QString::fromLatin1(c.Formula));
        EXPECT_EQ(p->FormulaEdit(), c.FormulaEdit);
    }
    // Calculates as a number.
    EXPECT_EQ(Add<TqvColorProperty>(QStringLiteral("Color"), QStringLiteral("255*256"))->ResultAsInteger(), 65280);
}

// A whole-number colour draws its swatch 3 pixels inside the cell, framed in
// silver, on the painter's brush; anything else leaves the cell to the grid.
TEST_F(NumberKindsFixture, ColourDrawsASwatchOnlyForAWholeNumberResult)
{
    // Red sits in the lowest byte, the reverse of QRgb: 255 is red, 255*256 = 65280 is green and
    // 255*65536 = 16711680 is blue.
    struct Case
    {
        const char* Formula;
        bool Drawn;
        QRgb Swatch;
    } cases[] = {{"255", true, qRgb(255, 0, 0)}, {"255*256", true, qRgb(0, 255, 0)},
                 {"16711680", true, qRgb(0, 0, 255)}, {"1.5", false, 0}};
    // Differs from the white image, the silver frame and the swatches, so a pixel of this colour
    // can only come from the painter's brush.
    const QRgb paper = qRgb(10, 20, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        auto* p = Add<TqvColorProperty>(QStringLiteral("Color"), QString::fromLatin1(c.Formula));
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        bool drawn = false;
        {
            // The inner block ends the painter before pixels are read, so painting is complete by
            // then.
            QPainter painter(&image);
            painter.setBrush(QColor(paper));
            drawn = p->DrawResult(painter, QRect(2, 2, 26, 16), false);
        }
        EXPECT_EQ(drawn, c.Drawn) << p->GetResultText().toStdString();
        if (!c.Drawn) {
            // When nothing is drawn the method must not touch the cell at all, not even with the
            // brush.
            EXPECT_EQ(image.pixel(15, 10), qRgb(255, 255, 255));
            continue;
        }
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)); // outside the cell
        EXPECT_EQ(image.pixel(3, 3), paper);                 // the 3-pixel margin
        // The cell starts at 2 and the margin covers 2 to 4, so the frame begins at 5.
        EXPECT_EQ(image.pixel(5, 5), qRgb(192, 192, 192));   // the frame's corner
        // The cell is 26 by 16, so its last pixel is (27, 17); 3 pixels inside that is (24, 14).
        EXPECT_EQ(image.pixel(24, 14), qRgb(192, 192, 192)); // its far corner
        EXPECT_EQ(image.pixel(25, 15), paper);
        EXPECT_EQ(image.pixel(15, 10), c.Swatch);
    }
    // Other kinds leave every cell to the grid.
    QImage image(8, 8, QImage::Format_RGB32);
    // Declared after the image so that it is destroyed first; a painter must end before its device
    // goes.
    QPainter painter(&image);
    auto* text = Item->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("255"));
    EXPECT_FALSE(text->DrawResult(painter, QRect(0, 0, 8, 8), false));
    EXPECT_FALSE(text->DrawFormula(painter, QRect(0, 0, 8, 8)));
}

TEST_F(NumberKindsFixture, DimensionCalculationTable)
{
    // English and FIS results are in feet: 1'6" is 1 + 6/12 = 1.5, and 1-06-00 gives the same. The
    // metric kind calculates an ordinary expression.
    struct Case
    {
        TqvDimensionPropertyKind Kind;
        const char* Formula;
        double Number;
        const char* Text;
    } cases[] = {
        {dpkEnglish, "12", 12, nullptr},
        {dpkEnglish, "1'6\"", 1.5, nullptr},
        {dpkEnglish, "6\"", 0.5, nullptr},
        {dpkEnglish, "1'a", 0, "Invalid format"},
        {dpkFIS, "1-06-00", 1.5, nullptr},
        {dpkFIS, "abc", 0, "Invalid FIS format"},
        {dpkMetric, "2*3", 6, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        auto* p = Add<TqvDimensionProperty>(QStringLiteral("Length"), QString::fromLatin1(c.Formula));
        p->SetDimensionKind(c.Kind);
        // A null Text selects the numeric check. Its default of -1 is not an expected value in any
        // row, so a result that is no number fails.
        if (c.Text)
            EXPECT_EQ(p->ResultAsString(), QString::fromLatin1(c.Text));
        else
            EXPECT_DOUBLE_EQ(p->ResultAsFloat(-1), c.Number);
    }
}

TEST_F(NumberKindsFixture, DimensionInCommaDecimalFormat)
{
    SetNumberFormat(TqvNumberFormat{QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')});
    auto* p = Add<TqvDimensionProperty>(QStringLiteral("Length"), QStringLiteral("1'6\""));
    // The formula has no decimal sign, but its value has a fraction; that fraction must survive a
    // format in which the point is not the decimal sign.
    EXPECT_DOUBLE_EQ(p->ResultAsFloat(), 1.5);
    SetNumberFormat(TqvNumberFormat());
}

TEST_F(NumberKindsFixture, DimensionKindChangeRecalculates)
{
    auto* p = Add<TqvDimensionProperty>(QStringLiteral("Length"), QStringLiteral("1'6\""));
    EXPECT_DOUBLE_EQ(p->ResultAsFloat(), 1.5);
    p->SetDimensionKind(dpkMetric);
    // The metric kind has no use for foot and inch marks, so the formula is now an error. No
    // Invalidate is called: the change of kind alone has to drop the 1.5 already calculated.
    EXPECT_TRUE(p->ResultAsString().startsWith(QLatin1String("error - "))) << p->ResultAsString().toStdString();
}

TEST_F(NumberKindsFixture, DimensionKindText)
{
    auto* p = Add<TqvDimensionProperty>(QStringLiteral("Length"), QStringLiteral("1"));
    // English is the kind of a new property.
    EXPECT_EQ(p->GetKindAsString(), QStringLiteral("English"));
    p->SetKindFromString(QStringLiteral("Fis"));
    EXPECT_EQ(p->DimensionKind(), dpkFIS);
    // An unknown name is ignored and does not reset the kind to the default.
    p->SetKindFromString(QStringLiteral("Yards"));
    EXPECT_EQ(p->DimensionKind(), dpkFIS);

    p->SetAttributes({QStringLiteral("DimensionKind=Metric")});
    EXPECT_EQ(p->DimensionKind(), dpkMetric);
    // The attribute's name matches in lower case, so it is the unknown value that leaves the kind
    // alone.
    p->SetAttributes({QStringLiteral("dimensionkind=Furlongs")});
    EXPECT_EQ(p->DimensionKind(), dpkMetric);
    QStringList lines;
    p->GetAttributes(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("DimensionKind=Metric")));

    // Starts as English, so Metric below can only come from the copy.
    auto* q = Add<TqvDimensionProperty>(QStringLiteral("Other"), QStringLiteral("1"));
    q->CopyAttributesFrom(p);
    EXPECT_EQ(q->DimensionKind(), dpkMetric);
}

TEST_F(NumberKindsFixture, SliderSettingsRoundTripAndCopy)
{
    auto* s = Add<TqvSliderProperty>(QStringLiteral("Pitch"), QStringLiteral("4"));
    EXPECT_EQ(s->Max(), 0);
    EXPECT_FALSE(s->ShowTicks());
    // Names match without regard to case, and -1 is accepted as true; GetAttributes later writes
    // it as "True".
    s->SetAttributes({QStringLiteral("max=12"), QStringLiteral("Min=-2"), QStringLiteral("ShowTicks=-1"),
                      QStringLiteral("TickFrequency=3")});
    EXPECT_EQ(s->Max(), 12);
    EXPECT_EQ(s->Min(), -2);
    EXPECT_TRUE(s->ShowTicks());
    EXPECT_EQ(s->TickFrequency(), 3);
    // Values that do not convert leave the setting as it was.
    s->SetAttributes({QStringLiteral("Max=twelve"), QStringLiteral("ShowTicks=maybe")});
    EXPECT_EQ(s->Max(), 12);
    EXPECT_TRUE(s->ShowTicks());

    QStringList lines;
    s->GetAttributes(lines);
    for (const char* l : {"Max=12", "Min=-2", "ShowTicks=True", "TickFrequency=3"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(l))) << l;
    auto* back = Add<TqvSliderProperty>(QStringLiteral("Back"), QStringLiteral("0"));
    // Feeds the written lines to a fresh slider, so the spelling that GetAttributes uses must be
    // one that SetAttributes reads.
    back->SetAttributes(lines);
    EXPECT_EQ(back->Min(), -2);
    EXPECT_TRUE(back->ShowTicks());

    auto* copy = Add<TqvSliderProperty>(QStringLiteral("Copy"), QStringLiteral("0"));
    copy->SetMax(50);
    // The source is not a slider, so the copy must keep its own maximum of 50 and not fall back to
    // 0.
    copy->CopyAttributesFrom(Add<TqvNumberProperty>(QStringLiteral("Plain"), QStringLiteral("1")));
    EXPECT_EQ(copy->Max(), 50) << "a number property has no range to give";
    copy->CopyAttributesFrom(s);
    EXPECT_EQ(copy->Max(), 12);
    EXPECT_EQ(copy->TickFrequency(), 3);
    // The range and tick settings leave the calculated value alone.
    EXPECT_EQ(s->ResultAsInteger(), 4);
}

TEST_F(NumberKindsFixture, KindsLoadByTheirIdentifiers)
{
    // The identifier may come with the "Property" ending, as in "SliderProperty", or without it,
    // as in "Color".
    struct Case
    {
        const char* Identifier;
        TqvClass Class;
    } cases[] = {{"Color", TqvColorProperty::StaticClass()},
                 {"SliderProperty", TqvSliderProperty::StaticClass()},
                 {"Dimension", TqvDimensionProperty::StaticClass()},
                 {"Number", TqvNumberProperty::StaticClass()}};
    for (const Case& c : cases)
        EXPECT_EQ(FindQvPropertyClass(QString::fromLatin1(c.Identifier)), c.Class) << c.Identifier;
}

} // namespace
