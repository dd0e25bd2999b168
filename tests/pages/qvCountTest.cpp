// Count takeoff: the symbol shape table, symbols drawn into page buffers
// (circles, shapes and icons, on screen or in real size, turned), the
// floating point while recording, hit tests and the hover hint.
#include "base/qvWindows.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvTextProperty.h"
#include "model/qvToolService.h"
#include "pages/qvCount.h"
#include "pages/qvRasterGraphic.h"
#include "qvAnnotationTestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// A 10 x 10 square. With equal sides, a given symbol width also settles the height, so one number
// describes the expected ink in both directions.
const char* const cSquare = "<Points><Point X=\"0\" Y=\"0\"/><Point X=\"10\" Y=\"0\"/>"
                            "<Point X=\"10\" Y=\"10\"/><Point X=\"0\" Y=\"10\"/></Points>";

// Holds one count item with one section whose single point lies at (500, 500), the middle of the
// 1000 x 1000 buffer that DrawAt returns at zoom 1. The tests change symbol settings through the
// helpers, draw, and probe single pixels just inside and just outside the expected edge.
class CountTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        Count = TqvTreeObject::New<TqvCount>(Root, false, QString(), QStringLiteral("Outlets"));
        Count->SetColor(clBlue);
        // Zero transparency on item and section makes the ink opaque, so tests can compare a pixel
        // with pure blue exactly.
        Count->Properties()->SetValue(QStringLiteral("Transparency"), Value(0), TqvNumberProperty::StaticClass());
        Section = NewSection<TqvCountSection>(Count, {{500, 500}});
        Section->SetColor(clBlue);
        Section->SetTransparency(0);
        ResetKeyboardState();
    }
    void TearDown() override
    {
        // A failed assertion can end a test while Shift is still down; the reset keeps that state
        // from reaching the next test.
        ResetKeyboardState();
        AnnotationFixture::TearDown();
    }
    // Symbol settings are set on the item and, as its type would, on the section.
    void SetText(TqvTreeObject* AObject, const QString& AName, const QString& AValue)
    {
        AObject->Properties()->SetValue(AName, Value(AValue), TqvTextProperty::StaticClass());
        // Mirrors the value to Section alone, and just when the item is the target. Sections a
        // test adds later get no copy.
        if (AObject == Count)
            Section->Properties()->SetValue(AName, Value(AValue), TqvTextProperty::StaticClass());
    }
    // Works like SetText but stores a number property.
    void SetValue(TqvTreeObject* AObject, const QString& AName, const Value& AValue)
    {
        AObject->Properties()->SetValue(AName, AValue, TqvNumberProperty::StaticClass());
        if (AObject == Count)
            Section->Properties()->SetValue(AName, AValue, TqvNumberProperty::StaticClass());
    }
    // A scaled page (48 px per foot) and a count 2 FT wide.
    void ScaleTwoFeet()
    {
        Page->SetScaleX(48);
        Page->SetScaleY(48);
        Page->SetScaleUnits(QStringLiteral("FT"));
        // The width goes on the item alone, because the section links its own size to it; "Scaled"
        // is set on both. 2 FT at 48 pixels per foot makes 96 image pixels.
        TqvProperty* w = Count->Properties()->FindOrNew(QStringLiteral("Symbol Width"),
                                                        TqvNumberProperty::StaticClass(), QString());
        w->SetFormula(QStringLiteral("2"));
        w->SetUnits(QStringLiteral("FT"));
        for (TqvTreeObject* o : std::initializer_list<TqvTreeObject*>{Count, Section})
            o->Properties()->SetValue(QStringLiteral("Scaled"), Value(true), TqvCheckBoxProperty::StaticClass());
    }
    // A clear 1000 x 1000 buffer showing the page from (AX, AY) at AZoom
    // buffer pixels per image pixel.
    QImage DrawAt(double AZoom, double AX = 0, double AY = 0, TqvDrawObject* AObject = nullptr)
    {
        // Starts transparent so that alpha alone tells drawn pixels from untouched ones. The view
        // spans 1000 / AZoom image pixels: 400 at zoom 2.5, 2000 at zoom 0.5.
        QImage b(1000, 1000, qvRasterFormat);
        b.fill(Qt::transparent);
        (AObject ? AObject : Section)->Draw(b, FloatRect(AX, AY, AX + 1000 / AZoom, AY + 1000 / AZoom), true);
        return b;
    }
    // Even a faint edge pixel counts as ink, which is why the tests leave a pixel or two of slack
    // around an expected edge.
    static bool Inked(const QImage& B, int X, int Y) { return qAlpha(B.pixel(X, Y)) > 0; }
    // Sets the icon on the given object and nowhere else; unlike SetText, it does not mirror from
    // item to section.
    static void SetIcon(TqvTreeObject* AObject, int AWidth, int AHeight)
    {
        QImage picture(AWidth, AHeight, QImage::Format_ARGB32);
        picture.fill(qRgb(200, 0, 0));
        TqvImageProperty::New(TqvImageProperty::StaticClass(), AObject->Properties(), QStringLiteral("Symbol Icon"),
                              NewBitmapGraphic(picture).get());
    }
    // Sends the key event through the application to a throwaway object, since no window is needed
    // for ShiftPressed to notice it.
    void Shift(bool ADown)
    {
        QObject target;
        QKeyEvent e(ADown ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                    ADown ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &e);
    }

    TqvCount* Count = nullptr;
    TqvCountSection* Section = nullptr;
};

