/*
 * Drives the fixture's Page through its setters, raw properties and cached values, then reads the
 * result back another way, so a value must agree however it is reached. Scale is the thread
 * through most of it: a section's area is its pixel area divided by the page's scale on both axes,
 * and it must be worked out again when the scale changes. The last two tests turn the usual order
 * round, giving draw objects a page link before the page exists and letting the page join the tree
 * afterwards. They expect the link, the page's draw list and the areas to catch up without further
 * calls.
 */
#include "qvTakeoffTestSupport.h"
#include "pages/qvPageLegend.h"

#include <memory>

using PageTest = TakeoffFixture;

// An axis with no property of its own reads the other one. XScaled and YScaled look at their own
// axis, while IsScaled needs only one of the two.
TEST_F(PageTest, ScalesFallBackToTheOtherAxis)
{
    EXPECT_FALSE(Page->IsScaled());
    Page->SetScaleY(48);
    EXPECT_EQ(Page->GetScaleX(), 48);
    EXPECT_FALSE(Page->XScaled());
    EXPECT_TRUE(Page->YScaled());
    EXPECT_TRUE(Page->IsScaled());
    Page->SetScaleX(12.5);
    EXPECT_EQ(Page->GetScaleX(), 12.5);
    EXPECT_EQ(Page->GetScaleY(), 48);
    // With ScaleY gone the fallback runs the other way, so Y now reads the 12.5 of X instead of
    // 48.
    Page->Properties()->Delete("ScaleY");
    EXPECT_EQ(Page->GetScaleY(), 12.5);
}

TEST_F(PageTest, ScaleIsStoredWithADotAndHidden)
{
    TqvNumberFormat f;
    // Under this format the dot is the thousand mark and 2.5 is shown with a comma. The stored
    // formula must ignore the format, or the same page would read differently under another one.
    f.DecimalSeparator = QLatin1Char(',');
    f.ThousandSeparator = QLatin1Char('.');
    SetNumberFormat(f);
    Page->SetScaleX(2.5);
    TqvProperty* p = Page->Properties()->ByName("ScaleX");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetFormula(), "2.5");
    EXPECT_TRUE(p->SystemHidden());
    EXPECT_EQ(Page->GetScaleX(), 2.5);
}

TEST_F(PageTest, ScaleChangeReachesTheSectionsQuantities)
{
    Page->SetScaleX(2);
    auto* s = NewSection(Item, Square(0, 0, 10));
    // The square covers 10 x 10 = 100 square pixels; at 2 pixels per unit on both axes that is 100
    // / (2 * 2) = 25.
    EXPECT_EQ(Function(s, "Area"), "25.00");
    Page->SetScaleX(1);
    // The area was already read once at scale 2, so this fails if an earlier result outlives the
    // scale change.
    EXPECT_EQ(Function(s, "Area"), "100.00");
    // A draw object's pixel units follow the page through the installed lookup.
    Page->SetScaleUnits("FT");
    EXPECT_EQ(Page->ScaleUnits(), "FT");
}

