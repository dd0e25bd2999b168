/*
 * Cuts a symbol out of the page, turns its paper white, lets it be edited pixel by pixel and
 * delivers it as search templates. A new sample always passes through SetSample, which makes it
 * opaque ARGB32; the exact white test and the raw row access rely on that. A stroke runs PenDown,
 * PenMove, PenUp: the first saves the state for undo, the last crops. TUndoStack keeps whole
 * copies of the bitmap and moves them between its two vectors.
 */
#include "autocount/qvSearchSample.h"

#include "autocount/qvAutoCountThread.h"
#include "autocount/qvPaperLevel.h"
#include "autocount/qvSampleTemplates.h"
#include "pages/qvBitmapHelpers.h"

#include <algorithm>

// ---- TUndoStack ----------------------------------------------------------------

TUndoStackItem TUndoStack::Store(const QImage& ABitmap)
{
    const QImage bitmap = ABitmap.convertToFormat(QImage::Format_ARGB32);
    TUndoStackItem item;
    item.Width = bitmap.width();
    item.Height = bitmap.height();
    // The rows lie in Data without gaps, pixel (x, y) at y * Width + x: a 3 x 2 bitmap has Length
    // 6 and its second row starts at index 3.
    item.Length = item.Width * item.Height;
    item.Data.reserve(size_t(item.Length));
    for (int y = 0; y < item.Height; ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
        item.Data.insert(item.Data.end(), line, line + item.Width);
    }
    return item;
}

void TUndoStack::Restore(const TUndoStackItem& AItem, QImage& ABitmap)
{
    // A state stored from an emptied sample has Length 0 and comes back as a null image.
    if (AItem.Length == 0)
    {
        ABitmap = QImage();
        return;
    }
    ABitmap = QImage(AItem.Width, AItem.Height, QImage::Format_ARGB32);
    for (int y = 0; y < AItem.Height; ++y)
        std::copy_n(&AItem.Data[size_t(y) * size_t(AItem.Width)], AItem.Width,
                    reinterpret_cast<QRgb*>(ABitmap.scanLine(y)));
}

void TUndoStack::AddToUndo(const QImage* ABitmap)
{
    if (!ABitmap)
        return;
    // A new edit starts from the present state, so states undone earlier no longer follow from it.
    FRedoStack.clear();
    FUndoStack.push_back(Store(*ABitmap));
}

void TUndoStack::Undo(QImage& ABitmap)
{
    if (FUndoStack.empty())
        return;
    // The present state must be stored before Restore overwrites it. With A stored and B shown,
    // Undo shows A and keeps B for Redo.
    FRedoStack.push_back(Store(ABitmap));
    Restore(FUndoStack.back(), ABitmap);
    FUndoStack.pop_back();
}

void TUndoStack::Redo(QImage& ABitmap)
{
    if (FRedoStack.empty())
        return;
    // Pushed directly, since AddToUndo would empty the redo stack that is read next.
    FUndoStack.push_back(Store(ABitmap));
    Restore(FRedoStack.back(), ABitmap);
    FRedoStack.pop_back();
}

// ---- TSearchSample ----------------------------------------------------------------

QString TSearchSample::Caption() const
{
    return FTag == 1 ? QStringLiteral("Sample Image SET") : QStringLiteral("Aquire Sample Image");
}

void TSearchSample::SetSampleFromRect(const QImage& APage, const TRect& ARect)
{
    // A QRect made from two points includes both, hence the minus 1: Left 10 and Right 30 give
    // columns 10 to 29, a width of 20.
    const QRect rect = QRect(QPoint(std::min(ARect.Left, ARect.Right), std::min(ARect.Top, ARect.Bottom)),
                             QPoint(std::max(ARect.Left, ARect.Right) - 1, std::max(ARect.Top, ARect.Bottom) - 1));
    // Beyond the page there is only paper.
    QImage cut(std::max(rect.width(), 1), std::max(rect.height(), 1), QImage::Format_ARGB32);
    cut.fill(White);
    const QRect onPage = rect.intersected(APage.rect());
    if (!onPage.isEmpty())
    {
        const QImage part = APage.copy(onPage).convertToFormat(QImage::Format_ARGB32);
        // The offsets keep the part in its place: for a rectangle starting at x -5 the page's
        // column 0 lands in column 5 of the cut.
        for (int y = 0; y < part.height(); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(part.constScanLine(y)), part.width(),
                        reinterpret_cast<QRgb*>(cut.scanLine(y + onPage.top() - rect.top())) +
                            (onPage.left() - rect.left()));
    }
    // A grey scan's paper is paper: the sample keeps only the symbol's ink.
    WhitenPaper(cut, PaperThreshold(GreyHistogram(APage, &GreyAverage)), &GreyAverage);
    // The crop goes by non-white pixels, so the paper must have been whitened before; the
    // threshold comes from the whole page, not from the small cut.
    OptimalCrop(cut);
    // Before the first sample there is no state to go back to; after DeleteSample the empty one is
    // stored.
    if (FHasLayer)
        FUndoStack.AddToUndo(&FBitmap);
    SetSample(cut);
}

