#pragma once
// One-sided offset of a polyline or polygon with mitred joins. QPainterPath
// strokes give both outlines of a pen at once; a band drawn on one side of a
// run needs the single offset line, point for point where the joins allow.
#include "pages/qvGeometry.h"

// The points moved ADelta along the unit normal (dy, -dx) of their edges
// (image pixels, Y down: a positive delta on an edge running to +X moves it
// up). An inner corner takes the mitre point where the two offset edges meet;
// when the mitre would reach beyond AMiterLimit x |ADelta| the corner is
// bevelled with the two edge offsets instead. Open runs offset their ends
// along their end edges; closed runs join the last edge to the first.
// Repeated points are passed over; fewer than two distinct points give the
// points unchanged.
TArrayOfFloatPoint GrowPolyline(const TArrayOfFloatPoint& APoints, double ADelta, bool AClosed,
                                double AMiterLimit = 40);
