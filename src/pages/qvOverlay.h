#pragma once
// Overlays: another page of the job shown on top of the page holding it,
// tinted, or compared with it pixel by pixel.
#include <QImage>

#include "pages/qvColors.h"

// Read for base pixels outside the base page's bitmap: the box reaches
// beyond the base page.
constexpr QRgb qvOverlayOutsideBase = 0x00928375;
// Luminance differences up to this (either way) count as the same ink.
constexpr int qvOverlayCompareTolerance = 20;

// Turns ACache (the overlay page drawn over the box, at the base bitmap's
// reduction) into the comparison image: for each pixel the base pixel at
// (Round(x + ALeft), Round(y + ATop)) is compared by luminance with the
// overlay pixel, d = base - overlay. Outside the base: AColor with alpha 255
// - overlay luminance; d > 20 (ink only on the overlay page): AColor with
// alpha min(d, 255); d < -20 (ink only on the base page): blue with alpha
// |d|; else transparent. ACache ends premultiplied.
void CompareOverlayPixels(QImage& ACache, const QImage& ABase, double ALeft, double ATop, TColor AColor);
