/*
 * Gives scripts an in-memory bitmap they can size, draw on, load and save, by registering
 * constants, functions and classes with the engine. One TScriptBitmap holds the pixels and the
 * drawing state, and the canvas, pen, brush and font a script sees are that same pointer under
 * other classes. Property handlers change fields of this struct, and a drawing handler reads them
 * afresh when it opens a painter for the length of one call. Drawing needs an image, so a script
 * must first give the bitmap a width and height above 0, load a file or assign another bitmap.
 */
#include "scripting/gui/qvScriptGraphicsLibrary.h"

#include "pages/qvColors.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/gui/qvScriptWidgets.h"

#include <QFileInfo>
#include <QPainter>

namespace {

using Ctx = TqsCallContext;

// Going through uint32_t keeps the flag from being sign-extended, so the constants built from it
// are non-negative 64-bit integers. The colour setters later narrow them to their low 32 bits.
constexpr int64_t cSys = int64_t(uint32_t(clSystemColor));
// The style numbers are a contract with the code below: penStyle and brushStyle select by them,
// Rectangle tests for 5 (psClear) and TextOut for 1 (bsClear). The fs values are bit numbers, so
// fsUnderline, 2, is stored in FontStyle as 1 << 2 = 4.
const ScriptWidgets::TNamedInt cGraphicsConstants[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0}, {"clNone", clNone}, {"clDefault", clDefault},
    {"clScrollBar", cSys | 0}, {"clBackground", cSys | 1}, {"clActiveCaption", cSys | 2},
    {"clInactiveCaption", cSys | 3}, {"clMenu", cSys | 4}, {"clWindow", cSys | 5}, {"clWindowFrame", cSys | 6},
    {"clMenuText", cSys | 7}, {"clWindowText", cSys | 8}, {"clCaptionText", cSys | 9},
    {"clActiveBorder", cSys | 10}, {"clInactiveBorder", cSys | 11}, {"clAppWorkSpace", cSys | 12},
    {"clHighlight", cSys | 13}, {"clHighlightText", cSys | 14}, {"clBtnFace", cSys | 15},
    {"clBtnShadow", cSys | 16}, {"clGrayText", cSys | 17}, {"clBtnText", cSys | 18},
    {"clInactiveCaptionText", cSys | 19}, {"clBtnHighlight", cSys | 20}, {"cl3DDkShadow", cSys | 21},
    {"cl3DLight", cSys | 22}, {"clInfoText", cSys | 23}, {"clInfoBk", cSys | 24},
    {"psSolid", 0}, {"psDash", 1}, {"psDot", 2}, {"psDashDot", 3}, {"psDashDotDot", 4}, {"psClear", 5},
    {"psInsideFrame", 6},
    {"bsSolid", 0}, {"bsClear", 1}, {"bsHorizontal", 2}, {"bsVertical", 3}, {"bsFDiagonal", 4},
    {"bsBDiagonal", 5}, {"bsCross", 6}, {"bsDiagCross", 7},
    {"fsBold", 0}, {"fsItalic", 1}, {"fsUnderline", 2}, {"fsStrikeOut", 3},
    {"pfDevice", 0}, {"pf1bit", 1}, {"pf4bit", 2}, {"pf8bit", 3}, {"pf15bit", 4}, {"pf16bit", 5},
    {"pf24bit", 6}, {"pf32bit", 7}};

// Works in handlers of the bitmap, canvas, pen, brush and font alike, because their script objects
// carry the same TScriptBitmap pointer. The cast is unchecked, so a class whose instance is
// something else must not use these handlers.
TScriptBitmap* bmp(Ctx& c) { return static_cast<TScriptBitmap*>(c.Instance()); }

// QColor::fromRgb ignores the alpha byte, so the result is opaque.
QColor qcolor(int32_t AColor) { return QColor::fromRgb(Color32(AColor)); }

