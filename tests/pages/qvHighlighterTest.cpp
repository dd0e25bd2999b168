/*
 * Checks the highlighter annotation, which either strokes its points with a wide round pen or
 * fills them as a closed polygon. The mode is kept as text in a property: creation and a change of
 * record mode write it, and Mode() reads it back, so the tests go through both ways. The fixture
 * sets a page scale of 48, on which the pen widths in the drawing and hit tests rest. Draw and
 * HitTest are checked against the same shapes, so that what is seen is also what can be hit.
 */
#include "model/qvPropertyKinds.h"
#include "model/qvTextProperty.h"
#include "pages/qvHighlighter.h"
#include "qvAnnotationTestSupport.h"

namespace {

class HighlighterTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first, since the next step already uses Page.
        AnnotationFixture::SetUp();
        // 48 image pixels per unit.
        Page->SetScaleX(48);
    }
    // Makes a highlighter half a unit wide, 24 pixels at the scale from SetUp, unless told
    // otherwise. A null AWidth skips the property altogether, which is how the case of a missing
    // width is made; a width of "0" still creates it.
    TqvHighlighter* NewHighlighter(const TArrayOfFloatPoint& APoints, const char* AWidth = "0.5",
                                   const char* AUnits = "")
    {
        auto* h = NewObject<TqvHighlighter>(APoints);
        if (AWidth) {
            TqvProperty* p = h->Properties()->FindOrNew(QStringLiteral("Line Width"), TqvNumberProperty::StaticClass(),
                                                        QString());
            p->SetFormula(QString::fromLatin1(AWidth));
            p->SetUnits(QString::fromLatin1(AUnits));
        }
        // Opaque, so that coloured pixels are plain to see.
        h->SetTransparency(0);
        return h;
    }
    // Reads the stored text rather than Mode(), so a missing property shows up as an empty string
    // and not as the mode it would fall back to.
    QString ModeText(TqvHighlighter* H)
    {
        return H->Properties()->GetValueString(QStringLiteral("Highlighter Mode"), QString());
    }
};

}

TEST_F(HighlighterTest, ModeTextsAreReadBySound)
{
    // Case and outer spaces do not count, and Lyne passes for Line as Solide does for Solid. Text
    // that sounds like neither, such as Fill, Sound, 42 or nothing at all, falls back to hmLine
    // instead of failing.
    const struct
    {
        const char* Text;
        TqvHighlighterMode Mode;
    } cases[] = {
        {"Line", hmLine}, {"line", hmLine}, {"LINE", hmLine}, {"Lyne", hmLine},   {"Solid", hmSolid},
        {"solid", hmSolid}, {"Solide", hmSolid}, {"Fill", hmLine}, {"", hmLine}, {"Sound", hmLine},
        {"  solid ", hmSolid}, {"42", hmLine},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToHighlighterMode(QString::fromLatin1(c.Text)), c.Mode) << c.Text;
    EXPECT_EQ(HighlighterModeToString(hmLine), QStringLiteral("Line"));
    EXPECT_EQ(HighlighterModeToString(hmSolid), QStringLiteral("Solid"));
}

TEST_F(HighlighterTest, NewHighlighterTakesColourAndModeFromTheSettings)
{
    TqvHighlighter* h = NewObject<TqvHighlighter>();
    EXPECT_EQ(h->Properties()->GetValueString(QStringLiteral("Type"), QString()), QStringLiteral("Highlighter"));
    EXPECT_EQ(h->GetColor(), clYellow);
    EXPECT_EQ(ModeText(h), QStringLiteral("Line"));
    EXPECT_EQ(h->Mode(), hmLine);
    EXPECT_FALSE(h->GetClosed());
    EXPECT_EQ(h->MouseHintText(), QString());
    const TRecordOptions r = h->GetRecordOptions();
    EXPECT_EQ(r.MaxPoints, 2);
    EXPECT_TRUE(r.AllowFreehand && r.ImmediateFreehand && r.DoneOnFreehandUp);
    EXPECT_FALSE(r.AllowRecordMorePoints || r.AllowSnapping || r.RequirePageScaled);
    EXPECT_EQ(r.Cursor, 17);
    EXPECT_EQ(r.ToolHint, QStringLiteral("Highlighter"));
    EXPECT_EQ(r.ToolHintFreehand, QStringLiteral("Highlighter"));

    // The record mode is stored under the class name. A box mode there makes a new highlighter
    // Solid and closed, so both settings are checked on an object made after they were stored.
    SetSetting(QStringLiteral("Highlighter Color"), Value(int32_t(clLime)), TqvColorProperty::StaticClass());
    SetSetting(QStringLiteral("RecordMode TqvHighlighter"), Value(int32_t(qvrmBox)));
    h = NewObject<TqvHighlighter>();
    EXPECT_EQ(h->GetColor(), clLime);
    EXPECT_EQ(ModeText(h), QStringLiteral("Solid"));
    EXPECT_TRUE(h->GetClosed());
}

