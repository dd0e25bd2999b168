#pragma once
// OSE plan files: a TIFF image inside a scrambled container. A file that
// starts with the TIFF signature is a plain TIFF; otherwise every byte is
// XORed with the file's byte at offset 4, giving a text header that ends
// with "</Encryption>" and then the TIFF data.
#include <QByteArray>

#include "pages/qvRasterGraphic.h"

class QIODevice;

class TOseGraphic : public TqvRasterGraphic
{
public:
    TOseGraphic();
    // Decodes the container and reads the TIFF inside; raises
    // EInvalidGraphic when the header has no end marker.
    void LoadFromStream(QIODevice& AStream) override;
};

// Decodes ASource from its start into ADest (which is rewound at the end);
// false when either is missing, a read or write fails, or the header never
// ends with "</Encryption>".
bool OseToTiff(QIODevice* ASource, QIODevice* ADest);

const TqvGraphicClass* TOseGraphicClass();
