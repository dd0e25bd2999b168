// Takeoff drawn over a plan: the colour a section draws in (its own, else its
// item's, else the takeoff default), the see-through default transparencies,
// and pixel probes of areas, runs and count markers drawn over a page image
// with black linework, which must stay readable under them.
#include "model/qvNumberKinds.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "qvAnnotationTestSupport.h"

#include <QColor>
#include <functional>

namespace {

// A magenta that no default and no test colour shares.
constexpr TColor cItemColor = RGBToColor(200, 0, 150);

class TakeoffColorsTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        // Count markers 10 buffer pixels in radius on a 200 pixel buffer.
        SetSetting(QStringLiteral("Point Size"), Value(50));
        Run = TqvTreeObject::New<TqvLinear>(Root, false, QString(), QStringLiteral("Walls"));
        Count = TqvTreeObject::New<TqvCount>(Root, false, QString(), QStringLiteral("Outlets"));
    }
    // A white sheet with a black vertical line in column 60 and a black
    // horizontal line in row 100.
    static QImage Plan()
    {
        QImage b = WhiteBuffer(200);
        for (int i = 0; i < 200; ++i) {
            b.setPixel(cLineX, i, qRgb(0, 0, 0));
            b.setPixel(i, cLineY, qRgb(0, 0, 0));
        }
        return b;
    }
    static QImage DrawOverPlan(TqvDrawObject* AObject)
    {
        QImage b = Plan();
        AObject->Draw(b, View(200), true);
        return b;
    }
    static void SetItemTransparency(TqvTreeObject* AItem, int AValue)
    {
        AItem->Properties()->SetValue(QStringLiteral("Transparency"), Value(int32_t(AValue)),
                                      TqvNumberProperty::StaticClass());
    }
    static int Hue(QRgb APixel) { return QColor::fromRgb(APixel).hsvHue(); }
    static int Saturation(QRgb APixel) { return QColor::fromRgb(APixel).hsvSaturation(); }

    static constexpr int cLineX = 60, cLineY = 100;
    TqvLinear* Run = nullptr;
    TqvCount* Count = nullptr;
};

TEST_F(TakeoffColorsTest, DrawColourIsTheSectionsElseTheItemsElseTheDefault)
{
    constexpr TColor cAbsent = -1; // no "Color" property
    struct Case {
        const char* name;
        TColor section, item, expected;
    } cases[] = {
        {"no colour anywhere", cAbsent, cAbsent, clTakeoffDefault},
        {"item only", cAbsent, cItemColor, cItemColor},
        {"section wins", clLime, cItemColor, clLime},
        {"section says no colour", clNone, cItemColor, cItemColor},
        {"both say no colour", clNone, clNone, clTakeoffDefault},
        {"default colour value", clDefault, cAbsent, clTakeoffDefault},
        {"white set by the user", clWhite, cItemColor, clWhite},
        {"black set by the user", clBlack, cAbsent, clBlack},
    };
    TqvAreaSection* s = NewSection(Item, Square(40, 40, 120));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [object, colour] : {std::pair<TqvTreeObject*, TColor>{s, c.section}, {Item, c.item}}) {
            if (colour == cAbsent)
                object->Properties()->Delete(QStringLiteral("Color"));
            else
                object->Properties()->SetValue(QStringLiteral("Color"), Value(int32_t(colour)),
                                               TqvColorProperty::StaticClass());
        }
        EXPECT_EQ(s->GetDrawColor(), c.expected);
        EXPECT_EQ(WinColor(s->GetColor32()), c.expected);
        // The stored values stay what they are.
        EXPECT_EQ(s->GetColor(), c.section == cAbsent ? clNone : c.section);
    }
    // A cut-out draws like the section it cuts.
    s->SetColor(clLime);
    Item->SetColor(cItemColor);
    TqvSubtractSection* cut = NewCutOut(s, Square(80, 80, 20));
    EXPECT_EQ(cut->GetDrawColor(), clLime);
    s->Properties()->Delete(QStringLiteral("Color"));
    EXPECT_EQ(cut->GetDrawColor(), cItemColor);
    // An item without a colour draws (and shows in legends) in the default.
    Item->Properties()->Delete(QStringLiteral("Color"));
    EXPECT_EQ(Item->GetColor(), clNone);
    EXPECT_EQ(WinColor(Item->GetColor32()), clTakeoffDefault);
}

