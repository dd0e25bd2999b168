/*
 * Turns a paint callback into a QIcon. Icon wraps the list and an index in an icon engine, and a
 * paint of that icon runs back through DoDraw to OnDraw. The engine keeps no pixels, so each
 * repaint shows what the handler draws at that moment.
 */
#include "estimating/templates/qvCustomDrawImageList.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace {
// Paints one index of a list; a list that is gone paints nothing.
class TCustomDrawIconEngine : public QIconEngine
{
public:
    TCustomDrawIconEngine(TqvCustomDrawImageList* AList, int AIndex) : FList(AList), FIndex(AIndex) {}

    void paint(QPainter* APainter, const QRect& ARect, QIcon::Mode, QIcon::State) override
    {
        if (!FList)
            return;
        const QSize s = FList->ImageSize();
        // Centres the picture: 16 wide in a rectangle 24 wide starts (24 - 16) / 2 = 4 in. In a
        // narrower rectangle the offset turns negative and the picture overhangs both sides.
        const int x = ARect.left() + (ARect.width() - s.width()) / 2;
        const int y = ARect.top() + (ARect.height() - s.height()) / 2;
        APainter->save();
        FList->DoDraw(FIndex, APainter, x, y);
        APainter->restore();
    }
    QPixmap pixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override
    {
        QPixmap p(ASize);
        // A new QPixmap holds undefined pixels, and the handler may leave parts unpainted.
        p.fill(Qt::transparent);
        QPainter painter(&p);
        paint(&painter, QRect(QPoint(0, 0), ASize), AMode, AState);
        return p;
    }
    QSize actualSize(const QSize& ASize, QIcon::Mode, QIcon::State) override
    {
        return FList ? FList->ImageSize().boundedTo(ASize) : ASize;
    }
    QIconEngine* clone() const override { return new TCustomDrawIconEngine(FList, FIndex); }
    QString key() const override { return QStringLiteral("TqvCustomDrawImageList"); }

private:
    // Becomes null when the list is destroyed, since icons held by controls can outlive it.
    QPointer<TqvCustomDrawImageList> FList;
    int FIndex;
};
}

TqvCustomDrawImageList::TqvCustomDrawImageList(QObject* AOwner, const QSize& ASize) : QObject(AOwner), FSize(ASize)
{
}

void TqvCustomDrawImageList::DoDraw(int AIndex, QPainter* ACanvas, int X, int Y, int, bool)
{
    if (OnDraw)
        OnDraw(AIndex, ACanvas, X, Y);
}

QIcon TqvCustomDrawImageList::Icon(int AIndex)
{
    if (AIndex == -1)
        return QIcon();
    return QIcon(new TCustomDrawIconEngine(this, AIndex));
}
