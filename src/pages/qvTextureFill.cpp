/*
 * Lays a draw object's picture through a path of the buffer: the picture is fetched as a new image
 * owned here, scaled to buffer pixels and used as a tiling brush.
 */
#include "pages/qvTextureFill.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>

#include "pages/qvDrawObjects.h"

bool FillWithTexture(TqvDrawObject* AObject, QImage& ABuffer, const QPainterPath& APath, const TFloatRect& AView)
{
    std::unique_ptr<QImage> texture(AObject->GetTexture(AObject->GetColorizeTexture()));
    if (!texture || texture->isNull())
        return false;
    const double sx = RectWidth(AView) / ABuffer.width();
    const double sy = RectHeight(AView) / ABuffer.height();
    const double tw = AObject->GetTextureWidth();
    const double th = AObject->GetTextureHeight();
    // A texture 50 wide in a view of 200 on a 100-pixel buffer gives sx 2 and w 25. Without a
    // positive size the picture keeps its own pixel count at every zoom.
    int w = int(std::trunc(tw > 0 ? tw / sx : double(texture->width())));
    int h = int(std::trunc(th > 0 ? th / sy : double(texture->height())));
    if (w == 0)
        w = 1;
    if (h == 0)
        h = 1;
    // False is kept for an object without a texture, so the answer stays true though nothing is
    // painted.
    if (w < 0 || h < 0)
        return true;
    const QImage pattern = texture->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (pattern.isNull())
        return true;
    const TFloatPoint topLeft = AObject->Bounds().TopLeft();
    QBrush brush(pattern);
    brush.setTransform(QTransform::fromTranslate(std::round((topLeft.X - AView.Left) / sx),
                                                 std::round((topLeft.Y - AView.Top) / sy)));
    QPainter painter(&ABuffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(255 - AObject->GetTransparency(), 0, 255) / 255.0);
    painter.fillPath(APath, brush);
    return true;
}