TEST_F(TakeoffColorsTest, DefaultTransparenciesAreSeeThroughUntilTheUserSetsOne)
{
    TqvAreaSection* area = NewSection(Item, Square(40, 40, 120));
    auto* run = NewSection<TqvLinearSection>(Run, {{20, 140}, {180, 140}});
    auto* count = NewSection<TqvCountSection>(Count, {{60, 100}});
    EXPECT_EQ(area->GetTransparency(), cDefaultAreaTransparency);
    EXPECT_EQ(run->GetTransparency(), cDefaultLinearTransparency);
    EXPECT_EQ(count->GetTransparency(), cDefaultCountTransparency);
    for (int t : {cDefaultAreaTransparency, cDefaultLinearTransparency, cDefaultCountTransparency}) {
        EXPECT_GE(t, 64) << "see-through";
        EXPECT_LE(t, 200) << "still visible";
    }
    // A setting the user made wins, opaque included.
    SetSetting(QStringLiteral("DefaultAreaTransparency"), Value(0));
    EXPECT_EQ(area->GetTransparency(), 0);
}

// The heart of it: every kind, with every source of colour, leaves the black
// lines under it darker than the takeoff beside them, and the takeoff beside
// them carries its colour's hue, blended with the paper (not white, not the
// bare paper).
TEST_F(TakeoffColorsTest, TakeoffOverBlackLinesKeepsTheLinesAndShowsItsColour)
{
    struct Kind {
        const char* name;
        std::function<TqvSection*()> make;
        TqvTreeObject* item;
        QPoint onLine, onPaper;
    } kinds[] = {
        {"area", [&] { return NewSection(Item, Square(40, 40, 120)); }, Item, {cLineX, 70}, {80, 70}},
        {"run", [&] { return NewSection<TqvLinearSection>(Run, {{20, 140}, {180, 140}}); }, Run, {cLineX, 140},
         {100, 140}},
        {"count", [&] { return NewSection<TqvCountSection>(Count, {{cLineX, cLineY}}); }, Count, {cLineX, 105},
         {64, 104}},
    };
    struct Source {
        const char* name;
        TColor section, item;
        int itemTransparency; // -1: none, the kind's default applies
        TColor expected;
    } sources[] = {
        {"no colour anywhere", clNone, clNone, -1, clTakeoffDefault},
        {"item colour", clNone, cItemColor, -1, cItemColor},
        {"section colour over the item's", clLime, cItemColor, -1, clLime},
        {"item type with colour and a quarter opacity", clNone, clRed, 191, clRed},
    };
    for (const Kind& k : kinds)
        for (const Source& src : sources) {
            SCOPED_TRACE(std::string(k.name) + ": " + src.name);
            TqvSection* s = k.make();
            s->SetColor(src.section);
            auto* item = static_cast<TqvTakeoffItem*>(k.item);
            item->SetColor(src.item);
            if (src.itemTransparency >= 0)
                SetItemTransparency(item, src.itemTransparency);
            else
                item->Properties()->Delete(QStringLiteral("Transparency"));

            const QImage b = DrawOverPlan(s);
            const QRgb line = b.pixel(k.onLine), paper = b.pixel(k.onPaper);
            EXPECT_NE(paper, qRgb(255, 255, 255)) << "the takeoff shows on the paper";
            EXPECT_NE(paper, Color32(src.expected)) << "the fill is blended, not opaque";
            EXPECT_NEAR(Hue(paper), Hue(Color32(src.expected)), 6) << "in its colour";
            EXPECT_GT(Saturation(paper), 40);
            EXPECT_LT(qGray(line) + 40, qGray(paper)) << "the black line stays visible under it";
            EXPECT_NEAR(Hue(line), Hue(Color32(src.expected)), 12) << "and is tinted, not painted over";
            s->Delete();
        }
}

TEST_F(TakeoffColorsTest, AreaOutlineIsOpaqueInTheColourAndTakesTheItemsLineWidth)
{
    TqvAreaSection* s = NewSection(Item, Square(40, 40, 120));
    Item->SetColor(cItemColor);
    QImage b = DrawOverPlan(s);
    // The edge along x = 40: two pixels by default.
    EXPECT_EQ(b.pixel(39, 70), Color32(cItemColor));
    EXPECT_EQ(b.pixel(40, 70), Color32(cItemColor));
    EXPECT_EQ(b.pixel(37, 70), qRgb(255, 255, 255));
    // A line width of 1 unit at 6 pixels per unit: six pixels.
    Page->SetScaleX(6);
    Item->Properties()->SetValue(QStringLiteral("Line Width"), Value(1.0), TqvNumberProperty::StaticClass());
    b = DrawOverPlan(s);
    for (int x = 37; x <= 42; ++x)
        EXPECT_EQ(b.pixel(x, 70), Color32(cItemColor)) << x;
    EXPECT_EQ(b.pixel(36, 70), qRgb(255, 255, 255));
}

