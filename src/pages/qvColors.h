#pragma once
// Colours as the program stores them: Windows colour integers with red in the
// low byte, then green, then blue; clNone ($1FFFFFFF) means "no colour";
// negative values name a system colour. Drawing uses 32-bit ARGB (QRgb,
// alpha in the top byte, not premultiplied). Every conversion between the two
// goes through this unit.
#include <QColor>
#include <QRgb>
#include <cstdint>

using TColor = int32_t;
using TColor32 = QRgb;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clGray = 0x808080;
// System colours: $FF000000 or'ed with the system colour index.
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clInfoText = clSystemColor | 23;

// The Windows RGB macro: red in the low byte.
constexpr TColor RGBToColor(int R, int G, int B)
{
    return (R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16);
}

// The tree lists' colours: sky blue marks the row under the mouse, silver
// draws grid lines.
constexpr TColor clSkyBlue = RGBToColor(0xA6, 0xCA, 0xF0);
constexpr TColor clSilver = RGBToColor(0xC0, 0xC0, 0xC0);

// Whether a stored colour names a colour to paint with: clNone and clDefault
// name none.
constexpr bool ColorIsSet(TColor AColor) { return AColor != clNone && AColor != clDefault; }
// What takeoff draws in when neither the section nor its item has a colour:
// a strong blue that shows on white paper and beside black linework alike.
constexpr TColor clTakeoffDefault = RGBToColor(0, 102, 255);
// The default transparencies of new takeoff (the settings
// "DefaultAreaTransparency", "DefaultLinearTransparency" and
// "DefaultCountTransparency" when the user has set none): see-through, so
// that the plan's linework stays readable under fills, runs and markers.
constexpr int cDefaultAreaTransparency = 191; // a quarter opaque
constexpr int cDefaultLinearTransparency = 96;
constexpr int cDefaultCountTransparency = 128;
constexpr int GetRValue(TColor C) { return C & 0xFF; }
constexpr int GetGValue(TColor C) { return (C >> 8) & 0xFF; }
constexpr int GetBValue(TColor C) { return (C >> 16) & 0xFF; }

// A system colour (negative value) resolved to its RGB colour; any other value
// unchanged.
TColor ColorToRGB(TColor AColor);

// The 32-bit drawing colour: the low 24 bits as red, green and blue (so clNone
// gives white), system colours resolved, with the given alpha (clamped).
TColor32 Color32(TColor AColor, int Alpha = 255);
// The same with a transparency T (0 opaque, 255 invisible): alpha 255 - T.
TColor32 Color32WithTransparency(TColor AColor, int Transparency);
// A 32-bit colour back to a colour integer; the alpha is dropped.
TColor WinColor(TColor32 AColor32);

// QColor forms for painting; clNone gives an invalid QColor and back.
QColor ColorToQColor(TColor AColor, int Alpha = 255);
TColor QColorToColor(const QColor& AColor);

// A colour as a plain colour integer (red in the low byte) and back, as
// layouts store them; no system colours, no clNone.
inline qint32 BGRFromColor(const QColor& AColor)
{
    return qint32(AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16));
}
inline QColor ColorFromBGR(qint32 AValue) { return QColor(AValue & 0xFF, (AValue >> 8) & 0xFF, (AValue >> 16) & 0xFF); }

// Luminance of a 32-bit colour, 0 to 255: (R*61 + G*174 + B*21) >> 8.
constexpr int Luminance(TColor32 C)
{
    return static_cast<int>((qRed(C) * 61 + qGreen(C) * 174 + qBlue(C) * 21) >> 8);
}
