// Notes: the eight-point box, alignment, sizing to the text, centring on the
// parent, drawing with and without fill and frame, and area labels.
#include "base/qvExceptions.h"
#include "model/qvNumberProperty.h"
#include "pages/qvNote.h"
#include "pages/qvSections.h"
#include "qvAnnotationTestSupport.h"

#include <QFontMetricsF>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvNoteTestFile {

namespace {

// The notes and the expected measurements use the same font; otherwise the sizes compared in the
// auto size test could not agree.
const QString cFont = QStringLiteral("DejaVu Sans");

class NoteTest : public AnnotationFixture
{
protected:
    // Makes a note under the given parent, or under the page itself when none is given, and adds
    // the points one by one. An empty list leaves the note as it was created.
    TqvNote* NewNote(const TArrayOfFloatPoint& APoints, TqvTreeObject* AParent = nullptr)
    {
        auto* n = TqvDrawObject::NewOnPage<TqvNote>(AParent ? AParent : Page, Page);
        // Placed as given, as the recording tool places them.
        n->GetPoints()->UpdatingBox = true;
        for (const auto& p : APoints)
            n->GetPoints()->New()->SetPoint(p);
        // The flag covers only the placing of the points and is cleared before the note is handed
        // to the test.
        n->GetPoints()->UpdatingBox = false;
        n->SetFontName(cFont);
        return n;
    }
    // Sets the text height in pixels, so that the font height does not depend on the page's scale.
    // FindOrNew lets a test call this again to change the height.
    static void SetPixelTextHeight(TqvDrawObject* AObject, double AHeight)
    {
        TqvProperty* p = AObject->Properties()->FindOrNew(QStringLiteral("TextHeight"),
                                                          TqvNumberProperty::StaticClass(), QString());
        p->SetFormula(QString::number(AHeight));
        p->SetUnits(QStringLiteral("px"));
    }
    static TArrayOfFloatPoint Points(TqvDrawObject* AObject)
    {
        TArrayOfFloatPoint r;
        AObject->GetPoints()->GetPoints(r, cAllPointTypes);
        return r;
    }
    // Gives the eight points clockwise from the top left, with corners at even and midpoints at
    // odd indices. Box(10, 20, 110, 70) starts (10, 20), (60, 20), (110, 20), (110, 45) and ends
    // at the left midpoint (10, 45).
    static TArrayOfFloatPoint Box(double L, double T, double R, double B)
    {
        const double mx = (L + R) / 2, my = (T + B) / 2;
        return {{L, T}, {mx, T}, {R, T}, {R, my}, {R, B}, {mx, B}, {L, B}, {L, my}};
    }
    static QFont Font(int APixels)
    {
        QFont f(cFont);
        f.setPixelSize(APixels);
        // Hinting could round the glyph widths, and the box sizes are compared to within 0.01.
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }
};

void ExpectPoints(const TArrayOfFloatPoint& AActual, const TArrayOfFloatPoint& AExpected)
{
    // A fatal assertion leaves only this helper, which is enough to keep the loop from reading
    // past the shorter list; the calling test goes on.
    ASSERT_EQ(AActual.size(), AExpected.size());
    for (size_t i = 0; i < AActual.size(); ++i) {
        EXPECT_NEAR(AActual[i].X, AExpected[i].X, 0.01) << "point " << i;
        EXPECT_NEAR(AActual[i].Y, AExpected[i].Y, 0.01) << "point " << i;
    }
}

}