TEST_F(TakeoffColorsTest, RunTakesTheItemsColourAndLineWidth)
{
    auto* s = NewSection<TqvLinearSection>(Run, {{20, 140}, {180, 140}});
    Run->SetColor(cItemColor);
    Page->SetScaleX(10);
    Run->Properties()->SetValue(QStringLiteral("Line Width"), Value(2.0), TqvNumberProperty::StaticClass());
    const QImage b = DrawOverPlan(s);
    // A band 20 pixels wide about the run.
    for (int y : {131, 140, 148})
        EXPECT_NEAR(Hue(b.pixel(100, y)), Hue(Color32(cItemColor)), 6) << y;
    for (int y : {128, 152})
        EXPECT_EQ(b.pixel(100, y), qRgb(255, 255, 255)) << y;
}

TEST_F(TakeoffColorsTest, CountMarkerHasAnOpaqueRingAroundASeeThroughFill)
{
    auto* s = NewSection<TqvCountSection>(Count, {{cLineX, cLineY}});
    Count->SetColor(cItemColor);
    QImage b(200, 200, qvRasterFormat);
    b.fill(Qt::transparent);
    s->Draw(b, View(200), true);
    // Along the row of the point: the fill, then the ring at radius 10.
    const QRgb fill = b.pixel(64, 100);
    EXPECT_EQ(qAlpha(fill), 255 - cDefaultCountTransparency);
    EXPECT_NEAR(Hue(fill), Hue(Color32(cItemColor)), 6);
    int ring = 0;
    for (int x = 68; x <= 71; ++x) {
        ring = std::max(ring, qAlpha(b.pixel(x, 100)));
        if (qAlpha(b.pixel(x, 100)) > 0) {
            EXPECT_NEAR(Hue(b.pixel(x, 100)), Hue(Color32(cItemColor)), 6) << x;
        }
    }
    EXPECT_GT(ring, qAlpha(fill) + 50) << "the ring is stronger than the fill";
    EXPECT_EQ(qAlpha(b.pixel(73, 100)), 0) << "outside";
    // The legend swatch uses the same colour.
    QImage swatch(40, 40, qvRasterFormat);
    swatch.fill(Qt::white);
    Count->DrawShape(swatch, Rect(0, 0, 40, 40));
    EXPECT_NEAR(Hue(swatch.pixel(20, 20)), Hue(Color32(cItemColor)), 6);
}

// Few markers far apart are filled one by one, many close together through
// one layer: both give each marker the same see-through fill.
TEST_F(TakeoffColorsTest, SeeThroughMarkersAreFilledAlikeFewOrMany)
{
    Count->SetColor(cItemColor);
    TArrayOfFloatPoint grid;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            grid.push_back({12.5 + 25 * x, 12.5 + 25 * y});
    struct Case {
        const char* name;
        int size; // buffer pixels showing the page 1:1
        TArrayOfFloatPoint points;
    } cases[] = {
        {"one marker", 200, {{100, 100}}},
        {"two markers far apart", 1000, {{60, 60}, {940, 940}}},
        {"a crowded grid", 200, grid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* s = NewSection<TqvCountSection>(Count, c.points);
        QImage b(c.size, c.size, qvRasterFormat);
        b.fill(Qt::transparent);
        s->Draw(b, View(c.size), true);
        for (const TFloatPoint& p : c.points) {
            const QRgb inside = b.pixel(int(p.X) + 2, int(p.Y) + 2);
            EXPECT_EQ(qAlpha(inside), 255 - cDefaultCountTransparency) << p.X << "," << p.Y;
            EXPECT_NEAR(Hue(inside), Hue(Color32(cItemColor)), 6);
        }
        s->Delete();
    }
}

TEST_F(TakeoffColorsTest, SelectedAreaStandsOutFromItsOwnColour)
{
    TqvAreaSection* s = NewSection(Item, Square(40, 40, 120));
    // Even an item as red as the selection ring.
    Item->SetColor(clRed);
    const QImage plain = DrawOverPlan(s);
    s->SetSelected(true);
    QImage b = Plan();
    s->Draw(b, View(200), false);
    EXPECT_EQ(plain.pixel(37, 70), qRgb(255, 255, 255));
    EXPECT_EQ(b.pixel(37, 70), qRgb(255, 0, 0)) << "the grown selection ring";
    int white = 0;
    for (int y = 45; y < 155; ++y)
        white += b.pixel(40, y) == qRgb(255, 255, 255);
    EXPECT_GT(white, 20) << "the white dotted line on the outline";
}

} // namespace
