/*
 * Checks what a takeoff item works out from the sections below it: totals, appearance, texture,
 * and the bounds, sums, selection and visibility for a page. The tests start from the fixture's
 * Item and Page and mostly add square sections whose quantities are set as plain numbers, so the
 * expected totals do not depend on geometry or scale. Calls that leave the item are seen through
 * the fixture's Tools, Events and Scripts, and Tools also steers the answers, such as the scale a
 * query sets or the section being modified.
 */
#include "qvTakeoffTestSupport.h"
#include "pages/qvRasterGraphic.h"

#include <memory>

using TakeoffItemsTest = TakeoffFixture;

TEST_F(TakeoffItemsTest, ItemTotalsItsOwnSectionsWithAFixedDecimalPoint)
{
    auto* a = NewSection(Item, Square(0, 0, 10));
    auto* b = NewSection(Item, Square(20, 0, 10));
    // The third decimal tests the rounding: 100.004 + 50 = 150.004 must come out as 150.00.
    SetNumber(a, "Area", "100.004");
    SetNumber(b, "Area", "50");
    SetNumber(a, "Linear Total", "40");
    SetNumber(b, "Linear Total", "30");
    SetNumber(a, "Point Count", "4");
    SetNumber(b, "Point Count", "5");
    auto* cut = NewCutOut(a, Square(2, 2, 2));
    // A cut-out's length adds to the item's, 40 + 30 + 12 = 82, but its area must not count again,
    // which would give 149.00.
    SetNumber(cut, "Linear Total", "12");
    SetNumber(cut, "Area", "-1"); // already inside the section's own area
    // A nested item's sections are its own.
    auto* nested = TqvTreeObject::New<TqvArea>(Item, false, QString(), "Nested");
    auto* n = NewSection(nested, Square(40, 0, 10));
    // Leaking into the outer item, this would make its area 1150.00. The section count does go
    // deeper: a, b, cut and n make 4.
    SetNumber(n, "Area", "1000");

    // Both passes expect the same strings, so a total written in the current number format would
    // fail the second one as 150,00.
    for (QChar decimal : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(QString(decimal).toStdString());
        TqvNumberFormat f;
        f.DecimalSeparator = decimal;
        f.ThousandSeparator = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        SetNumberFormat(f);
        EXPECT_EQ(Function(Item, "Area"), "150.00");
        EXPECT_EQ(Function(Item, "LINEAR TOTAL"), "82.00");
        EXPECT_EQ(Function(Item, "Point Count"), "9");
        EXPECT_EQ(Function(Item, "Segment Count"), "0");
    }
    EXPECT_EQ(Function(Item, "Section Count"), "4"); // cut-out and nested section included
    EXPECT_EQ(Function(nested, "Area"), "1000.00");
    EXPECT_EQ(Function(Item, "Volume"), "<unhandled>");
}

TEST_F(TakeoffItemsTest, NewSectionRecordAsksForTheScaleFirst)
{
    // Unscaled page, the scale query cancelled: nothing is created.
    EXPECT_EQ(Item->NewSectionRecord(), nullptr);
    EXPECT_EQ(Tools.ScaleQueries, 1);
    EXPECT_TRUE(Groups().isEmpty());
    EXPECT_EQ(Item->Items()->Count(), 0);
    EXPECT_EQ(TqvTakeoffItem::NewSectionRecord(nullptr), nullptr);

    // The query scales the page: a section is recorded on it.
    Tools.ScaleOnQuery = 48;
    // The cancelled query left the page unscaled, so this call asks again and brings the counter
    // to 2, where it must stay for the next section.
    TqvSection* s = Item->NewSectionRecord();
    ASSERT_TRUE(s);
    EXPECT_TRUE(dynamic_cast<TqvAreaSection*>(s));
    EXPECT_EQ(Groups(), (QStringList{"14:New Section", "15:New Section", "14:Record Points"}));
    EXPECT_EQ(Tools.Recording, s);
    EXPECT_EQ(s->GetName(), "Section");
    EXPECT_EQ(s->GetPage(), Page);
    EXPECT_EQ(Page->GetDrawList()->FocusedRaw(), s);
    EXPECT_EQ(s->Parent(), Item);

    // A scaled page needs no query; the section type comes from the item.
    Item->Properties()->SetValue("SectionType", Value("Slab Section"));
    TqvSection* t = Item->NewSectionRecord();
    ASSERT_TRUE(t);
    EXPECT_EQ(Tools.ScaleQueries, 2);
    EXPECT_EQ(t->Properties()->GetValueString("Type", ""), "Slab Section");
}

