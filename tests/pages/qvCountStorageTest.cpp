// Count items and their sections keep their symbols wherever they travel:
// saved to a folder storage and read into a fresh tree, brought back by
// undoing their deletion, and copied.
#include "app/qvStartup.h"
#include "StorageTestFixture.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvTextProperty.h"
#include "pages/qvCount.h"
#include "pages/qvPage.h"
#include "storage/qvFolderStorage.h"

#include <gtest/gtest.h>

namespace {

// Build fills the store with one count item and two sections, then records a GUID and a signature
// for each. The tests put these objects through a save, an undo or a copy, find them again by GUID
// and compare fresh signatures with the recorded ones.
class CountStorageTest : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        auto* job = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Job"));
        auto* page = TqvTreeObject::New<TqvPage>(job, false, QString(), QStringLiteral("Plan"));
        // 48 image pixels per foot turn the 2 FT symbol into the 96 pixels that the first test
        // looks for.
        page->SetScaleX(48);
        page->SetScaleY(48);
        page->SetScaleUnits(QStringLiteral("FT"));
        auto* takeoff = TqvTreeObject::New<TqvFolder>(job, false, QString(), QStringLiteral("Takeoff"));
        auto* count = TqvTreeObject::New<TqvCount>(takeoff, false, QString(), QStringLiteral("Outlets"));
        count->SetColor(clRed);
        count->Properties()->SetValue(QStringLiteral("Symbol Type"), Value(QStringLiteral("Shape")),
                                      TqvTextProperty::StaticClass());
        count->Properties()->SetValue(
            QStringLiteral("Symbol Shape"),
            Value(QStringLiteral("<Points><Point X=\"0\" Y=\"0\"/><Point X=\"4\" Y=\"0\"/><Point X=\"2\" Y=\"3\"/></Points>")),
            TqvTextProperty::StaticClass());
        TqvProperty* w = count->Properties()->FindOrNew(QStringLiteral("Symbol Width"),
                                                        TqvNumberProperty::StaticClass(), QString());
        // The size is kept as a formula with a unit, so its value in pixels depends on the scale
        // of the page.
        w->SetFormula(QStringLiteral("2"));
        w->SetUnits(QStringLiteral("FT"));
        count->Properties()->SetValue(QStringLiteral("Scaled"), Value(true), TqvCheckBoxProperty::StaticClass());
        auto* s = TqvDrawObject::NewOnPage<TqvCountSection>(count, page, QStringLiteral("Section"));
        // The symbol settings a count type gives its sections.
        for (const char* name : {"Symbol Type", "Symbol Shape"})
            s->Properties()->SetValue(QLatin1String(name), count->Properties()->ByName(QLatin1String(name))->GetResultValue(),
                                      TqvTextProperty::StaticClass());
        s->Properties()->SetValue(QStringLiteral("Scaled"), Value(true), TqvCheckBoxProperty::StaticClass());
        s->GetPoints()->New()->SetPoint({100, 100});
        // The turn first: setting the place stores the point list.
        TqvPoint* turned = s->GetPoints()->New();
        turned->SetSymbolRotate(30);
        turned->SetPoint({200, 150});
        // This section gets neither symbol type nor shape and is unscaled, which gives it a
        // drawing unlike that of the first section.
        auto* loose = TqvDrawObject::NewOnPage<TqvCountSection>(count, page, QStringLiteral("Plain"));
        loose->GetPoints()->New()->SetPoint({50, 250});
        loose->Properties()->SetValue(QStringLiteral("Scaled"), Value(false), TqvCheckBoxProperty::StaticClass());
        // Runs last, because a signature is a snapshot of all the settings above. The order fixes
        // the indices the tests use: 0 the item, 1 the scaled section, 2 the plain one.
        for (TqvTreeObject* o : std::initializer_list<TqvTreeObject*>{count, s, loose}) {
            GUIDs << o->GetGUID();
            Expected << Signature(o);
        }
    }
    // Flattens an object into text: class name, symbol values and a hash of its drawn pixels. Name
    // and GUID are left out, so a copy can match its original. A null object gives a text of its
    // own, so a lost object shows as a mismatch instead of a crash.
    static QString Signature(TqvTreeObject* AObject)
    {
        if (!AObject)
            return QStringLiteral("<missing>");
        QStringList s{QString::fromLatin1(AObject->ClassType()->ClassName)};
        if (auto* c = dynamic_cast<TqvCount*>(AObject)) {
            // At 32 bits per pixel the rows have no padding, so the hash covers nothing but pixels
            // that fill has set.
            QImage swatch(40, 40, QImage::Format_ARGB32_Premultiplied);
            swatch.fill(Qt::white);
            c->DrawShape(swatch, Rect(0, 0, 40, 40));
            s << c->GetSymbolType() << QString::number(c->GetSymbolWidth()) << QString::number(c->GetScaled())
              << QString::number(c->GetSymbolShapePoints().size())
              << QString::number(qHash(QByteArray(reinterpret_cast<const char*>(swatch.constBits()), swatch.sizeInBytes())));
        }
        if (auto* o = dynamic_cast<TqvCountSection*>(AObject)) {
            // The page goes in by name, since a tree that was read again holds another page
            // object.
            s << QStringLiteral("page %1").arg(o->GetPage() ? o->GetPage()->GetName() : QStringLiteral("none"))
              << o->GetPoints()->AsXML() << QString::number(o->GetSymbolWidth()) << QString::number(o->GetDoAsScaled());
            // At one buffer pixel per image pixel, 300 x 300 takes in the points of both sections,
            // the farthest at (200, 150) and (50, 250).
            QImage buffer(300, 300, QImage::Format_ARGB32_Premultiplied);
            buffer.fill(Qt::white);
            o->Draw(buffer, FloatRect(0, 0, 300, 300), true);
            s << QString::number(qHash(QByteArray(reinterpret_cast<const char*>(buffer.constBits()), buffer.sizeInBytes())));
        }
        return s.join(QLatin1String(" | "));
    }
    // Looks every object up anew by GUID, so it works on whatever tree is current, also after
    // Reopen.
    QStringList Actual()
    {
        QStringList r;
        for (const QString& g : GUIDs)
            r << Signature(GUIDIndex()->Get(g));
        return r;
    }

    // Runs parallel to Expected: the same index means the same object.
    QStringList GUIDs;
    QStringList Expected;
};

}

