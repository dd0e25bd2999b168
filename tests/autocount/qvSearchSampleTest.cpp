// The search sample: cutting it from a page, pencil and eraser, undo and
// redo, the ambiguity test with its message, the templates and the view's
// placement and background.
#include "autocount/qvSearchSample.h"

#include <gtest/gtest.h>

#include <QPainter>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvSearchSampleTestFile {

namespace
{
// Checks the search sample without any window. Samples are cut from a generated page or set
// directly, edited through PenDown, PenMove and PenUp, and then compared by pixels, size, caption
// and undo state. A stroke runs from PenDown to PenUp; lifting the pen crops the bitmap, so tests
// that need fixed coordinates read it before that. The fixture gathers messages in a list, which
// lets a test count the warnings. The last two tests call static functions and need no sample.
constexpr QRgb White = TSearchSample::White;
constexpr QRgb Black = TSearchSample::Black;

// A page with a 12 x 8 black frame at (40, 30) and a 9 x 9 block at (100, 100).
QImage Page()
{
    QImage page(200, 150, QImage::Format_ARGB32);
    page.fill(White);
    QPainter p(&page);
    p.setPen(Qt::black);
    // A one pixel outline reaches one pixel past the given width and height, so 11 and 7 draw a
    // frame of 12 x 8.
    p.drawRect(40, 30, 11, 7);
    p.fillRect(100, 100, 9, 9, Qt::black);
    return page;
}

QImage Filled(int AWidth, int AHeight, QRgb AColor)
{
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    image.fill(AColor);
    return image;
}

} // namespace

// A sample and the messages it showed.
struct SampleFixture : testing::Test
{
    TSearchSample Sample;
    QStringList Messages;
    void SetUp() override
    {
        // Connected before a test sets its sample, because setting one can already send a message.
        Sample.OnMessage = [this](const QString& AText) { Messages << AText; };
    }
};

TEST_F(SampleFixture, CutFromThePageIsCroppedToItsInk)
{
    // The rectangle may be given corner to corner either way round.
    Sample.SetSampleFromRect(Page(), TRect{60, 45, 30, 20});
    EXPECT_EQ(Sample.Bitmap().size(), QSize(12, 8));
    EXPECT_EQ(Sample.Bitmap().pixel(0, 0), Black);
    // The frame is hollow: (5, 4) lies inside it and keeps the paper's white.
    EXPECT_EQ(Sample.Bitmap().pixel(5, 4), White);
    EXPECT_EQ(Sample.Tag(), 1);
    EXPECT_EQ(Sample.Caption(), "Sample Image SET");
    EXPECT_FALSE(Sample.TestForAmbiguity());
    EXPECT_TRUE(Messages.isEmpty());

    // A rectangle reaching past the page edge meets white paper only.
    Sample.SetSampleFromRect(Page(), TRect{190, 140, 230, 170});
    // Without ink there is nothing to crop to. The result is a single white pixel, not a null
    // bitmap, so the sample still counts as set.
    EXPECT_EQ(Sample.Bitmap().size(), QSize(1, 1));
    EXPECT_EQ(Sample.Bitmap().pixel(0, 0), White);
}

TEST_F(SampleFixture, AllWhiteRectangleGivesOneAmbiguousPixelSilently)
{
    Sample.SetSampleFromRect(Page(), TRect{0, 0, 30, 20});
    EXPECT_EQ(Sample.Bitmap().size(), QSize(1, 1));
    EXPECT_EQ(Sample.Bitmap().pixel(0, 0), White);
    EXPECT_TRUE(Sample.TestForAmbiguity());
    EXPECT_TRUE(Messages.isEmpty());
}

// Ambiguity and the message are separate: 2 x 40 is ambiguous but silent, while 9 x 9 also warns.
// 10 x 3 and 3 x 10 both pass, so one side of 10 is enough when the other is 3.
TEST_F(SampleFixture, AmbiguityBySizeAndInk)
{
    struct Case
    {
        QImage Bitmap;
        bool Ambiguous;
        bool TooSmall;
    };
    // 36 / 364 is about 0.099 and 37 / 363 about 0.102, one pixel either side of the limit. The
    // loop fills row 0 and the first 16 pixels of row 1, which makes (16, 1) the next free one.
    QImage sparse = Filled(20, 20, White); // 36 dark of 364 white: below 0.1
    for (int i = 0; i < 36; ++i)
        sparse.setPixel(i % 20, i / 20, Black);
    QImage enough = sparse.copy(); // 37 of 363: above
    enough.setPixel(16, 1, Black);
    const std::vector<Case> cases = {
        {Filled(2, 40, Black), true, false},  {Filled(9, 9, Black), true, true},
        {Filled(10, 3, Black), false, false}, {Filled(3, 10, Black), false, false},
        {sparse, true, false},                {enough, false, false},
    };
    for (const Case& c : cases)
    {
        // All cases share one sample and one list, so messages of the case before must not be
        // counted.
        Messages.clear();
        Sample.SetSample(c.Bitmap);
        EXPECT_EQ(Sample.TestForAmbiguity(), c.Ambiguous) << c.Bitmap.width() << "x" << c.Bitmap.height();
        // One message from SetSample, one from the test above.
        EXPECT_EQ(Messages.size(), c.TooSmall ? 2 : 0) << c.Bitmap.width() << "x" << c.Bitmap.height();
        if (!Messages.isEmpty())
        {
            EXPECT_EQ(Messages[0], "Sample too Small.  Please try again...");
        }
    }
}

