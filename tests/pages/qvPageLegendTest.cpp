// The page legend: its box (default place, growth by whole rows about its
// anchor, turns), the rows it lists and their layout, and what it paints.
#include "model/qvCheckBoxProperty.h"
#include "model/qvItems.h"
#include "model/qvImageProperty.h"
#include "model/qvTextProperty.h"
#include "pages/qvCount.h"
#include "pages/qvPageLegend.h"
#include "pages/qvRasterGraphic.h"
#include "qvAnnotationTestSupport.h"

#include <cmath>

namespace {

// Sets up a page with an opaque yellow legend and an empty takeoff folder, then checks the
// legend's box, its rows, their layout and the painted pixels. Tests add items with a section on
// the page, set the box by hand and then either ask for the layout or draw into a white buffer.
// Drawing also changes the legend: it places a new box, grows it for added rows and sets it
// upright after a quarter turn. Tests of those changes therefore draw before they read the box,
// and the order of adding, setting and drawing matters.
class LegendTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        // The lambda captures the fixture and reads Root at each call, so it stays right when a
        // test runs SetUp again.
        TreeHooks().Job = [this] { return Root; };
        Takeoff = TqvTreeObject::New<TqvFolder>(Root, false, QString(), QStringLiteral("Takeoff"));
        Page->SetLegendVisible(true);
        Legend = dynamic_cast<TqvPageLegend*>(Page->Items()->ByName("Legend"));
        ASSERT_NE(Legend, nullptr);
        Legend->SetColor(clYellow);
        // With no transparency the background is exactly the yellow that the pixel checks compare
        // with.
        Legend->SetTransparency(0);
    }
    // An area item with one section on the page whose quantity is ATakeoff.
    TqvArea* AddItem(const QString& AName, double ATakeoff = 0, TColor AColor = clLime)
    {
        auto* item = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), AName);
        item->SetColor(AColor);
        // An opaque item colour lets the swatch's pixels be compared exactly.
        item->Properties()->SetValue(QStringLiteral("Transparency"), Value(0), TqvNumberProperty::StaticClass());
        // The units are set on the item's property while the number is set on its section; a
        // legend value such as "1,234.5 SQ FT" shows both.
        TqvProperty* t = item->Properties()->FindOrNew(QStringLiteral("Takeoff"), TqvNumberProperty::StaticClass(), QString());
        t->SetUnits(QStringLiteral("SQ FT"));
        auto* s = NewSection(item, Square(10, 10, 10));
        // QString::number keeps six significant digits by default, so 1234.5 passes whole but a
        // longer quantity would be rounded.
        SetNumber(s, QStringLiteral("Takeoff"), QString::number(ATakeoff));
        return item;
    }
    void SetBox(const TFloatRect& ABox) { Legend->GetPoints()->UpdateAs8PointBox(ABox); }
    TFloatRect Box() const
    {
        // Points 0 and 4 of the eight are opposite corners, top left and bottom right while the
        // box is upright. The list needs at least five points here.
        TqvPointList* pts = Legend->GetPoints();
        return FloatRect(pts->Items(0)->Point(), pts->Items(4)->Point());
    }
    // Draws the legend into a white buffer showing image pixels 1:1.
    QImage Draw(bool AHideSelection = false, int ASize = 400)
    {
        QImage b = WhiteBuffer(ASize);
        Legend->Draw(b, View(ASize), AHideSelection);
        return b;
    }
    QList<TqvTakeoffItem*> Items()
    {
        QList<TqvTakeoffItem*> r;
        EXPECT_TRUE(Legend->LegendItems(r));
        return r;
    }
    // Works from the box as it stands and the items listed at this moment, so it has to be called
    // again after a change to either.
    TqvLegendLayout Layout(int ASize = 400)
    {
        QImage b = WhiteBuffer(ASize);
        return Legend->ComputeLayout(b, View(ASize), Items());
    }
    static QStringList Names(const QList<TqvTakeoffItem*>& AItems)
    {
        QStringList r;
        for (TqvTakeoffItem* i : AItems)
            r << i->GetName();
        return r;
    }

    // Both objects belong to the tree and are not freed by the fixture. A test that deletes one
    // itself clears the pointer.
    TqvFolder* Takeoff = nullptr;
    TqvPageLegend* Legend = nullptr;
};

}

