#pragma once
// The engine's graphics library: the colour constants (clRed ... and the
// system colours, as BGR colour integers), TBitmap with its TCanvas (Pen,
// Brush, Font, MoveTo, LineTo, Rectangle, Ellipse, TextOut, FillRect, Draw,
// Pixels) and Rect. Canvases draw without anti-aliasing, as the dialects'
// canvases do: Rectangle and Ellipse cover x1..x2-1 and y1..y2-1.
#include "platform/scripter/qsEngine.h"

#include <QImage>

class TqvScriptGraphicsLibrary : public TqsLibrary
{
public:
    QString Name() const override { return QStringLiteral("Graphics"); }
    void Init(TqsEngine& AEngine) override;
};

// A script's bitmap and the drawing state of its canvas.
struct TScriptBitmap
{
    // Width and Height as set; the image exists once both are above 0.
    QSize Size;
    QImage Image;
    int32_t PenColor = 0;
    int PenWidth = 1;
    int PenStyle = 0;
    int32_t BrushColor = 0xFFFFFF;
    int BrushStyle = 0;
    QString FontName;
    int FontSize = 8;
    int32_t FontColor = 0;
    int FontStyle = 0; // bits: fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8
    QPoint PenPos;
};

// The bitmap a value holds; null for anything else and for a freed bitmap.
TScriptBitmap* ScriptBitmapOf(const TqsVariant& AValue);