TEST_F(SampleFixture, TooSmallSampleWarnsAtEveryEdit)
{
    Sample.SetSampleFromRect(Page(), TRect{95, 95, 115, 115});
    ASSERT_EQ(Sample.Bitmap().size(), QSize(9, 9));
    EXPECT_EQ(Messages.size(), 1);
    for (int i = 0; i < 3; ++i)
    {
        // The pencil paints (4, 4), already black in this solid block. The stroke changes no pixel
        // and still warns: one message from the cut and three from the strokes make four.
        Sample.PenDown(TSamplePen::Pencil, 5, 5);
        Sample.PenUp();
    }
    EXPECT_EQ(Messages.size(), 4);
}

TEST_F(SampleFixture, PencilAndEraserPixels)
{
    struct Case
    {
        TSamplePen Pen;
        QPoint At;
        std::vector<QPoint> Changed;
    };
    // The pencil paints (x - 1, y - 1). The eraser clears the 2 x 2 square ending at (x, y), cut
    // to the bitmap: at (12, 12) only (11, 11) is left of it, and at (13, 13) nothing.
    const std::vector<Case> cases = {
        {TSamplePen::Eraser, {0, 0}, {{0, 0}}},
        {TSamplePen::Eraser, {3, 2}, {{2, 1}, {2, 2}, {3, 2}, {3, 1}}},
        {TSamplePen::Eraser, {12, 12}, {{11, 11}}},
        {TSamplePen::Eraser, {13, 13}, {}},
        {TSamplePen::Pencil, {0, 4}, {}},
        {TSamplePen::Pencil, {4, 0}, {}},
        {TSamplePen::Pencil, {4, 3}, {{3, 2}}},
        {TSamplePen::None, {4, 3}, {}},
    };
    for (const Case& c : cases)
    {
        // Grey, so that both black and white show as changes.
        const QImage before = Filled(12, 12, 0xFF808080);
        Sample.SetSample(before);
        Sample.PenDown(c.Pen, c.At.x(), c.At.y());
        // Read while the pen is still down, because lifting it may crop the bitmap and shift its
        // pixels.
        const QImage& after = Sample.Bitmap();
        std::vector<QPoint> changed;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if (after.pixel(x, y) != before.pixel(x, y))
                {
                    changed.emplace_back(x, y);
                    EXPECT_EQ(after.pixel(x, y), c.Pen == TSamplePen::Eraser ? White : Black);
                }
        auto expected = c.Changed;
        // The changed pixels are collected row by row, so the expected ones are sorted by y and
        // then x before the two lists are compared.
        const auto order = [](QPoint A, QPoint B) { return std::pair(A.y(), A.x()) < std::pair(B.y(), B.x()); };
        std::sort(expected.begin(), expected.end(), order);
        EXPECT_EQ(changed, expected) << int(c.Pen) << " at " << c.At.x() << "," << c.At.y();
        Sample.PenUp();
    }
}

TEST_F(SampleFixture, StrokeIsOneUndoStepAndCropsAtTheEnd)
{
    QImage bitmap = Filled(12, 12, White);
    QPainter(&bitmap).fillRect(0, 0, 12, 12, Qt::black);
    Sample.SetSample(bitmap);
    // Erase the left two columns in one stroke: the sample shrinks once the
    // pen is up, and a single undo brings them back.
    Sample.PenDown(TSamplePen::Eraser, 1, 1);
    // At x = 1 the eraser covers columns 0 and 1, and each y covers the row above it too. Steps of
    // 2 from y = 1 therefore clear every row; the last one, 13, is already past the bottom edge.
    for (int y = 3; y <= 13; y += 2)
        Sample.PenMove(TSamplePen::Eraser, 1, y);
    EXPECT_EQ(Sample.Bitmap().size(), QSize(12, 12));
    Sample.PenUp();
    EXPECT_EQ(Sample.Bitmap().size(), QSize(10, 12));
    Sample.Undo();
    EXPECT_EQ(Sample.Bitmap(), bitmap);
    // Nothing is left to undo, so the stroke was one step and the first SetSample added none.
    EXPECT_FALSE(Sample.CanUndo());
    EXPECT_TRUE(Sample.CanRedo());
    // Painting does nothing once the pen is up.
    Sample.PenMove(TSamplePen::Pencil, 5, 5);
    EXPECT_EQ(Sample.Bitmap(), bitmap);
}

