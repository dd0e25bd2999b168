// Area drawing: pixel probes of a section with a cut-out filled solid,
// textured or hatched, its edge, selection ring and highlight.
#include "model/qvImageProperty.h"
#include "model/qvTextProperty.h"
#include "pages/qvRasterGraphic.h"
#include "qvTakeoffTestSupport.h"

#include <QImage>

namespace {

// The section is a blue square from 10 to 90 with a cut-out from 40 to 60, and the probes follow
// from that: (20, 20) lies in the filled ring, (50, 50) in the hole, (95, 50) outside, (10, 50) on
// the left edge and (8, 50) two pixels beyond it. Changing either square moves the meaning of
// these points in the tests.
class AreaDrawTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        TakeoffFixture::SetUp();
        Section = NewSection(Item, Square(10, 10, 80));
        Cut = NewCutOut(Section, Square(40, 40, 20));
        Section->SetColor(clBlue);
        Section->SetTransparency(0);
    }
    // The buffer starts fully transparent, so alpha 0 at a probe means that nothing visible was
    // painted there. The view has the buffer's size, which makes page and pixel coordinates equal.
    // ARGB32 stores colours without multiplying them by alpha, so a half transparent blue still
    // reads as 255.
    QImage Draw(int W = 100, int H = 100)
    {
        QImage b(W, H, QImage::Format_ARGB32);
        b.fill(0);
        Section->Draw(b, {0, 0, double(W), double(H)}, false);
        return b;
    }
    void SetText(const QString& AName, const QString& AValue)
    {
        Section->Properties()->SetValue(AName, Value(AValue), TqvTextProperty::StaticClass());
    }
    void SetNumberValue(const QString& AName, double AValue)
    {
        Section->Properties()->SetValue(AName, Value(AValue), TqvNumberProperty::StaticClass());
    }
    // Columns of row Y between X0 and X1 that are darker than the fill.
    static std::vector<int> DarkColumns(const QImage& B, int Y, int X0, int X1)
    {
        // Both ends of the range count. qGray ignores alpha, so an untouched pixel of value 0 is
        // dark as well; the range must therefore stay inside a filled, light part of the section.
        std::vector<int> r;
        for (int x = X0; x <= X1; ++x)
            if (qGray(B.pixel(x, Y)) < 100)
                r.push_back(x);
        return r;
    }

    TqvAreaSection* Section = nullptr;
    TqvSubtractSection* Cut = nullptr;
};

TEST_F(AreaDrawTest, SolidFillHasAHoleAndTheAlphaOfTheTransparency)
{
    // The alpha is 255 less the transparency, held within 0 to 255: 100 gives 155, 300 gives 0 and
    // -20 gives 255.
    struct Case {
        int transparency;
        int alpha;
    } cases[] = {{0, 255}, {100, 155}, {255, 0}, {300, 0}, {-20, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transparency);
        Section->SetTransparency(c.transparency);
        const QImage b = Draw();
        EXPECT_EQ(qAlpha(b.pixel(20, 20)), c.alpha) << "the ring";
        // At alpha 0 there is no visible colour to compare.
        if (c.alpha > 0) {
            EXPECT_EQ(qBlue(b.pixel(20, 20)), 255);
        }
        EXPECT_EQ(qAlpha(b.pixel(50, 50)), 0) << "the hole shows the background";
        EXPECT_EQ(qAlpha(b.pixel(95, 50)), 0) << "outside";
        // The edge stays opaque at each transparency, even at 255 where the fill is gone.
        EXPECT_EQ(b.pixel(10, 50), qRgba(0, 0, 255, 255)) << "the edge in the colour, opaque";
    }
}

// Without a texture the section fills solid; without a colour of its own in
// its item's colour, and without either in the takeoff default: never only a
// thin edge that the plan's linework hides.
TEST_F(AreaDrawTest, TextureWithoutTextureFillsInTheDrawColour)
{
    // The three spellings check that the fill type is read without regard to case.
    for (const char* fill : {"Texture", "texture", "TEXTURE"}) {
        SCOPED_TRACE(fill);
        SetText(QStringLiteral("Fill Type"), QLatin1String(fill));
        Section->SetColor(clNone);
        QImage b = Draw();
        EXPECT_EQ(b.pixel(20, 20), Color32(clTakeoffDefault));
        EXPECT_EQ(b.pixel(10, 50), Color32(clTakeoffDefault));
        Item->SetColor(clLime);
        EXPECT_EQ(Draw().pixel(20, 20), qRgba(0, 255, 0, 255));
        // Removing the property leaves the item without a colour again, as the next spelling
        // expects when it tests the takeoff default.
        Item->Properties()->Delete(QStringLiteral("Color"));
        Section->SetColor(clBlue);
        b = Draw();
        EXPECT_EQ(b.pixel(20, 20), qRgba(0, 0, 255, 255));
    }
}

