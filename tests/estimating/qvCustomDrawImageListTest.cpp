// The owner-drawn image list: icons that hand their painting to the owner,
// and nothing painted or raised without a handler.
#include "estimating/templates/qvCustomDrawImageList.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Paints the icon over white on a 24 by 24 image, so a pixel that is still white afterwards shows
// that nothing was painted there.
QImage Painted(const QIcon& AIcon)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    AIcon.paint(&p, QRect(0, 0, 24, 24));
    return image;
}

TEST(CustomDrawImageList, WithoutAHandlerNothingIsPaintedForAnyIndex)
{
    TqvCustomDrawImageList list;
    for (int index : {0, 1, 7, 100000}) {
        const QImage image = Painted(list.Icon(index));
        EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::white)) << index;
        QImage direct(16, 16, QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::white);
        QPainter p(&direct);
        EXPECT_NO_THROW(list.DoDraw(index, &p, 0, 0));
        EXPECT_EQ(direct.pixelColor(8, 8), QColor(Qt::white));
    }
    EXPECT_TRUE(list.Icon(-1).isNull());
}

TEST(CustomDrawImageList, TheHandlerPaintsTheIndexAtTheCentredPlace)
{
    TqvCustomDrawImageList list;
    QList<int> indexes;
    QList<QPoint> places;
    list.OnDraw = [&](int AIndex, QPainter* ACanvas, int X, int Y) {
        indexes << AIndex;
        places << QPoint(X, Y);
        ACanvas->fillRect(X, Y, 16, 16, Qt::red);
    };
    // The handler's 16 pixel square is centred in the 24 pixel image: (24 - 16) / 2 = 4, hence the
    // place (4, 4). It covers pixels 4 to 19, so (12, 12) turns red and (1, 1) stays white.
    const QImage image = Painted(list.Icon(42));
    EXPECT_EQ(indexes, QList<int>({42}));
    EXPECT_EQ(places, QList<QPoint>({QPoint(4, 4)}));
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    // An icon outliving its list paints nothing.
    QIcon orphan;
    {
        TqvCustomDrawImageList gone;
        gone.OnDraw = list.OnDraw;
        orphan = gone.Icon(3);
    }
    EXPECT_EQ(Painted(orphan).pixelColor(12, 12), QColor(Qt::white));
    // The handler given to the second list captures the same two lists by reference, so a call
    // made through the orphaned icon would show up here as a second index.
    EXPECT_EQ(indexes, QList<int>({42}));
}

} // namespace
