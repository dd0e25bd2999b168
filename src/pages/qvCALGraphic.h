#pragma once
// CALS type 1 raster plan files: a 2048-byte text header of 128-byte records
// ("rtype", "rorient", "rpelcnt", "rdensty", ...) followed by one CCITT G4
// image, read as a black-and-white TIFF frame (libtiff decodes the data).
#include <QMap>

#include "pages/qvRasterGraphic.h"

class TqvCALGraphic : public TqvRasterGraphic
{
public:
    TqvCALGraphic();
    // Reads a CALS file, or the TIFF this kind saves; raises EInvalidGraphic
    // for a header without "rpelcnt", another raster type or image data that
    // does not decode.
    void LoadFromStream(QIODevice& AStream) override;
};

// The header's records as lower-case names and their values ("rpelcnt" ->
// "002550,003300"); records without a colon are left out.
QMap<QString, QString> ReadCalsHeader(const QByteArray& AHeader);

const TqvGraphicClass* TqvCALGraphicClass();
