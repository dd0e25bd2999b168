#pragma once
// CAD drawings as plan pictures: DXF read by dxflib, DWG (R2000) by GDAL's
// CAD driver, WMF and EMF metafiles through SVG. One drawing model, drawn with QPainter in drawing units with
// Y up; the page sets rotation, layout, colours and layer states on it.
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QSize>
#include <QTransform>
#include <memory>

#include "pages/qvCADDrawing.h"
#include "pages/qvColors.h"
#include "pages/qvGraphic.h"

enum class TqvCADDrawMode { dmNormal, dmBlack };

class TqvCADGraphic : public TqvGraphic
{
public:
    explicit TqvCADGraphic(const TqvGraphicClass* AClass);

    const TqvGraphicClass* GraphicClass() const override { return FClass; }
    // Extents of the current layout in drawing units, rounded up; at least 1
    // when anything is drawn.
    int Width() override;
    int Height() override;
    bool Empty() override;
    void Draw(QPainter& ACanvas, const QRectF& ARect) override;
    void LoadFromStream(QIODevice& AStream) override;
    // Writes the bytes the drawing was read from, unchanged.
    void SaveToStream(QIODevice& AStream) override;
    void Assign(const TqvGraphic& ASource) override;

    // ---- What page drawing sets -------------------------------------------------
    // Degrees counter-clockwise about Z (90 turns the drawing left); the
    // extents follow.
    double Rotation() const { return FRotation; }
    void ResetRotation() { SetRotation(0); }
    void RotateZ(double ADegrees) { SetRotation(FRotation + ADegrees); }
    void SetRotation(double ADegrees);

    int LayoutCount() const;
    QString LayoutName(int AIndex) const;
    int CurrentLayout() const { return FLayout; }
    // Out-of-range indexes are ignored.
    void SetCurrentLayout(int AIndex);

    TqvCADDrawMode DrawMode() const { return FDrawMode; }
    // Black mode draws every entity black.
    void SetDrawMode(TqvCADDrawMode AMode) { FDrawMode = AMode; }
    QColor BackgroundColor() const { return FBackground; }
    // Filled under the drawing; a transparent colour fills nothing.
    void SetBackgroundColor(const QColor& AColor) { FBackground = AColor; }
    QColor DefaultColor() const { return FDefaultColor; }
    // Colour of entities in the default colour (index 7).
    void SetDefaultColor(const QColor& AColor) { FDefaultColor = AColor; }

    // The pixel size of the view the drawing was last drawn into while a tool
    // snaps to it.
    QSize VisibleArea() const { return FVisibleArea; }
    void SetVisibleArea(const QSize& ASize) { FVisibleArea = ASize; }

    QStringList LayerNames() const;
    // Layer names match case-insensitively; unknown names are ignored.
    bool LayerHidden(const QString& ALayer) const;
    void SetLayerHidden(const QString& ALayer, bool AHidden);
    QColor LayerColor(const QString& ALayer) const;
    void SetLayerColor(const QString& ALayer, const QColor& AColor);
    // A Windows colour integer (BGR), as page properties hold it.
    void SetLayerColor(const QString& ALayer, TColor AColor) { SetLayerColor(ALayer, ColorToQColor(AColor)); }

    // ---- Geometry -------------------------------------------------------------------
    // Extents of the current layout (rotation applied), drawing units, Y up.
    QRectF Extents();
    // Maps drawing units into ARect as Draw does.
    QTransform DrawingToRect(const QRectF& ARect);
    // Entities on shown layers with their end points and centres (inserts
    // expanded), in drawing units with the rotation applied.
    std::vector<TqvCADSnapEntity> Entities();

    const TqvCADDrawing* Drawing() const { return FDrawing.get(); }

private:
    const TqvCADFlatLayout& Flat();
    bool IsHidden(const TqvCADPrimitive& APrimitive) const;
    bool IsHidden(const std::vector<int>& ALayers) const;
    QColor PrimitiveColor(const TqvCADPrimitive& APrimitive) const;

    const TqvGraphicClass* FClass;
    QByteArray FSourceBytes;
    // Shared between copies: the file's content never changes after reading.
    std::shared_ptr<const TqvCADDrawing> FDrawing;
    double FRotation = 0;
    int FLayout = 0;
    TqvCADDrawMode FDrawMode = TqvCADDrawMode::dmNormal;
    QColor FBackground = Qt::white;
    QColor FDefaultColor = Qt::black;
    QSize FVisibleArea;
    // Per layer index: hidden overrides and colour overrides.
    std::vector<int> FLayerHidden; // -1 as in the file, 0 shown, 1 hidden
    std::vector<QColor> FLayerColor; // invalid: as in the file
    std::unique_ptr<TqvCADFlatLayout> FFlat; // built on demand
};

// "TsgCADImage": the parent of the CAD kinds.
const TqvGraphicClass* TsgCADImageClass();
// DXF drawings ("TsgCADdxfImage").
const TqvGraphicClass* TsgCADdxfImageClass();
// DWG and DWT drawings of the R2000 format ("TsgDWGImage").
const TqvGraphicClass* TsgDWGImageClass();
// Windows metafiles, WMF and EMF ("TMetafile"), drawn like CAD drawings.
const TqvGraphicClass* TMetafileClass();
