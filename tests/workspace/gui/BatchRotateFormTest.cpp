// Batch Rotate on real raster pages with a dimension each: the start page,
// Stop in the middle of a run, and a page whose image does not turn.
#include "BatchDialogsTestSupport.h"
#include "base/qvLocalize.h"
#include "pages/qvDimension.h"
#include "workspace/gui/BatchRotateForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Drives the Batch Rotate dialog over small raster pages and checks what a run leaves behind:
// image sizes, dimension points, undo group and messages. Each test builds its pages, shows one,
// queues the user's clicks with WhenModalShown and then calls Execute, which blocks until those
// clicks close the dialog. The queueing therefore has to come first, and anything read from the
// dialog is copied out inside the lambda. The expected points follow from the 200 x 100 page and
// the two dimension points set in PageWithDimension.
class BatchRotateFormTest : public DialogsFixture
{
protected:
    // A 200 x 100 page with a dimension from (10, 20) to (60, 40).
    TqvPage* PageWithDimension(const QString& AName, bool AWithImage = true)
    {
        // Without an image the page is created directly as a tree object, which gives a page that
        // has objects to turn but no picture.
        TqvPage* page = AWithImage ? NewPage(AName, 200, 100) : nullptr;
        // The dimension is made outside the undo history, so the group name checked after a run
        // does not come from this step.
        WithoutUndo([&] {
            if (!page)
                page = TqvTreeObject::New<TqvPage>(Pages, false, QString(), AName);
            auto* d = TqvDrawObject::NewOnPage<TqvDimension>(page, page, QStringLiteral("Dimension"),
                                                             QStringLiteral("Dimension"));
            d->GetPoints()->New()->SetPoint({10, 20});
            d->GetPoints()->New()->SetPoint({60, 40});
        });
        return page;
    }
    static QList<TFloatPoint> PointsOf(TqvPage* APage)
    {
        // Reads the first draw object, so the dimension has to be the first one on its page.
        QList<TFloatPoint> r;
        TqvPointList* points = APage->GetDrawList()->Items(0)->GetPoints();
        for (int i = 0; i < points->Count(); ++i)
            r << points->Items(i)->Point();
        return r;
    }
    static QSize SizeOf(TqvPage* APage) { return QSize(APage->ImageWidth(), APage->ImageHeight()); }
    static void Choose(TBatchRotateForm* F, int AStart, int ARotate)
    {
        // The enum values serve as button ids in the two groups, and click() goes the same way as
        // a user's choice.
        F->FStartButtons->button(AStart)->click();
        F->FRotateButtons->button(ARotate)->click();
    }
    // Has to match the points set in PageWithDimension, since it stands for a page the run left
    // alone.
    const QList<TFloatPoint> Unturned{{10, 20}, {60, 40}};
};

TEST_F(BatchRotateFormTest, StartWithCurrentPageOnTheLastPageTurnsOnlyIt)
{
    TqvPage* first = PageWithDimension(QStringLiteral("Page 1"));
    TqvPage* second = PageWithDimension(QStringLiteral("Page 2"));
    TqvPage* last = PageWithDimension(QStringLiteral("Page 3"));
    // The last page is the current one, so a run that starts there has no page after it to go on
    // to.
    Show(last);
    WhenModalShown<TBatchRotateForm>([](TBatchRotateForm* f) {
        Choose(f, TBatchRotateForm::spCurrent, TBatchRotateForm::roRight);
        f->btnStart->click();
    });
    EXPECT_TRUE(TBatchRotateForm::Execute());
    EXPECT_EQ(SizeOf(last), QSize(100, 200));
    // A quarter turn right: (x, y) lands on (old height - y, x).
    EXPECT_EQ(PointsOf(last), (QList<TFloatPoint>{{80, 10}, {60, 60}}));
    // Pages before the starting page keep both their picture and their objects.
    for (TqvPage* page : {first, second}) {
        EXPECT_EQ(SizeOf(page), QSize(200, 100));
        EXPECT_EQ(PointsOf(page), Unturned);
    }
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Batch Rotate Pages"));
    EXPECT_TRUE(Main->isEnabled());
}

// A page outside the pages folder is shown, but a job without that folder
// has no pages to turn, and the run makes none.
TEST_F(BatchRotateFormTest, AJobWithoutAPagesFolderGetsNoneAndNothingToUndo)
{
    TqvPage* loose = NewPage(QStringLiteral("Loose"), 200, 100, House);
    // Removing the folder outside the undo history keeps it out of the caption that is compared
    // below.
    WithoutUndo([&] { Pages->Delete(); });
    Pages = nullptr;
    Show(loose);
    // Reads the undo caption through a throwaway action, so an unchanged text shows that the run
    // added no group of its own.
    auto caption = [] {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    };
    const QString before = caption();
    WhenModalShown<TBatchRotateForm>([](TBatchRotateForm* f) {
        Choose(f, TBatchRotateForm::spFirst, TBatchRotateForm::roRight);
        f->btnStart->click();
    });
    TBatchRotateForm::Execute();
    // The run has not created the missing folder either.
    EXPECT_EQ(House->Items()->ByName(QStringLiteral("Pages")), nullptr);
    EXPECT_EQ(SizeOf(loose), QSize(200, 100));
    EXPECT_EQ(caption(), before);
}