TEST_F(NoteTest, NewNoteIsAYellowVisibleNoteKeptAsAnEightPointBox)
{
    auto* n = NewNote({});
    EXPECT_EQ(n->Properties()->GetValueString(QStringLiteral("Type"), QString()), QStringLiteral("Note"));
    // 65535 is 0x00FFFF. With red in the lowest byte that is full red and full green without blue,
    // so yellow.
    EXPECT_EQ(n->GetColor(), TColor(65535));
    EXPECT_TRUE(n->GetVisible());
    EXPECT_EQ(n->GetBoxMode(), bm8Point);
    EXPECT_EQ(n->GetBorderColor(), TColor(0));
    EXPECT_EQ(FindQvClass(QStringLiteral("Note")), TqvNote::StaticClass());
    const TRecordOptions r = TqvNote::ClassRecordOptions();
    EXPECT_EQ(r.MinPoints, 8);
    EXPECT_EQ(r.MaxPoints, 4);
    EXPECT_EQ(r.DefaultRecordMode, qvrm8PointBox);
    EXPECT_EQ(r.ToolHint, QStringLiteral("Click Next Note Point"));
    EXPECT_FALSE(r.ShowDimensionHint);
    EXPECT_FALSE(r.RequirePageScaled);
}

TEST_F(NoteTest, RecordedBoxEndsWithEightPointsClockwiseFromTheFirstCorner)
{
    // Recorded as four corners (the far corner is point 2) or as two.
    struct Case { const char* Name; TArrayOfFloatPoint Recorded; } cases[] = {
        {"four corners", {{10, 20}, {110, 20}, {110, 70}, {10, 70}}},
        {"two corners", {{10, 20}, {50, 50}, {60, 60}, {70, 70}, {110, 70}}},
    };
    // Both recordings span the same box. In the first the opposite corner is point 2; in the
    // second it is the last point, (110, 70), and the clicks between do not lie on the box. Each
    // must end as Box(10, 20, 110, 70).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* n = NewNote({});
        // The recording tool places the clicked points as they come.
        n->GetPoints()->UpdatingBox = true;
        for (const auto& p : c.Recorded)
            n->GetPoints()->New()->SetPoint(p);
        n->GetPoints()->UpdatingBox = false;
        bool freed = false;
        n->RecordingDone(freed);
        // RecordingDone reports through its argument whether the note was freed, so this has to be
        // checked before the points are read.
        ASSERT_FALSE(freed);
        ExpectPoints(Points(n), Box(10, 20, 110, 70));
    }
}

TEST_F(NoteTest, AlignmentTextsReadIgnoringCaseAndUnknownReadsAsLeft)
{
    const std::pair<const char*, TqvAlignH> cases[] = {
        {"CENTER", aCenter}, {"right", aRight}, {"Justify", aJustify}, {"middle", aLeft}, {"", aLeft}};
    auto* n = NewNote(Box(0, 0, 100, 50));
    // Before any alignment text has been set, the answer is left as well.
    EXPECT_EQ(n->GetTextAlignment(), aLeft);
    for (const auto& [text, align] : cases) {
        n->Properties()->SetValue(QStringLiteral("TextAlignment"), Value(QString::fromLatin1(text)),
                                  TqvTextProperty::StaticClass());
        EXPECT_EQ(n->GetTextAlignment(), align) << text;
    }
    // The setter stores the alignment as text with a capital first letter, in the same property
    // that the cases above wrote directly.
    n->SetTextAlignment(aCenter);
    EXPECT_EQ(n->Properties()->GetValueString(QStringLiteral("TextAlignment"), QString()), QStringLiteral("Center"));
}

