/*
 * Exercises a bookmark as a view over its own property list: rectangles and the snapshot picture
 * are written as named properties and read back through getters that report failure when a part is
 * missing. The fixture hangs one bookmark named "Entrance" under a "Bookmarks" node, and each test
 * starts from that bare state. The window test follows the bookmark's link to its open window
 * through the `Dialogs` recorder, which logs new windows and repeated showings separately.
 */
#include "model/qvImageProperty.h"
#include "model/qvNumberProperty.h"
#include "pages/qvBookmark.h"
#include "pages/qvRasterGraphic.h"
#include "qvAnnotationTestSupport.h"

namespace {

class BookmarkTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        Bookmarks = TqvTreeObject::New<TqvTreeObject>(Root, false, QString(), QStringLiteral("Bookmarks"));
        Bookmark = TqvTreeObject::New<TqvBookmark>(Bookmarks, false, QString(), QStringLiteral("Entrance"));
    }
    void SetNumber(const QString& AName, double AValue)
    {
        Bookmark->Properties()->SetValue(AName, Value(AValue), TqvNumberProperty::StaticClass());
    }

    TqvTreeObject* Bookmarks = nullptr;
    TqvBookmark* Bookmark = nullptr;
};

// Same side order as the `values` array in the location test, so one index picks both the property
// and its number.
const char* const cLocation[] = {"LocationLeft", "LocationTop", "LocationRight", "LocationBottom"};

}

TEST_F(BookmarkTest, LocationNeedsAllFourSidesBelowTheMissingMarker)
{
    TFloatRect r{-1, -1, -1, -1};
    EXPECT_FALSE(Bookmark->GetLocationRect(r));
    const double values[] = {10.5, 20, 310, 420.25};
    for (int i = 0; i < 4; ++i)
        SetNumber(QString::fromLatin1(cLocation[i]), values[i]);
    ASSERT_TRUE(Bookmark->GetLocationRect(r));
    EXPECT_EQ(r, (TFloatRect{10.5, 20, 310, 420.25}));

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cLocation[i]);
        // 2147483647, the largest 32-bit signed integer, marks a side as missing.
        SetNumber(QString::fromLatin1(cLocation[i]), 2147483647);
        EXPECT_FALSE(Bookmark->GetLocationRect(r));
        // 3e9 lies above the marker, so a check for equality with it would wrongly accept this
        // side.
        SetNumber(QString::fromLatin1(cLocation[i]), 3e9);
        EXPECT_FALSE(Bookmark->GetLocationRect(r));
        ASSERT_TRUE(Bookmark->Properties()->Delete(QString::fromLatin1(cLocation[i])));
        EXPECT_FALSE(Bookmark->GetLocationRect(r));
        // Restoring the side leaves one bad side per pass, so a failure points at the side named
        // in the trace.
        SetNumber(QString::fromLatin1(cLocation[i]), values[i]);
        EXPECT_TRUE(Bookmark->GetLocationRect(r));
    }
}

TEST_F(BookmarkTest, SnapshotWindowRectangleRoundTripsInItsWritingOrder)
{
    TRect r;
    EXPECT_FALSE(Bookmark->GetSnapshotWindowRect(r));
    Bookmark->SetSnapshotWindowRect(Rect(-1200, 40, -700, 440));
    ASSERT_TRUE(Bookmark->GetSnapshotWindowRect(r));
    EXPECT_EQ(r, Rect(-1200, 40, -700, 440));
    QStringList names;
    // Walking by index exposes the order in which the sides were stored: left, right, top, bottom.
    // Properties with other names are passed over.
    for (int i = 0; i < Bookmark->Properties()->Count(); ++i) {
        TqvProperty* p = Bookmark->Properties()->GetProperty(i);
        if (p->GetName().startsWith(QLatin1String("SnapshotWindow"))) {
            names << p->GetName();
            EXPECT_TRUE(dynamic_cast<TqvNumberProperty*>(p)) << p->GetName().toStdString();
        }
    }
    EXPECT_EQ(names, (QStringList{"SnapshotWindowLeft", "SnapshotWindowRight", "SnapshotWindowTop",
                                  "SnapshotWindowBottom"}));
    // Written again in place.
    Bookmark->SetSnapshotWindowRect(Rect(1, 2, 3, 4));
    ASSERT_TRUE(Bookmark->GetSnapshotWindowRect(r));
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
    // A side holding the marker counts as missing.
    Bookmark->Properties()->SetValue(QStringLiteral("SnapshotWindowTop"), Value(int32_t(2147483647)));
    EXPECT_FALSE(Bookmark->GetSnapshotWindowRect(r));
}

TEST_F(BookmarkTest, SnapshotGraphicComesFromTheSnapshotProperty)
{
    EXPECT_EQ(TqvBookmark::GetSnapshotGraphic(nullptr), nullptr);
    EXPECT_EQ(Bookmark->GetSnapshotGraphic(), nullptr);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The result of `NewBitmapGraphic` is a temporary that lasts until the end of this statement.
    TqvImageProperty::New(TqvImageProperty::StaticClass(), Bookmark->Properties(), QStringLiteral("Snapshot"),
                          NewBitmapGraphic(picture).get());
    TqvGraphic* g = Bookmark->GetSnapshotGraphic();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Width(), 40);
    EXPECT_EQ(g->Height(), 30);
}

TEST_F(BookmarkTest, AnOpenSnapshotWindowIsShownAgainInsteadOfASecond)
{
    // A null bookmark is accepted and opens nothing, which the count of one after the next call
    // confirms.
    TqvBookmark::ShowSnapshotWindow(nullptr);
    Bookmark->ShowSnapshotWindow();
    ASSERT_EQ(Dialogs.Opened.size(), 1);
    QObject* window = Dialogs.Opened.first();
    EXPECT_EQ(Bookmark->SnapshotWindow(), window);
    EXPECT_EQ(window->objectName(), QStringLiteral("Entrance"));
    EXPECT_TRUE(Dialogs.Shown.isEmpty());

    Bookmark->ShowSnapshotWindow();
    EXPECT_EQ(Dialogs.Opened.size(), 1);
    EXPECT_EQ(Dialogs.Shown, (QList<QObject*>{window}));

    // The window frees itself when closed: the bookmark forgets it and opens
    // a new one next time.
    delete window;
    // The getter must give null here rather than the address of the destroyed window.
    EXPECT_EQ(Bookmark->SnapshotWindow(), nullptr);
    Bookmark->ShowSnapshotWindow();
    ASSERT_EQ(Dialogs.Opened.size(), 2);
    EXPECT_EQ(Bookmark->SnapshotWindow(), Dialogs.Opened.last().data());

    // A bookmark deleted while its window is open leaves the window alone,
    // and the window's closing reaches no freed bookmark.
    QPointer<QObject> open = Dialogs.Opened.last();
    Bookmark->Delete();
    Bookmark = nullptr;
    ASSERT_TRUE(open);
    delete open.data();

    // Without a workspace no window opens.
    SetPageObjectDialogs(nullptr);
    // A fresh bookmark is needed because the first one has been deleted.
    auto* other = TqvTreeObject::New<TqvBookmark>(Bookmarks, false, QString(), QStringLiteral("Stairs"));
    other->ShowSnapshotWindow();
    EXPECT_EQ(other->SnapshotWindow(), nullptr);
}
