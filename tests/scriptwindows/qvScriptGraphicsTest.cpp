// Scripts drawing on a bitmap's canvas: the pixels that land in the image,
// read by the test from the file the script saves and through Pixels.
#include "ScriptWindowsSupport.h"
#include "TempDataDir.h"

#include <QImage>

namespace {

using ScriptGraphics = ScriptWindowsTest;

// A white 40 x 30 bitmap, a red line along y = 5 from x = 0 to 30 and a
// blue filled rectangle (10, 10)-(20, 20) with a black outline.
const char* const kPascalDrawing =
    "var B: TBitmap;\n"
    "begin\n"
    "  B := TBitmap.Create; B.Width := 40; B.Height := 30;\n"
    "  B.Canvas.Brush.Color := clWhite; B.Canvas.FillRect(Rect(0, 0, 40, 30));\n"
    "  B.Canvas.Pen.Color := clRed; B.Canvas.MoveTo(0, 5); B.Canvas.LineTo(30, 5);\n"
    "  B.Canvas.Pen.Color := clBlack; B.Canvas.Brush.Color := clBlue; B.Canvas.Rectangle(10, 10, 20, 20);\n"
    "  B.SaveToFile(FileName);\n"
    "  Result := Format('%d %d %d', [B.Canvas.Pixels[3, 5], B.Canvas.Pixels[15, 15], B.Canvas.Pixels[35, 5]]);\n"
    "end.";
// Draws the same picture as the Pascal script, but sizes the bitmap with one SetSize call instead
// of Width and Height. The white fill must come first, as it covers the whole bitmap, and the pen
// and brush colours must be set before the shape that uses them. FileName is not declared here;
// the test supplies it as a constant.
const char* const kBasicDrawing =
    "Dim B\n"
    "Set B = TBitmap.Create\nB.SetSize 40, 30\n"
    "B.Canvas.Brush.Color = clWhite\nB.Canvas.FillRect Rect(0, 0, 40, 30)\n"
    "B.Canvas.Pen.Color = clRed\nB.Canvas.MoveTo 0, 5\nB.Canvas.LineTo 30, 5\n"
    "B.Canvas.Pen.Color = clBlack\nB.Canvas.Brush.Color = clBlue\nB.Canvas.Rectangle 10, 10, 20, 20\n"
    "B.SaveToFile FileName\n"
    "Result = B.Canvas.Pixels(3, 5) & \" \" & B.Canvas.Pixels(15, 15) & \" \" & B.Canvas.Pixels(35, 5)\n";

// Checks the drawing twice: through the script's own Pixels, and in the saved file as Qt reads it,
// so a fault in either path shows up by itself.
TEST_F(ScriptGraphics, LineAndFilledRectangleGiveTheirPixels)
{
    for (TqsDialect d : {qdPascal, qdBasic}) {
        // A new directory on each pass keeps the second dialect from reading the file that the
        // first one saved.
        TempDataDir dir;
        const QString file = dir.path() + QStringLiteral("/drawing.png");
        TScript s(d == qdBasic ? &TatBasicScripter : &TatPascalScripter);
        s.SourceCode = QString::fromUtf8(d == qdBasic ? kBasicDrawing : kPascalDrawing);
        // Must precede Execute, or the name FileName would be unknown to the script.
        s.AddConstant(QStringLiteral("FileName"), file);
        s.Execute(QStringList(), false, false, true);
        // Pixels reads colour integers: red is $0000FF, blue $FF0000.
        EXPECT_EQ(s.ScriptResult.toString(), QStringLiteral("255 16711680 16777215"));

        const QImage img(file);
        // An unsaved or unreadable file gives a null image; stopping here keeps the pixel reads
        // off it.
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(40, 30));
        struct Probe
        {
            int X, Y;
            QRgb Color;
        };
        // The right and bottom bounds of Rectangle(10, 10, 20, 20) are exclusive: the outline runs
        // from 10 to 19, so 19 is black and 20 is still white. 11 and 18 are the first and last
        // blue pixels inside. Rows 4 and 6 stay white, which shows that the line is one pixel
        // thick.
        const Probe probes[] = {
            {0, 5, qRgb(255, 0, 0)},    {15, 5, qRgb(255, 0, 0)},     {29, 5, qRgb(255, 0, 0)},
            {15, 4, qRgb(255, 255, 255)}, {15, 6, qRgb(255, 255, 255)}, {35, 5, qRgb(255, 255, 255)},
            {15, 15, qRgb(0, 0, 255)},  {11, 11, qRgb(0, 0, 255)},    {18, 18, qRgb(0, 0, 255)},
            {10, 15, qRgb(0, 0, 0)},    {19, 15, qRgb(0, 0, 0)},      {15, 10, qRgb(0, 0, 0)},
            {15, 19, qRgb(0, 0, 0)},    {20, 15, qRgb(255, 255, 255)}, {15, 20, qRgb(255, 255, 255)},
            {9, 9, qRgb(255, 255, 255)},
        };
        // The mask drops the alpha byte, so the comparison covers red, green and blue only.
        for (const Probe& p : probes)
            EXPECT_EQ(img.pixel(p.X, p.Y) & 0xFFFFFF, p.Color & 0xFFFFFF)
                << (d == qdBasic ? "Basic" : "Pascal") << " at " << p.X << "," << p.Y;
    }
}

// The centre (20, 20) is yellow, 65535. The corner (1, 1) lies outside the ellipse and shows the
// white a new bitmap starts with, 16777215. (59, 39) returns the fuchsia just written, 16711935,
// and (100, 100) is off the 60 by 40 bitmap and gives -1. The text width depends on the font, so
// it is only checked to be above 0.
TEST_F(ScriptGraphics, EllipseTextAndPixels)
{
    EXPECT_EQ(RunWindowScript(qdPascal,
                              QStringLiteral("var B: TBitmap; W: Integer;\n"
                                             "begin\n"
                                             "  B := TBitmap.Create; B.SetSize(60, 40);\n"
                                             "  B.Canvas.Pen.Color := clGreen; B.Canvas.Brush.Color := clYellow;\n"
                                             "  B.Canvas.Ellipse(0, 0, 40, 40);\n"
                                             "  B.Canvas.Pixels[59, 39] := clFuchsia;\n"
                                             "  B.Canvas.Brush.Style := bsClear; B.Canvas.Font.Color := clBlack; B.Canvas.TextOut(42, 2, 'W');\n"
                                             "  W := B.Canvas.TextWidth('W');\n"
                                             "  Result := Format('%d %d %d %d %s', [B.Canvas.Pixels[20, 20], B.Canvas.Pixels[1, 1],\n"
                                             "    B.Canvas.Pixels[59, 39], B.Canvas.Pixels[100, 100], BoolToStr(W > 0, True)]);\n"
                                             "end.")),
              QStringLiteral("65535 16777215 16711935 -1 True"));
}

// A bitmap without a size has no pixels to draw on; the call must stop the script with a message
// instead of doing nothing.
TEST_F(ScriptGraphics, DrawingOnAnEmptyBitmapIsAnError)
{
    EXPECT_EQ(RunWindowScript(qdPascal, QStringLiteral("var B: TBitmap; begin B := TBitmap.Create; B.Canvas.LineTo(3, 3); end.")),
              QStringLiteral("error: The bitmap is empty"));
}

} // namespace
