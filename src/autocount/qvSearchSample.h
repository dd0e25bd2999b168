// The search sample of the symbol count wizard: the symbol cut from the page,
// corrected pixel by pixel with pencil and eraser, with undo and redo, judged
// for ambiguity and turned into the search templates. Headless: the wizard's
// sample view shows Bitmap() and forwards the pointer in bitmap pixels.
#pragma once

#include "pages/qvGeometry.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

// One stored state of the sample bitmap.
struct TUndoStackItem
{
    std::vector<QRgb> Data;
    int Length = 0;
    int Height = 0;
    int Width = 0;
};

// Undo and redo of sample edits, without a depth limit.
class TUndoStack
{
public:
    // Ignores a null bitmap; empties the redo stack, then keeps a copy.
    void AddToUndo(const QImage* ABitmap);
    // Keeps the current bitmap for redo and restores the newest undo state.
    void Undo(QImage& ABitmap);
    // The mirror image of Undo.
    void Redo(QImage& ABitmap);
    void ClearRedoStack() { FRedoStack.clear(); }
    bool CanUndo() const { return !FUndoStack.empty(); }
    bool CanRedo() const { return !FRedoStack.empty(); }

private:
    static TUndoStackItem Store(const QImage& ABitmap);
    static void Restore(const TUndoStackItem& AItem, QImage& ABitmap);
    std::vector<TUndoStackItem> FUndoStack;
    std::vector<TUndoStackItem> FRedoStack;
};

enum class TSamplePen { None, Pencil, Eraser };

class TSearchSample
{
public:
    static constexpr QRgb White = 0xFFFFFFFF;
    static constexpr QRgb Black = 0xFF000000;

    // Shows a message to the user ("Sample too Small..."); nothing when unset.
    std::function<void(const QString&)> OnMessage;

    // True once a sample was cut (it stays true after DeleteSample, whose
    // bitmap is empty).
    bool HasSampleLayer() const { return FHasLayer; }
    const QImage& Bitmap() const { return FBitmap; }
    // 1 while a sample is set, 0 after it was cleared.
    int Tag() const { return FTag; }
    // The caption of the panel above the sample view.
    QString Caption() const;

    // The sample from a page rectangle: the part of APage inside it, its
    // paper made white by the page's own levels, cropped to its non-white
    // pixels (all white gives one white pixel). The previous sample goes to
    // the undo stack.
    void SetSampleFromRect(const QImage& APage, const TRect& ARect);
    // Makes the bitmap the sample, opaque; tests it for ambiguity (for its
    // message only).
    void SetSample(const QImage& ABitmap);
    // Empties the sample (0 x 0); the undo stack stays.
    void DeleteSample();

    // True when the sample would likely give a very large result set.
    bool TestForAmbiguity() const;
    // The templates of a search: four turns, then the mirror's four.
    QList<QImage> SetThreadBitmaps(bool AMirrorSearch) const;

    // Pencil and eraser, in sample-bitmap pixels. Down keeps an undo step
    // and paints; Move paints while down; Up crops the sample to its ink
    // and tests it for ambiguity.
    void PenDown(TSamplePen APen, int X, int Y);
    void PenMove(TSamplePen APen, int X, int Y);
    void PenUp();
    bool IsPenDown() const { return FPenDown; }
    bool CanEdit() const { return !FBitmap.isNull() && FBitmap.width() > 0 && FBitmap.height() > 0; }

    void Undo() { FUndoStack.Undo(FBitmap); }
    void Redo() { FUndoStack.Redo(FBitmap); }
    bool CanUndo() const { return FUndoStack.CanUndo(); }
    bool CanRedo() const { return FUndoStack.CanRedo(); }

    // Where a sample of ASample pixels is shown in a view of AView: the full
    // height for an upright sample, else the full width, centred.
    static QRectF GetSamplePosition(QSize ASample, QSizeF AView);
    // The view's background: 13-pixel squares, light grey where column and
    // row are both even or both odd, else white.
    static QRgb CheckerboardColor(int X, int Y);

private:
    void Paint(TSamplePen APen, int X, int Y);
    void SetPixel(int X, int Y, QRgb AColor);

    QImage FBitmap;
    TUndoStack FUndoStack;
    bool FHasLayer = false;
    bool FPenDown = false;
    int FTag = 0;
};
