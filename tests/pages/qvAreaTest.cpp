/*
 * Checks area sections and their cut-outs as data: hit tests, class texts in object XML, cached
 * fill settings, a reload from XML records and formulas that follow the geometry. Quantities are
 * pixels divided by the page scale, squared for areas, with each cut-out counted as a negative
 * area. For the reload, SaveRecords flattens the tree into records that carry the parent's GUID,
 * and the test rebuilds the tree by looking up each parent in a table. That works only while a
 * parent's record comes before those of its children.
 */
#include "app/qvStartup.h"
#include "model/qvObjectXML.h"
#include "model/qvTreeLoading.h"
#include "qvTakeoffTestSupport.h"

#include <algorithm>
#include <memory>

namespace {

class AreaTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        TakeoffFixture::SetUp();
    }
    // The class an object element of that class text reads back as.
    static TqvClass ReadClass(const QString& AClassText)
    {
        // The element holds no more than a class text and a fresh GUID, so the text alone decides
        // the class. The object has no parent to free it, hence the unique_ptr.
        std::unique_ptr<TqvTreeObject> o(TqvTreeObject::CreateFromXML(
            QStringLiteral("<Item Class=\"%1\" GUID=\"%2\"/>").arg(AClassText, NewGUIDText())));
        return o ? o->ClassType() : nullptr;
    }
    static QString WrittenClass(TqvTreeObject* AObject)
    {
        pugi::xml_document doc;
        // XML that cannot be parsed gives an empty text, which matches none of the expected class
        // names.
        if (!ParseXMLText(doc, AObject->GetAsXML()))
            return QString();
        return XMLText(doc.document_element().attribute("Class").value());
    }
};

// A record per object: its parent's GUID and its object XML, as a storage
// keeps them.
struct Record
{
    QString Parent;
    QString XML;
};

// Walks depth first and writes each object before its children. AObject gets no record of its own;
// its GUID appears only as the parent of the first level.
void SaveRecords(TqvTreeObject* AObject, QList<Record>& ARecords)
{
    for (TqvObject* o : AObject->Items()->List()) {
        auto* t = static_cast<TqvTreeObject*>(o);
        ARecords.append({AObject->GetGUID(), t->GetAsXML()});
        SaveRecords(t, ARecords);
    }
}

}

TEST_F(AreaTest, HitTestsHonourTheHole)
{
    Page->SetScaleX(2);
    auto* s = NewSection(Item, Square(0, 0, 10));
    auto* cut = NewCutOut(s, Square(4, 4, 2));
    // The cut-out covers 4 to 6, so (5, 5) is in the hole, while (11, 5) lies one pixel beyond the
    // section's right side at 10.
    const TFloatPoint hole{5, 5}, ring{1, 1}, outside{11, 5};
    EXPECT_FALSE(s->HitTest(hole, 1));
    EXPECT_TRUE(s->HitTest(ring, 1));
    EXPECT_FALSE(s->HitTest(outside, 1));
    EXPECT_TRUE(cut->HitTest(hole, 1));
    EXPECT_FALSE(cut->HitTest(ring, 1));
    // The base cut-out is never hit as an object.
    auto* plain = TqvDrawObject::NewOnPage<TqvSection>(Item, Page, "Plain");
    // It has the same square as the cut-out above, so the different answer comes from its class
    // and not from its geometry.
    auto* baseCut = TqvTreeObject::New<TqvSubtractSection>(plain);
    for (const auto& p : Square(4, 4, 2))
        baseCut->GetPoints()->New()->SetPoint(p);
    EXPECT_FALSE(baseCut->HitTest(hole, 1));

    // Through the page's draw list the ring hits the section, the hole not.
    EXPECT_EQ(Page->GetDrawList()->ObjectHitTest(ring, 1), s);
    EXPECT_NE(Page->GetDrawList()->ObjectHitTest(hole, 1), s);
}

