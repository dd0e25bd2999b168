// A job with pages, area sections and cut-outs saved to a folder storage on a
// temporary data folder and read back into a fresh tree: the quantities come
// back the same, whether the pages are read before or after the takeoff.
#include "app/qvStartup.h"
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "base/qvNumberFormat.h"
#include "model/qvNumberProperty.h"
#include "model/qvTreeLoading.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvPageObjectKinds.h"
#include "storage/qvFolderStorage.h"

#include <map>
#include <string>
#include <gtest/gtest.h>

namespace {

// Owns one storage at a time on a folder below the test's data folder. Reopen swaps it for a fresh
// one, after which objects must be looked up by GUID, since pointers into the earlier tree are no
// longer valid.
class TakeoffStorageTest : public StorageTestFixture
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        Root = Data.filePath(QStringLiteral("store"));
        Store = NewFolderStorage(Root);
    }
    void TearDown() override
    {
        // The storage goes before the base class tears down the data folder it works in.
        delete Store;
        InitializeProgramCore();
        // The number format is shared by the whole program, so it is put back to the default for
        // the tests that follow.
        SetNumberFormat(TqvNumberFormat());
        StorageTestFixture::TearDown();
    }
    // A storage on the same folder that has read nothing but its child list.
    void Reopen()
    {
        // The old tree has to go first: the new storage brings back objects with the same GUIDs,
        // and the lookups must find those and not the old ones.
        delete Store;
        Store = NewFolderStorage(Root);
        ReadChildListOnly(Store);
    }
    static void SetNumber(TqvTreeObject* AObject, const QString& AName, const QString& AFormula)
    {
        AObject->Properties()->FindOrNew(AName, TqvNumberProperty::StaticClass(), QString())->SetFormula(AFormula);
    }
    // A section with the quantity properties its takeoff type gives it.
    template <class T>
    static T* WithQuantities(T* ASection, const TArrayOfFloatPoint& APoints)
    {
        // The points go in order without repeating the first one at the end; the outline closes
        // itself, as a 10 pixel square measures 40 around.
        for (const auto& p : APoints)
            ASection->GetPoints()->New()->SetPoint(p);
        // Formulas, not numbers: the results depend on the points and the page's scale, so they
        // come back right only if those do too.
        SetNumber(ASection, "Area", "[!Area]");
        SetNumber(ASection, "Linear Total", "[!Linear Total]");
        return ASection;
    }
    static TArrayOfFloatPoint Square(double ALeft, double ATop, double ASize)
    {
        return {{ALeft, ATop}, {ALeft + ASize, ATop}, {ALeft + ASize, ATop + ASize}, {ALeft, ATop + ASize}};
    }
    static QString Function(TqvTreeObject* AObject, const char* AName)
    {
        Value v;
        bool error = false;
        // An unhandled name and a failed calculation give different texts, so a mismatch in the
        // compared strings tells which one happened.
        if (!AObject->CalculateFormulaFunction(QLatin1String(AName), QString(), false, v, error))
            return QStringLiteral("<unhandled>");
        return (error ? QStringLiteral("<error>") : QString()) + VarToStringDef(v, QString());
    }
    // Every quantity of the takeoff, by position and path: the items' totals
    // (area, linear total, section count) and each section's area, length,
    // quantity property results, page and scale units.
    static std::map<std::string, std::string> Quantities(const QStringList& AItems, const QStringList& ASections)
    {
        std::map<std::string, std::string> r;
        // The position keeps entries apart even when two objects share a path, as cut-outs of one
        // section might. A lost object gets a <missing> key, so the maps differ instead of the
        // test crashing.
        auto key = [](const char* AKind, qsizetype AIndex, TqvTreeObject* AObject) {
            return QStringLiteral("%1 %2 %3")
                .arg(QLatin1String(AKind))
                .arg(AIndex)
                .arg(AObject ? AObject->FullPath() : QStringLiteral("<missing>"))
                .toStdString();
        };
        for (qsizetype i = 0; i < AItems.size(); ++i) {
            // Looking up by GUID lets the same lists serve the tree first built and every tree
            // read back.
            TqvTreeObject* item = GUIDIndex()->Get(AItems[i]);
            r[key("item", i, item)] = item ? (Function(item, "Area") + " | " + Function(item, "Linear Total") + " | " +
                                              Function(item, "Section Count"))
                                                 .toStdString()
                                           : std::string();
        }
        for (qsizetype i = 0; i < ASections.size(); ++i) {
            auto* s = dynamic_cast<TqvSection*>(GUIDIndex()->Get(ASections[i]));
            if (!s) {
                r[key("section", i, nullptr)] = std::string();
                continue;
            }
            TqvPage* page = s->GetPage();
            // The two numbers fill %1 and %2 in plain form, such as -1, while the property results
            // carry two decimals, such as -1.00. The last call fills %3 to %6 in one pass, so a
            // percent sign in a name cannot be taken for a marker.
            r[key("section", i, s)] = QStringLiteral("%1 | %2 | %3 | %4 | %5 %6")
                                          .arg(s->Area())
                                          .arg(s->Linear())
                                          .arg(s->Properties()->GetValueString("Area", QString()),
                                               s->Properties()->GetValueString("Linear Total", QString()),
                                               page ? page->GetName() : QStringLiteral("<no page>"),
                                               page ? page->ScaleUnits() : QString())
                                          .toStdString();
        }
        return r;
    }

    ScriptedDialogService Dialogs;
    QString Root;
    // Owned here; deleted by Reopen and TearDown.
    TqvFolderStorage* Store = nullptr;
};

}

