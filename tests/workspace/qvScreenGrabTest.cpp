// The plan view's images of its visible page: the screen grab's refusals by
// the visible share of the page, a JPEG whose longer side is the maximum
// size and that shows the visible area, unsupported types and unwritable
// places reported as failures, and the screenshot of the view's size.
#include "ScriptedDialogService.h"
#include "qvPlanViewTestSupport.h"
#include "workspace/qvScreenGrab.h"

#include <QImageReader>

namespace {

class ScreenGrabTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        // A white page with a black block in its middle.
        QImage picture = Filled(4000, 3000);
        for (int y = 1400; y < 1600; ++y)
            for (int x = 1900; x < 2100; ++x)
                picture.setPixel(x, y, qRgb(0, 0, 0));
        Page = RasterPage(picture);
        View->SetPage(Page);
    }
    void TearDown() override
    {
        SaveImageFileDialog = Saved;
        PlanViewFixture::TearDown();
    }
    // Shows AShare of the page width, centred on the page's middle.
    void ShowShare(double AShare)
    {
        const TqvViewMapping& m = View->Image()->Mapping();
        View->Image()->SetScale(m.ViewWidth() / (4000 * AShare));
        View->Image()->LineUpPoints(TPoint{m.ViewWidth() / 2, m.ViewHeight() / 2}, TFloatPoint{2000, 1500});
        const TFloatRect v = View->Image()->Mapping().BitmapViewingRect();
        ASSERT_NEAR((v.Right - v.Left) / 4000, AShare, 1e-6);
    }
    QString File(const QString& AName) const { return LogFolder.filePath(AName); }

    ScriptedDialogService Dialogs;
    TqvPage* Page = nullptr;
    TqvSaveImageDialog Saved = SaveImageFileDialog;
};

TEST_F(ScreenGrabTest, TheVisibleShareOfThePageLimitsTheMaximumSize)
{
    const QString zoomText = QStringLiteral(
        "Zoom factor to tight to generate a screenshot.  Please    \r\nzoom out more and try again.   ");
    auto below = [](int AValue) {
        return QStringLiteral("MaxSize is too large for the current zoom factor. Please    \r\nselect a size below %1.   ")
            .arg(AValue);
    };
    const struct
    {
        double Share;
        int MaxSize;
        QString Refusal;
    } cases[] = {
        {0.03, 100, zoomText},    {0.12, 1251, below(1250)}, {0.12, 1250, QString()}, {0.095, 1001, below(1000)},
        {0.07, 750, below(750)},  {0.07, 749, QString()},    {0.05, 501, below(500)}, {0.05, 500, QString()},
        {0.5, 3000, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.Share).arg(c.MaxSize).toStdString());
        Dialogs.Calls.clear();
        ShowShare(c.Share);
        const QString file = File(QStringLiteral("grab.jpg"));
        QFile::remove(file);
        const bool saved = View->SetScreenGrab(file, c.MaxSize, false);
        if (c.Refusal.isEmpty()) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(Dialogs.Calls.isEmpty());
            QImageReader reader(file);
            EXPECT_EQ(reader.format(), QByteArray("jpeg"));
            const QSize size = reader.size();
            EXPECT_EQ(std::max(size.width(), size.height()), c.MaxSize);
        } else {
            EXPECT_FALSE(saved);
            ASSERT_EQ(Dialogs.Calls.size(), 1);
            EXPECT_EQ(Dialogs.Calls[0].Msg, c.Refusal);
            EXPECT_EQ(Dialogs.Calls[0].Type, mtWarning);
            EXPECT_FALSE(QFile::exists(file));
        }
    }
}

TEST_F(ScreenGrabTest, TheGrabShowsTheVisibleAreaAtTheRequestedSize)
{
    ShowShare(0.2);
    const QString file = File(QStringLiteral("middle.png"));
    ASSERT_TRUE(View->SetScreenGrab(file, 800, false));
    const QImage grab(file);
    ASSERT_FALSE(grab.isNull());
    EXPECT_EQ(grab.width(), 800);
    // 800 px wide for 800 page pixels: the block's 200 px in the middle.
    EXPECT_EQ(grab.pixel(grab.width() / 2, grab.height() / 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(grab.pixel(grab.width() / 2 - 120, grab.height() / 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(grab.pixel(grab.width() / 2 - 80, grab.height() / 2) & 0xFFFFFF, 0u);

    // Zoomed out beyond the page: only the page, its longer side the size.
    View->Image()->SetScale(View->Image()->ZoomToFitScale(0) / 2);
    ASSERT_TRUE(View->SetScreenGrab(file, 400, false));
    EXPECT_EQ(QImage(file).size(), QSize(400, 300));
}

TEST_F(ScreenGrabTest, UnsupportedTypesAndUnwritablePlacesFail)
{
    ShowShare(0.5);
    // Without the prompt an unknown type fails quietly.
    EXPECT_FALSE(View->SetScreenGrab(File(QStringLiteral("grab.gif")), 500, false));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("grab.gif"))));

    // With it the chosen name is checked.
    QStringList filters;
    int presetIndex = 0;
    SaveImageFileDialog = [&](const QString& ATitle, const QStringList& AFilters, QString& AName, int& AIndex) {
        EXPECT_EQ(ATitle, QStringLiteral("Export ScreenShot to file..."));
        filters = AFilters;
        presetIndex = AIndex;
        AName = File(QStringLiteral("grab.xyz"));
        return true;
    };
    EXPECT_FALSE(View->SetScreenGrab(File(QStringLiteral("given.tif")), 500, true));
    EXPECT_EQ(presetIndex, 3) << "the given name's extension picks the type";
    EXPECT_EQ(filters.size(), 5);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Filetype not supported for export...  "));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);

    // Cancelled: false, nothing written.
    Dialogs.Calls.clear();
    SaveImageFileDialog = [](const QString&, const QStringList&, QString&, int&) { return false; };
    EXPECT_FALSE(View->SetScreenGrab(QString(), 500, false));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // A folder that cannot hold the file: false and reported; a good file
    // already there stays whole.
    QFile blocker(File(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();
    EXPECT_FALSE(View->SetScreenGrab(File(QStringLiteral("not-a-folder/grab.jpg")), 500, false));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("grab.jpg")));
    EXPECT_TRUE(View->isEnabled());
}

TEST_F(ScreenGrabTest, TheScreenshotIsTheVisiblePageAtTheViewsSize)
{
    ShowShare(0.25);
    QImage shot;
    View->GetScreenshot(shot);
    EXPECT_EQ(shot.size(), Viewport()->size());
    EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    // Without a page: nothing.
    View->SetPage(nullptr);
    View->GetScreenshot(shot);
    EXPECT_TRUE(shot.isNull());
}

}
