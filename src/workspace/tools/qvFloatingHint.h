#pragma once
// The select tool's floating hint: a pale-yellow card with the hovered
// section's item name, its own name and icon, one big quantity and a table
// of its quantities (or of the properties its "Hint" property names).
#include "workspace/tools/qvMouseAction.h"

#include <QStringList>
#include <memory>

class TqvSection;

// The hint fill colour (the colour value 13499135: pale yellow) and the frame.
constexpr QRgb cFloatingHintFill = qRgb(0xFF, 0xFA, 0xCD);
constexpr QRgb cFloatingHintFrame = 0xFF7F7F7F;
constexpr int cFloatingHintAlpha = 240;

// The property names the hint shows for the section.
QStringList FloatingHintNames(TqvSection* ASection);
// The table's value column for those names: each result with its units.
QStringList FloatingHintRows(TqvSection* ASection, const QStringList& ANames);
// The hint of the hovered object (a point stands for its object); nil when
// that is no section.
std::unique_ptr<TqvFloatingHint> MakeSectionFloatingHint(TqvObject* AHovered);
