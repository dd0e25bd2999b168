// Linear runs and segment sticks keep their points, closed flag, width and
// fill wherever they travel: saved to a folder storage and read into a fresh
// tree, brought back by undoing their deletion, and copied.
#include "app/qvStartup.h"
#include "StorageTestFixture.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvTextProperty.h"
#include "pages/qvLinear.h"
#include "pages/qvPage.h"
#include "pages/qvSegment.h"
#include "storage/qvFolderStorage.h"

#include <gtest/gtest.h>

namespace {

// Builds a small job of two items and three drawn sections, reduces each object to a line of text,
// and checks that the text is unchanged after a save and reload, an undone deletion or a copy.
// Build records the GUIDs and the expected text while the objects are still the ones it made.
// Afterwards Actual finds the objects again by GUID and describes them anew, so no test compares
// through an old pointer. The drawn pixels are part of the text, so a lost colour or fill shows up
// even where no field is listed for it.
class LinearStorageTest : public FolderStoreTestFixture
{
protected:
    static void Set(TqvTreeObject* AObject, const QString& AName, const Value& AValue, TqvClass AClass)
    {
        AObject->Properties()->SetValue(AName, AValue, AClass);
    }
    void Build() override
    {
        auto* job = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Job"));
        auto* page = TqvTreeObject::New<TqvPage>(job, false, QString(), QStringLiteral("Plan"));
        page->SetScaleX(10);
        page->SetScaleUnits(QStringLiteral("FT"));

        auto* walls = TqvTreeObject::New<TqvLinear>(job, false, QString(), QStringLiteral("Walls"));
        Set(walls, QStringLiteral("Line Width"), Value(2), TqvNumberProperty::StaticClass());
        auto* ring = TqvDrawObject::NewOnPage<TqvLinearSection>(walls, page, QStringLiteral("Ring"));
        // A square with 200 pixel sides. Closed, its outline is 800 pixels, which is 80 units at
        // 10 pixels per unit; open it would be 600 pixels, so a lost closed flag also changes the
        // length.
        for (TFloatPoint p : {TFloatPoint{50, 50}, TFloatPoint{250, 50}, TFloatPoint{250, 250}, TFloatPoint{50, 250}})
            ring->GetPoints()->New()->SetPoint(p);
        ring->SetClosed(true);
        ring->SetColor(clRed);
        ring->SetTransparency(0);
        Set(ring, QStringLiteral("Fill Type"), Value(QStringLiteral("Hatch Pattern")), TqvTextProperty::StaticClass());
        Set(ring, QStringLiteral("HatchPattern"), Value(QStringLiteral("45, 0,0, 0,6")), TqvTextProperty::StaticClass());
        Set(ring, QStringLiteral("Hatch Pattern Color"), Value(int(clBlue)), TqvNumberProperty::StaticClass());

        auto* trim = TqvDrawObject::NewOnPage<TqvLinearSection>(walls, page, QStringLiteral("Trim"));
        for (TFloatPoint p : {TFloatPoint{20, 280}, TFloatPoint{280, 280}, TFloatPoint{280, 150}})
            trim->GetPoints()->New()->SetPoint(p);
        // Ring sets no width of its own, trim stores a negative one and stick a positive one, so
        // the three cases travel side by side.
        Set(trim, QStringLiteral("Line Width"), Value(-1), TqvNumberProperty::StaticClass());
        trim->SetColor(clLime);
        trim->SetTransparency(50);

        auto* joists = TqvTreeObject::New<TqvSegment>(job, false, QString(), QStringLiteral("Joists"));
        auto* stick = TqvDrawObject::NewOnPage<TqvSegmentSection>(joists, page, QStringLiteral("Stick"));
        for (TFloatPoint p : {TFloatPoint{100, 20}, TFloatPoint{100, 280}})
            stick->GetPoints()->New()->SetPoint(p);
        Set(stick, QStringLiteral("Line Width"), Value(1), TqvNumberProperty::StaticClass());
        Set(stick, QStringLiteral("Line Side"), Value(QStringLiteral("Right")), TqvTextProperty::StaticClass());
        stick->SetColor(clBlue);
        stick->SetTransparency(0);

        // The tests address these by position: 1, 2 and 4 are the sections, 0 and 3 the items that
        // own them. Signatures are taken last, when all properties are set and both items have
        // their children.
        for (TqvTreeObject* o : std::initializer_list<TqvTreeObject*>{walls, ring, trim, joists, stick}) {
            GUIDs << o->GetGUID();
            Expected << Signature(o);
        }
    }
    // Leaves out the object's own name and GUID, so a copy can match its original. A null object
    // gives a marker text, which makes a comparison fail instead of crashing.
    static QString Signature(TqvTreeObject* AObject)
    {
        if (!AObject)
            return QStringLiteral("<missing>");
        QStringList s{QString::fromLatin1(AObject->ClassType()->ClassName)};
        if (auto* o = dynamic_cast<TqvSection*>(AObject)) {
            s << QStringLiteral("page %1").arg(o->GetPage() ? o->GetPage()->GetName() : QStringLiteral("none"))
              << o->GetPoints()->AsXML() << QString::number(o->GetClosed()) << QString::number(o->GetLineWidth())
              << QString::number(o->GetLineSide()) << o->Properties()->GetValueString("Fill Type", QString())
              << QString::number(o->Linear(), 'f', 2) << QString::number(o->SegmentCount());
            // At 300 x 300 the page is shown 1:1 and holds all the points, which lie between 20
            // and 280. Four bytes per pixel leave no padding at the row ends that could disturb
            // the hash.
            QImage buffer(300, 300, QImage::Format_ARGB32_Premultiplied);
            buffer.fill(Qt::white);
            o->Draw(buffer, FloatRect(0, 0, 300, 300), true);
            // The pixel hash must stay the last field, because a test cuts it out as the text
            // after the final separator.
            s << QString::number(qHash(QByteArray(reinterpret_cast<const char*>(buffer.constBits()), buffer.sizeInBytes())));
        } else if (auto* item = dynamic_cast<TqvTakeoffItem*>(AObject)) {
            s << QString::number(item->GetLineWidth()) << QString::number(item->Items()->Count());
        }
        return s.join(QLatin1String(" | "));
    }
    QStringList Actual()
    {
        QStringList r;
        for (const QString& g : GUIDs)
            r << Signature(GUIDIndex()->Get(g));
        return r;
    }

