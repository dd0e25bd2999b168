// The region page's thumbnail of the whole page: the page picture fitted into
// the control, a red rectangle with its number for every other non-empty
// region, the green rectangle of the focused region with its number, and a
// rubber band on the green rectangle that moves it (drag inside) and resizes
// it (drag a handle; with Ctrl about its centre, half sizes at least 2).
#pragma once

#include "autocount/qvRegionsOfInterest.h"

#include <QImage>
#include <QWidget>

#include <functional>

class TqvRegionThumbnail : public QWidget
{
public:
    explicit TqvRegionThumbnail(QWidget* AParent = nullptr);

    // The page picture (a copy of the page buffer) and the table drawn.
    void SetPicture(const QImage& APicture);
    const QImage& Picture() const { return FPicture; }
    void SetTable(const TqvRegionTable* ATable) { FTable = ATable; update(); }
    // Page pixels to thumbnail pixels and back for the current size.
    TqvThumbMapping Mapping() const;

    // The green rectangle and the rubber band (thumbnail pixels) and its tag,
    // the focused region's number.
    QRectF GreenRect() const { return FGreen; }
    void SetGreenRect(const QRectF& ARect, int ATag);
    int BandTag() const { return FBandTag; }
    // The green rectangle placed at the focused region of the table.
    void UpdateGreenRegion(const TFloatRect& AFocused);

    // The band was moved or resized to a new thumbnail rectangle.
    std::function<void(const QRectF& ARect)> OnResizing;
    // The mouse was released after the band changed.
    std::function<void()> OnResized;
    // A left press on the red rectangle of region n.
    std::function<void(int ARegion)> OnRegionClicked;
    // Right-click.
    std::function<void(const QPoint& AGlobal)> OnContextMenu;
    std::function<void()> OnLeave;
    std::function<void()> OnEnter;

    // The handle under a thumbnail point: (hx, hy) in -1..1, (0, 0) inside
    // the band, false when outside it.
    bool HitBand(const QPointF& APoint, int& AHandleX, int& AHandleY) const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QImage FPicture;
    const TqvRegionTable* FTable = nullptr;
    QRectF FGreen;
    int FBandTag = 0;
    TFloatRect FGreenPage;
    bool FHaveGreenPage = false;
    // Dragging state.
    bool FDragging = false;
    bool FChanged = false;
    int FHandleX = 0;
    int FHandleY = 0;
    QPointF FPressAt;
    QRectF FPressRect;
};
