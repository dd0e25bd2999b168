// The bookmark dialog offscreen over a real job: what a new bookmark stores
// (page, view rectangle, snapshot of the view), the empty-name refusal and
// the cases where no dialog opens.
#include "BookmarkTestSupport.h"

#include "base/qvLocalize.h"
#include "pages/qvGraphic.h"

#include <QBuffer>
#include <QImageReader>
#include <QTimer>

namespace {

// Runs the bookmark dialog against the fixture's job and checks the bookmark object it returns, or
// that it returns none. AnswerBookmarkDialog or whenModal queues the clicks before Execute blocks
// on the dialog. The first test then closes the whole object tree and opens it again from the same
// folder, so its last checks depend on what was written and not on objects in memory.
class BookmarkFormTest : public BookmarkFixture
{
};

TEST_F(BookmarkFormTest, StoresThePageAndTheViewRectangleAndASnapshotOfTheView)
{
    // The rectangle below is 400 x 400, so a square drawing area can show exactly that part
    // without widening one side.
    MakeViewSquare();
    View->ZoomToRect(FloatRect(100, 200, 500, 600), 0);
    const TFloatRect visible = Visible();
    ASSERT_TRUE(Near(visible, FloatRect(100, 200, 500, 600), 0.5)) << visible;
    // The sheet's own zoom rectangle is what the bookmark is compared with later, so it first has
    // to agree with what the view shows.
    ASSERT_TRUE(Near(Sheet->ZoomRect(), visible, 1e-9)) << Sheet->ZoomRect();

    // Set by the queued answer while Execute runs, so a bookmark made without a dialog would fail
    // here.
    bool shown = false;
    AnswerBookmarkDialog(QStringLiteral("Stair core"), true, true, &shown);
    TqvBookmark* b = TBookmarkForm::Execute(Bookmarks);
    ASSERT_TRUE(shown);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Parent(), Bookmarks);
    EXPECT_EQ(b->GetName(), QStringLiteral("Stair core"));
    EXPECT_TRUE(b->IsType(QStringLiteral("Bookmark")));
    EXPECT_TRUE(b->GetSelected());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Bookmark"));
    EXPECT_EQ(b->Properties()->GetValueString(QStringLiteral("Page"), QString()), Sheet->GetGUID());
    // The page is stored as its GUID, and looking that up from the bookmark has to lead back to
    // the same page object.
    EXPECT_EQ(b->FindObject(b->Properties()->GetValueString(QStringLiteral("Page"), QString())), Sheet);
    TFloatRect location;
    ASSERT_TRUE(b->GetLocationRect(location));
    EXPECT_TRUE(Near(location, Sheet->ZoomRect(), 1e-9)) << location;

    // The snapshot: a JPEG of the view's size showing the white page.
    TqvGraphic* snapshot = b->GetSnapshotGraphic();
    ASSERT_NE(snapshot, nullptr);
    // Taken by value, because the view is freed further down and the width is needed once more
    // after that.
    const TqvViewMapping m = View->Image()->Mapping();
    EXPECT_EQ(snapshot->Width(), m.ViewWidth());
    EXPECT_EQ(snapshot->Height(), m.ViewHeight());
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    snapshot->SaveToStream(bytes);
    bytes.close();
    // Opening the buffer again puts the position back to the start, where the format detection has
    // to begin reading.
    bytes.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader::imageFormat(&bytes), QByteArray("jpeg"));
    const QImage pixels = snapshot->ToImage();
    // The page (400 x 300) covers the view's upper-left part; below it the
    // view's own colour shows.
    const QColor page = pixels.pixelColor(m.ViewWidth() / 8, m.ViewHeight() / 8);
    // At an eighth of the view the point is about (150, 250) on the page, which is inside 400 x
    // 300. JPEG is lossy, so brightness is checked against a limit and not an exact colour.
    EXPECT_GT(page.lightness(), 240);
    // Half across and near the bottom is about (300, 600) on the page, well below its lower edge
    // at 300.
    const QColor below = pixels.pixelColor(m.ViewWidth() / 2, m.ViewHeight() - 5);
    EXPECT_LT(below.lightness(), 200);

    // Everything comes back from the storage.
    const QString guid = Sheet->GetGUID();
    // The view and the active form and page are let go before the tree is closed, since they refer
    // to objects in it.
    View->Free();
    View = nullptr;
    SetFActiveImageForm(nullptr);
    SetFActivePage(nullptr);
    FinalizeRoot();
    // Opens the same folder again, so the lookup below finds a newly loaded bookmark.
    InitializeRoot(Data.path());
    auto* again = dynamic_cast<TqvBookmark*>(RootObject()->FindObject(QStringLiteral("\\Jobs\\House\\Bookmarks\\Stair core")));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Properties()->GetValueString(QStringLiteral("Page"), QString()), guid);
    TFloatRect reloaded;
    ASSERT_TRUE(again->GetLocationRect(reloaded));
    // The tolerance is wider than before because the numbers have been through their stored form.
    EXPECT_TRUE(Near(reloaded, location, 1e-6)) << reloaded;
    TqvGraphic* stored = again->GetSnapshotGraphic();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Width(), m.ViewWidth());
}