TEST_F(BatchRotateFormTest, StopFinishesThePagePostsOneGroupAndKeepsTheDialogOpen)
{
    TqvPage* first = PageWithDimension(QStringLiteral("Page 1"));
    TqvPage* second = PageWithDimension(QStringLiteral("Page 2"));
    Show(second);
    const uint32_t before = ChangeGroupCount;
    QString caption;
    bool open = false;
    bool mainEnabled = true;
    WhenModalShown<TBatchRotateForm>([&](TBatchRotateForm* f) {
        // Read while the dialog is up, because the main window is enabled again once Execute has
        // returned.
        mainEnabled = Main->isEnabled();
        Choose(f, TBatchRotateForm::spFirst, TBatchRotateForm::ro180);
        // Pressed while the first page turns: the run stops after it.
        QTimer::singleShot(0, f, [f] { f->btnCancel->click(); });
        // This click returns after the run has stopped, so the next lines see the dialog in its
        // state after Stop.
        f->btnStart->click();
        caption = f->btnCancel->text();
        open = f->isVisible();
        // The same button now reads Close, and this second press ends the dialog.
        f->btnCancel->click();
    });
    EXPECT_FALSE(TBatchRotateForm::Execute());
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(Main->isEnabled());
    EXPECT_TRUE(open);
    EXPECT_EQ(caption, gsClose);
    // A half turn puts (x, y) at (200 - x, 100 - y), so (10, 20) becomes (190, 80) and (60, 40)
    // becomes (140, 60).
    EXPECT_EQ(PointsOf(first), (QList<TFloatPoint>{{190, 80}, {140, 60}}));
    EXPECT_EQ(PointsOf(second), Unturned);
    // One group is posted although the run was cut short, so the finished page can be undone in
    // one step.
    EXPECT_EQ(ChangeGroupCount - before, 1u);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Batch Rotate Pages"));
}

TEST_F(BatchRotateFormTest, APageWhoseImageFailsKeepsItsObjectsAndIsNamed)
{
    TqvPage* first = PageWithDimension(QStringLiteral("Page 1"));
    // The page without a picture sits between two good ones, so the third page shows that the run
    // carries on after a failure.
    TqvPage* broken = PageWithDimension(QStringLiteral("Page 2"), false);
    TqvPage* third = PageWithDimension(QStringLiteral("Page 3"));
    Show(first);
    // Queued in advance for the message that names the failed page.
    Dialogs.answer(mrOk);
    WhenModalShown<TBatchRotateForm>([](TBatchRotateForm* f) {
        Choose(f, TBatchRotateForm::spFirst, TBatchRotateForm::roLeft);
        f->btnStart->click();
    });
    EXPECT_TRUE(TBatchRotateForm::Execute());
    // A quarter turn left: (x, y) lands on (y, old width - x).
    for (TqvPage* page : {first, third}) {
        EXPECT_EQ(SizeOf(page), QSize(100, 200));
        EXPECT_EQ(PointsOf(page), (QList<TFloatPoint>{{20, 190}, {40, 140}}));
    }
    // Where the image cannot turn the objects stay put too, so the dimension still fits its page.
    EXPECT_EQ(PointsOf(broken), Unturned);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls.first().Msg.contains(QStringLiteral("Page 2")));
    EXPECT_FALSE(Dialogs.Calls.first().Msg.contains(QStringLiteral("Page 1")));
}

TEST_F(BatchRotateFormTest, TheTurnedImageAndObjectsAreStored)
{
    TqvPage* page = PageWithDimension(QStringLiteral("Page 1"));
    Show(page);
    TqvDrawObject* dimension = page->GetDrawList()->Items(0);
    // Gives an empty array when the file cannot be opened. The assertion on the first reading
    // rules that out, so the later comparison starts from real content.
    auto stored = [this, dimension] {
        QFile f(StoredFileOf(dimension));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = stored();
    ASSERT_FALSE(before.isEmpty());
    WhenModalShown<TBatchRotateForm>([](TBatchRotateForm* f) {
        Choose(f, TBatchRotateForm::spFirst, TBatchRotateForm::roRight);
        f->btnStart->click();
    });
    ASSERT_TRUE(TBatchRotateForm::Execute());
    EXPECT_NE(stored(), before);
    // The picture read back from the storage is the turned one.
    View->SetPage(nullptr);
    // With the page out of the view and its buffers dropped, the size has to come from the stored
    // picture and not from memory.
    page->ClearImageBuffers();
    EXPECT_EQ(SizeOf(page), QSize(100, 200));
}

} // namespace