TEST_F(CountStorageTest, SavedAndReadIntoAFreshTree)
{
    // A scaled section, an unscaled one and the item draw differently.
    EXPECT_EQ(QSet<QString>(Expected.begin(), Expected.end()).size(), 3);
    // Symbol width 96 (2 FT times 48) followed by 1 for drawn as scaled; without this check, equal
    // signatures could come from a section that never used its real size.
    EXPECT_TRUE(Expected[1].contains(" | 96 | 1 | ")) << Expected[1].toStdString();
    Store->SaveTree();
    Reopen();
    EXPECT_EQ(Actual().join("\n").toStdString(), Expected.join("\n").toStdString());
}

TEST_F(CountStorageTest, UndoOfADeleteBringsEachBack)
{
    Store->SaveTree();
    // Index 0 is the parent of both sections. The later rounds look those sections up again, so
    // undoing the item's deletion must leave them in the index as well.
    for (int i = 0; i < GUIDs.size(); ++i) {
        SCOPED_TRACE(Expected[i].left(40).toStdString());
        // The group has to be opened before the delete, so that CancelChanges takes back this
        // deletion.
        NewChangeGroup(QStringLiteral("Delete"));
        GUIDIndex()->Get(GUIDs[i])->Delete();
        // Proves the object is really gone; otherwise the comparison below would pass without an
        // undo.
        ASSERT_EQ(GUIDIndex()->Get(GUIDs[i]), nullptr);
        CancelChanges();
        EXPECT_EQ(Signature(GUIDIndex()->Get(GUIDs[i])).toStdString(), Expected[i].toStdString());
    }
}

TEST_F(CountStorageTest, CopiesKeepTheirSymbols)
{
    // Starts at 1 to copy the sections alone; each copy stays under the same item.
    for (int i = 1; i < GUIDs.size(); ++i) {
        SCOPED_TRACE(Expected[i].left(40).toStdString());
        TqvTreeObject* original = GUIDIndex()->Get(GUIDs[i]);
        TqvTreeObject* copy = original->CreateCopy(original->Parent(), 0, QStringLiteral("Copy"));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->GetGUID(), original->GetGUID());
        EXPECT_EQ(Signature(copy).toStdString(), Expected[i].toStdString());
    }
}

TEST_F(CountStorageTest, ATurnGivenToAStoredPointIsSavedWithThePoints)
{
    auto* loose = dynamic_cast<TqvCountSection*>(GUIDIndex()->Get(GUIDs[2]));
    ASSERT_NE(loose, nullptr);
    // Build has already placed this point, so the turn itself must write the point list again; the
    // property is checked before the save for that reason.
    loose->GetPoints()->Items(0)->SetSymbolRotate(45);
    EXPECT_TRUE(loose->Properties()->GetValueString(QStringLiteral("DigitizerData"), QString()).contains("SymbolRotate"));
    Store->SaveTree();
    Reopen();
    // The earlier pointer belongs to the tree from before Reopen, so the section is fetched again.
    auto* read = dynamic_cast<TqvCountSection*>(GUIDIndex()->Get(GUIDs[2]));
    ASSERT_NE(read, nullptr);
    EXPECT_DOUBLE_EQ(read->GetPoints()->Items(0)->SymbolRotate(), 45);
}
