#include "pages/qvColors.h"

#include <algorithm>

namespace {
// The classic default values of the Windows system colours, by index; this
// platform has no system colour table of that kind, and stored values must
// keep showing the colour they were chosen as.
constexpr TColor kSystemColors[] = {
    RGBToColor(200, 200, 200), // 0 scroll bar
    RGBToColor(0, 0, 0),       // 1 background
    RGBToColor(153, 180, 209), // 2 active caption
    RGBToColor(191, 205, 219), // 3 inactive caption
    RGBToColor(240, 240, 240), // 4 menu
    RGBToColor(255, 255, 255), // 5 window
    RGBToColor(100, 100, 100), // 6 window frame
    RGBToColor(0, 0, 0),       // 7 menu text
    RGBToColor(0, 0, 0),       // 8 window text
    RGBToColor(0, 0, 0),       // 9 caption text
    RGBToColor(180, 180, 180), // 10 active border
    RGBToColor(244, 247, 252), // 11 inactive border
    RGBToColor(171, 171, 171), // 12 app workspace
    RGBToColor(0, 120, 215),   // 13 highlight
    RGBToColor(255, 255, 255), // 14 highlight text
    RGBToColor(240, 240, 240), // 15 button face
    RGBToColor(160, 160, 160), // 16 button shadow
    RGBToColor(109, 109, 109), // 17 grey text
    RGBToColor(0, 0, 0),       // 18 button text
    RGBToColor(0, 0, 0),       // 19 inactive caption text
    RGBToColor(255, 255, 255), // 20 button highlight
    RGBToColor(105, 105, 105), // 21 3D dark shadow
    RGBToColor(227, 227, 227), // 22 3D light
    RGBToColor(0, 0, 0),       // 23 info text
    RGBToColor(255, 255, 225), // 24 info background
    RGBToColor(0, 0, 0),       // 25 (unused)
    RGBToColor(0, 102, 204),   // 26 hot light
    RGBToColor(185, 209, 234), // 27 gradient active caption
    RGBToColor(215, 228, 242), // 28 gradient inactive caption
    RGBToColor(0, 120, 215),   // 29 menu highlight
    RGBToColor(240, 240, 240), // 30 menu bar
};
} // namespace

TColor ColorToRGB(TColor AColor)
{
    if (AColor >= 0)
        return AColor;
    const int index = AColor & 0xFF;
    if (index < static_cast<int>(std::size(kSystemColors)))
        return kSystemColors[index];
    return clBlack;
}

TColor32 Color32(TColor AColor, int Alpha)
{
    const TColor c = ColorToRGB(AColor);
    return qRgba(GetRValue(c), GetGValue(c), GetBValue(c), std::clamp(Alpha, 0, 255));
}

TColor32 Color32WithTransparency(TColor AColor, int Transparency)
{
    return Color32(AColor, 255 - Transparency);
}

TColor WinColor(TColor32 AColor32)
{
    return RGBToColor(qRed(AColor32), qGreen(AColor32), qBlue(AColor32));
}

QColor ColorToQColor(TColor AColor, int Alpha)
{
    if (AColor == clNone)
        return QColor();
    return QColor::fromRgba(Color32(AColor, Alpha));
}

TColor QColorToColor(const QColor& AColor)
{
    if (!AColor.isValid())
        return clNone;
    return WinColor(AColor.rgba());
}
