#pragma once
// Reads Windows metafiles (WMF through libwmf, EMF through libemf2svg) into
// the CAD drawing model, so that they are drawn, zoomed and snapped to like
// CAD drawings.
#include <QByteArray>
#include <memory>

#include "pages/qvCADDrawing.h"

// Raises EInvalidGraphic for bytes that are neither kind of metafile, for a
// metafile the libraries cannot play and for one that draws nothing.
std::shared_ptr<TqvCADDrawing> ReadMetafileDrawing(const QByteArray& ABytes);

// The drawing an SVG document paints (user units, Y turned up): outlines
// become polylines, filled areas filled polylines, text its glyph outlines.
// Pictures embedded in the document are left out.
std::shared_ptr<TqvCADDrawing> CADDrawingFromSvg(const QByteArray& ASvg);