// psInsideFrame (6) and numbers outside the constants draw as a solid line.
Qt::PenStyle penStyle(int AStyle)
{
    switch (AStyle) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// The table is indexed by the script's bs constants, so its order must follow theirs. A number
// outside 0..7 gives a solid brush instead of reading past the table.
Qt::BrushStyle brushStyle(int AStyle)
{
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                            Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return AStyle >= 0 && AStyle < 8 ? styles[AStyle] : Qt::SolidPattern;
}

// Builds the font from the fields at each use, so a change to them takes effect at the next text
// call. A FontStyle of 5, for example, gives bold (1) and underline (4).
QFont fontOf(const TScriptBitmap& B)
{
    QFont f(B.FontName.isEmpty() ? QStringLiteral("Sans Serif") : B.FontName);
    // Qt needs a point size above 0; a stored size of 0 or less becomes 1.
    f.setPointSize(std::max(1, B.FontSize));
    f.setBold(B.FontStyle & 1);
    f.setItalic(B.FontStyle & 2);
    f.setUnderline(B.FontStyle & 4);
    f.setStrikeOut(B.FontStyle & 8);
    return f;
}

// A painter on the bitmap with the canvas's pen and brush, without
// anti-aliasing.
struct TCanvasPainter
{
    // Copies the pen and brush fields into the painter, so later changes to them do not reach it.
    // The painter is open on B.Image until this object is destroyed, so the bitmap must outlive it
    // and its image must not be replaced meanwhile.
    explicit TCanvasPainter(TScriptBitmap& B) : P(&B.Image)
    {
        P.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(qcolor(B.PenColor));
        // Negative widths become 0, which Qt draws as a line one pixel wide.
        pen.setWidth(std::max(0, B.PenWidth));
        pen.setStyle(penStyle(B.PenStyle));
        // Qt's default square cap would lengthen wide lines by half their width at both ends. The
        // miter join likewise replaces the default bevel, so wide rectangles keep sharp corners.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        P.setPen(pen);
        P.setBrush(QBrush(qcolor(B.BrushColor), brushStyle(B.BrushStyle)));
    }
    QPainter P;
};

// Must run before a painter is opened: QPainter cannot start on a null image and would merely
// print warnings, whereas this gives the script an error.
void checkPaintable(const TScriptBitmap& B)
{
    if (B.Image.isNull())
        throw EqsError(QStringLiteral("The bitmap is empty"));
}

// Keeps the old pixels at the top left, crops what no longer fits and leaves added area white. If
// either side is 0 the image is dropped, but Size still remembers the other side. On a new bitmap,
// Width := 100 gives Size 100 x 0 and no image; Height := 50 then makes the 100 x 50 image.
void resize(TScriptBitmap& B, int W, int H)
{
    // The clamp also turns the -1 of a default QSize into 0 when a script sets the first dimension
    // of a new bitmap.
    W = std::clamp(W, 0, 32768);
    H = std::clamp(H, 0, 32768);
    B.Size = QSize(W, H);
    if (W == B.Image.width() && H == B.Image.height())
        return;
    QImage next;
    if (W > 0 && H > 0) {
        next = QImage(W, H, QImage::Format_RGB32);
        if (next.isNull())
            throw EqsError(QStringLiteral("Out of memory"), QStringLiteral("EOutOfMemory"));
        // A QImage built from a size has uninitialised pixels, so it must be filled before the old
        // picture is drawn over part of it.
        next.fill(Qt::white);
        if (!B.Image.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, B.Image);
        }
    }
    B.Image = next;
}

// Rect(Left, Top, Right, Bottom) as scripts pass it: an array of four.
QRect rectArg(const TqsVariant& V)
{
    // The type is tested first because Arr() is meaningful for arrays. Elements after the fourth
    // are ignored.
    if (V.Type != vtArray || V.Arr()->Items.size() < 4)
        throw EqsError(QStringLiteral("A rectangle is expected"));
    const auto& a = V.Arr()->Items;
    const int l = int(a[0].ToInt()), t = int(a[1].ToInt()), r = int(a[2].ToInt()), b = int(a[3].ToInt());
    // QRect's second corner is inclusive while the script's right and bottom are not, hence the
    // -1. Rect(10, 10, 20, 15) becomes corners (10, 10) and (19, 14), a box 10 wide and 5 high.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// The same inclusive-corner conversion as rectArg, but from four separate arguments. normalized()
// swaps corners given in reverse, which would otherwise leave a negative width or height.
QRect boxArgs(Ctx& c)
{
    return QRect(QPoint(int(c.ArgInt(0)), int(c.ArgInt(1))), QPoint(int(c.ArgInt(2)) - 1, int(c.ArgInt(3)) - 1)).normalized();
}

// The outline of a box drawn by a pen of width 1 covers its last row and
// column; QPainter's rectangle of the same size reaches one further.
QRect penBox(const QRect& R) { return R.adjusted(0, 0, -1, -1); }

// Captures which field to read, not which bitmap; the bitmap is found through bmp() when the
// script reads the property.
TqsHandler intGetter(int TScriptBitmap::*AField)
{
    return [AField](Ctx& c) { c.SetResult(TqsVariant(int64_t(bmp(c)->*AField))); };
}
// Stores the number without a range check, so a script reads back what it set. Odd values are
// dealt with at drawing time: a pen width of -3 stays -3 here and is drawn as 0.
TqsHandler intSetter(int TScriptBitmap::*AField)
{
    return [AField](Ctx& c) { bmp(c)->*AField = int(c.Value().ToInt()); };
}
TqsHandler colorGetter(int32_t TScriptBitmap::*AField)
{
    return [AField](Ctx& c) { c.SetResult(TqsVariant(int64_t(bmp(c)->*AField))); };
}
// The colour is kept as given, system colours included, and is converted by Color32 when something
// is drawn.
TqsHandler colorSetter(int32_t TScriptBitmap::*AField)
{
    return [AField](Ctx& c) { bmp(c)->*AField = int32_t(c.Value().ToInt()); };
}


} // namespace