TEST_F(NoteTest, CentredTextSitsInTheMiddleAndLeftTextIsJustified)
{
    const QRectF rect(10, 10, 200, 100);
    const QPainterPath centred = NoteTextOutlines(QStringLiteral("Wall"), cFont, 12, rect, aCenter);
    ASSERT_FALSE(centred.isEmpty());
    // The middle of the rectangle is x = 110. The tolerance allows for the uneven space that a
    // font leaves beside its letters.
    EXPECT_NEAR(centred.boundingRect().center().x(), rect.center().x(), 1.5);
    // Top-aligned: the glyphs start within the first line.
    EXPECT_LT(centred.boundingRect().top(), rect.top() + 12);

    // A wrapped paragraph: left alignment stretches the first line to both
    // edges, as justify does; the last line stays short.
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen");
    const QPainterPath left = NoteTextOutlines(words, cFont, 12, rect, aLeft);
    // Equal paths mean that left and justify place each glyph alike, so checking the left version
    // below covers both.
    EXPECT_EQ(left, NoteTextOutlines(words, cFont, 12, rect, aJustify));
    // Cutting with a band 14 high from the top of the rectangle keeps just the first line of the
    // 12 pixel text, whose edges should then lie near x = 10 and x = 210.
    const QPainterPath firstLine = left.intersected([&] {
        QPainterPath band;
        band.addRect(QRectF(rect.left(), rect.top(), rect.width(), 14));
        return band;
    }());
    EXPECT_NEAR(firstLine.boundingRect().right(), rect.right(), 2);
    EXPECT_NEAR(firstLine.boundingRect().left(), rect.left(), 2);

    // CR LF and CR break lines as LF.
    const QPainterPath lf = NoteTextOutlines(QStringLiteral("a\nb"), cFont, 12, rect, aCenter);
    EXPECT_EQ(NoteTextOutlines(QStringLiteral("a\r\nb"), cFont, 12, rect, aCenter), lf);
    EXPECT_EQ(NoteTextOutlines(QStringLiteral("a\rb"), cFont, 12, rect, aCenter), lf);
    // A height above the 12 pixel font size shows that the two letters stand on separate lines.
    EXPECT_GT(lf.boundingRect().height(), 12);
}

TEST_F(NoteTest, AutoSizeFitsTheWidestLinePlusTheBorder)
{
    // The starting box, 20 by 10, is too small for the text. Its top left corner (20, 30) must
    // stay put while the other sides move.
    auto* n = NewNote(Box(20, 30, 40, 40));
    SetPixelTextHeight(n, 12);
    EXPECT_EQ(n->FontHeight(), 12);
    // The border is a quarter of the font height: 12 / 4 = 3.
    EXPECT_DOUBLE_EQ(n->BorderWidth(), 3);
    n->SetText(QStringLiteral("Short\r\nThe longest line"));
    n->SetAutoSize(true);
    QImage buffer = WhiteBuffer();
    n->Draw(buffer, View(300), true);
    const QFontMetricsF m(Font(12));
    const double textWidth = m.horizontalAdvance(QStringLiteral("The longest line"));
    const double lineHeight = m.height() + m.leading();
    // The 6 in both directions is the border of 3 on two sides. The width follows the longer line
    // and the height counts two lines, so the CR LF in the text has to act as one break.
    ExpectPoints(Points(n), Box(20, 30, 20 + textWidth + 2 + 6, 30 + 2 * lineHeight + 1 + 6));

    // Scaled units: font height and border follow the page's vertical scale.
    Page->SetScaleX(10);
    Page->SetScaleY(10);
    // 1.25 units at a scale of 10 make 12.5 pixels. The font height is rounded to 13, while the
    // border is taken from the unrounded value: 12.5 / 4 = 3.125.
    n->SetTextHeight(1.25);
    // Clears the "px" that SetPixelTextHeight stored, since with it the height would still be read
    // as pixels.
    n->Properties()->ByName(QStringLiteral("TextHeight"))->SetUnits(QString());
    EXPECT_EQ(n->FontHeight(), 13);
    EXPECT_DOUBLE_EQ(n->BorderWidth(), 12.5 / 4);
}

TEST_F(NoteTest, AutoCentredOnTheParentUntilDraggedByHand)
{
    auto* section = NewSection(Item, Square(100, 100, 100));
    auto* n = NewNote(Box(0, 0, 40, 20), section);
    n->SetAutoCenter(true);
    QImage buffer = WhiteBuffer();
    n->Draw(buffer, View(300), true);
    // The note keeps its size of 40 by 20 and its middle goes to that of the section, (150, 150):
    // left is 150 - 20 = 130 and top is 150 - 10 = 140.
    ExpectPoints(Points(n), Box(130, 140, 170, 160));

    // The user drags it 50 to the right.
    n->AllowMove = true;
    n->SetOrigins({150, 150});
    n->AdjustMovePosition({200, 150});
    // The drag has to switch centring off, or the next Draw would pull the note back to the middle
    // of the section.
    EXPECT_FALSE(n->GetAutoCenter());
    n->Draw(buffer, View(300), true);
    ExpectPoints(Points(n), Box(180, 140, 220, 160));
}

