// How regions of interest look on the plan view: a filled box framed by a
// near-black line with its label centred on one line.
#pragma once

#include "autocount/qvRegionsOfInterest.h"
#include "shell/forms/qvForm.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

inline QColor RegionGreenFill() { return QColor(0x00, 0x80, 0x00, 40); }
inline QColor RegionRedFill() { return QColor(0xFF, 0x00, 0x00, 20); }
inline QColor RegionFrame() { return QColor(20, 20, 20, 250); }
inline QColor RegionDarkGreen() { return QColor(0x00, 0x64, 0x00); }

// The box between ARect's corners (both inclusive), the label in bold
// APointSize, cut with an ellipsis when AElide and it does not fit.
void DrawRegionBox(QPainter& APainter, const QRectF& ARect, const QColor& AFill, const QString& AText,
                   const QColor& ATextColor, int APointSize, bool AElide);

// The regions on a plan view buffer: with ARegionPageShown every non-empty
// row (the focused one green, the others red), else only AFocusedRect in
// green labelled with the focused number.
void DrawRegionOfInterest(QImage* ABuffer, const TConvertPointsFunc& AConvert, const TqvRegionTable& ATable,
                          const TFloatRect& AFocusedRect, bool ARegionPageShown);