TScriptBitmap* ScriptBitmapOf(const TqsVariant& AValue)
{
    if (AValue.Type != vtObject || !qsLiveInstance(AValue))
        return nullptr;
    // Walking up the ancestors accepts classes derived from TBitmap. The class test is what
    // rejects a canvas, pen, brush or font: they hold the same pointer, but their classes descend
    // from TObject.
    for (const TqsClass* c = AValue.O.Class; c; c = c->Ancestor())
        if (c->Name() == QLatin1String("TBitmap"))
            return static_cast<TScriptBitmap*>(AValue.O.Instance);
    return nullptr;
}

// The classes are defined before their members because the Canvas, Pen, Brush and Font getters
// capture the class pointers. TObject is looked up rather than created, so it must be registered
// with the engine beforehand.
void TqvScriptGraphicsLibrary::Init(TqsEngine& E)
{
    ScriptWidgets::AddNamedInts(E, cGraphicsConstants);
    // The bounds 0 and 3 give four elements, in the order that rectArg reads them.
    E.DefineMethod(QStringLiteral("Rect"), 4, tkArray, nullptr, [](Ctx& c) {
        TqsVariant a = TqsVariant::NewArray(0, 3);
        for (int i = 0; i < 4; ++i)
            a.MutableArr().Items[size_t(i)] = TqsVariant(c.ArgInt(i));
        c.SetResult(a);
    });
    E.DefineMethod(QStringLiteral("ColorToRGB"), 1, tkInteger, nullptr,
                   [](Ctx& c) { c.SetResult(TqsVariant(int64_t(ColorToRGB(TColor(c.ArgInt(0)))))); });

    TqsClass* object = E.FindClass(QStringLiteral("TObject"));
    TqsClass* bitmap = E.DefineClass(QStringLiteral("TBitmap"), object);
    TqsClass* canvas = E.DefineClass(QStringLiteral("TCanvas"), object);
    TqsClass* pen = E.DefineClass(QStringLiteral("TPen"), object);
    TqsClass* brush = E.DefineClass(QStringLiteral("TBrush"), object);
    TqsClass* font = E.DefineClass(QStringLiteral("TFont"), object);

    // The canvas, pen, brush and font are views of their bitmap (the same
    // instance), so they live and die with it; freeing one of them frees
    // nothing.
    for (TqsClass* part : {canvas, pen, brush, font})
        for (const char* n : {"Free", "Destroy"})
            part->DefineMethod(QLatin1String(n), 0, tkNone, nullptr, [](Ctx&) {});

    // ---- TBitmap
    bitmap->Destructor = [](void* p) { delete static_cast<TScriptBitmap*>(p); };
    // A new bitmap has no image, so drawing on it raises an error until both dimensions are above
    // 0.
    bitmap->DefineMethod(QStringLiteral("Create"), 0, tkObject, bitmap,
                         [](Ctx& c) { c.SetResult(c.MakeObject(new TScriptBitmap, c.ConstructClass())); }, true);
    bitmap->DefineProperty(QStringLiteral("Width"), tkInteger, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(bmp(c)->Size.width()))); },
                           [](Ctx& c) { resize(*bmp(c), int(c.Value().ToInt()), bmp(c)->Size.height()); });
    bitmap->DefineProperty(QStringLiteral("Height"), tkInteger, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(bmp(c)->Size.height()))); },
                           [](Ctx& c) { resize(*bmp(c), bmp(c)->Size.width(), int(c.Value().ToInt())); });
    bitmap->DefineMethod(QStringLiteral("SetSize"), 2, tkNone, nullptr,
                         [](Ctx& c) { resize(*bmp(c), int(c.ArgInt(0)), int(c.ArgInt(1))); });
    // Scripts may set these properties, but the value is discarded and reading gives an empty
    // variant.
    for (const char* n : {"PixelFormat", "Transparent", "TransparentColor"})
        bitmap->DefineProperty(QLatin1String(n), tkVariant, [](Ctx& c) { c.SetResult(TqsVariant()); }, [](Ctx&) {});
    bitmap->DefineProperty(QStringLiteral("Empty"), tkBoolean, [](Ctx& c) { c.SetResult(TqsVariant(bmp(c)->Image.isNull())); }, nullptr);
    // Hands out the bitmap's own pointer under the TCanvas class, so nothing is allocated and two
    // reads of Canvas share one drawing state.
    bitmap->DefineProperty(QStringLiteral("Canvas"), tkObject, [canvas](Ctx& c) { c.SetResult(TqsVariant(c.Instance(), canvas)); },
                           nullptr, 0, canvas);
    bitmap->DefineMethod(QStringLiteral("LoadFromFile"), 1, tkNone, nullptr, [](Ctx& c) {
        // Loading into a local image first leaves the bitmap untouched when the file cannot be
        // read. The conversion gives the same pixel format as resize, and Size must follow the
        // image.
        QImage img(c.ArgString(0));
        if (img.isNull())
            throw EqsError(QStringLiteral("Cannot open file \"%1\"").arg(c.ArgString(0)), QStringLiteral("EFOpenError"));
        bmp(c)->Image = img.convertToFormat(QImage::Format_RGB32);
        bmp(c)->Size = bmp(c)->Image.size();
    });
    bitmap->DefineMethod(QStringLiteral("SaveToFile"), 1, tkNone, nullptr, [](Ctx& c) {
        const QString name = c.ArgString(0);
        const QString suffix = QFileInfo(name).suffix().toLower();
        checkPaintable(*bmp(c));
        // A null format lets Qt choose by the suffix, so "a.png" is written as PNG. A name without
        // a suffix gives Qt nothing to go by and is written as BMP.
        if (!bmp(c)->Image.save(name, suffix.isEmpty() ? "BMP" : nullptr))
            throw EqsError(QStringLiteral("Cannot create file \"%1\"").arg(name), QStringLiteral("EFCreateError"));
    });
    bitmap->DefineMethod(QStringLiteral("Assign"), 1, tkNone, nullptr, [](Ctx& c) {
        TScriptBitmap* src = ScriptBitmapOf(c.Arg(0));
        if (!src)
            throw EqsError(QStringLiteral("Cannot assign this value to a TBitmap"), QStringLiteral("EConvertError"));
        // Copies pixels and size but not the pen, brush, font or pen position. An empty source is
        // accepted and leaves this bitmap empty too.
        bmp(c)->Image = src->Image.copy();
        bmp(c)->Size = src->Size;
    });

    // ---- TCanvas
    canvas->DefineProperty(QStringLiteral("Pen"), tkObject, [pen](Ctx& c) { c.SetResult(TqsVariant(c.Instance(), pen)); }, nullptr, 0, pen);
    canvas->DefineProperty(QStringLiteral("Brush"), tkObject, [brush](Ctx& c) { c.SetResult(TqsVariant(c.Instance(), brush)); }, nullptr,
                           0, brush);
    canvas->DefineProperty(QStringLiteral("Font"), tkObject, [font](Ctx& c) { c.SetResult(TqsVariant(c.Instance(), font)); }, nullptr, 0,
                           font);
    canvas->DefineMethod(QStringLiteral("MoveTo"), 2, tkNone, nullptr,
                         [](Ctx& c) { bmp(c)->PenPos = QPoint(int(c.ArgInt(0)), int(c.ArgInt(1))); });
    // Draws from the pen position and then moves it to the end point, so successive calls form a
    // connected path. An empty bitmap raises an error before the position changes.
    canvas->DefineMethod(QStringLiteral("LineTo"), 2, tkNone, nullptr, [](Ctx& c) {
        TScriptBitmap& b = *bmp(c);
        checkPaintable(b);
        const QPoint to(int(c.ArgInt(0)), int(c.ArgInt(1)));
        {
            TCanvasPainter p(b);
            p.P.drawLine(b.PenPos, to);
        }
        b.PenPos = to;
    });
    canvas->DefineMethod(QStringLiteral("Rectangle"), 4, tkNone, nullptr, [](Ctx& c) {
        TScriptBitmap& b = *bmp(c);
        checkPaintable(b);
        const QRect r = boxArgs(c);
        TCanvasPainter p(b);
        // Without an outline, drawRect on the reduced box would miss the last row and column.
        // Rectangle(0, 0, 10, 10) would then fill 9 x 9 pixels, so the full 10 x 10 box is filled
        // directly.
        if (b.PenStyle == 5) {
            p.P.fillRect(r, p.P.brush());
            return;
        }
        p.P.drawRect(penBox(r));
    });
    canvas->DefineMethod(QStringLiteral("Ellipse"), 4, tkNone, nullptr, [](Ctx& c) {
        TScriptBitmap& b = *bmp(c);
        checkPaintable(b);
        TCanvasPainter p(b);
        p.P.drawEllipse(penBox(boxArgs(c)));
    });
    canvas->DefineMethod(QStringLiteral("FillRect"), 1, tkNone, nullptr, [](Ctx& c) {
        TScriptBitmap& b = *bmp(c);
        checkPaintable(b);
        TCanvasPainter p(b);
        // No pen takes part, so the rectangle is used at full size, without penBox. A clear brush
        // paints nothing.
        p.P.fillRect(rectArg(c.Arg(0)), p.P.brush());
    });
    canvas->DefineMethod(QStringLiteral("FrameRect"), 1, tkNone, nullptr, [](Ctx& c) {
        TScriptBitmap& b = *bmp(c);
        checkPaintable(b);
        TCanvasPainter p(b);
        // The frame takes the brush's colour and is one pixel wide whatever the pen's settings.
        // The change is made on the painter, so the script's pen and brush stay as they were.
        p.P.setPen(QPen(qcolor(b.BrushColor), 1));
        p.P.setBrush(Qt::NoBrush);
        p.P.drawRect(penBox(rectArg(c.Arg(0))));
    });
    canvas->DefineMethod(QStringLiteral("TextOut"), 3, tkNone, nullptr, [](Ctx& c) {
        TScriptBitmap& b = *bmp(c);
        checkPaintable(b);
        const QString text = c.ArgString(2);
        const QPoint at(int(c.ArgInt(0)), int(c.ArgInt(1)));
        TCanvasPainter p(b);
        // The font must be set before the metrics are read, since they size both the background
        // and the text box.
        p.P.setFont(fontOf(b));
        const QRect box(at, p.P.fontMetrics().size(Qt::TextSingleLine, text));
        // Text sits on the brush unless the brush is clear.
        if (b.BrushStyle != 1)
            p.P.fillRect(box, qcolor(b.BrushColor));
        // This replaces the canvas pen with a solid one in the font's colour, so a psClear pen
        // does not hide the text.
        p.P.setPen(qcolor(b.FontColor));
        p.P.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        // Leaves the pen just after the text, at its top. For text 30 pixels wide at x = 5,
        // right() is 34 and the pen moves to 35.
        b.PenPos = QPoint(box.right() + 1, at.y());
    });
    // Measures without a painter, so it also works while the bitmap is empty.
    canvas->DefineMethod(QStringLiteral("TextWidth"), 1, tkInteger, nullptr, [](Ctx& c) {
        c.SetResult(TqsVariant(int64_t(QFontMetrics(fontOf(*bmp(c))).horizontalAdvance(c.ArgString(0)))));
    });
    // The height depends on the font alone; the text argument is not read.
    canvas->DefineMethod(QStringLiteral("TextHeight"), 1, tkInteger, nullptr,
                         [](Ctx& c) { c.SetResult(TqsVariant(int64_t(QFontMetrics(fontOf(*bmp(c))).height()))); });
    // The target must have an image, but an empty source is accepted and draws nothing. The source
    // appears at its own size, cropped at the target's edges.
    canvas->DefineMethod(QStringLiteral("Draw"), 3, tkNone, nullptr, [](Ctx& c) {
        TScriptBitmap& b = *bmp(c);
        TScriptBitmap* src = ScriptBitmapOf(c.Arg(2));
        if (!src)
            throw EqsError(QStringLiteral("A bitmap is expected"));
        checkPaintable(b);
        QPainter p(&b.Image);
        p.drawImage(int(c.ArgInt(0)), int(c.ArgInt(1)), src->Image);
    });
    canvas->DefineProperty(
        QStringLiteral("Pixels"), tkInteger,
        [](Ctx& c) {
            // A null image has no valid coordinates, so reading an empty bitmap gives -1 and needs
            // no separate check.
            const QImage& img = bmp(c)->Image;
            const int x = int(c.Index(0).ToInt()), y = int(c.Index(1).ToInt());
            // Outside the bitmap there is no colour.
            c.SetResult(TqsVariant(int64_t(img.valid(x, y) ? WinColor(img.pixel(x, y)) : -1)));
        },
        [](Ctx& c) {
            // Writing outside the image, or to an empty bitmap, is silently ignored.
            QImage& img = bmp(c)->Image;
            const int x = int(c.Index(0).ToInt()), y = int(c.Index(1).ToInt());
            if (img.valid(x, y))
                img.setPixel(x, y, Color32(TColor(c.Value().ToInt())));
        },
        2);
    canvas->DefineProperty(
        QStringLiteral("PenPos"), tkArray,
        [](Ctx& c) {
            // The script gets a new array of x and y, so changing its elements does not move the
            // pen. There is no setter; MoveTo, LineTo and TextOut change the position.
            TqsVariant a = TqsVariant::NewArray(0, 1);
            a.MutableArr().Items[0] = TqsVariant(int64_t(bmp(c)->PenPos.x()));
            a.MutableArr().Items[1] = TqsVariant(int64_t(bmp(c)->PenPos.y()));
            c.SetResult(a);
        },
        nullptr);

    // ---- TPen, TBrush, TFont
    pen->DefineProperty(QStringLiteral("Color"), tkInteger, colorGetter(&TScriptBitmap::PenColor), colorSetter(&TScriptBitmap::PenColor));
    pen->DefineProperty(QStringLiteral("Width"), tkInteger, intGetter(&TScriptBitmap::PenWidth), intSetter(&TScriptBitmap::PenWidth));
    pen->DefineProperty(QStringLiteral("Style"), tkInteger, intGetter(&TScriptBitmap::PenStyle), intSetter(&TScriptBitmap::PenStyle));
    brush->DefineProperty(QStringLiteral("Color"), tkInteger, colorGetter(&TScriptBitmap::BrushColor),
                          colorSetter(&TScriptBitmap::BrushColor));
    brush->DefineProperty(QStringLiteral("Style"), tkInteger, intGetter(&TScriptBitmap::BrushStyle),
                          intSetter(&TScriptBitmap::BrushStyle));
    font->DefineProperty(QStringLiteral("Color"), tkInteger, colorGetter(&TScriptBitmap::FontColor),
                         colorSetter(&TScriptBitmap::FontColor));
    font->DefineProperty(QStringLiteral("Size"), tkInteger, intGetter(&TScriptBitmap::FontSize), intSetter(&TScriptBitmap::FontSize));
    // An empty name is stored and read back as empty; fontOf supplies the fallback family when
    // text is drawn or measured.
    font->DefineProperty(QStringLiteral("Name"), tkString, [](Ctx& c) { c.SetResult(TqsVariant(bmp(c)->FontName)); },
                         [](Ctx& c) { bmp(c)->FontName = c.Value().ToString(); });
    font->DefineProperty(
        QStringLiteral("Style"), tkVariant,
        [](Ctx& c) {
            // Starts empty and lists the constants whose bits are set, in rising order: a
            // FontStyle of 5 reads as [0, 2], bold and underline.
            TqsVariant a = TqsVariant::NewArray(0, -1);
            for (int i = 0; i < 4; ++i)
                if (bmp(c)->FontStyle & (1 << i))
                    a.MutableArr().Items.push_back(TqsVariant(int64_t(i)));
            c.SetResult(a);
        },
        [](Ctx& c) {
            // Builds the whole set anew, so styles left out are switched off and a value that is
            // not an array clears them all. Duplicates do no harm because bits are ORed, and the
            // range test keeps the shift within 0..3: [0, 2, 2, 9] gives 5.
            int bits = 0;
            const TqsVariant& v = c.Value();
            if (v.Type == vtArray)
                for (const TqsVariant& k : v.Arr()->Items)
                    if (k.ToInt() >= 0 && k.ToInt() < 4)
                        bits |= 1 << k.ToInt();
            bmp(c)->FontStyle = bits;
        });
}