TEST_F(TakeoffItemsTest, RecordingIsOneUpdateOfTheJobAndEndsWithEvent7)
{
    TqvTreeObject* job = Root;
    // Makes Root the job, so the update that RecordingStarted opens and RecordingDone closes can
    // be read from Root.
    TreeHooks().Job = [job] { return job; };
    Item->Properties()->New(TqvScriptProperty::StaticClass(), "OnDoneRecording", "x");
    Item->RecordingStarted();
    EXPECT_TRUE(Root->Updating());
    // Drops events raised up to here, so the single one expected below comes from RecordingDone.
    Events.Events.clear();
    Item->RecordingDone();
    EXPECT_FALSE(Root->Updating());
    ASSERT_EQ(Events.Events.size(), 1);
    EXPECT_EQ(Events.Events[0], qMakePair(7, Item->GetGUID()));
    EXPECT_EQ(Scripts.Runs, QStringList{"OnDoneRecording()"});
}

TEST_F(TakeoffItemsTest, CachedAppearanceAndItsDefaults)
{
    EXPECT_EQ(Item->GetColor(), clNone);
    EXPECT_EQ(Item->GetTransparency(), TqvAreaSection::DefaultTransparency());
    EXPECT_EQ(Item->GetLineWidth(), -1);
    // The static forms accept null and answer with fixed fallbacks instead of an item's values.
    EXPECT_EQ(TqvTakeoffItem::GetTransparency(nullptr), 180);
    EXPECT_EQ(TqvTakeoffItem::LineSide(nullptr), lsCenter);
    struct Case {
        const char* side;
        TLineSide expected;
    };
    // The side is matched without regard to case, and a word that is neither left nor right means
    // centre.
    for (const Case& c : {Case{"LEFT", lsLeft}, Case{"Right", lsRight}, Case{"middle", lsCenter}}) {
        SCOPED_TRACE(c.side);
        Item->Properties()->SetValue("LineSide", Value(c.side));
        EXPECT_EQ(Item->LineSide(), c.expected);
    }
    Item->Properties()->Delete("LineSide");
    EXPECT_EQ(Item->LineSide(), lsCenter);

    // TColor holds red in its lowest byte, so this is pure red and not blue.
    Item->SetColor(0x0000FF);
    // Alpha is 255 less the transparency, limited to 0..255 first: 300 counts as 255 and gives 0,
    // -5 counts as 0 and gives 255, and 55 gives 200.
    for (auto [transparency, alpha] : {std::pair{300, 0}, std::pair{-5, 255}, std::pair{55, 200}}) {
        SCOPED_TRACE(transparency);
        Item->Properties()->SetValue("Transparency", Value(int32_t(transparency)), TqvNumberProperty::StaticClass());
        EXPECT_EQ(qAlpha(Item->GetColor32()), alpha);
        EXPECT_EQ(qRed(Item->GetColor32()), 255);
    }
    Item->Properties()->Delete("Transparency");
    EXPECT_EQ(Item->GetTransparency(), TqvAreaSection::DefaultTransparency());
}

TEST_F(TakeoffItemsTest, TextureComesFromTheTextureImage)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    EXPECT_EQ(Item->GetTexture(false), nullptr);
    EXPECT_EQ(s->GetTexture(false), nullptr);
    QImage pixels(4, 3, QImage::Format_ARGB32);
    // Blue is stronger than red here, so the untinted picture would fail the red over blue check
    // below.
    pixels.fill(qRgba(10, 20, 30, 255));
    auto picture = NewBitmapGraphic(pixels);
    TqvProperty* p = Item->Properties()->New(TqvImageProperty::StaticClass(), "Texture Image", QString());
    p->SetResultValue(GraphicAsVariant(picture));
    Item->SetColor(0x0000FF);
    // The caller owns the returned image, hence the unique_ptr here and for the section's texture.
    std::unique_ptr<QImage> t(Item->GetTexture(true));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), QSize(4, 3));
    EXPECT_GT(qRed(t->pixel(0, 0)), qBlue(t->pixel(0, 0))); // tinted with the item's red
    std::unique_ptr<QImage> fromSection(s->GetTexture(false));
    ASSERT_TRUE(fromSection);
    EXPECT_EQ(fromSection->size(), QSize(4, 3));
}