TEST_F(AreaDrawTest, TextureFillUsesTheAlphaOfTheTransparencyAndMovesWithTheSection)
{
    // A green tile with one red texel at its corner shows where the tiling begins. The texture is
    // set to 4 x 4 below, the size of the picture, so a texel covers one pixel.
    QImage pixels(4, 4, QImage::Format_ARGB32);
    pixels.fill(qRgba(0, 200, 0, 255));
    pixels.setPixel(0, 0, qRgba(255, 0, 0, 255));
    auto picture = NewBitmapGraphic(pixels);
    // The picture belongs to the item while the fill type and the texture size are set on the
    // section, so the section has to look to its item for what it lacks.
    TqvProperty* p = Item->Properties()->New(TqvImageProperty::StaticClass(), "Texture Image", QString());
    p->SetResultValue(GraphicAsVariant(picture));
    SetText(QStringLiteral("Fill Type"), QStringLiteral("Texture"));
    SetNumberValue(QStringLiteral("Texture Width"), 4);
    SetNumberValue(QStringLiteral("Texture Height"), 4);
    struct Case {
        int transparency;
        int alpha;
    } cases[] = {{100, 155}, {0, 255}, {300, 0}, {-20, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transparency);
        Section->SetTransparency(c.transparency);
        const QImage b = Draw();
        // Pixel 21 is 11 past the section's left bound of 10, and 11 modulo 4 is 3, so the probe
        // meets a green texel. The tolerance of 1 allows for rounding when the alpha is applied.
        EXPECT_NEAR(qAlpha(b.pixel(21, 21)), c.alpha, 1);
        EXPECT_EQ(qAlpha(b.pixel(50, 50)), 0) << "the hole";
    }
    // The texture is anchored at the section's top-left bound: the red texel
    // lands at (10, 10) + 4k.
    Section->SetTransparency(0);
    QImage b = Draw();
    EXPECT_EQ(b.pixel(14, 14), qRgba(255, 0, 0, 255));
    EXPECT_EQ(b.pixel(15, 14), qRgba(0, 200, 0, 255));
    // After the move the bound is 11, and 15 - 11 = 4 starts a new tile, so red appears at (15,
    // 15). A texture fixed to the page would not have followed.
    Section->Move(1, 1);
    b = Draw();
    EXPECT_EQ(b.pixel(15, 15), qRgba(255, 0, 0, 255));
}

TEST_F(AreaDrawTest, HatchPatternFillsTheColourThenHatches)
{
    SetText(QStringLiteral("Fill Type"), QStringLiteral("Hatch Pattern"));
    // An empty pattern: the colour only.
    QImage b = Draw();
    EXPECT_EQ(b.pixel(20, 20), qRgba(0, 0, 255, 255));
    EXPECT_EQ(b.pixel(30, 80), qRgba(0, 0, 255, 255));
    // Without a colour anywhere the fill under the hatch is the takeoff
    // default, not white.
    Section->SetColor(clNone);
    b = Draw();
    EXPECT_EQ(b.pixel(20, 20), Color32(clTakeoffDefault));
}