TEST_F(NoteTest, WithoutFillAndFrameOnlyTheTextIsDrawn)
{
    auto* n = NewNote(Box(50, 50, 250, 150));
    SetPixelTextHeight(n, 20);
    n->SetText(QStringLiteral("Hi"));
    // At zero transparency the fill covers the white buffer completely, so the pixel check can ask
    // for pure yellow.
    n->SetTransparency(0);
    QImage framed = WhiteBuffer();
    n->Draw(framed, View(300), true);
    // (200, 120) lies inside the box, well away from the short text at the top left; (150, 50)
    // lies on the top edge.
    EXPECT_EQ(framed.pixel(200, 120), qRgb(255, 255, 0));     // the fill
    EXPECT_EQ(framed.pixel(150, 50), qRgb(0, 0, 0));          // the frame

    n->SetColor(clNone);
    n->SetBorderColor(clNone);
    QImage bare = WhiteBuffer();
    n->Draw(bare, View(300), true);
    // The two points checked before, then one on the left edge and one just inside the bottom
    // right corner.
    for (QPoint p : {QPoint(200, 120), QPoint(150, 50), QPoint(50, 100), QPoint(249, 149)})
        EXPECT_TRUE(IsWhite(bare, p.x(), p.y())) << p.x() << "," << p.y();
    // The text, top left inside the border, is there.
    int dark = 0;
    // A 20 pixel text has a border of 5, so it starts near (55, 55). Counting dark pixels in that
    // area avoids depending on the exact shape of the glyphs.
    for (int y = 55; y < 80; ++y)
        for (int x = 55; x < 90; ++x)
            dark += qGray(bare.pixel(x, y)) < 128;
    EXPECT_GT(dark, 10);
}

// The text's outlines are kept between drawings: each change that shapes
// them must show at the next drawing.
TEST_F(NoteTest, EachChangeToTheTextShowsAtTheNextDrawing)
{
    auto* n = NewNote(Box(50, 50, 250, 150));
    SetPixelTextHeight(n, 20);
    n->SetText(QStringLiteral("Hi"));
    // With neither fill nor frame, a difference between two drawings can come only from the text,
    // also when the box moves.
    n->SetColor(clNone);
    n->SetBorderColor(clNone);
    auto draw = [&] {
        QImage b = WhiteBuffer();
        n->Draw(b, View(300), true);
        return b;
    };
    QImage last = draw();
    // Shows that drawing is repeatable, so that a difference found below is due to the change and
    // not to chance.
    EXPECT_EQ(draw(), last); // drawn again unchanged
    // The changes act on the same note and add up, so each drawing is compared with the one just
    // before it and not with the first.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"text", [&] { n->SetText(QStringLiteral("Hello there")); }},
        {"height", [&] { SetPixelTextHeight(n, 30); }},
        {"alignment", [&] { n->Properties()->SetValue(QStringLiteral("TextAlignment"), Value(QStringLiteral("right"))); }},
        {"box", [&] { n->GetPoints()->UpdateAs8PointBox(FloatRect(60, 70, 260, 170)); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const QImage now = draw();
        EXPECT_NE(now, last);
        last = now;
    }
}

// Whether an object is a section label is read from a cache of its type:
// each change of the type must show at the next question.
TEST_F(NoteTest, ASectionLabelIsKnownByItsCurrentType)
{
    auto* n = NewNote(Box(50, 50, 250, 150));
    const struct
    {
        const char* Type;
        bool Label;
    } cases[] = {{"Note", false}, {"Area Label", true}, {"Wall", false}, {"subtract area label", true},
                 {"Label", true}, {"Labels", false}};
    // One note goes through all rows, so a stale cached answer fails wherever the expected value
    // flips, as from "Area Label" to "Wall". The lower case row shows that case is ignored, and
    // "Labels" that a mere beginning does not match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        n->Properties()->SetValue(QStringLiteral("Type"), Value(QString::fromLatin1(c.Type)));
        EXPECT_EQ(IsSectionLabel(n), c.Label);
    }
}

