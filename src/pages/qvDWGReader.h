#pragma once
// Reads a DWG drawing of the R2000 format through GDAL's CAD driver.
#include <QByteArray>
#include <memory>

#include "pages/qvCADDrawing.h"

// Raises EInvalidGraphic for bytes that are no DWG drawing, for DWG versions
// the driver does not read, and for drawings it cannot open.
std::shared_ptr<TqvCADDrawing> ReadDWGDrawing(const QByteArray& ABytes);
