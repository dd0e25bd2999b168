// Dimensions, highlighters, image objects, bookmarks and overlays keep their own
// settings wherever they travel: saved to a folder storage and read into a
// fresh tree, brought back by undoing their deletion, and copied.
#include "app/qvStartup.h"
#include "StorageTestFixture.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvTextProperty.h"
#include "pages/qvBookmark.h"
#include "pages/qvDimension.h"
#include "pages/qvGraphic.h"
#include "pages/qvHighlighter.h"
#include "pages/qvImageObject.h"
#include "pages/qvNote.h"
#include "pages/qvOverlay.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvFolderStorage.h"

#include <gtest/gtest.h>

namespace {

// Build makes one object of each of six kinds and keeps its GUID and its Signature, a text of its
// settings and drawing. The first three tests then move the objects, find them again and compare a
// new signature with the kept one, so a setting is guarded only if Signature writes it out. A kind
// added to Build also needs its part in Signature and a new count in the first test.
class AnnotationStorageTest : public FolderStoreTestFixture
{
protected:
    static void SetPicture(TqvTreeObject* AObject, const QString& AName, int AWidth, int AHeight, QRgb AColor)
    {
        QImage picture(AWidth, AHeight, QImage::Format_RGB32);
        picture.fill(AColor);
        TqvImageProperty::New(TqvImageProperty::StaticClass(), AObject->Properties(), AName,
                              NewBitmapGraphic(picture).get());
    }
    void Build() override
    {
        auto* job = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Job"));
        Page = TqvTreeObject::New<TqvPage>(job, false, QString(), QStringLiteral("Plan"));
        Page->SetScaleX(48);
        Page->SetScaleUnits(QStringLiteral("FT"));

        // The two points lie 96 pixels apart, which at the page's scale of 48 pixels to the unit
        // makes 2 FT.
        auto* d = TqvDrawObject::NewOnPage<TqvDimension>(Page, Page, QStringLiteral("Width"));
        for (TFloatPoint p : {TFloatPoint{100, 100}, TFloatPoint{196, 100}})
            d->GetPoints()->New()->SetPoint(p);
        d->SetColor(clRed);
        d->SetTextColor(clBlue);
        d->SetTextHeight(0.25);
        d->SetFontName(QStringLiteral("Serif"));

        auto* h = TqvDrawObject::NewOnPage<TqvHighlighter>(Page, Page, QStringLiteral("Mark"));
        for (TFloatPoint p : {TFloatPoint{10, 10}, TFloatPoint{90, 10}, TFloatPoint{50, 70}})
            h->GetPoints()->New()->SetPoint(p);
        h->RecordingModeChanged(qvrmBox);
        h->SetColor(clLime);
        h->SetTransparency(40);
        TqvProperty* w = h->Properties()->FindOrNew(QStringLiteral("Line Width"), TqvNumberProperty::StaticClass(),
                                                    QString());
        w->SetFormula(QStringLiteral("3"));
        w->SetUnits(QStringLiteral("px"));

        auto* i = TqvDrawObject::NewOnPage<TqvImage>(Page, Page, QStringLiteral("Logo"));
        i->GetPoints()->UpdateAs8PointBox(FloatRect(100, 100, 200, 200));
        SetPicture(i, QStringLiteral("Image"), 200, 100, qRgb(200, 0, 0));
        i->SetColor(clBlue);
        i->SetTransparency(128);

        auto* marks = TqvTreeObject::New<TqvFolder>(job, false, QString(), QStringLiteral("Bookmarks"));
        auto* b = TqvTreeObject::New<TqvBookmark>(marks, false, QString(), QStringLiteral("Entrance"));
        // The bookmark names its page by GUID text and not by pointer, so the link can still be
        // compared after the tree has been read again.
        b->Properties()->SetValue(QStringLiteral("Page"), Value(Page->GetGUID()), TqvTextProperty::StaticClass());
        const char* sides[] = {"LocationLeft", "LocationTop", "LocationRight", "LocationBottom"};
        // The fractions .5 and .25 would show a location that was rounded to whole numbers on its
        // way. Each value belongs to the side at the same index in sides.
        const double values[] = {10.5, 20, 310, 420.25};
        for (int s = 0; s < 4; ++s)
            b->Properties()->SetValue(QString::fromLatin1(sides[s]), Value(values[s]), TqvNumberProperty::StaticClass());
        // The negative left and right sides check that signs survive; the window is 500 x 400.
        b->SetSnapshotWindowRect(Rect(-1200, 40, -700, 440));
        SetPicture(b, QStringLiteral("Snapshot"), 40, 30, qRgb(0, 200, 0));

        // An overlay comparing a revision drawn with a column of ink.
        auto* revision = TqvTreeObject::New<TqvPage>(job, false, QString(), QStringLiteral("Revision"));
        QImage sheet(100, 50, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        for (int y = 0; y < 50; ++y)
            sheet.setPixel(30, y, qRgb(0, 0, 0));
        // The sheet goes into a TqvLargeImageProperty, while SetPicture uses TqvImageProperty, so
        // the tests cover both property classes.
        TqvImageProperty::New(TqvLargeImageProperty::StaticClass(), revision->Properties(), QStringLiteral("Image"),
                              NewBitmapGraphic(sheet).get());
        auto* ov = TqvDrawObject::NewOnPage<TqvOverlay>(Page, Page, QStringLiteral("Revision B"));
        ov->SetOverlayPage(revision);
        ov->SetPosition(FloatRect(20, 20, 220, 120));
        ov->SetColor(clRed);
        ov->SetTransparency(100);
        ov->SetCompare(true);

        auto* n = TqvDrawObject::NewOnPage<TqvNote>(Page, Page, QStringLiteral("Remark"));
        n->GetPoints()->UpdateAs8PointBox(FloatRect(150, 200, 160, 210));
        n->SetFontName(QStringLiteral("DejaVu Sans"));
        n->SetTextHeight(0.25);
        n->SetText(QStringLiteral("Check\r\nthis wall"));
        n->SetTextAlignment(aCenter);
        n->SetBorderColor(clRed);
        // With auto size on, drawing replaces the 10 x 10 box given above. Signature writes the
        // points before it draws, so the extra call below, whose result is dropped, is needed:
        // without it the expected text would hold the unsized box and not the sized one that is
        // saved and copied.
        n->SetAutoSize(true);
        // The first drawing sizes the box.
        Signature(n);

        // GUIDs and Expected run in step, entry i of one belonging to entry i of the other. The
        // note has to stay last, because the test of its sizing takes it with GUIDs.last().
        for (TqvTreeObject* o : std::initializer_list<TqvTreeObject*>{d, h, i, b, ov, n}) {
            GUIDs << o->GetGUID();
            Expected << Signature(o);
        }
    }
    // Masking with 0xFFFFFF drops the alpha, and the number is padded to six hexadecimal digits.
    // The logo gives "200x100 #c80000" and the bookmark's snapshot "40x30 #00c800".
    static QString Picture(TqvGraphic* AGraphic)
    {
        if (!AGraphic)
            return QStringLiteral("no picture");
        const QImage image = AGraphic->ToImage();
        return QStringLiteral("%1x%2 #%3")
            .arg(image.width())
            .arg(image.height())
            .arg(image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    }
    // What each kind keeps of its own, and what it draws.
    static QString Signature(TqvTreeObject* AObject)
    {
        // A lost object gives a text of its own instead of a crash, so the comparison fails with a
        // readable message.
        if (!AObject)
            return QStringLiteral("<missing>");
        QStringList s{QString::fromLatin1(AObject->ClassType()->ClassName)};
        if (auto* o = AsDrawObject(AObject)) {
            s << QStringLiteral("page %1").arg(o->GetPage() ? o->GetPage()->GetName() : QStringLiteral("none"))
              << o->GetPoints()->AsXML() << QString::number(o->GetColor()) << QString::number(o->GetTransparency());
            // The view has the size of the buffer, so one page unit is one pixel. At four bytes a
            // pixel the rows have no padding, and the hash runs over exactly the 360,000 bytes of
            // the picture. The white fill is needed because a new QImage has undefined contents,
            // which would make the hash differ by chance.
            QImage buffer(300, 300, QImage::Format_ARGB32_Premultiplied);
            buffer.fill(Qt::white);
            o->Draw(buffer, FloatRect(0, 0, 300, 300), true);
            s << QString::number(qHash(QByteArray(reinterpret_cast<const char*>(buffer.constBits()), buffer.sizeInBytes())));
        }
        if (auto* d = dynamic_cast<TqvDimension*>(AObject)) {
            TqvDimensionLayout l;
            d->Layout(QSize(300, 300), FloatRect(0, 0, 300, 300), l);
            s << QString::number(d->GetTextColor()) << QString::number(d->GetTextHeight()) << d->GetFontName() << l.Text
              << QString::number(l.FontHeight);
        }
        if (auto* h = dynamic_cast<TqvHighlighter*>(AObject))
            s << HighlighterModeToString(h->Mode()) << QString::number(h->PenWidth()) << QString::number(h->GetClosed());
        if (auto* i = dynamic_cast<TqvImage*>(AObject)) {
            TqvProperty* p = i->Properties()->ByName(QStringLiteral("Image"));
            s << QString::number(i->GetBoxMode()) << Picture(p ? GraphicFromVar(p->GetResultValue()) : nullptr);
        }
        if (auto* ov = dynamic_cast<TqvOverlay*>(AObject)) {
            const TFloatRect r = ov->GetPosition();
            s << QString::number(ov->GetCompare()) << QStringLiteral("%1 %2 %3 %4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom)
              << (ov->OverlayPage() ? ov->OverlayPage()->GetName() : QStringLiteral("no overlay page"));
        }
        if (auto* n = dynamic_cast<TqvNote*>(AObject))
            s << n->GetText() << QString::number(n->GetTextAlignment()) << QString::number(n->GetAutoSize())
              << QString::number(n->GetAutoCenter()) << QString::number(n->GetBorderColor());
        if (auto* b = dynamic_cast<TqvBookmark*>(AObject)) {
            TFloatRect location;
            TRect window;
            // The getters fill location and window, and later operands of the same chain read
            // them. This relies on C++17, which evaluates the left side of << before the right; as
            // arguments of one function call the order would be open.
            s << QString::number(b->GetLocationRect(location)) << QStringLiteral("%1 %2 %3 %4").arg(location.Left).arg(location.Top).arg(location.Right).arg(location.Bottom)
              << QString::number(b->GetSnapshotWindowRect(window))
              << QStringLiteral("%1 %2 %3 %4").arg(window.Left).arg(window.Top).arg(window.Right).arg(window.Bottom)
              << Picture(b->GetSnapshotGraphic())
              << (b->Properties()->GetValueString(QStringLiteral("Page"), QString()) == Page->GetGUID() ? "page" : "no page");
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

    // Static because the static Signature compares a bookmark's page link with it. Whoever
    // replaces the tree must point it to the new page before asking for a signature.
    inline static TqvPage* Page = nullptr;
    QStringList GUIDs;
    QStringList Expected;
};

}

TEST_F(AnnotationStorageTest, SavedAndReadIntoAFreshTree)
{
    // The drawings differ from kind to kind and from nothing.
    EXPECT_EQ(QSet<QString>(Expected.begin(), Expected.end()).size(), 6);
    Store->SaveTree();
    // The GUID is read while the old tree still exists, since after Reopen the old pointer must
    // not be used.
    const QString pageGUID = Page->GetGUID();
    Reopen();
    Page = AsPage(GUIDIndex()->Get(pageGUID));
    ASSERT_TRUE(Page);
    EXPECT_EQ(Actual(), Expected);
}

TEST_F(AnnotationStorageTest, UndoOfADeleteBringsEachBack)
{
    Store->SaveTree();
    for (int i = 0; i < GUIDs.size(); ++i) {
        SCOPED_TRACE(Expected[i].left(40).toStdString());
        // Each delete gets a change group of its own, so cancelling takes back this one object and
        // the next round starts from the full set.
        NewChangeGroup(QStringLiteral("Delete"));
        GUIDIndex()->Get(GUIDs[i])->Delete();
        // Without this check a delete that did nothing would let the comparison below pass with no
        // undo at all.
        ASSERT_EQ(GUIDIndex()->Get(GUIDs[i]), nullptr);
        CancelChanges();
        // The object is looked up again by GUID, because the pointer from before the delete may no
        // longer be valid.
        EXPECT_EQ(Signature(GUIDIndex()->Get(GUIDs[i])), Expected[i]);
    }
}

TEST_F(AnnotationStorageTest, CopiesKeepTheirSettings)
{
    for (int i = 0; i < GUIDs.size(); ++i) {
        SCOPED_TRACE(Expected[i].left(40).toStdString());
        TqvTreeObject* original = GUIDIndex()->Get(GUIDs[i]);
        // The copy goes under the same parent as the original. Signature leaves out the object's
        // own name and GUID, which is what lets a copy match the text kept for its original.
        TqvTreeObject* copy = original->CreateCopy(original->Parent(), 0, QStringLiteral("Copy"));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->GetGUID(), original->GetGUID());
        EXPECT_EQ(Signature(copy), Expected[i]);
    }
}

TEST_F(AnnotationStorageTest, SizingANoteWhileDrawingRecordsNoUndoStep)
{
    Store->SaveTree();
    PostChanges();
    auto* n = dynamic_cast<TqvNote*>(GUIDIndex()->Get(GUIDs.last()));
    ASSERT_TRUE(n);
    // A new text makes the next drawing size the box again.
    NewChangeGroup(QStringLiteral("Edit"));
    n->SetText(QStringLiteral("A much longer remark than before"));
    // The text change is posted before the Paint group starts, so the sizing done by the drawing
    // cannot hide among the changes of the edit.
    PostChanges();
    // Setting the text leaves the box alone until the next drawing, so point 4 still has the X of
    // the short remark here.
    const TFloatPoint before = n->GetPoints()->Items(4)->Point();
    NewChangeGroup(QStringLiteral("Paint"));
    QImage buffer(300, 300, QImage::Format_ARGB32_Premultiplied);
    n->Draw(buffer, FloatRect(0, 0, 300, 300), true);
    const TFloatPoint sized = n->GetPoints()->Items(4)->Point();
    EXPECT_GT(sized.X, before.X + 20);
    TChangeGroup* last = ChangeGroupList()->Last();
    // Either no group is left or the last one holds nothing to undo. If the sizing were recorded,
    // the cancel below would take back the box and leave the long text standing.
    EXPECT_TRUE(!last || !last->HasUndoable());
    // Undoing the text brings back the short box at the next drawing.
    CancelChanges();
    EXPECT_EQ(n->GetText(), QStringLiteral("Check\r\nthis wall"));
    n->Draw(buffer, FloatRect(0, 0, 300, 300), true);
    // The box is worked out anew from the old text, not put back from a record, hence the small
    // tolerance.
    EXPECT_NEAR(n->GetPoints()->Items(4)->Point().X, before.X, 0.01);
}