TEST_F(CountTest, ShapeTable)
{
    // In this format "1,5" means 1.5. The cases also require "1.5" to mean 1.5 there, although the
    // dot has another role in the format.
    const TqvNumberFormat comma{QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')};
    // Points includes the repeated first point that closes the outline, so a triangle counts 4.
    // Broken XML and a foreign root give 0, while the right root without point children gives 1.
    const struct {
        const char* Name;
        const char* Xml;
        bool Comma;
        size_t Points;
        double Width;
    } cases[] = {
        {"three points close to four", "<Points><Point X=\"0\" Y=\"0\"/><Point X=\"4\" Y=\"0\"/><Point X=\"0\" Y=\"3\"/></Points>", false, 4, 4},
        {"dot decimals", "<Points><Point X=\"0\" Y=\"0\"/><Point X=\"1.5\" Y=\"0\"/><Point X=\"1.5\" Y=\"1\"/></Points>", false, 4, 1.5},
        {"comma decimals in a comma format", "<Points><Point X=\"0\" Y=\"0\"/><Point X=\"1,5\" Y=\"0\"/><Point X=\"1,5\" Y=\"1\"/></Points>", true, 4, 1.5},
        {"dot decimals in a comma format", "<points><point x=\"0\" y=\"0\"/><point x=\"1.5\" y=\"0\"/><point x=\"1.5\" y=\"1\"/></points>", true, 4, 1.5},
        {"not XML", "<Points><Point X=", false, 0, 0},
        {"another root", "<Shape><Point X=\"1\" Y=\"1\"/></Shape>", false, 0, 0},
        {"no point children", "<Points><Other/></Points>", false, 1, 0},
        {"empty", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The format is shared state, so each round sets it anew. The last case uses the default,
        // which leaves that in force at the end.
        SetNumberFormat(c.Comma ? comma : TqvNumberFormat());
        TqvSymbolShape s;
        s.Parse(QString::fromLatin1(c.Xml));
        // Has to stop the test on a mismatch, because front and back below need a list that is not
        // empty.
        ASSERT_EQ(s.Points.size(), c.Points);
        if (c.Points > 1) {
            EXPECT_EQ(s.Points.back().X, s.Points.front().X);
            EXPECT_EQ(s.Points.back().Y, s.Points.front().Y);
            EXPECT_DOUBLE_EQ(RectWidth(s.Bounds), c.Width);
            // Centred on the centroid.
            TFloatPoint centroid;
            ASSERT_TRUE(PolygonCentroid(s.Points, centroid));
            EXPECT_NEAR(centroid.X, 0, 1e-9);
            EXPECT_NEAR(centroid.Y, 0, 1e-9);
        }
    }
}

TEST_F(CountTest, ItemShapeIsSizedKeepingTheAspectAndTurnedOnlyByAPositiveAngle)
{
    SetText(Count, QStringLiteral("Symbol Shape"),
            QStringLiteral("<Points><Point X=\"0\" Y=\"0\"/><Point X=\"20\" Y=\"0\"/><Point X=\"20\" Y=\"10\"/>"
                           "<Point X=\"0\" Y=\"10\"/></Points>"));
    // The shape is 20 x 10, so a width of 4 scales it by 0.2 and gives a height of 2.
    SetValue(Count, QStringLiteral("Symbol Width"), Value(4.0));
    TFloatRect b = GetBoundsFloatRect(Count->GetSymbolShapePoints());
    EXPECT_DOUBLE_EQ(RectWidth(b), 4);
    EXPECT_DOUBLE_EQ(RectHeight(b), 2);
    // A quarter turn would swap the sides to 2 x 4; they stay 4 x 2, so the angle was ignored.
    SetValue(Count, QStringLiteral("Symbol Rotate"), Value(-90.0));
    b = GetBoundsFloatRect(Count->GetSymbolShapePoints());
    EXPECT_DOUBLE_EQ(RectWidth(b), 4) << "a negative turn leaves the shape";
    // Now the sides do swap. The comparison allows for the rounding that a rotation brings.
    SetValue(Count, QStringLiteral("Symbol Rotate"), Value(90.0));
    b = GetBoundsFloatRect(Count->GetSymbolShapePoints());
    EXPECT_NEAR(RectWidth(b), 2, 1e-9);
    EXPECT_NEAR(RectHeight(b), 4, 1e-9);
}

TEST_F(CountTest, SectionCreatesItsSymbolSizeLinkedToTheItem)
{
    // Must come before the first size query, as the section creates the property when asked for
    // its size.
    EXPECT_FALSE(Section->Properties()->ByName("Symbol Width"));
    ScaleTwoFeet();
    EXPECT_DOUBLE_EQ(Section->GetSymbolWidth(), 96);
    // The item has no height, hence 0. The call also makes the section create "Symbol Height",
    // which the loop below expects to find.
    EXPECT_DOUBLE_EQ(Section->GetSymbolHeight(), 0);
    for (const char* name : {"Symbol Width", "Symbol Height"}) {
        SCOPED_TRACE(name);
        TqvProperty* p = Section->Properties()->ByName(name);
        ASSERT_TRUE(p);
        // The link takes the place of a number of its own, so the section follows the item's size;
        // the result is in pixels whatever unit the item uses.
        EXPECT_EQ(p->GetFormula(), "[..]");
        EXPECT_EQ(p->Group(), "Symbol Properties");
        EXPECT_EQ(p->InputUnits(), "[..]");
        EXPECT_EQ(p->Units(), "px");
    }
    EXPECT_TRUE(Section->GetDoAsScaled());
    // "Scaled" is still true on the section, but without a page scale there is no real size to
    // draw at.
    Page->SetScaleX(0);
    Page->SetScaleY(0);
    EXPECT_FALSE(Section->GetDoAsScaled());
}

TEST_F(CountTest, UnscaledCircleIsAFiftiethOfTheBufferAtAnyZoom)
{
    // The diameter is 1000 / 50 = 20 buffer pixels, so the radius stays 10 while the zoom changes.
    // At zoom 2.5 the view starts at 300, and (500 - 300) * 2.5 puts the point at 500 again.
    for (double zoom : {1.0, 2.5}) {
        SCOPED_TRACE(zoom);
        // The point at buffer (500, 500).
        const QImage b = DrawAt(zoom, 500 - 500 / zoom, 500 - 500 / zoom);
        EXPECT_EQ(b.pixel(500, 500), qRgb(0, 0, 255));
        EXPECT_TRUE(Inked(b, 509, 500));
        EXPECT_TRUE(Inked(b, 500, 491));
        EXPECT_FALSE(Inked(b, 511, 500));
        EXPECT_FALSE(Inked(b, 500, 488));
    }
    // The point size setting doubles it.
    SetSetting(QStringLiteral("Point Size"), Value(20));
    const QImage b = DrawAt(1);
    EXPECT_TRUE(Inked(b, 519, 500));
    EXPECT_FALSE(Inked(b, 521, 500));
}

TEST_F(CountTest, UnscaledShapeHasTheSameWidthAndTheCountTransparency)
{
    // Written in lower case here and capitalised in the other tests: the type is matched without
    // regard to case.
    SetText(Count, QStringLiteral("Symbol Type"), QStringLiteral("shape"));
    SetText(Count, QStringLiteral("Symbol Shape"), QLatin1String(cSquare));
    // 55 off the full 255 leaves the alpha of 200 checked below.
    Section->SetTransparency(55);
    const QImage b = DrawAt(1);
    // A square 2 x 10 buffer pixels to either side of the point.
    EXPECT_EQ(qAlpha(b.pixel(500, 500)), 200);
    // This corner is about 12.7 pixels from the centre, beyond the circle's radius of 10, so ink
    // here shows that the square was drawn.
    EXPECT_TRUE(Inked(b, 509, 509));
    EXPECT_FALSE(Inked(b, 511, 500));
    EXPECT_FALSE(Inked(b, 500, 511));
}

TEST_F(CountTest, DegenerateShapesDrawTheCircle)
{
    SetText(Count, QStringLiteral("Symbol Type"), QStringLiteral("Shape"));
    // One point, a vertical line and unreadable text. The line has no width, so no factor could
    // bring it to the wanted width.
    for (const char* xml : {"<Points><Point X=\"1\" Y=\"1\"/></Points>",
                            "<Points><Point X=\"1\" Y=\"0\"/><Point X=\"1\" Y=\"8\"/></Points>", "not xml"}) {
        SCOPED_TRACE(xml);
        SetText(Count, QStringLiteral("Symbol Shape"), QLatin1String(xml));
        const QImage b = DrawAt(1);
        EXPECT_TRUE(Inked(b, 509, 500));
        EXPECT_FALSE(Inked(b, 511, 500));
        QImage swatch(40, 40, qvRasterFormat);
        swatch.fill(Qt::transparent);
        Count->DrawShape(swatch, Rect(0, 0, 40, 40));
        EXPECT_EQ(swatch.pixel(20, 20), qRgb(0, 0, 255)) << "the legend circle";
        // (2, 2) lies about 25 pixels from the middle, outside a circle that fits the 40 pixel
        // swatch but inside a filled square.
        EXPECT_FALSE(Inked(swatch, 2, 2));
    }
}

TEST_F(CountTest, ScaledSymbolsTakeTheirRealSizeOnlyOnAScaledPage)
{
    SetText(Count, QStringLiteral("Symbol Type"), QStringLiteral("Shape"));
    SetText(Count, QStringLiteral("Symbol Shape"), QLatin1String(cSquare));
    ScaleTwoFeet();
    // Takes back just the page scale that ScaleTwoFeet set; the width of 2 FT and "Scaled" stay in
    // force.
    Page->SetScaleX(0);
    Page->SetScaleY(0);
    QImage b = DrawAt(1);
    EXPECT_TRUE(Inked(b, 509, 500));
    EXPECT_FALSE(Inked(b, 511, 500)) << "an unscaled page draws on screen size";

    Page->SetScaleX(48);
    Page->SetScaleY(48);
    // Unlike screen-sized symbols, these shrink with the view: 48 buffer pixels to each side at
    // zoom 1, 24 at zoom 0.5.
    for (double zoom : {1.0, 0.5}) {
        SCOPED_TRACE(zoom);
        b = DrawAt(zoom, 500 - 500 / zoom, 500 - 500 / zoom);
        // 2 feet = 96 image pixels: 48 either side of the point.
        const int half = int(48 * zoom);
        EXPECT_TRUE(Inked(b, 500 + half - 2, 500));
        EXPECT_TRUE(Inked(b, 500 - half + 2, 500 + half - 2));
        EXPECT_FALSE(Inked(b, 500 + half + 2, 500));
    }

    // Neither shape nor icon: an ellipse of the symbol size.
    SetText(Count, QStringLiteral("Symbol Type"), QStringLiteral("Circle"));
    b = DrawAt(1);
    EXPECT_EQ(b.pixel(500, 500), qRgb(0, 0, 255));
    // 45 is within the half width of 48 and 51 is beyond it. The point (540, 540) is about 56.6
    // from the centre, so an ellipse misses it while a square would cover it.
    EXPECT_TRUE(Inked(b, 545, 500));
    EXPECT_FALSE(Inked(b, 551, 500));
    EXPECT_FALSE(Inked(b, 540, 540)) << "round, not square";
}

TEST_F(CountTest, SymbolRotateTurnsAScaledIconButNotTheShapeAPointTurnsBoth)
{
    ScaleTwoFeet();
    SetValue(Count, QStringLiteral("Symbol Rotate"), Value(-45.0));
    // The shape: a square stays axis-aligned.
    SetText(Count, QStringLiteral("Symbol Type"), QStringLiteral("Shape"));
    SetText(Count, QStringLiteral("Symbol Shape"), QLatin1String(cSquare));
    QImage b = DrawAt(1);
    EXPECT_TRUE(Inked(b, 545, 545)) << "corner of the upright square";
    Section->GetPoints()->Items(0)->SetSymbolRotate(-45);
    b = DrawAt(1);
    // Turned by 45 degrees, the square covers points whose x and y offsets add up to at most 48 *
    // sqrt 2, about 67.9. Here they add up to 90, while the next check has 64.
    EXPECT_FALSE(Inked(b, 545, 545)) << "the point's own turn turns the shape";
    EXPECT_TRUE(Inked(b, 500 + 64, 500)) << "a diamond reaches 48 * sqrt 2 along the axis";
    // Clears the point's own turn, leaving "Symbol Rotate" as the single source of rotation for
    // the icon.
    Section->GetPoints()->Items(0)->SetSymbolRotate(0);

    // The icon: the prepared picture is turned by "Symbol Rotate".
    SetText(Count, QStringLiteral("Symbol Type"), QStringLiteral("Icon"));
    SetIcon(Section, 20, 10);
    ASSERT_TRUE(Section->GetSymbolIcon());
    // A 20 x 10 picture turned by 45 degrees needs (20 + 10) * 0.707, about 21.2 pixels, in each
    // direction, so both sides grow.
    EXPECT_GT(Section->GetSymbolIcon()->width(), 20);
    EXPECT_GT(Section->GetSymbolIcon()->height(), 10);
    // The icon must be prepared again after the setting changes; a turned picture kept from before
    // would have the wrong size.
    SetValue(Count, QStringLiteral("Symbol Rotate"), Value(0.0));
    ASSERT_TRUE(Section->GetSymbolIcon());
    EXPECT_EQ(Section->GetSymbolIcon()->size(), QSize(20, 10));
}

TEST_F(CountTest, UnscaledIconAtItsPixelSize)
{
    SetText(Count, QStringLiteral("Symbol Type"), QStringLiteral("Icon"));
    SetIcon(Section, 20, 10);
    // At zoom 3 the icon still covers 20 x 10 buffer pixels: 10 to each side and 5 up and down, so
    // row 506 is free.
    const QImage b = DrawAt(3, 500 - 500 / 3.0, 500 - 500 / 3.0);
    EXPECT_EQ(b.pixel(500, 500), qRgb(200, 0, 0));
    EXPECT_TRUE(Inked(b, 509, 504));
    EXPECT_FALSE(Inked(b, 511, 500));
    EXPECT_FALSE(Inked(b, 500, 506));
    // Hit half-open around the icon, in image pixels at the scale.
    EXPECT_TRUE(Section->HitTest({500 - 10 / 3.0, 500}, 3));
    // 10 buffer pixels are about 3.33 image pixels at this scale. The left edge at 496.67 counts
    // as a hit, the right edge at 503.33 does not.
    EXPECT_FALSE(Section->HitTest({500 + 10 / 3.0, 500}, 3));
}

TEST_F(CountTest, FloatingPointHiddenWhileRecordingUnlessShiftIsHeld)
{
    // The last point of the section being recorded is the floating one, so this second point is
    // hidden and the first stays.
    Section->GetPoints()->New()->SetPoint({700, 500});
    Tools.Recording = Section;
    Tools.PointerInView = true;
    QImage b = DrawAt(1);
    EXPECT_TRUE(Inked(b, 500, 500));
    EXPECT_FALSE(Inked(b, 700, 500));
    Shift(true);
    ASSERT_TRUE(ShiftPressed());
    b = DrawAt(1);
    EXPECT_TRUE(Inked(b, 700, 500));
    // Shift is released before the pointer leaves the view, so the next drawing shows that the
    // pointer's absence alone brings the point back.
    Shift(false);
    Tools.PointerInView = false;
    EXPECT_TRUE(Inked(DrawAt(1), 700, 500));

    // Only the floating point: nothing at all.
    auto* lone = NewSection<TqvCountSection>(Count, {{300, 300}});
    Tools.Recording = lone;
    Tools.PointerInView = true;
    EXPECT_FALSE(Inked(DrawAt(1, 0, 0, lone), 300, 300));
}

TEST_F(CountTest, HitRadiiAndHint)
{
    // At 2 buffer pixels per image pixel, PointSize 10 is 5 image pixels.
    const double scale = 2;
    EXPECT_TRUE(Section->HitTest({507, 500}, scale));
    // The symbol is hit from farther away than the point itself: an offset of 7 still counts and 8
    // does not, while PointHitTest ends at 5.
    EXPECT_FALSE(Section->HitTest({508, 500}, scale));
    EXPECT_EQ(Section->PointHitTest({504.9, 500}, scale), Section->GetPoints()->Items(0));
    EXPECT_EQ(Section->PointHitTest({505.5, 500}, scale), nullptr);
    Section->SetVisible(false);
    EXPECT_FALSE(Section->HitTest({500, 500}, scale));
    EXPECT_EQ(Section->PointHitTest({500, 500}, scale), nullptr);
    Section->SetVisible(true);
    TFloatPoint edge;
    int index = 0;
    // A count has no edges, so this fails even exactly on a point.
    EXPECT_FALSE(Section->EdgeHitTest({500, 500}, edge, index, scale));

    // The hint is the item's total on the page.
    SetNumber(Count, "Takeoff", "2.5");
    // The sections add up to 2.456 + 3 = 5.456, shown as 5.46. The 2.5 on the item itself does not
    // enter the sum.
    SetNumber(Section, "Takeoff", "2.456");
    NewSection<TqvCountSection>(Count, {{10, 10}});
    SetNumber(Count->GetSection(1), "Takeoff", "3");
    EXPECT_EQ(Section->MouseHintText(), "5.46");
    // A text in this property replaces the computed total.
    Count->Properties()->SetValue(QStringLiteral("OnGetMouseHintText"), Value(QStringLiteral("Own hint")),
                                  TqvTextProperty::StaticClass());
    EXPECT_EQ(Section->MouseHintText(), "Own hint");
}

TEST_F(CountTest, RecordOptionsAndTransparency)
{
    const TRecordOptions o = TqvCountSection::ClassRecordOptions();
    EXPECT_EQ(o.DefaultRecordMode, qvrmPointToPoint);
    EXPECT_EQ(o.RecordModesAllowed, (TqvRecordModes{qvrmPointToPoint}));
    EXPECT_FALSE(o.RequirePageScaled);
    EXPECT_FALSE(o.AllowFreehand);
    EXPECT_FALSE(o.AllowOrtho);
    EXPECT_TRUE(o.DrawPotentialLastPointLine);
    // The class options switch this line on, but a section's own options switch it off unless the
    // tool service reports ortho snapping.
    EXPECT_FALSE(Section->GetRecordOptions().DrawPotentialLastPointLine) << "only while ortho snapping";
    struct Ortho : IqvToolService {
        bool IsOrthoSnapping() override { return true; }
    } ortho;
    SetToolService(&ortho);
    EXPECT_TRUE(Section->GetRecordOptions().DrawPotentialLastPointLine);
    // The service is a local object, so it must be unregistered before it goes out of scope. The
    // check above is an EXPECT, which lets a failure still reach this line.
    SetToolService(nullptr);

    // Set before the new section exists, because the default is taken up when a section is
    // created.
    SetSetting(QStringLiteral("DefaultCountTransparency"), Value(77));
    auto* other = TqvTreeObject::New<TqvCount>(Root, false, QString(), QStringLiteral("Lights"));
    EXPECT_EQ(NewSection<TqvCountSection>(other, {{1, 1}})->GetTransparency(), 77);
}

TEST_F(CountTest, LegendSwatchOfAShapeFitsTheRectangle)
{
    SetText(Count, QStringLiteral("Symbol Type"), QStringLiteral("Shape"));
    SetText(Count, QStringLiteral("Symbol Shape"),
            QStringLiteral("<Points><Point X=\"0\" Y=\"0\"/><Point X=\"40\" Y=\"0\"/><Point X=\"40\" Y=\"10\"/>"
                           "<Point X=\"0\" Y=\"10\"/></Points>"));
    QImage swatch(40, 40, qvRasterFormat);
    swatch.fill(Qt::transparent);
    // The rectangle is a quarter of the image. The 40 x 10 shape is scaled by 0.5 to 20 x 5 and
    // covers rows 7.5 to 12.5, so row 14 stays clear, as does column 25 beyond the rectangle.
    Count->DrawShape(swatch, Rect(0, 0, 20, 20));
    // 20 wide, 5 high around (10, 10).
    EXPECT_EQ(swatch.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_TRUE(Inked(swatch, 1, 10));
    EXPECT_FALSE(Inked(swatch, 10, 14));
    EXPECT_FALSE(Inked(swatch, 25, 10));
}

} // namespace