TEST_F(SampleFixture, UndoRestoresThePreviousCutAndANewEditEmptiesRedo)
{
    const QImage page = Page();
    Sample.SetSampleFromRect(page, TRect{30, 20, 60, 45}); // the 12 x 8 frame
    const QImage frame = Sample.Bitmap();
    Sample.SetSampleFromRect(page, TRect{95, 95, 115, 115}); // the 9 x 9 block
    ASSERT_EQ(Sample.Bitmap().size(), QSize(9, 9));
    ASSERT_TRUE(Sample.CanUndo());

    Sample.Undo();
    EXPECT_EQ(Sample.Bitmap(), frame);
    EXPECT_TRUE(Sample.CanRedo());
    Sample.Redo();
    EXPECT_EQ(Sample.Bitmap().size(), QSize(9, 9));
    Sample.Undo();

    // Paints (4, 4), white inside the hollow frame, so this edit really changes the sample. It
    // replaces the undone cut as the next step, and the undo below leads back to the frame.
    Sample.PenDown(TSamplePen::Pencil, 5, 5);
    Sample.PenUp();
    EXPECT_FALSE(Sample.CanRedo());
    Sample.Undo();
    EXPECT_EQ(Sample.Bitmap(), frame);
}

TEST_F(SampleFixture, ClearingEmptiesTheSampleButKeepsItsUndo)
{
    // Clearing an empty sample is allowed and leaves the caption asking for one.
    Sample.DeleteSample(); // nothing to clear yet
    EXPECT_EQ(Sample.Caption(), "Aquire Sample Image");
    Sample.SetSampleFromRect(Page(), TRect{30, 20, 60, 45});
    const QImage frame = Sample.Bitmap();
    Sample.PenDown(TSamplePen::Pencil, 5, 5);
    Sample.PenUp();
    Sample.DeleteSample();
    EXPECT_TRUE(Sample.Bitmap().isNull());
    EXPECT_EQ(Sample.Tag(), 0);
    EXPECT_EQ(Sample.Caption(), "Aquire Sample Image");
    EXPECT_FALSE(Sample.CanEdit());
    // An empty sample refuses the pen, so no stroke begins that could add an undo step.
    Sample.PenDown(TSamplePen::Pencil, 5, 5);
    EXPECT_FALSE(Sample.IsPenDown());
    Sample.Undo();
    // The frame comes back as it was before the pencil stroke. Clearing adds no step of its own,
    // so this undo takes back the stroke and the clearing together.
    EXPECT_EQ(Sample.Bitmap(), frame);
}

TEST_F(SampleFixture, TemplatesWithAndWithoutMirror)
{
    Sample.SetSampleFromRect(Page(), TRect{30, 20, 60, 45});
    const QList<QImage> eight = Sample.SetThreadBitmaps(true);
    const QList<QImage> four = Sample.SetThreadBitmaps(false);
    ASSERT_EQ(eight.size(), 8);
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(eight[0], Sample.Bitmap());
    // The second template is a quarter turn, which swaps 12 x 8 to 8 x 12. The first four are the
    // same with or without mirroring; the mirrored ones follow them.
    EXPECT_EQ(eight[1].size(), QSize(8, 12));
    EXPECT_EQ(eight.mid(0, 4), four);
}

TEST(SamplePositionTest, FillsTheViewAlongTheLongerSide)
{
    struct Case
    {
        QSize Sample;
        QRectF Expected;
    };
    const QSizeF view(200, 100);
    // The longer side fills the view and the shorter takes its share of the view's other side,
    // centred. For 40 x 10 the height is 100 * 10 / 40 = 25, with 37.5 above. Pixels need not stay
    // square: 30 x 30 fills the whole 200 x 100.
    for (const Case& c : {Case{{10, 20}, QRectF(50, 0, 100, 100)}, Case{{40, 10}, QRectF(0, 37.5, 200, 25)},
                          Case{{30, 30}, QRectF(0, 0, 200, 100)}})
        EXPECT_EQ(TSearchSample::GetSamplePosition(c.Sample, view), c.Expected) << c.Sample.width();
}

TEST(SamplePositionTest, CheckerboardOf13PixelSquares)
{
    struct Case
    {
        int X, Y;
        QRgb Color;
    };
    // A square is grey when X / 13 + Y / 13, in whole numbers, is even. (13, 13) gives 1 + 1 and
    // is grey; (26, 13) gives 2 + 1 and is white.
    for (const Case& c : {Case{0, 0, 0xFFCCCCCC}, Case{12, 12, 0xFFCCCCCC}, Case{13, 0, White}, Case{0, 13, White},
                          Case{13, 13, 0xFFCCCCCC}, Case{26, 13, White}})
        EXPECT_EQ(TSearchSample::CheckerboardColor(c.X, c.Y), c.Color) << c.X << "," << c.Y;
}

} // namespace qvSearchSampleTestFile