TEST_F(PageTest, RotationThresholds)
{
    struct Case {
        double degrees;
        TPageRotate expected;
    };
    // Values on both sides of each switch. The upper ends 135 and 315 still belong to the lower
    // turn, and past 315 the page is upright again.
    const Case cases[] = {{0, rt0}, {44, rt0}, {46, rt90}, {135, rt90}, {136, rt180}, {226, rt270}, {315, rt270}, {316, rt0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Written as a raw property because SetRotate takes quarter turns only, while the property
        // can hold other angles that GetRotate must bring to a quarter turn.
        Page->Properties()->SetValue("Rotate", Value(c.degrees), TqvNumberProperty::StaticClass());
        EXPECT_EQ(Page->GetRotate(), c.expected);
    }
    Page->SetRotate(rt270);
    // The default of -1 tells a missing property apart from a wrong angle.
    EXPECT_EQ(Page->Properties()->GetValueInt("Rotate", -1), 270);
    EXPECT_EQ(Page->GetRotate(), rt270);
    Page->Properties()->SetValue("Page #", Value(int32_t(3)), TqvNumberProperty::StaticClass());
    EXPECT_EQ(Page->GetPageNumber(), 3);
    Page->Properties()->Delete("Page #");
    EXPECT_EQ(Page->GetPageNumber(), 0);
}

TEST_F(PageTest, PageWidthFunctionAndItsLockedFormulas)
{
    // No image size has been given yet, so the function answers 0 rather than failing.
    EXPECT_EQ(Function(Page, "PageWidth"), "0");
    Page->ImageSizeChanged(2160, 1080);
    // The lower-case name shows that function names match whatever their case.
    EXPECT_EQ(Function(Page, "pagewidth"), "2160");
    EXPECT_EQ(Function(Page, "PageHeight"), "1080");
    EXPECT_EQ(Function(Page, "PageWidth", "1"), "<error>Error - No Params Allowed");
    Value v;
    bool error = false;
    // The return value says that the name was recognised, not that it succeeded: a call with a
    // wrong parameter returns true and reports the failure through the error flag.
    EXPECT_TRUE(Page->CalculateFormulaFunction("PageHeight", "", true, v, error));
    EXPECT_TRUE(error); // quiet mode only flags
    EXPECT_EQ(Function(Page, "PageDepth"), "<unhandled>");
    TqvProperty* w = Page->Properties()->ByName("PageWidth");
    ASSERT_TRUE(w);
    // The property holds a call to the function, not a copied number, so it follows the image
    // size. The lock keeps that formula in place.
    EXPECT_EQ(w->GetFormula(), "[!PageWidth]");
    EXPECT_TRUE(w->SystemLocked());
    EXPECT_EQ(Page->Properties()->GetFormula("PageHeight"), "[!PageHeight]");
}

TEST_F(PageTest, NewPageTypeAndLegend)
{
    EXPECT_EQ(Page->Properties()->GetValueString("Type", ""), "Page");
    // The page makes its legend of the kind registered as "PageLegend"; the
    // "Legend" child is then shown, hidden and deleted.
    Page->SetLegendVisible(true);
    auto* legend = dynamic_cast<TqvPageLegend*>(Page->Items()->ByName("Legend"));
    ASSERT_NE(legend, nullptr);
    // Showing a legend that is already shown must keep the same child, as the pointer taken before
    // this call is used right after it.
    Page->SetLegendVisible(true);
    EXPECT_EQ(legend->GetPage(), Page);
    EXPECT_TRUE(Page->GetLegendVisible());
    Page->SetLegendVisible(false);
    EXPECT_FALSE(Page->GetLegendVisible());
    Page->DeleteLegend();
    EXPECT_EQ(Page->Items()->ByName("Legend"), nullptr);
    // Four legend calls leave two entries, both named for hiding; showing the legend adds no entry
    // of its own.
    EXPECT_EQ(Groups(), (QStringList{"14:Hide Legend", "15:Hide Legend"}));
}

TEST_F(PageTest, DeletingAPageDeletesItsObjects)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    TqvAreaSection* watched = s;
    // The guard holds the variable by reference and sets it to null when the section goes, so the
    // check below never touches a deleted object.
    TqvMonitorGuard<TqvAreaSection> g(watched);
    Page->Delete();
    EXPECT_EQ(watched, nullptr);
    // The fixture's pointer would otherwise still refer to the deleted page.
    Page = nullptr;
}

TEST_F(PageTest, AssureIsScaledAsksTheScaleTool)
{
    EXPECT_FALSE(TqvPage::AssureIsScaled(nullptr));
    EXPECT_FALSE(Page->AssureIsScaled());
    // One query for the two calls above: without a page there is nothing to ask about.
    EXPECT_EQ(Tools.ScaleQueries, 1);
    // The test tool now sets this scale when it is asked. The next call therefore asks and
    // succeeds, and the one after finds the page scaled and does not ask, which leaves the count
    // at 2.
    Tools.ScaleOnQuery = 96;
    EXPECT_TRUE(Page->AssureIsScaled());
    EXPECT_TRUE(Page->AssureIsScaled());
    EXPECT_EQ(Tools.ScaleQueries, 2);
}

TEST_F(PageTest, ScaleUnitsAudit)
{
    Page->SetCache(TqvTreeObject::rfMeasurementType, Value("english"));
    // With no units stored, the audit derives them from the measurement type and also writes them
    // to the property, as the next lines check.
    EXPECT_EQ(Page->AuditScaleUnits(), "FT");
    EXPECT_EQ(Page->Properties()->GetFormula("Scale Units"), "FT");
    EXPECT_EQ(Page->Properties()->ByName("Scale Units")->Group(), "Takeoff Data");
    Page->SetScaleUnits("IN");
    // Units already stored win over the measurement type: an English page set to inches is not put
    // back to feet.
    EXPECT_EQ(Page->AuditScaleUnits(), "IN");
    TqvPage* metric = TqvTreeObject::New<TqvPage>(Root, false, QString(), "Metric");
    metric->SetCache(TqvTreeObject::rfMeasurementType, Value("Metric"));
    EXPECT_EQ(metric->AuditScaleUnits(), "M");
}