TEST_F(AreaDrawTest, HatchScaleIsThePageScaleTimesThePatternScale)
{
    // Wide enough for lines 96 px apart.
    Section->GetPoints()->Clear();
    for (const TFloatPoint& p : TArrayOfFloatPoint{{2, 2}, {398, 2}, {398, 98}, {2, 98}})
        Section->GetPoints()->New()->SetPoint(p);
    // The hole would cross row 50, where its transparent pixels would be taken for dark hatch
    // lines.
    Cut->Delete();
    // A white fill under black lines gives DarkColumns its contrast.
    Section->SetColor(clWhite);
    SetText(QStringLiteral("Fill Type"), QStringLiteral("Hatch Pattern"));
    SetNumberValue(QStringLiteral("Hatch Pattern Color"), clBlack);
    Page->SetScaleX(48);
    // With a last pattern figure of 1 the spacing is page scale times pattern scale: 48 x 2 = 96
    // and 48 x 0.5 = 24. A pattern scale of 0 leaves the page scale out, so the figure 10 means 10
    // pixels.
    struct Case {
        const char* pattern;
        double scale;
        int spacing;
    } cases[] = {{"90,0,0,0,1", 2, 96}, {"90,0,0,0,10", 0, 10}, {"90,0,0,0,1", 0.5, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        SetText(QStringLiteral("Hatch Pattern"), QLatin1String(c.pattern));
        SetNumberValue(QStringLiteral("Hatch Pattern Scale"), c.scale);
        const QImage b = Draw(400, 100);
        // Columns 6 to 394 keep clear of the outline at 2 and 398.
        const std::vector<int> cols = DarkColumns(b, 50, 6, 394);
        // With fewer than two lines the loop below would compare nothing and pass.
        ASSERT_GE(cols.size(), 2u);
        // A line two pixels wide would also fail here, with a distance of 1 between neighbouring
        // columns.
        for (size_t i = 1; i < cols.size(); ++i)
            EXPECT_EQ(cols[i] - cols[i - 1], c.spacing);
        // The hatch is opaque by default (transparency -1).
        EXPECT_EQ(b.pixel(cols[0], 50), qRgba(0, 0, 0, 255));
    }
}

TEST_F(AreaDrawTest, SelectionRingHighlightAndTheCutOutsEdge)
{
    // Unselected: nothing 2 px outside the outline.
    EXPECT_EQ(qAlpha(Draw().pixel(8, 50)), 0);
    Section->SetSelected(true);
    QImage b = Draw();
    EXPECT_EQ(b.pixel(8, 50), qRgba(255, 0, 0, 255)) << "the red ring grown by 2 px";
    // One white pixel anywhere along the left edge is enough, so the test does not depend on where
    // the dots begin.
    bool white = false;
    for (int y = 12; y < 88; ++y)
        white = white || b.pixel(10, y) == qRgba(255, 255, 255, 255);
    EXPECT_TRUE(white) << "the white dotted line on the outline";
    // Hidden, or while a tool modifies it: the red edge only.
    QImage hidden(100, 100, QImage::Format_ARGB32);
    hidden.fill(0);
    Section->Draw(hidden, {0, 0, 100, 100}, true);
    EXPECT_EQ(qAlpha(hidden.pixel(8, 50)), 0);
    EXPECT_EQ(hidden.pixel(10, 50), qRgba(255, 0, 0, 255));
    Tools.Modifying = Section;
    EXPECT_EQ(qAlpha(Draw().pixel(8, 50)), 0);
    // The modified object is cleared again so that the fixture's tools do not go on pointing to
    // the section.
    Tools.Modifying = nullptr;
    Section->SetSelected(false);

    QImage h(100, 100, QImage::Format_ARGB32);
    h.fill(0);
    Section->DrawHighlight(h, {0, 0, 100, 100});
    EXPECT_EQ(qAlpha(h.pixel(8, 50)), 0) << "not highlighted";
    Section->Highlighted = true;
    Section->DrawHighlight(h, {0, 0, 100, 100});
    // Both probes lie two pixels from an outline: 8 is left of the section's edge at 10, and 38 is
    // left of the cut-out's edge at 40.
    EXPECT_EQ(h.pixel(8, 50), qRgba(0, 0, 255, 255));
    EXPECT_EQ(h.pixel(38, 50), qRgba(0, 0, 255, 255)) << "around the cut-out too";
    EXPECT_EQ(qAlpha(h.pixel(50, 50)), 0);

    QImage c(100, 100, QImage::Format_ARGB32);
    c.fill(0);
    // The cut-out is drawn alone into an empty buffer, so a pixel found here cannot come from the
    // section.
    Cut->Draw(c, {0, 0, 100, 100}, false);
    EXPECT_EQ(c.pixel(40, 50), qRgba(0, 0, 255, 255)) << "the edge in its section's colour";
    EXPECT_EQ(qAlpha(c.pixel(50, 50)), 0) << "a cut-out has no fill";
}

TEST_F(AreaDrawTest, OnlyTheVisiblePartIsMappedIntoTheBuffer)
{
    // The buffer shows the page rectangle (40, 40) - (60, 60), the hole,
    // at five times the size.
    QImage b(100, 100, QImage::Format_ARGB32);
    b.fill(0);
    // The view is 20 page units wide on 100 pixels, so a pixel maps to 30 + pixel / 5. Pixel 20
    // becomes page 34, before the cut-out's edge at 40, and pixel 80 becomes 46, inside it.
    Section->Draw(b, {30, 30, 50, 50}, false);
    EXPECT_EQ(b.pixel(20, 20), qRgba(0, 0, 255, 255)) << "page (34, 34): the ring";
    EXPECT_EQ(qAlpha(b.pixel(80, 80)), 0) << "page (46, 46): the hole";
}

} // namespace