    // Parallel lists: the signature at an index belongs to the GUID at the same index.
    QStringList GUIDs;
    QStringList Expected;
};

}

TEST_F(LinearStorageTest, SavedAndReadIntoAFreshTree)
{
    // The three sections draw differently.
    EXPECT_EQ(QSet<QString>({Expected[1].section(" | ", -1), Expected[2].section(" | ", -1),
                             Expected[4].section(" | ", -1)}).size(), 3);
    Store->SaveTree();
    Reopen();
    EXPECT_EQ(Actual(), Expected);
}

TEST_F(LinearStorageTest, UndoOfADeleteBringsEachBack)
{
    Store->SaveTree();
    for (int i = 0; i < GUIDs.size(); ++i) {
        SCOPED_TRACE(Expected[i].left(40).toStdString());
        NewChangeGroup(QStringLiteral("Delete"));
        GUIDIndex()->Get(GUIDs[i])->Delete();
        // Without this check an undo that does nothing would pass after a deletion that did
        // nothing.
        ASSERT_EQ(GUIDIndex()->Get(GUIDs[i]), nullptr);
        CancelChanges();
        // Compares all five objects each time, so deleting an item must also bring back its
        // sections, and no undo may disturb the others.
        EXPECT_EQ(Actual(), Expected);
    }
}

TEST_F(LinearStorageTest, CopiesKeepTheirSettings)
{
    // Only the sections are copied, each under its original's parent.
    for (int i : {1, 2, 4}) {
        SCOPED_TRACE(Expected[i].left(40).toStdString());
        TqvTreeObject* original = GUIDIndex()->Get(GUIDs[i]);
        TqvTreeObject* copy = original->CreateCopy(original->Parent(), 0, QStringLiteral("Copy"));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->GetGUID(), original->GetGUID());
        EXPECT_EQ(Signature(copy), Expected[i]);
    }
}