TEST_F(LegendTest, MadeByThePageAsABoxOfEightPoints)
{
    EXPECT_EQ(FindQvClass("PageLegend"), TqvPageLegend::StaticClass());
    EXPECT_EQ(Legend->GetName(), "Legend");
    EXPECT_EQ(Legend->Properties()->GetValueString("Type", ""), "Legend");
    EXPECT_EQ(Legend->GetPoints()->Count(), 8);
    // The box starts with all its edges at -1; the first drawing gives it a real place.
    EXPECT_EQ(Box(), FloatRect(-1, -1, -1, -1));
    EXPECT_EQ(Legend->GetBoxMode(), bm8Point);
    const TRecordOptions r = Legend->ClassRecordOptionsOf();
    // Equal minimum and maximum fix the legend at eight points, and the empty set of record modes
    // below means that it is not recorded by hand.
    EXPECT_EQ(r.MinPoints, 8);
    EXPECT_EQ(r.MaxPoints, 8);
    EXPECT_FALSE(r.AllowRecordMorePoints || r.RequirePageScaled || r.DrawPotentialLastPointLine || r.AllowArcs);
    EXPECT_EQ(r.RecordModesAllowed, TqvRecordModes{});
    EXPECT_EQ(r.MaxPointsAction, mpDone);
    // The default follows the setting at the time of the call, even for a legend that already
    // exists.
    SetSetting("DefaultLegendTransparency", Value(77));
    EXPECT_EQ(Legend->DefaultTransparencyOf(), 77);
}

TEST_F(LegendTest, FirstDrawingPlacesTheBoxAtTheBottomLeft)
{
    Page->ImageSizeChanged(800, 400);
    AddItem("A");
    AddItem("B");
    // On the 800 x 400 page the width is 800 / 4 = 200 and the height 400 / 40 * (2 + 1) = 30, so
    // the top lies at 400 - 30 = 370.
    Draw();
    // A quarter of the width, a fortieth of the height for each row and one more.
    EXPECT_EQ(Box(), FloatRect(0, 370, 200, 400));
    EXPECT_EQ(Legend->CountLastTime, 2);
    // Height over rows over 4, here 3.75, which a double holds exactly.
    EXPECT_DOUBLE_EQ(Legend->BorderWidthLastTime, 30.0 / 2 / 4);
}

TEST_F(LegendTest, PageWithoutTakeoffDrawsBackgroundAndFrameOnly)
{
    // Set by hand, so that the drawing keeps this place and the pixel positions below are known.
    SetBox(FloatRect(50, 50, 250, 150));
    QImage b = Draw();
    EXPECT_EQ(b.pixel(50, 50), 0xFF000000u);
    // The right and bottom edges are exclusive: the box to 250 and 150 has its last frame pixels
    // at 249 and 149, and 250 is white again.
    EXPECT_EQ(b.pixel(249, 149), 0xFF000000u);
    EXPECT_EQ(b.pixel(51, 51), qRgb(255, 255, 0));
    EXPECT_EQ(b.pixel(150, 100), qRgb(255, 255, 0));
    EXPECT_TRUE(IsWhite(b, 49, 100));
    EXPECT_TRUE(IsWhite(b, 250, 100));
    EXPECT_EQ(Legend->CountLastTime, 0);

    // Selected: a red frame under a dotted white one, unless selection is hidden.
    Legend->SetSelected(true);
    b = Draw();
    // Counts the colours down the left edge's 100 pixels. The dots' exact positions are left open;
    // only a fair share of red and white is asked for, and no black.
    int red = 0, white = 0, black = 0;
    for (int y = 50; y < 150; ++y) {
        red += b.pixel(50, y) == 0xFFFF0000u;
        white += b.pixel(50, y) == 0xFFFFFFFFu;
        black += b.pixel(50, y) == 0xFF000000u;
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 20);
    EXPECT_EQ(black, 0);
    EXPECT_EQ(Draw(true).pixel(50, 100), 0xFF000000u);

    // Without a "Takeoff" folder nothing is drawn at all.
    delete Takeoff;
    // Cleared because the folder was deleted by hand and the pointer would dangle.
    Takeoff = nullptr;
    // The box is still in place, so a white centre shows that even the background was left out.
    EXPECT_TRUE(IsWhite(Draw(), 150, 100));
}