TEST_F(HighlighterTest, ModeFollowsTheRecordModeAndTheStoredText)
{
    TqvHighlighter* h = NewObject<TqvHighlighter>();
    // A new highlighter starts as Line, so each step changes the mode left by the one before, and
    // a call that did nothing would fail.
    const struct
    {
        TqvRecordMode Record;
        const char* Text;
        bool Closed;
    } steps[] = {{qvrmBox, "Solid", true}, {qvrmPointToPoint, "Line", false}, {qvrm8PointBox, "Solid", true}};
    for (const auto& s : steps) {
        h->RecordingModeChanged(s.Record);
        EXPECT_EQ(ModeText(h), QString::fromLatin1(s.Text));
        EXPECT_EQ(h->GetClosed(), s.Closed);
    }
    // The last record mode above left a closed box. Fill, Lyne and the empty text must still read
    // as Line, so the stored text decides and not the record mode.
    for (const char* text : {"Solide", "Fill", "Lyne", "solid", ""}) {
        h->Properties()->SetValue(QStringLiteral("Highlighter Mode"), Value(QString::fromLatin1(text)),
                                  TqvTextProperty::StaticClass());
        // The expected mode comes from StringToHighlighterMode itself, so this checks only that
        // Mode() reads the property by the same rules; what each text means is fixed in
        // ModeTextsAreReadBySound.
        EXPECT_EQ(h->Mode(), StringToHighlighterMode(QString::fromLatin1(text))) << text;
    }
}