TEST_F(BookmarkFormTest, WithoutSnapshotTheBookmarkHasNoSnapshotProperty)
{
    AnswerBookmarkDialog(QStringLiteral("A"), false);
    TqvBookmark* b = TBookmarkForm::Execute(Bookmarks);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), QStringLiteral("A"));
    // The property is absent altogether, not present with an empty picture.
    EXPECT_EQ(b->Properties()->ByName(QStringLiteral("Snapshot")), nullptr);
    EXPECT_EQ(b->GetSnapshotGraphic(), nullptr);
    EXPECT_EQ(Windows.Opened, 0);
}

TEST_F(BookmarkFormTest, AnEmptyNameIsRefusedAndCancelCreatesNothing)
{
    bool refused = false;
    whenModal([&](QWidget* w) {
        auto* form = qobject_cast<TBookmarkForm*>(w);
        ASSERT_NE(form, nullptr);
        form->BookMarkName->clear();
        // The click is handled before the call returns, so the next statement already sees the
        // outcome: still visible, with no modal result set. Cancel then ends the dialog so that
        // Execute can return.
        QTest::mouseClick(form->btnOk, Qt::LeftButton);
        // Still open, the message given.
        refused = form->isVisible() && form->ModalResult() == 0;
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(TBookmarkForm::Execute(Bookmarks), nullptr);
    EXPECT_TRUE(refused);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Please enter a bookmark name!"));
    // Neither the refused OK nor the Cancel has left a bookmark in the folder.
    EXPECT_EQ(Bookmarks->Items()->Count(), 0);
    const QString log = GetActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Bookmark Form Shown")));
    EXPECT_TRUE(log.contains(QStringLiteral("Ok button clicked in Bookmark Form")));
    EXPECT_TRUE(log.contains(QStringLiteral("Bookmark Form Closed")));
}

TEST_F(BookmarkFormTest, NoDialogWithoutParentOrActivePage)
{
    // Any dialog that opens is counted and closed.
    int shown = 0;
    // Execute would block on a dialog that opened by mistake. The timer also runs inside a modal
    // loop, so it counts and closes such a dialog and the test fails instead of hanging.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++shown;
            w->close();
        }
    });
    watch.start();
    // A page is still active here, so the missing parent alone is the reason for the null result.
    EXPECT_EQ(TBookmarkForm::Execute(nullptr), nullptr);
    // The second case is the reverse: a valid parent folder, but no active form or page.
    SetFActiveImageForm(nullptr);
    SetFActivePage(nullptr);
    ASSERT_EQ(ActivePage(), nullptr);
    EXPECT_EQ(TBookmarkForm::Execute(Bookmarks), nullptr);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(Bookmarks->Items()->Count(), 0);
}

} // namespace