void TSearchSample::SetSample(const QImage& ABitmap)
{
    FBitmap = ABitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < FBitmap.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(FBitmap.scanLine(y));
        // With alpha forced to 255, a white pixel equals White exactly, as the count in
        // TestForAmbiguity needs.
        for (int x = 0; x < FBitmap.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    FHasLayer = true;
    TestForAmbiguity();
    FTag = 1;
}

void TSearchSample::DeleteSample()
{
    if (!FHasLayer)
        return;
    FBitmap = QImage();
    // A stroke cut short here must not go on: PenMove and PenUp do nothing once the flag is off.
    FPenDown = false;
    FTag = 0;
}

bool TSearchSample::TestForAmbiguity() const
{
    const int w = FBitmap.width();
    const int h = FBitmap.height();
    // An empty sample, 0 wide, also ends here, without a message.
    if (w <= 2)
        return true;
    // Both sides must be short: 9 x 9 is refused, 9 x 40 goes on to the ink test.
    if (w < 10 && h < 10)
    {
        if (OnMessage)
            OnMessage(QStringLiteral("Sample too Small.  Please try again..."));
        return true;
    }
    qint64 white = 0;
    qint64 dark = 0;
    for (int y = 0; y < h; ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(FBitmap.constScanLine(y));
        for (int x = 0; x < w; ++x)
            (line[x] == White ? white : dark) += 1;
    }
    // 50 dark to 950 white pixels give 0.053, which is ambiguous; 100 to 900 give 0.111, which is
    // not. Without any white the first test prevents a division by zero and the answer is false.
    return white > 0 && double(dark) / double(white) < 0.1;
}

QList<QImage> TSearchSample::SetThreadBitmaps(bool AMirrorSearch) const
{
    return SampleTemplates(FBitmap, AMirrorSearch);
}

void TSearchSample::SetPixel(int X, int Y, QRgb AColor)
{
    // A brush at the border reaches past the bitmap, so each pixel is checked by itself.
    if (X < 0 || Y < 0 || X >= FBitmap.width() || Y >= FBitmap.height())
        return;
    reinterpret_cast<QRgb*>(FBitmap.scanLine(Y))[X] = AColor;
}

void TSearchSample::Paint(TSamplePen APen, int X, int Y)
{
    if (APen == TSamplePen::Eraser)
    {
        // The eraser clears a 2 x 2 block: at (5, 5) columns and rows 4 and 5. The pencil sets
        // only (4, 4) there.
        SetPixel(X - 1, Y - 1, White);
        SetPixel(X - 1, Y, White);
        SetPixel(X, Y, White);
        SetPixel(X, Y - 1, White);
    }
    else if (APen == TSamplePen::Pencil)
        SetPixel(X - 1, Y - 1, Black);
}

void TSearchSample::PenDown(TSamplePen APen, int X, int Y)
{
    if (!CanEdit())
        return;
    // Stored once before the first pixel, so a single undo takes back the whole stroke with its
    // crop.
    FUndoStack.AddToUndo(&FBitmap);
    Paint(APen, X, Y);
    FPenDown = true;
}

void TSearchSample::PenMove(TSamplePen APen, int X, int Y)
{
    if (FPenDown)
        Paint(APen, X, Y);
}

void TSearchSample::PenUp()
{
    if (!FPenDown)
        return;
    FPenDown = false;
    // Cropping can change the bitmap's size and origin, so it waits until the stroke has ended.
    OptimalCrop(FBitmap);
    TestForAmbiguity();
}

QRectF TSearchSample::GetSamplePosition(QSize ASample, QSizeF AView)
{
    const double w = ASample.width();
    const double h = ASample.height();
    if (w <= 0 || h <= 0)
        return QRectF(QPointF(0, 0), AView);
    if (w < h)
    {
        // In a 100 x 100 view a 20 x 40 sample gives a half width of 25 and spans x 25 to 75.
        const double half = w / h * AView.width() / 2;
        return QRectF(QPointF(AView.width() / 2 - half, 0), QPointF(AView.width() / 2 + half, AView.height()));
    }
    const double half = h / w * AView.height() / 2;
    return QRectF(QPointF(0, AView.height() / 2 - half), QPointF(AView.width(), AView.height() / 2 + half));
}

QRgb TSearchSample::CheckerboardColor(int X, int Y)
{
    const int i = X / 13;
    const int j = Y / 13;
    // Pixel (14, 3) is in column 1, row 0 and so white; (14, 14) is in column 1, row 1 and so
    // grey.
    return (i % 2) == (j % 2) ? 0xFFCCCCCCu : White;
}