TEST_F(AreaTest, ClassIdentifiersWrittenAndRead)
{
    struct Case {
        const char* text;
        TqvClass expected;
    };
    const Case cases[] = {
        {"area", TqvArea::StaticClass()},
        {"area section", TqvAreaSection::StaticClass()},
        {"AreaSection", TqvAreaSection::StaticClass()},
        {"TqvSubtractSection", TqvAreaSubtractSection::StaticClass()},
        {"subtract section", TqvAreaSubtractSection::StaticClass()},
        {"Area Subtract Section", TqvAreaSubtractSection::StaticClass()},
        {"page", TqvPage::StaticClass()},
        {"TqvDrawObject", TqvDrawObject::StaticClass()},
    };
    // Upper and lower case and the spaces between words make no difference. The text of the base
    // cut-out reads back as the area's own cut-out class, while writing gives the spaced form
    // checked below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadClass(QLatin1String(c.text)), c.expected);
    }
    auto* s = NewSection(Item, Square(0, 0, 10));
    auto* cut = NewCutOut(s, Square(4, 4, 2));
    EXPECT_EQ(WrittenClass(Item), "Area");
    EXPECT_EQ(WrittenClass(s), "Area Section");
    EXPECT_EQ(WrittenClass(cut), "Area Subtract Section");
    EXPECT_EQ(WrittenClass(Page), "Page");
    EXPECT_EQ(Item->Properties()->GetValueString("Type", ""), "Area");
    // Bases are not registered under identifiers of their own.
    QStringList none;
    TqvSubtractSection::GetClassIdentifiers(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(AreaTest, FillSettingsAreCachedUntilChangedOrRemoved)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    // The getters are asked before, between and after the changes, so a cached value that was not
    // renewed would show. These first answers are the defaults for missing properties.
    EXPECT_EQ(s->GetFillType(), "");
    EXPECT_EQ(s->GetPatternScale(), 1);
    EXPECT_EQ(s->GetPatternColor(), clNone);
    EXPECT_EQ(s->GetPatternTransparency(), -1);
    EXPECT_TRUE(s->GetClosed());
    s->Properties()->SetValue("Fill Type", Value("Hatch Pattern"));
    s->Properties()->SetValue("Hatch Pattern Scale", Value(2.0), TqvNumberProperty::StaticClass());
    s->Properties()->SetValue("Hatch Pattern Transparency", Value(int32_t(40)), TqvNumberProperty::StaticClass());
    EXPECT_EQ(s->GetFillType(), "Hatch Pattern");
    EXPECT_EQ(s->GetPatternScale(), 2);
    EXPECT_EQ(s->GetPatternTransparency(), 40);
    // A scale of 0 is a real setting and must not be taken for a missing one, whose default is 1.
    s->Properties()->SetValue("Hatch Pattern Scale", Value(0.0), TqvNumberProperty::StaticClass());
    EXPECT_EQ(s->GetPatternScale(), 0);
    s->Properties()->Delete("Hatch Pattern Scale");
    s->Properties()->Delete("Fill Type");
    EXPECT_EQ(s->GetPatternScale(), 1);
    EXPECT_EQ(s->GetFillType(), "");
}

