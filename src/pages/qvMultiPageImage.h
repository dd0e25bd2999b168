#pragma once
// Tree objects that hold a whole multi-page file in the tree and hand out
// single pages through a formula function: a multi-page TIFF item, whose
// "ImageData" property holds the TIFF file, and a multi-page PDF item.
#include "model/qvTreeObjects.h"

class QIODevice;

// The common base; a plain tree object.
class TqvMultiPageImage : public TqvTreeObject
{
    QV_CLASS(TqvMultiPageImage)
};

class TqvMultiPageTifImage : public TqvMultiPageImage
{
    QV_CLASS(TqvMultiPageTifImage)
public:
    // "page"(n): frame n (counted from 1) of the TIFF in "ImageData", as a
    // new picture the result holds by shared reference; the error flag with
    // "Error (Page Needed)" when n is no integer, and with an empty result
    // when the frame cannot be read. Without a stream in "ImageData" the
    // result stays as it was. The tree object's own functions run after it
    // in every case, with quiet mode off.
    bool CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive, Value& AResult,
                                  bool& AError) override;

    // The stream "ImageData" holds: its value when that is a stream, else the
    // data of a stream property; nil without either.
    QIODevice* ImageDataStream();
};

class TqvMultiPagePDFImage : public TqvMultiPageImage
{
    QV_CLASS(TqvMultiPagePDFImage)
};

// Registers both kinds with the class registry, the TIFF kind first (start-up).
void RegisterMultiPageImageClasses();
