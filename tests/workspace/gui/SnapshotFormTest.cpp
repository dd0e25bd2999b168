// The snapshot window offscreen: the picture of a bookmark, one window per
// bookmark through the page-object seam, the place kept in the bookmark and
// saving the picture to the kinds the image writers here can write.
#include "BookmarkTestSupport.h"
#include "FileDialogAnswer.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>

namespace {

// Checks the snapshot window of one bookmark through its whole life: opening, asking again,
// scaling the picture, closing, taking its old place after a reload and writing the picture to
// files. SetUp makes a marked bookmark whose snapshot is 120 by 80 pixels, and pictures read back
// are compared with that size. The window's destruction and the storing of its place may come only
// after the call that causes them, so the tests let events run with WaitFor or processEvents
// before they look.
class SnapshotFormTest : public BookmarkFixture
{
protected:
    void SetUp() override
    {
        BookmarkFixture::SetUp();
        Marked = NewMarkedBookmark();
    }
    // Keeps the event loop running while it waits, up to 3 seconds, so that deferred deletes and
    // timers get their turn.
    static bool WaitFor(const std::function<bool()>& ACondition) { return QTest::qWaitFor(ACondition, 3000); }
    TqvBookmark* Marked = nullptr;
    TempDataDir Files;
};

TEST_F(SnapshotFormTest, ShowsTheSnapshotOfTheBookmarkOnceAndFreesItselfWhenClosed)
{
    EXPECT_EQ(TSnapshotForm::Execute(nullptr), nullptr);

    Marked->ShowSnapshotWindow();
    ASSERT_EQ(SnapshotWindows().size(), 1);
    // Turns null by itself when the window is destroyed, which is how the test sees the window
    // free itself.
    QPointer<TSnapshotForm> form = SnapshotWindows().first();
    EXPECT_EQ(Marked->SnapshotWindow(), form.data());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Bookmark - Roof"));
    EXPECT_EQ(form->Image32->Image().size(), QSize(120, 80));
    EXPECT_FALSE(form->tbGotoSnapshot->isVisible());
    EXPECT_TRUE(form->tbSave->isVisible());
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Snapshot Form Shown")));

    // Asked again: the same window comes forward.
    Marked->ShowSnapshotWindow();
    EXPECT_EQ(SnapshotWindows().size(), 1);
    EXPECT_EQ(Windows.Opened, 1);
    EXPECT_EQ(Windows.Shown, 1);

    // The picture fills the window with its proportions, centred.
    form->resize(600, 300);
    QApplication::processEvents();
    // 120 by 80 is a ratio of 1.5; the tolerance takes up the rounding to whole pixels. Filling
    // the window means that at least one side equals that of the control.
    const QRect r = form->Image32->PictureRect();
    EXPECT_NEAR(double(r.width()) / r.height(), 1.5, 0.02);
    EXPECT_TRUE(r.width() == form->Image32->width() || r.height() == form->Image32->height());
    EXPECT_NEAR(r.center().x(), form->Image32->rect().center().x(), 1);
    const QImage shot = form->Image32->grab().toImage();
    // PictureRect is in logical pixels but the grabbed image is in device pixels, so the centre is
    // multiplied by the ratio before the pixel is read.
    EXPECT_EQ(QColor(shot.pixel(r.center() * shot.devicePixelRatio())).red() > 150, true);

    TSnapshotForm* closedWith = nullptr;
    form->OnClosed = [&](TSnapshotForm* F) { closedWith = F; };
    // Kept for the comparison only: after close the QPointer may already be null.
    TSnapshotForm* raw = form.data();
    form->close();
    EXPECT_EQ(closedWith, raw);
    EXPECT_TRUE(WaitFor([&] { return form.isNull(); }));
    EXPECT_EQ(Marked->SnapshotWindow(), nullptr);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Snapshot Form Closed")));
    // The next request opens a new one.
    Marked->ShowSnapshotWindow();
    EXPECT_EQ(Windows.Opened, 2);
    EXPECT_EQ(SnapshotWindows().size(), 1);
}

TEST_F(SnapshotFormTest, TheWindowKeepsItsPlaceInTheBookmark)
{
    TSnapshotForm* form = TSnapshotForm::Execute(Marked);
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();
    form->setGeometry(40, 50, 320, 240);
    TRect r;
    // Rect takes the edges, not the size: 40 + 320 = 360 and 50 + 240 = 290. On a timeout the
    // message prints the last rectangle read.
    ASSERT_TRUE(WaitFor([&] { return Marked->GetSnapshotWindowRect(r) && r == Rect(40, 50, 360, 290); }))
        << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    form->close();
    QApplication::processEvents();

    // Stored: a fresh load has it, and the next window takes it.
    View->Free();
    View = nullptr;
    SetFActiveImageForm(nullptr);
    SetFActivePage(nullptr);
    CloseSnapshotWindows();
    // What shows or points at objects of the tree is let go before the tree is taken down;
    // InitializeRoot then loads it again from the same folder.
    FinalizeRoot();
    InitializeRoot(Data.path());
    // Looked up by path in the new tree, as Marked belonged to the old one.
    auto* again = dynamic_cast<TqvBookmark*>(RootObject()->FindObject(QStringLiteral("\\Jobs\\House\\Bookmarks\\Roof")));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->GetSnapshotWindowRect(r));
    EXPECT_EQ(r, Rect(40, 50, 360, 290));
    TSnapshotForm* next = TSnapshotForm::Execute(again);
    ASSERT_NE(next, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(next->geometry(), QRect(40, 50, 320, 240));
    EXPECT_EQ(next->Image32->Image().size(), QSize(120, 80));
}

TEST_F(SnapshotFormTest, SavesEveryOfferedKindAndRefusesOthersWithAMessage)
{
    TSnapshotForm* form = TSnapshotForm::Execute(Marked);
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();

    // Only kinds a writer here can write are offered, JPEG first.
    const auto kinds = TSnapshotForm::SaveKinds();
    ASSERT_FALSE(kinds.isEmpty());
    EXPECT_EQ(kinds.first().second, QStringLiteral("JPG"));
    EXPECT_EQ(form->SaveDialog->nameFilters().size(), kinds.size());
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.second.toStdString());
        EXPECT_TRUE(QImageWriter::supportedImageFormats().contains(k.second.toLower().toLatin1()));
        // The extension alone tells SaveToFile which format to write.
        const QString file = Files.path() + QStringLiteral("/shot.") + k.second.toLower();
        ASSERT_TRUE(form->SaveToFile(file));
        QImageReader reader(file);
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(back.size(), QSize(120, 80));
    }
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // Kinds of the list that cannot be written here, and unknown ones, are
    // refused with a message and leave no file.
    QStringList refused = TSnapshotForm::UnwritableKinds();
    EXPECT_TRUE(refused.contains(QStringLiteral("PCX")));
    EXPECT_TRUE(refused.contains(QStringLiteral("EPS")));
    refused << QStringLiteral("XYZ") << QString();
    for (const QString& ext : std::as_const(refused)) {
        SCOPED_TRACE(ext.toStdString());
        // Cleared in each round so that the count of 1 below stands for this file alone.
        Dialogs.Calls.clear();
        const QString file = Files.path() + QStringLiteral("/refused") + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext.toLower());
        EXPECT_FALSE(form->SaveToFile(file));
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("cannot be saved")));
        EXPECT_FALSE(QFileInfo::exists(file));
    }

    // A place that cannot be written: reported, nothing left behind.
    Dialogs.Calls.clear();
    // JPEG itself can be written, so this gets past the check of the kind and fails on the missing
    // folder, with a different message.
    EXPECT_FALSE(form->SaveToFile(Files.path() + QStringLiteral("/missing/shot.jpg")));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("could not be saved")));
}

TEST_F(SnapshotFormTest, TheSaveButtonWritesTheChosenFile)
{
    TSnapshotForm* form = TSnapshotForm::Execute(Marked);
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();
    const QString file = Files.path() + QStringLiteral("/roof.bmp");
    // Registered before the trigger, because the file dialog is modal and holds trigger() until it
    // is answered.
    whenModal([file](QWidget* w) { AnswerFileDialog(qobject_cast<QFileDialog*>(w), {file}); });
    form->tbSave->trigger();
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Save button clicked in Snapshot Form")));
    QImageReader reader(file);
    // The format follows the chosen name, not the first kind offered, which is JPEG.
    EXPECT_EQ(reader.format(), QByteArray("bmp"));
    EXPECT_EQ(reader.size(), QSize(120, 80));
}

} // namespace