TEST_F(PageTest, DigitizerToImageMapsTheCalibration)
{
    // An unlikely starting value, so that an untouched result can be told from a point mapped to
    // the origin.
    TFloatPoint r{-7, -7};
    Page->DigitizerToImage({50, 50}, r);
    EXPECT_EQ(r, (TFloatPoint{-7, -7})); // not calibrated: untouched
    Page->SetDigitizerTabletCalibrated(true);
    Page->SetDigCalibrationRect(Rect(0, 0, 1000, 500));
    Page->SetDigCalibrationImageRect({100, 200, 2100, 1200});
    EXPECT_TRUE(Page->DigitizerTabletCalibrated());
    EXPECT_EQ(Page->DigCalibrationRect(), Rect(0, 0, 1000, 500));
    // Each axis maps by its share of the calibration rectangle: 500 of 1000 gives 100 + 0.5 * 2000
    // = 1100, and 250 of 500 gives 200 + 0.5 * 1000 = 700.
    Page->DigitizerToImage({500, 250}, r);
    EXPECT_EQ(r, (TFloatPoint{1100, 700}));
    Page->DigitizerToImage({0, 0}, r);
    EXPECT_EQ(r, (TFloatPoint{100, 200}));
    // A turned tablet crosses the axes.
    Page->SetDigCalibrationRect(Rect(1000, 0, 0, 500));
    // Left is greater than right here, which marks the turned tablet. Image X now comes from the
    // tablet's Y (250 of 500, so 1100), and image Y from its X counted from 1000 down: (1000 -
    // 250) / 1000 = 0.75.
    Page->DigitizerToImage({250, 250}, r);
    EXPECT_EQ(r, (TFloatPoint{1100, 200 + 1000 * 0.75}));
}

TEST_F(PageTest, ZoomRectIsNotUndoable)
{
    // The change recorder sees the page's change marked as not undoable.
    QList<bool> undoable;
    TreeHooks().NewModifiedChange = [this, &undoable](TqvTreeObject* o) {
        // Other objects may report changes too; only the page's own are collected.
        if (o == Page)
            undoable << !o->NotUndoable();
    };
    NewGroup();
    Page->SetZoomRect({1, 2, 3, 4});
    EXPECT_EQ(Page->ZoomRect(), (TFloatRect{1, 2, 3, 4}));
    EXPECT_EQ(undoable, QList<bool>{false});
    Page->SetZoomRect({1, 2, 3, 4}); // unchanged: no change at all
    EXPECT_EQ(undoable.size(), 1);
}

// ---- Objects read before their page --------------------------------------------------------

namespace {
// A page not in the tree yet, with its scale and GUID, as a storage builds it.
TqvPage* DetachedPage(const QString& AGUID, const QString& AName, double AScale)
{
    auto* page = static_cast<TqvPage*>(TqvTreeObject::CreateStored(TqvPage::StaticClass(), nullptr, AGUID, "Page", AName));
    // The scale is set before the page joins the tree, so objects that link on arrival can work
    // with it at once.
    page->SetScaleX(AScale);
    return page;
}
}