// Builds a job on two pages of different scale, notes its quantities, saves it, then reads it back
// in three orders and expects the same quantities each time.
TEST_F(TakeoffStorageTest, JobSavedToAFolderAndReloadedGivesTheSameQuantities)
{
    auto* job = TqvTreeObject::New<TqvItem>(Store, false, QString(), "Job");
    auto* takeoff = TqvTreeObject::New<TqvItem>(job, false, QString(), "Takeoff");
    auto* pages = TqvTreeObject::New<TqvItem>(job, false, QString(), "Pages");
    auto* page1 = TqvTreeObject::New<TqvPage>(pages, false, QString(), "Page 1");
    // Only the X scale is set on this page, yet areas come out at 2 pixels per foot in both
    // directions; page 2 sets both.
    page1->SetScaleX(2);
    page1->SetScaleUnits("FT");
    auto* page2 = TqvTreeObject::New<TqvPage>(pages, false, QString(), "Page 2");
    page2->SetScaleX(4);
    page2->SetScaleY(4);
    page2->SetScaleUnits("M");

    auto* floor = TqvTreeObject::New<TqvArea>(takeoff, false, QString(), "Floor");
    auto* slab = TqvTreeObject::New<TqvArea>(takeoff, false, QString(), "Slab");
    auto* s = WithQuantities(TqvDrawObject::NewOnPage<TqvAreaSection>(floor, page1, "Main"), Square(0, 0, 10));
    auto* cut = WithQuantities(s->NewSubtractSection(), Square(4, 4, 2));
    auto* u = WithQuantities(TqvDrawObject::NewOnPage<TqvAreaSection>(floor, page1, "Annex"), Square(20, 0, 6));
    auto* t = WithQuantities(TqvDrawObject::NewOnPage<TqvAreaSection>(slab, page2, "Slab"), Square(0, 0, 8));
    auto* holed = WithQuantities(TqvDrawObject::NewOnPage<TqvAreaSection>(slab, page2, "Holed"), Square(0, 0, 20));
    auto* cut2 = WithQuantities(holed->NewSubtractSection(), Square(2, 2, 4));
    auto* cut3 = WithQuantities(holed->NewSubtractSection(), Square(10, 10, 8));

    const QStringList items{floor->GetGUID(), slab->GetGUID()};
    QStringList sections;
    // The order fixes the positions used in the keys: the first cut-out is section 1 and Holed is
    // section 4.
    for (TqvSection* o : std::initializer_list<TqvSection*>{s, cut, u, t, holed, cut2, cut3})
        sections << o->GetGUID();
    const std::map<std::string, std::string> before = Quantities(items, sections);
    // Page 1 at 2 px per foot: 10 x 10 less 2 x 2 is 24 sq ft, 6 x 6 is 9.
    EXPECT_EQ(before.at("item 0 Data\\Job\\Takeoff\\Floor"), "33.00 | 36.00 | 3");
    // A cut-out reports its area as negative, 2 x 2 pixels being 1 sq ft, but its length as
    // positive, 8 / 2 = 4. Floor's length therefore adds up to 20 + 4 + 12 = 36.
    EXPECT_EQ(before.at("section 1 Data\\Job\\Takeoff\\Floor\\Main\\Subtract Section"),
              "-1 | 4 | -1.00 | 4.00 | Page 1 FT");
    // Page 2 at 4 px per metre: 4, and 25 less 1 and 4.
    EXPECT_EQ(before.at("item 1 Data\\Job\\Takeoff\\Slab"), "24.00 | 40.00 | 4");
    // Area is 25 less 1 and 4, and length is 80 / 4 for the outer edge alone, so both happen to be
    // 20. The cut-outs' 4 and 8 and Slab's 8 bring the item's length to 40.
    EXPECT_EQ(before.at("section 4 Data\\Job\\Takeoff\\Slab\\Holed"), "20 | 20 | 20.00 | 20.00 | Page 2 M");
    // Taken now because Reopen deletes the storage the pages belong to.
    const QString page1GUID = page1->GetGUID();
    const QString page2GUID = page2->GetGUID();
    Store->SaveTree();

    enum TOrder { WholeTree, TakeoffBeforePages, PagesBeforeTakeoff };
    const struct
    {
        const char* Name;
        TOrder Order;
    } orders[] = {
        {"whole tree in folder order", WholeTree},
        {"takeoff read before the pages", TakeoffBeforePages},
        {"pages read before the takeoff", PagesBeforeTakeoff},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.Name);
        Reopen();
        // Nothing may be loaded yet, or the comparison could pass on objects that were never read
        // from the folder.
        ASSERT_EQ(GUIDIndex()->Get(sections.first()), nullptr);
        if (o.Order == WholeTree) {
            Store->LoadTree();
        } else {
            TqvTreeObject* j = Store->Items()->ByName("Job");
            ASSERT_TRUE(j);
            // Loading one branch on its own leaves the other unread in between. With the takeoff
            // first, sections arrive before the page that gives them their scale, and must still
            // end up with it once the page is read.
            TqvTreeObject* first = j->Items()->ByName(o.Order == TakeoffBeforePages ? "Takeoff" : "Pages");
            TqvTreeObject* second = j->Items()->ByName(o.Order == TakeoffBeforePages ? "Pages" : "Takeoff");
            ASSERT_TRUE(first && second);
            first->LoadTree();
            second->LoadTree();
        }
        // Comparing whole maps also catches lost or renamed objects, because the path is part of
        // each key.
        EXPECT_EQ(Quantities(items, sections), before);
        // The page's draw list holds its objects again.
        auto* p1 = dynamic_cast<TqvPage*>(GUIDIndex()->Get(page1GUID));
        auto* p2 = dynamic_cast<TqvPage*>(GUIDIndex()->Get(page2GUID));
        ASSERT_TRUE(p1 && p2);
        // Cut-outs are drawn objects of their own: Main, its cut-out and Annex here, then Slab,
        // Holed and two cut-outs on page 2.
        EXPECT_EQ(p1->GetDrawList()->Count(), 3);
        EXPECT_EQ(p2->GetDrawList()->Count(), 4);
        // Reading the job back must not bring up a dialog in any order.
        EXPECT_TRUE(Dialogs.Calls.empty());
    }
}
