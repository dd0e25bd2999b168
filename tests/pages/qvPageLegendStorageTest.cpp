// The page legend keeps its box and settings wherever it travels (saved to a
// folder storage and read into a fresh tree, brought back by undoing its
// deletion, copied), and its growth by a row is not undone with the change
// that added the row.
#include "app/qvStartup.h"
#include "StorageTestFixture.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvTextProperty.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvPageLegend.h"
#include "storage/qvFolderStorage.h"

#include <gtest/gtest.h>

namespace {

// Builds a job with one page, two area items and a legend whose settings are given test values,
// then sends the legend through a save, an undone delete or a copy and compares it with its former
// self. The comparison is one text, the signature, which joins the settings, the box points and a
// hash of the drawn pixels. The base fixture calls Build, which stores the GUID and the signature
// for the tests. Because tree objects are replaced on the way, the legend is looked up again by
// GUID. The global job hook has to follow the tree that is open.
class LegendStorageTest : public FolderStoreTestFixture
{
protected:
    void TearDown() override
    {
        // The hook's lambda holds a bare job pointer, so it is cleared before the base class takes
        // the storage down.
        TreeHooks().Job = nullptr;
        FolderStoreTestFixture::TearDown();
    }
    void Reopen()
    {
        // The open job goes with the storage.
        TreeHooks().Job = nullptr;
        FolderStoreTestFixture::Reopen();
        // Only the job is looked up again. Page and Takeoff still hold addresses from the former
        // tree, so a test that reopens must go through Legend() afterwards.
        TqvTreeObject* job = Store->Items()->ByName(QStringLiteral("Job"));
        TreeHooks().Job = [job] { return job; };
    }
    TqvArea* AddItem(const QString& AName, double ATop)
    {
        auto* item = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), AName);
        auto* s = TqvDrawObject::NewOnPage<TqvAreaSection>(item, Page, QStringLiteral("Section"));
        // Three corners make a triangle, for ATop 10 (10,10), (20,10), (20,20). The section on the
        // page is what gets the item a row in the legend.
        for (TFloatPoint p : {TFloatPoint{10, ATop}, TFloatPoint{20, ATop}, TFloatPoint{20, ATop + 10}})
            s->GetPoints()->New()->SetPoint(p);
        return item;
    }
    void Build() override
    {
        auto* job = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Job"));
        TreeHooks().Job = [job] { return job; };
        Page = TqvTreeObject::New<TqvPage>(job, false, QString(), QStringLiteral("Plan"));
        Takeoff = TqvTreeObject::New<TqvFolder>(job, false, QString(), QStringLiteral("Takeoff"));
        AddItem(QStringLiteral("Walls"), 10);
        AddItem(QStringLiteral("Floors"), 30);
        Page->SetLegendVisible(true);
        auto* legend = dynamic_cast<TqvPageLegend*>(Page->Items()->ByName(QStringLiteral("Legend")));
        // A failed ASSERT leaves Build at once, with GUID and Expected still empty.
        ASSERT_NE(legend, nullptr);
        // 80 high for two rows gives a border of 80 / 2 / 4 = 10 and rows of (80 - 20) / 2 = 30,
        // the numbers the growth test relies on.
        legend->GetPoints()->UpdateAs8PointBox(FloatRect(100, 100, 300, 180));
        legend->SetColor(clYellow);
        legend->SetTransparency(40);
        legend->SetTextColor(clRed);
        legend->SetFontName(QStringLiteral("Serif"));
        legend->Properties()->SetValue(QStringLiteral("Anchor"), Value(QStringLiteral("Bottom")),
                                       TqvTextProperty::StaticClass());
        GUID = legend->GetGUID();
        // Taken last, when all settings are in place, because later signatures are compared with
        // this one.
        Expected = Signature(legend);
    }
    // Gives null once the legend has left the index, which the delete test relies on.
    TqvPageLegend* Legend() { return dynamic_cast<TqvPageLegend*>(GUIDIndex()->Get(GUID)); }
    static QImage Drawn(TqvPageLegend* ALegend)
    {
        QImage buffer(400, 400, QImage::Format_ARGB32_Premultiplied);
        buffer.fill(Qt::white);
        // The last argument hides the selection, so a selected legend gives the same pixels as an
        // unselected one.
        ALegend->Draw(buffer, FloatRect(0, 0, 400, 400), true);
        return buffer;
    }
    static QString Signature(TqvTreeObject* AObject)
    {
        auto* l = dynamic_cast<TqvPageLegend*>(AObject);
        // A lost legend becomes a text that differs from a real signature, so the test fails with
        // a readable message and not on a null pointer.
        if (!l)
            return QStringLiteral("<missing>");
        // Drawn before the points are read, because drawing may change the box.
        const QImage buffer = Drawn(l);
        // Neither name nor GUID goes in, so a copy can match its source. A row of 400 four-byte
        // pixels has no padding, so the hash covers pixels only.
        return QStringList{l->Properties()->GetValueString(QStringLiteral("Type"), QString()),
                           l->GetPage() ? l->GetPage()->GetName() : QStringLiteral("no page"),
                           QString::number(l->GetColor()), QString::number(l->GetTransparency()),
                           QString::number(l->GetTextColor()), l->GetFontName(), l->GetAnchor(),
                           QString::number(l->GetVisible()), l->GetPoints()->AsXML(),
                           QString::number(qHash(QByteArray(reinterpret_cast<const char*>(buffer.constBits()),
                                                            buffer.sizeInBytes())))}
            .join(QLatin1String(" | "));
    }

    TqvPage* Page = nullptr;
    TqvFolder* Takeoff = nullptr;
    QString GUID;
    QString Expected;
};

}