TEST_F(LegendTest, RowsAreTheItemsWithVisibleSectionsOrderedByTheirPageIndex)
{
    TqvArea* a = AddItem("A");
    AddItem("B");
    TqvArea* c = AddItem("C");
    TqvArea* d = AddItem("D");
    // A second section does not list an item twice; a hidden one lists nothing.
    NewSection(a, Square(40, 40, 5));
    // Its only section is hidden, so the item must get no row although it is in the takeoff
    // folder.
    auto* hidden = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), "Hidden");
    NewSection(hidden, Square(50, 50, 5))->SetVisible(false);
    // An item whose sections are on another page is not listed.
    auto* other = TqvTreeObject::New<TqvPage>(Root, false, QString(), "Page 2");
    auto* elsewhere = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), "Elsewhere");
    NewSection(elsewhere, Square(10, 10, 5), other);

    // Without order indexes: draw-list order.
    QStringList drawOrder;
    // The expected order is read from the page's own draw list, taking each item at its first
    // visible section, so the test does not depend on how that list is sorted.
    for (TqvDrawObject* o : Page->GetDrawList()->List())
        if (auto* s = dynamic_cast<TqvSection*>(o); s && s->GetVisible() && !drawOrder.contains(s->ParentTakeoffItem()->GetName()))
            drawOrder << s->ParentTakeoffItem()->GetName();
    EXPECT_EQ(Names(Items()), drawOrder);

    // The key holds the page's GUID, so one item can have a different place in the legend of each
    // page.
    const QString key = "OrderIndex_" + Page->GetGUID();
    SetNumber(c, key, "1");
    SetNumber(a, key, "2");
    // An index for another page does not count.
    SetNumber(d, "OrderIndex_{other}", "0");
    // Items with an index for this page come first, by number; B and D follow in draw order.
    QStringList expected{"C", "A"};
    for (const QString& n : drawOrder)
        if (!expected.contains(n))
            expected << n;
    EXPECT_EQ(Names(Items()), expected);
}

TEST_F(LegendTest, RowLayout)
{
    SetSetting("Show Values In Legend", Value(true), TqvCheckBoxProperty::StaticClass());
    AddItem("First", 1234.5);
    AddItem("Second item with a name far too long for its row", 2);
    SetBox(FloatRect(100, 100, 300, 180));
    // Box 80 high for two rows: border 10, rows 30.
    TqvLegendLayout l = Layout();
    EXPECT_EQ(l.Box, Rect(100, 100, 300, 180));
    EXPECT_DOUBLE_EQ(l.Border, 10);
    EXPECT_DOUBLE_EQ(l.RowHeight, 30);
    // The box less the border of 10 on every side; its 60 pixels of height are the two rows of 30.
    EXPECT_EQ(l.Inner, Rect(110, 110, 290, 170));
    EXPECT_EQ(l.FontHeight, 30);
    EXPECT_EQ(l.ValueFontHeight, 22);
    ASSERT_EQ(l.Rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const TqvLegendRow& r = l.Rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Row, Rect(110, 110 + 30 * i, 290, 140 + 30 * i));
        // The swatch: the row's last 30 pixels shrunk by 2.
        EXPECT_EQ(r.Swatch, Rect(262, 112 + 30 * i, 288, 138 + 30 * i));
        EXPECT_FALSE(r.CountSymbol);
        EXPECT_EQ(r.ValueRect.Right, 260);
        // The name ends where the value begins. That edge has no fixed number here because it is
        // compared with the value's own rectangle.
        EXPECT_EQ(r.NameRect, Rect(110, r.Row.Top, r.ValueRect.Left, r.Row.Bottom));
        EXPECT_TRUE(RectEmpty(r.Icon));
    }
    // The row is found by name, since nothing here fixes the order of the two items.
    const QString first = l.Rows[0].Item->GetName() == "First" ? l.Rows[0].ValueText : l.Rows[1].ValueText;
    EXPECT_EQ(first, "1,234.5 SQ FT");
    // In a wide box the short name stands whole and the long one is cut.
    SetBox(FloatRect(0, 100, 390, 180));
    // The box is now 390 wide and no longer 200, while its height and so its rows and fonts stay
    // the same. U+2026 is the ellipsis, and a size above 3 shows that part of the name is left
    // before it.
    for (const TqvLegendRow& r : Layout().Rows) {
        if (r.Item->GetName() == "First")
            EXPECT_EQ(r.NameText, "First");
        else
            EXPECT_TRUE(r.NameText.size() > 3 && r.NameText.endsWith(QChar(0x2026))) << r.NameText.toStdString();
    }
    // Back to the first box, because the 262 checked below belongs to its right edge at 300.
    SetBox(FloatRect(100, 100, 300, 180));

    // Values off: the name takes the row up to the swatch.
    SetSetting("Show Values In Legend", Value(false), TqvCheckBoxProperty::StaticClass());
    l = Layout();
    for (const TqvLegendRow& r : l.Rows) {
        EXPECT_TRUE(r.ValueText.isEmpty());
        // The name ends 2 short of the swatch, at 260, where the value ended before.
        EXPECT_EQ(r.NameRect.Right, 262 - 2);
    }
    // Units off: the value and one blank.
    SetSetting("Show Values In Legend", Value(true), TqvCheckBoxProperty::StaticClass());
    SetSetting("Show Units In Legend", Value(false), TqvCheckBoxProperty::StaticClass());
    l = Layout();
    // The blank between value and units stays when the units go. Either row may be the one, as the
    // order is open.
    EXPECT_TRUE(l.Rows[0].ValueText == "1,234.5 " || l.Rows[1].ValueText == "1,234.5 ");
}

