#pragma once
// DjVu plan sets through libdjvulibre: every page is rendered at its own
// resolution into a frame (a one-page file gives the one frame of the
// graphic itself). The frames are kept as a TIFF (G4 for black-and-white
// pages, LZW for the rest), decoded when drawn.
#include "pages/qvRasterGraphic.h"

class TqvDJVUGraphic : public TqvRasterGraphic
{
public:
    TqvDJVUGraphic();
    // Reads a DjVu file (single page or bundled), or the TIFF this kind
    // saves. A page that fails to decode ends the pages (those before it
    // stay, and the action log says so); raises EInvalidGraphic when no page
    // decodes.
    void LoadFromStream(QIODevice& AStream) override;
};

const TqvGraphicClass* TqvDJVUGraphicClass();