TEST_F(PageTest, ObjectsReadBeforeTheirPageLinkWhenItArrives)
{
    enum TArrival { ByGUIDOnAdd, ByGUIDSetAfterAdd, ByPathOnAdd };
    const struct
    {
        const char* Name;
        TArrival Arrival;
    } cases[] = {
        {"page added with its GUID", ByGUIDOnAdd},
        {"page record read after the page joined", ByGUIDSetAfterAdd},
        {"link by page path", ByPathOnAdd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString guid = NewGUIDText();
        auto* item = TqvTreeObject::New<TqvArea>(Root, false, QString(), "Slab");
        auto* s = TqvDrawObject::NewOnPage<TqvAreaSection>(item, nullptr, "Section");
        for (const auto& p : Square(0, 0, 10))
            s->GetPoints()->New()->SetPoint(p);
        SetNumber(s, "Area", "[!Area]");
        s->Properties()->SetValue("ZOrder", Value(0)); // stored with the section
        // The section's link as read from its record, before the page exists;
        // then its cut-out, as a storage reads them.
        if (c.Arrival == ByPathOnAdd)
            s->Properties()->SetValue("PagePath", Value(QStringLiteral("\\Plan %1").arg(int(c.Arrival))));
        else
            s->Properties()->SetValue("PageGUID", Value(guid));
        TqvSubtractSection* cut = NewCutOut(s, Square(4, 4, 2));
        cut->Properties()->SetValue("ZOrder", Value(0));
        // The precondition of the whole case: the link is stored but finds no page yet.
        ASSERT_EQ(s->GetPage(), nullptr);
        EXPECT_EQ(Function(item, "Area"), "96.00"); // pixels: no page, no scale
        // Clears the flag raised by building the section, so the last check sees only what linking
        // does.
        s->SetModified(false);

        TqvPage* page = nullptr;
        if (c.Arrival == ByGUIDSetAfterAdd) {
            // This page joins without a GUID and matches nothing. Setting the GUID afterwards,
            // with the page already in the tree, must start the same search as adding it does.
            page = DetachedPage(QString(), QString(), 2);
            Root->Items()->Add(page);
            EXPECT_EQ(s->GetPage(), nullptr);
            page->Properties()->SetValue("GUID", Value(guid));
        } else {
            page = DetachedPage(guid, QStringLiteral("Plan %1").arg(int(c.Arrival)), 2);
            Root->Items()->Add(page);
        }

        EXPECT_EQ(s->GetPage(), page);
        EXPECT_TRUE(page->GetDrawList()->Contains(s));
        if (c.Arrival != ByPathOnAdd) {
            // The cut-out takes its section's link through its formula.
            EXPECT_EQ(cut->GetPage(), page);
            EXPECT_TRUE(page->GetDrawList()->Contains(cut));
        }
        // The 10 x 10 square less the 2 x 2 cut-out is 96 square pixels, and 96 / (2 * 2) = 24.
        // The section, its property and the item are all read, because the item had already
        // answered 96.
        EXPECT_DOUBLE_EQ(s->Area(), 24);
        EXPECT_DOUBLE_EQ(s->Properties()->ByName("Area")->ResultAsFloat(), 24);
        EXPECT_EQ(Function(item, "Area"), "24.00");
        EXPECT_FALSE(s->GetModified()); // finding the page changes nothing stored
    }
}

TEST_F(PageTest, WaitingObjectsUpdatingDeletedOrWhosePageIsReadAgain)
{
    const QString guid = NewGUIDText();
    auto* updating = NewSection(Item, Square(0, 0, 10), nullptr);
    auto* deleted = NewSection(Item, Square(0, 0, 10), nullptr);
    for (TqvAreaSection* o : {updating, deleted}) {
        o->SetPage(nullptr);
        o->Properties()->SetValue("PageGUID", Value(guid));
    }
    ASSERT_EQ(updating->GetPage(), nullptr);
    // Deleted while still waiting: the page's arrival must not reach for this object.
    deleted->Delete();

    // An object in an update links when its update ends.
    updating->BeginUpdate();
    TqvPage* page = DetachedPage(guid, "Plan", 2);
    Root->Items()->Add(page);
    EXPECT_EQ(updating->GetPage(), nullptr);
    updating->EndUpdate();
    EXPECT_EQ(updating->GetPage(), page);
    EXPECT_EQ(page->GetDrawList()->Count(), 1); // the deleted object stays gone
    EXPECT_DOUBLE_EQ(updating->Area(), 25);

    // The page unloaded and read again: the object finds it again.
    delete page;
    // Deleting the page clears the object's link, and the area falls back to pixels. The stored
    // GUID stays, which lets the second page be found.
    EXPECT_EQ(updating->GetPage(), nullptr);
    EXPECT_DOUBLE_EQ(updating->Area(), 100);
    page = DetachedPage(guid, "Plan", 4);
    Root->Items()->Add(page);
    EXPECT_EQ(updating->GetPage(), page);
    // The new page has scale 4, so 100 / (4 * 4) = 6.25.
    EXPECT_DOUBLE_EQ(updating->Area(), 6.25);

    // An object linked elsewhere no longer waits for that page.
    delete page;
    // An explicit page replaces the wait, so the later page with the old GUID must not take the
    // object over.
    updating->SetPage(Page);
    page = DetachedPage(guid, "Plan", 4);
    Root->Items()->Add(page);
    EXPECT_EQ(updating->GetPage(), Page);
    EXPECT_EQ(page->GetDrawList()->Count(), 0);
}
