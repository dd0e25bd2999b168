#pragma once
// DjVu plan sets through libdjvulibre: every page is a frame at its own
// resolution (a one-page file gives the one frame of the graphic itself).
// The DjVu bytes are kept as they are and a page is decoded when it is
// drawn; changed pixels are saved as a TIFF, which this kind also reads.
#include "pages/qvRasterGraphic.h"

#include <QList>

class TqvDJVUGraphic : public TqvRasterGraphic
{
public:
    TqvDJVUGraphic();
    // Reads a DjVu file (single page or bundled), or a TIFF. Only the pages'
    // sizes are read; a page whose data is cut short ends the pages (those
    // before it stay, and the action log says so); raises EInvalidGraphic
    // when no page is whole.
    void LoadFromStream(QIODevice& AStream) override;
    // Loading has checked every page's data whole and its header read: no
    // page's pixels are decoded before the page is drawn.
    void DecodeAll() override {}

protected:
    QImage DecodeFrame(int AFrame, QString& AError) const override;
};

const TqvGraphicClass* TqvDJVUGraphicClass();

// How many times each page (by its index in its file) has been decoded by
// the DjVu readers of this process, all files together.
QList<int> DjVuPageDecodes();