TEST_F(HighlighterTest, PenWidthInImagePixels)
{
    const struct
    {
        const char* Name;
        const char* Width;
        const char* Units;
        double ScaleX;
        // Width times page scale, as in 0.5 * 48 = 24, unless the units are px, where 2 stays 2. A
        // width that is missing, zero or negative is taken as 1, giving 48. A page scale of 0 is
        // not multiplied in, so 0.5 stays 0.5 instead of becoming 0.
        double Pixels;
    } cases[] = {
        {"half a unit at 48 px per unit", "0.5", "", 48, 24},
        {"scale units named", "0.5", "FT", 48, 24},
        {"pixels", "2", "px", 48, 2},
        {"pixels in capitals", "2", "PX", 48, 2},
        {"zero counts as one unit", "0", "", 48, 48},
        {"negative counts as one unit", "-3", "", 48, 48},
        {"missing counts as one unit", nullptr, "", 48, 48},
        {"unscaled page", "0.5", "", 0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Page->SetScaleX(c.ScaleX);
        EXPECT_DOUBLE_EQ(NewHighlighter({}, c.Width, c.Units)->PenWidth(), c.Pixels);
    }
}

TEST_F(HighlighterTest, LineModeDrawsARoundStrokeOfThePenWidth)
{
    TqvHighlighter* h = NewHighlighter({{100, 150}, {200, 150}});
    for (double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        // The view stays the same while the buffer grows, so the second round draws everything at
        // twice the size.
        QImage buffer = WhiteBuffer(int(300 * zoom));
        h->Draw(buffer, View(300), false);
        // Takes image coordinates and scales them to the buffer, so the same checks serve both
        // zooms; true means inked.
        auto at = [&](double x, double y) { return !IsWhite(buffer, int(x * zoom), int(y * zoom)); };
        // 24 image pixels wide: 12 either side of the line.
        EXPECT_TRUE(at(150, 150 + 11));
        EXPECT_TRUE(at(150, 150 - 11));
        EXPECT_FALSE(at(150, 150 + 13));
        EXPECT_FALSE(at(150, 150 - 13));
        // Round ends: the corner of a square end stays white.
        EXPECT_TRUE(at(200 + 10, 150));
        // (11, 11) from the end point is about 15.6 away, beyond the radius of 12, though a square
        // end would cover it.
        EXPECT_FALSE(at(200 + 11, 150 + 11));
        EXPECT_EQ(buffer.pixel(int(150 * zoom), int(150 * zoom)), qRgb(255, 255, 0));
    }
    EXPECT_TRUE(h->HitTest({150, 150 + 11}, 1));
    EXPECT_FALSE(h->HitTest({150, 150 + 13}, 1));
    EXPECT_TRUE(h->HitTest({210, 150}, 1));
    // (9, 9) from the end point is about 12.7 away, just past the radius, so hits follow the round
    // end too.
    EXPECT_FALSE(h->HitTest({209, 159}, 1));

    // In pixels, 2 wide.
    TqvHighlighter* thin = NewHighlighter({{100, 250}, {200, 250}}, "2", "px");
    QImage buffer = WhiteBuffer();
    thin->Draw(buffer, View(300), false);
    EXPECT_FALSE(IsWhite(buffer, 150, 250));
    // The pen reaches 1 pixel either side of y 250, so 3 away is clear of it even if the edge is
    // softened.
    EXPECT_TRUE(IsWhite(buffer, 150, 253));
    EXPECT_TRUE(IsWhite(buffer, 150, 247));
}

TEST_F(HighlighterTest, OneClickLeavesARoundDot)
{
    TqvHighlighter* h = NewHighlighter({{150, 150}});
    QImage buffer = WhiteBuffer();
    h->Draw(buffer, View(300), false);
    EXPECT_FALSE(IsWhite(buffer, 150, 150));
    // About 11.3 from the centre, just within the radius of 12.
    EXPECT_FALSE(IsWhite(buffer, 150 + 8, 150 + 8));
    // A square dot would reach its corners.
    EXPECT_TRUE(IsWhite(buffer, 150 + 11, 150 + 11));
    EXPECT_TRUE(IsWhite(buffer, 150 - 11, 150 - 11));
    // (7, 7) is about 9.9 from the centre and (10, 10) about 14.1, so the two points lie either
    // side of the radius.
    EXPECT_TRUE(h->HitTest({150 + 7, 150 + 7}, 1));
    EXPECT_FALSE(h->HitTest({150 + 10, 150 + 10}, 1));
}

TEST_F(HighlighterTest, SolidModeFillsThePolygonAndIsHitInsideOnly)
{
    TqvHighlighter* h = NewHighlighter(Square(100, 100, 100));
    // Box recording switches the mode to Solid; it has to come before Draw, or the points would be
    // stroked instead of filled.
    h->RecordingModeChanged(qvrmBox);
    QImage buffer = WhiteBuffer();
    h->Draw(buffer, View(300), false);
    EXPECT_EQ(buffer.pixel(150, 150), qRgb(255, 255, 0));
    EXPECT_EQ(buffer.pixel(101, 101), qRgb(255, 255, 0));
    // Solid adds no pen width: a stroke 24 wide would reach 12 past an edge it follows, while
    // these points lie only about 2 outside.
    EXPECT_TRUE(IsWhite(buffer, 98, 150));
    EXPECT_TRUE(IsWhite(buffer, 150, 202));
    EXPECT_TRUE(h->HitTest({150, 150}, 1));
    EXPECT_FALSE(h->HitTest({90, 150}, 1));
    EXPECT_FALSE(h->HitTest({150, 205}, 1));

    // The alternate rule: where a crossing polygon overlaps itself is outside.
    TqvHighlighter* star = NewHighlighter({{50, 0}, {80, 100}, {0, 35}, {100, 35}, {20, 100}});
    star->RecordingModeChanged(qvrmBox);
    // A ray to the right from (50, 50) crosses two edges, at x 65 and about 81.5, an even count
    // and so outside. From (50, 20) it crosses one, at x 56, and is inside.
    EXPECT_FALSE(star->HitTest({50, 50}, 1));
    EXPECT_TRUE(star->HitTest({50, 20}, 1));

    // Far outside the view the polygon is cut and still fills what is seen.
    TqvHighlighter* huge = NewHighlighter({{-1e7, -1e7}, {1e7, -1e7}, {1e7, 1e7}, {-1e7, 1e7}});
    huge->RecordingModeChanged(qvrmBox);
    buffer = WhiteBuffer();
    huge->Draw(buffer, View(300), false);
    // Opposite corners of the buffer, so the cut polygon must still cover the view from end to
    // end.
    EXPECT_EQ(buffer.pixel(0, 0), qRgb(255, 255, 0));
    EXPECT_EQ(buffer.pixel(299, 299), qRgb(255, 255, 0));
}
