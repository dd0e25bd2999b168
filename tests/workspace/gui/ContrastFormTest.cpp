// Contrast on a real grey raster page: moves only preview, closing saves the
// picture once in the group "Contrast", and a slider back at 0 saves nothing.
#include "BatchDialogsTestSupport.h"
#include "workspace/gui/ContrastForm.h"

#include <QPushButton>
#include <QSlider>

namespace {

// Checks the contrast dialog at three places: the picture in memory while the slider moves, the
// undo group, and the picture as stored after closing. SetUp shows a page of one even grey, so a
// single pixel is enough to judge the result. StoredPixel forces a fresh load, which separates a
// saved change from a mere preview. The last test calls the image function directly and needs no
// page or dialog.
class ContrastFormTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(40, 30, qRgb(100, 100, 100)));
        Sheet = AddPage(Pages, maIntoBottom, QStringLiteral("Sheet 1"), &graphic);
        // Closes the group that added the page, so a group posted by the dialog can be told apart
        // from it.
        PostChanges();
        Show(Sheet);
    }
    static QImage Filled(int AWidth, int AHeight, QRgb AColor)
    {
        QImage i(AWidth, AHeight, QImage::Format_RGB32);
        i.fill(AColor);
        return i;
    }
    // The picture as the storage holds it.
    QRgb StoredPixel()
    {
        // The view lets go of the page before its buffers are dropped, so that GetImage has to
        // load the picture again.
        View->SetPage(nullptr);
        Sheet->ClearImageBuffers();
        std::shared_ptr<TqvGraphic> g = Sheet->GetImage();
        // A missing picture gives 0, which has no alpha and so cannot equal a qRgb colour. The
        // check then fails instead of reading through a null pointer.
        const QRgb p = g ? g->ToImage().pixel(5, 5) : 0;
        Show(Sheet);
        return p;
    }
    TqvPage* Sheet = nullptr;
};

TEST_F(ContrastFormTest, MovesPreviewAndClosingSavesOnceInOneGroup)
{
    const QString groupBefore = UndoGroupName();
    QRgb preview = 0;
    QString groupDuring;
    WhenModalShown<TContrastForm>([&](TContrastForm* f) {
        f->tbContrast->setValue(20);
        // The second move has to start from the original grey: working on from the preview at 20
        // would give about 78 and not 86.
        f->tbContrast->setValue(50);
        preview = Sheet->GetImage()->ToImage().pixel(5, 5);
        // Still the old group, so moving the slider posts nothing to the undo history.
        groupDuring = UndoGroupName();
        f->btnClose->click();
    });
    EXPECT_TRUE(TContrastForm::Execute());
    // (100 - 128) x 1.5 + 128 = 86.
    EXPECT_EQ(preview, qRgb(86, 86, 86));
    EXPECT_EQ(groupDuring, groupBefore);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Contrast"));
    EXPECT_EQ(StoredPixel(), qRgb(86, 86, 86));
}

TEST_F(ContrastFormTest, BackAtZeroSavesNothingAndShowsTheOriginal)
{
    const QString groupBefore = UndoGroupName();
    WhenModalShown<TContrastForm>([](TContrastForm* f) {
        f->tbContrast->setValue(-60);
        // Going back to 0 has to bring back the original pixels, not reverse the -60 step on
        // values already rounded.
        f->tbContrast->setValue(0);
        f->btnClose->click();
    });
    EXPECT_FALSE(TContrastForm::Execute());
    EXPECT_EQ(UndoGroupName(), groupBefore);
    EXPECT_EQ(Sheet->GetImage()->ToImage().pixel(5, 5), qRgb(100, 100, 100));
    EXPECT_EQ(StoredPixel(), qRgb(100, 100, 100));
}

TEST(ContrastImageTest, RaisesAndLowersAboutTheMiddleGrey)
{
    QImage grey(2, 1, QImage::Format_RGB32);
    grey.setPixel(0, 0, qRgb(28, 128, 228));
    grey.setPixel(1, 0, qRgb(0, 255, 100));
    // Raising by 100 doubles the distance from 128: 28 would become -72 and is held at 0, 228
    // would become 328 and is held at 255, and 100 becomes 72.
    const QImage up = ContrastImage(grey, 100, true);
    EXPECT_EQ(up.pixel(0, 0), qRgb(0, 128, 255));
    EXPECT_EQ(up.pixel(1, 0), qRgb(0, 255, 72));
    // Lowering by 100 removes the distance altogether, so dark, middle and light channels all end
    // at 128.
    const QImage flat = ContrastImage(grey, 100, false);
    EXPECT_EQ(flat.pixel(0, 0), qRgb(128, 128, 128));
    QImage indexed(1, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(78, 78, 78)});
    indexed.setPixel(0, 0, 0);
    // Half the distance is left: (78 - 128) x 0.5 + 128 = 103. The result stays an indexed image
    // and is not converted to RGB.
    const QImage lowered = ContrastImage(indexed, 50, false);
    EXPECT_EQ(lowered.format(), QImage::Format_Indexed8);
    EXPECT_EQ(lowered.pixel(0, 0), qRgb(103, 103, 103));
}

} // namespace