TEST_F(TakeoffItemsTest, PageWiseQueries)
{
    TqvPage* other = TqvTreeObject::New<TqvPage>(Root, false, QString(), "Page 2");
    Page->ImageSizeChanged(300, 200);
    EXPECT_EQ(Item->GetBoundsOnPage(Page), (TFloatRect{0, 0, 300, 200})); // none there: the whole image

    auto* a = NewSection(Item, Square(10, 10, 10));
    auto* b = NewSection(Item, Square(50, 5, 10));
    auto* c = NewSection(Item, Square(0, 0, 10), other);
    auto* cut = NewCutOut(a, Square(12, 12, 2));
    cut->SetPage(Page);
    SetNumber(a, "Takeoff", "3");
    SetNumber(b, "Takeoff", "4.5");
    SetNumber(c, "Takeoff", "100");
    // Large enough to show at once if the page sum included cut-outs; a and b alone give 3 + 4.5 =
    // 7.5.
    SetNumber(cut, "Takeoff", "1000");
    // Order indexes run against creation order for a and b, so sorting by creation would be
    // noticed.
    a->SetOrderIndex(5);
    b->SetOrderIndex(2);
    c->SetOrderIndex(9);

    EXPECT_DOUBLE_EQ(Item->TakeoffSumOnPage(Page), 7.5);
    EXPECT_DOUBLE_EQ(Item->TakeoffSumOnPage(nullptr), 0);
    // The union of a (10..20 both ways) and b (50..60 by 5..15); the section on the other page
    // adds nothing.
    EXPECT_EQ(Item->GetBoundsOnPage(Page), (TFloatRect{10, 5, 60, 20}));
    std::unique_ptr<TqvSimpleObjectList> onPage(Item->GetSectionsOnPage(Page));
    ASSERT_EQ(onPage->Count(), 3); // the cut-out is one of the item's sections there
    EXPECT_LT(onPage->IndexOf(b), onPage->IndexOf(a)); // ascending order index
    EXPECT_TRUE(Item->HasSectionsOnPage(other));
    EXPECT_FALSE(Item->HasSectionsSelectedOnPage(other));
    c->SetSelected(true);
    EXPECT_TRUE(Item->HasSectionsSelectedOnPage(other));
    EXPECT_EQ(Item->SectionsSelectedOnPageCount(other), 1);
    EXPECT_EQ(Item->SectionsSelectedOnPageCount(Page), 0);
    EXPECT_EQ(Item->SectionsSelectedCount(), 1);

    EXPECT_EQ(Item->GetLastSectionOnPage(Page), a);
    // The section being modified is passed over, so the next highest order index on the page, b
    // with 2, is the last one.
    Tools.Modifying = a;
    EXPECT_EQ(Item->GetLastSectionOnPage(Page), b);

    Item->SetSectionsVisibleOnPage(false, Page);
    EXPECT_FALSE(b->GetVisible());
    EXPECT_TRUE(c->GetVisible());
    EXPECT_EQ(Item->SectionsVisibleOnPageCount(other), 1);
    Item->SetSectionsVisible(true);
    EXPECT_TRUE(b->GetVisible());

    // Direct sections in child order, which follows the order index.
    EXPECT_EQ(Item->GetFirstSection(), b);
    EXPECT_EQ(Item->GetSection(1), a);
    EXPECT_EQ(Item->GetSection(2), c);
    // The cut-out is a child of a, not of the item, so index 3 is already past the end.
    EXPECT_EQ(Item->GetSection(3), nullptr);
}
