#pragma once
// Reads an ASCII DXF drawing through dxflib.
#include <QByteArray>
#include <memory>

#include "pages/qvCADDrawing.h"

// Raises EInvalidGraphic when the bytes are not a whole ASCII DXF drawing.
std::shared_ptr<TqvCADDrawing> ReadDXFDrawing(const QByteArray& ABytes);