TEST_F(LegendTest, IconMovesTheNameRightAndSelectionTurnsItBlue)
{
    TqvArea* a = AddItem("A");
    QImage icon(16, 8, QImage::Format_RGB32);
    icon.fill(Qt::red);
    TqvImageProperty::New(TqvImageProperty::StaticClass(), a->Properties(), "Icon", NewBitmapGraphic(icon).get());
    SetBox(FloatRect(100, 100, 300, 140));
    // One row: border 10, row 20 from 110 to 130.
    TqvLegendLayout l = Layout();
    ASSERT_EQ(l.Rows.size(), 1);
    // The icon keeps 1 pixel free above and below in the row of 20, so it is 18 high, and its 16 x
    // 8 shape makes it 36 wide: 110 to 146.
    EXPECT_EQ(l.Rows[0].Icon, Rect(110, 111, 146, 129));
    EXPECT_EQ(l.Rows[0].NameRect.Left, 110 + 21);
    EXPECT_FALSE(l.Rows[0].NameHighlighted);
    QImage b = Draw();
    // This point lies inside the icon's rectangle, so red shows that the icon was painted over the
    // yellow.
    EXPECT_EQ(b.pixel(120, 120), qRgb(255, 0, 0));

    // The section is selected, not the item, and the item's row must show it.
    a->GetFirstSection()->SetSelected(true);
    EXPECT_TRUE(Layout().Rows[0].NameHighlighted);
}

TEST_F(LegendTest, SwatchOfACountItemIsItsSymbolOfOthersTheirColour)
{
    AddItem("Area", 1, clLime);
    auto* count = TqvTreeObject::New<TqvCount>(Takeoff, false, QString(), "Outlets");
    count->SetColor(clBlue);
    count->Properties()->SetValue("Transparency", Value(0), TqvNumberProperty::StaticClass());
    // The item needs a section on the page to be listed; the point's place does not matter to the
    // legend.
    NewSection<TqvCountSection>(count, {{300, 300}});
    SetBox(FloatRect(100, 100, 300, 180));
    QImage b = Draw();
    TqvLegendLayout l = Layout();
    ASSERT_EQ(l.Rows.size(), 2);
    for (const TqvLegendRow& r : l.Rows) {
        SCOPED_TRACE(r.Item->GetName().toStdString());
        // Built from width and height because TRect edges are exclusive here, while QRect counts
        // its right and bottom pixels in.
        const QRect q(r.Swatch.Left, r.Swatch.Top, RectWidth(r.Swatch), RectHeight(r.Swatch));
        if (r.Item == count) {
            EXPECT_TRUE(r.CountSymbol);
            QImage alone = b.copy(q);
            // The symbol is drawn again by itself on the legend's yellow, in the same format and
            // at the same place, so the two cut-outs can be compared pixel for pixel.
            QImage shape(400, 400, b.format());
            shape.fill(qRgb(255, 255, 0));
            count->DrawShape(shape, r.Swatch);
            EXPECT_EQ(shape.copy(q), alone);
            EXPECT_EQ(b.pixel(q.center()), qRgb(0, 0, 255));
        } else {
            EXPECT_EQ(b.pixel(q.center()), qRgb(0, 255, 0));
            // Other items get a filled swatch with a black frame, so the corner is black and the
            // centre has the item's colour.
            EXPECT_EQ(b.pixel(q.topLeft()), 0xFF000000u);
        }
    }
}