TEST_F(NoteTest, HitInsideTheBoxOnlyAndHighlightedInBlue)
{
    auto* n = NewNote(Box(50, 50, 150, 100));
    EXPECT_TRUE(n->HitTest({100, 75}, 1));
    // Ten units beyond the right edge at x = 150, far outside the tolerance of 1.
    EXPECT_FALSE(n->HitTest({160, 75}, 1));
    // A note that has only its four corners is not hit, even at its middle; the test needs the
    // full eight-point box.
    EXPECT_FALSE(NewNote({{0, 0}, {10, 0}, {10, 10}, {0, 10}})->HitTest({5, 5}, 1));

    QImage buffer = WhiteBuffer();
    n->DrawHighlight(buffer, View(300));
    // DrawHighlight paints nothing until Highlighted is set.
    EXPECT_TRUE(IsWhite(buffer, 100, 75));
    n->Highlighted = true;
    n->DrawHighlight(buffer, View(300));
    EXPECT_EQ(buffer.pixel(100, 75), qRgb(0, 0, 255));
    // The highlight reaches a little past the box: one pixel outside its corner is still blue,
    // three pixels outside is not.
    EXPECT_EQ(buffer.pixel(49, 49), qRgb(0, 0, 255));
    EXPECT_TRUE(IsWhite(buffer, 47, 47));
}

TEST_F(NoteTest, SectionLabelIsAVisibleEightPointNoteThatLaterCallsShowAndHide)
{
    auto* area = NewSection(Item, Square(10, 10, 80));
    // A cut-out inside another section, which should get the subtracting kind of label.
    auto* cut = NewCutOut(NewSection(Item, Square(200, 10, 80)), Square(210, 20, 20));
    const std::pair<TqvSection*, const char*> cases[] = {{area, "Area Label"}, {cut, "Subtract Area Label"}};
    for (const auto& [section, type] : cases) {
        SCOPED_TRACE(type);
        // No label exists yet, which counts as not visible. The first call that shows the labels
        // creates one.
        EXPECT_FALSE(section->GetLabelsVisible());
        section->SetLabelsVisible(true);
        // Also guards the call of front() in the next line, which must not be made on an empty
        // list.
        ASSERT_EQ(section->Items()->Count(), 1);
        auto* label = dynamic_cast<TqvNote*>(section->Items()->List().front());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->GetName(), QStringLiteral("Label"));
        EXPECT_EQ(label->Properties()->GetValueString(QStringLiteral("Type"), QString()), QString::fromLatin1(type));
        EXPECT_TRUE(label->GetVisible());
        EXPECT_EQ(label->GetPoints()->Count(), 8);
        EXPECT_EQ(label->GetPage(), Page);
        EXPECT_TRUE(section->GetLabelsVisible());

        // The label made is the section's label from then on: no second one.
        section->SetLabelsVisible(true);
        EXPECT_EQ(section->Items()->Count(), 1);
        // Hiding only switches the label's visibility; the object stays among the section's items,
        // so the count remains 1.
        section->SetLabelsVisible(false);
        EXPECT_FALSE(label->GetVisible());
        EXPECT_FALSE(section->GetLabelsVisible());
        EXPECT_EQ(section->Items()->Count(), 1);
        // The item shows its sections with their labels.
        Item->SetSectionsVisible(true);
        EXPECT_TRUE(label->GetVisible());

        // The full box takes no ninth point and stays whole.
        EXPECT_THROW(label->GetPoints()->New(), EqvException);
        EXPECT_EQ(label->GetPoints()->Count(), 8);
    }
}

} // namespace qvNoteTestFile