TEST_F(AreaTest, JobReloadedFromItsObjectRecordsGivesTheSameQuantities)
{
    Page->SetScaleX(2);
    Page->SetScaleUnits("FT");
    auto* s = NewSection(Item, Square(0, 0, 10));
    NewCutOut(s, Square(4, 4, 2));
    TqvPage* p2 = TqvTreeObject::New<TqvPage>(Root, false, QString(), "Page 2");
    p2->SetScaleX(4);
    auto* t = NewSection(Item, Square(0, 0, 8), p2);
    // The section is 10 / 2 = 5 units a side, 25 less the cut-out's 1, which gives 24. The second
    // is 8 / 4 = 2 units a side, which gives 4.
    ASSERT_DOUBLE_EQ(s->Area(), 24);
    ASSERT_DOUBLE_EQ(t->Area(), 4);

    QList<Record> records;
    SaveRecords(Root, records);
    // Pages are read first, as a storage loads them before the takeoff: a
    // draw object links to its page when its page link is read.
    std::stable_sort(records.begin(), records.end(), [](const Record& A, const Record& B) {
        // True only for a page before something else. Among the rest the stable sort keeps the
        // order, so parents still come before their children.
        return A.XML.contains(QLatin1String("Class=\"Page\"")) && !B.XML.contains(QLatin1String("Class=\"Page\""));
    });
    const QString itemGUID = Item->GetGUID();
    const QString sGUID = s->GetGUID();
    const QString tGUID = t->GetGUID();
    std::unique_ptr<TqvTreeObject> job(TqvTreeObject::New<TqvTreeObject>(nullptr));
    // The originals leave before the copies arrive with the same GUIDs.
    delete Root;
    Root = nullptr;
    QHash<QString, TqvTreeObject*> byGUID;
    // The old root has no record and is already gone, so its GUID is taken from the first record,
    // a page lying directly under it. The new job object then takes the root's place in the table.
    const QString rootGUID = records.isEmpty() ? QString() : records.first().Parent;
    ASSERT_FALSE(rootGUID.isEmpty());
    byGUID.insert(rootGUID, job.get());
    for (const Record& r : records) {
        TqvTreeObject* o = TqvTreeObject::CreateFromXML(r.XML);
        ASSERT_TRUE(o);
        o->SetAsXML(r.XML);
        // The parent must already be in the table, since an unknown GUID would give a null pointer
        // here. The object enters the table right after, ready for its own children.
        byGUID.value(r.Parent)->Items()->Add(o);
        byGUID.insert(o->GetGUID(), o);
    }
    auto* item = dynamic_cast<TqvArea*>(byGUID.value(itemGUID));
    auto* s2 = dynamic_cast<TqvAreaSection*>(byGUID.value(sGUID));
    auto* t2 = dynamic_cast<TqvAreaSection*>(byGUID.value(tGUID));
    ASSERT_TRUE(item && s2 && t2);
    ASSERT_TRUE(s2->GetPage());
    EXPECT_EQ(s2->GetPage()->ScaleUnits(), "FT");
    EXPECT_EQ(s2->SubtractSections()->Count(), 1);
    EXPECT_DOUBLE_EQ(s2->Area(), 24);
    EXPECT_DOUBLE_EQ(s2->SubtractSections()->GetItem(0)->Area(), -1);
    EXPECT_DOUBLE_EQ(t2->Area(), 4);
    // The outline is 4 x 10 pixels at 2 to the unit, 20 units, and the edge of the cut-out adds
    // nothing.
    EXPECT_DOUBLE_EQ(s2->Linear(), 20);
    job.reset();
}

TEST_F(AreaTest, ItemFormulaFollowsAMovedPoint)
{
    Page->SetScaleX(2);
    auto* s = NewSection(Item, Square(0, 0, 10));
    // The section's area feeds the item's, and the item's feeds Double: 25 x 2 = 50. Once the
    // points have moved it is 50 x 2 = 100, read through the same property without an explicit
    // recalculation.
    SetNumber(s, "Area", "[!Area]");
    SetNumber(Item, "Area", "[!Area]");
    SetNumber(Item, "Double", "[Area]*2");
    TqvProperty* twice = Item->Properties()->ByName("Double");
    EXPECT_DOUBLE_EQ(twice->ResultAsFloat(), 50);
    s->GetPoints()->Items(2)->SetPoint({20, 10}); // 20 x 10 pixels: 50 units
    s->GetPoints()->Items(3)->SetPoint({0, 10});
    s->GetPoints()->Items(1)->SetPoint({20, 0});
    EXPECT_DOUBLE_EQ(twice->ResultAsFloat(), 100);
}