TEST_F(LegendTest, AddingARowGrowsTheBoxAwayFromItsAnchor)
{
    struct Case
    {
        const char* Anchor;
        TFloatRect Expected;
    };
    // Two rows of 30 in a box 80 high; the third adds 30.
    for (const Case& c : {Case{"", FloatRect(100, 100, 300, 210)}, Case{"Top", FloatRect(100, 100, 300, 210)},
                          Case{"bottom", FloatRect(100, 70, 300, 180)}, Case{"Center", FloatRect(100, 85, 300, 195)},
                          Case{"Sideways", FloatRect(100, 100, 300, 210)}}) {
        SCOPED_TRACE(c.Anchor);
        // Every case starts from a new tree, since the box and the last row count would carry
        // over. The runner's own SetUp and TearDown calls still pair up with these.
        TearDown();
        SetUp();
        if (*c.Anchor)
            Legend->Properties()->SetValue("Anchor", Value(QString::fromLatin1(c.Anchor)), TqvTextProperty::StaticClass());
        AddItem("A");
        AddItem("B");
        SetBox(FloatRect(100, 100, 300, 180));
        // The first drawing counts two rows and leaves the box as it was set. Only the next one,
        // after C is added, finds a row more and grows it.
        Draw();
        EXPECT_EQ(Box(), FloatRect(100, 100, 300, 180));
        AddItem("C");
        Draw();
        EXPECT_EQ(Box(), c.Expected);
        EXPECT_EQ(Legend->CountLastTime, 3);
    }
}

TEST_F(LegendTest, TurnsKeepTheBoxUpright)
{
    AddItem("A");
    SetBox(FloatRect(100, 100, 300, 180));
    Draw();
    // A half turn turns the box like any object.
    Legend->Rotate90(rd180, {200, 200});
    EXPECT_FALSE(Legend->Sideways);
    Draw();
    // Turned about y = 200, the span 100 to 180 becomes 220 to 300; left and right swap places
    // about x = 200.
    EXPECT_EQ(Box(), FloatRect(100, 220, 300, 300));

    // A quarter turn: upright again at its former size, on the turned centre.
    Legend->Rotate90(rdRight, {200, 200});
    EXPECT_TRUE(Legend->Sideways);
    // Bounds() is used because the points were turned too, so 0 and 4 need no longer be top left
    // and bottom right. The box is 80 wide until the next drawing.
    const TFloatRect turned = Legend->Bounds();
    EXPECT_DOUBLE_EQ(RectWidth(turned), 80);
    Draw();
    // The drawing clears the flag as it sets the box upright, so a further drawing does not turn
    // it again.
    EXPECT_FALSE(Legend->Sideways);
    const TFloatRect r = Box();
    EXPECT_DOUBLE_EQ(RectWidth(r), 200);
    EXPECT_DOUBLE_EQ(RectHeight(r), 80);
    EXPECT_DOUBLE_EQ((r.Left + r.Right) / 2, (turned.Left + turned.Right) / 2);
    EXPECT_DOUBLE_EQ((r.Top + r.Bottom) / 2, (turned.Top + turned.Bottom) / 2);
}

TEST_F(LegendTest, HitTestCoversTheBoxEdgesIncluded)
{
    SetBox(FloatRect(100, 100, 300, 180));
    for (TFloatPoint p : {TFloatPoint{100, 100}, TFloatPoint{300, 180}, TFloatPoint{200, 150}})
        EXPECT_TRUE(Legend->HitTest(p, 1));
    // A tenth of a pixel outside already misses, so the 1 passed to HitTest does not widen the
    // box.
    for (TFloatPoint p : {TFloatPoint{99.9, 150}, TFloatPoint{200, 180.1}})
        EXPECT_FALSE(Legend->HitTest(p, 1));
    // Deletes from the end down to four points, so that corner 4 no longer exists; a point well
    // inside must then miss too.
    while (Legend->GetPoints()->Count() > 4)
        Legend->GetPoints()->Last()->Delete();
    EXPECT_FALSE(Legend->HitTest({200, 150}, 1));
}

TEST_F(LegendTest, PageDrawingSkipsTheLegendWhenAsked)
{
    SetBox(FloatRect(50, 50, 250, 150));
    QImage b = WhiteBuffer();
    // The same buffer serves both passes: it must still be white after the first, so the yellow
    // after the second comes from the legend.
    Page->DrawObjects(b, View(300), dpSkipPageLegend);
    EXPECT_TRUE(IsWhite(b, 150, 100));
    Page->DrawObjects(b, View(300), 0);
    EXPECT_EQ(b.pixel(150, 100), qRgb(255, 255, 0));
}