TEST_F(LegendStorageTest, SavedAndReadIntoAFreshTree)
{
    // Checks the reference text itself; otherwise two "<missing>" signatures would compare equal
    // and the test would pass without a legend.
    EXPECT_TRUE(Expected.startsWith("Legend | Plan | ")) << Expected.toStdString();
    EXPECT_TRUE(Expected.contains(" | Serif | Bottom | 1 | ")) << Expected.toStdString();
    Store->SaveTree();
    Reopen();
    EXPECT_EQ(Signature(Legend()).toStdString(), Expected.toStdString());
}

TEST_F(LegendStorageTest, UndoOfADeleteBringsItBack)
{
    Store->SaveTree();
    // Opened after the save, so that the group to be cancelled holds the deletion alone.
    NewChangeGroup(QStringLiteral("Delete"));
    Legend()->Delete();
    // Proves the deletion took effect, so the comparison below cannot pass on a legend that never
    // went away.
    ASSERT_EQ(Legend(), nullptr);
    CancelChanges();
    EXPECT_EQ(Signature(Legend()).toStdString(), Expected.toStdString());
}

TEST_F(LegendStorageTest, CopyKeepsItsSettings)
{
    TqvTreeObject* copy = Legend()->CreateCopy(Page, 0, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetGUID(), GUID);
    EXPECT_EQ(Signature(copy).toStdString(), Expected.toStdString());
}

TEST_F(LegendStorageTest, GrowthByARowIsNotUndone)
{
    Store->SaveTree();
    ResetChangeGroups();
    // Drawn before the group opens, so that the two rows are already counted and the next drawing
    // finds one more.
    Drawn(Legend());
    NewChangeGroup(QStringLiteral("Add"));
    AddItem(QStringLiteral("Roofs"), 50);
    PostChanges();
    // Drawing grows the box, not the adding of the item: three rows of 30 and two borders of 10
    // make 110, and 180 - 110 = 70 is the new top.
    Drawn(Legend());
    const QString grown = Legend()->GetPoints()->AsXML();
    TqvPointList* pts = Legend()->GetPoints();
    // Anchored at the bottom: the top moved up by one row of 30.
    EXPECT_EQ(FloatRect(pts->Items(0)->Point(), pts->Items(4)->Point()), FloatRect(100, 70, 300, 180));
    CancelChanges();
    EXPECT_EQ(Takeoff->Items()->ByName(QStringLiteral("Roofs")), nullptr);
    ASSERT_NE(Legend(), nullptr);
    // The row is gone but the box stays 110 high. It is read without another drawing, which could
    // change it.
    EXPECT_EQ(Legend()->GetPoints()->AsXML().toStdString(), grown.toStdString());
}
