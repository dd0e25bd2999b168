#pragma once
// A plan graphic drawn at one pixel per unit into an image of its size, over
// a ground colour that shows where it drew nothing.
#include "pages/qvGraphic.h"

#include <QImage>
#include <QPainter>

inline QImage RenderGraphic(TqvGraphic& AGraphic, QColor AGround = Qt::gray)
{
    QImage image(AGraphic.Width(), AGraphic.Height(), QImage::Format_RGB32);
    image.fill(AGround);
    QPainter painter(&image);
    AGraphic.Draw(painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}
