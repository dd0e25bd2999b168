/*
 * Shows a page picture fitted into the widget with its regions, and lets the mouse move or resize
 * the focused green one. The green rectangle is held twice: FGreen in widget coordinates for
 * drawing and hit tests, FGreenPage in page coordinates to rebuild it when the picture or widget
 * size changes. Every change must therefore update both. A press stores the handle and the
 * starting rectangle, moves derive the new one from them, and the release reports the result. The
 * table is only read here, and the owner learns of changes through the callbacks.
 */
#include "autocount/qvRegionThumbnail.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double cHandle = 4; // half size of a band handle

// Leaves its pen, brush and font set on the painter, so code drawing afterwards must choose its
// own.
void DrawLabelled(QPainter& APainter, const QRectF& ARect, const QPen& APen, const QColor& AFill, const QString& AText,
                  const QColor& ATextColor)
{
    APainter.setPen(APen);
    APainter.setBrush(AFill);
    APainter.drawRect(ARect);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(19);
    font.setBold(true);
    APainter.setFont(font);
    APainter.setPen(ATextColor);
    APainter.drawText(ARect, Qt::AlignCenter | Qt::TextSingleLine, AText);
}
} // namespace

TqvRegionThumbnail::TqvRegionThumbnail(QWidget* AParent) : QWidget(AParent)
{
    // Without tracking, Qt sends moves only while a button is down, and the cursor would not
    // change when hovering over the band.
    setMouseTracking(true);
    setMinimumSize(200, 150);
    setFocusPolicy(Qt::ClickFocus);
}

void TqvRegionThumbnail::SetPicture(const QImage& APicture)
{
    FPicture = APicture;
    // A new picture changes the scale, so the widget rectangle is rebuilt from the page one.
    if (FHaveGreenPage)
        FGreen = Mapping().ToThumb(FGreenPage);
    update();
}

TqvThumbMapping TqvRegionThumbnail::Mapping() const
{
    // The whole page fitted into the control: the picture's shown height
    // stands for the thumbnail height of the mapping.
    if (FPicture.isNull() || FPicture.width() <= 0 || FPicture.height() <= 0)
        return TqvThumbMapping{};
    // The smaller ratio lets the whole page fit. A 2000 by 1000 picture in a 400 by 300 widget
    // gives min(0.2, 0.3) = 0.2, hence a shown height of 200. The mapping is worked out on each
    // call and so follows the current widget size.
    const double scale = std::min(double(width()) / FPicture.width(), double(height()) / FPicture.height());
    return TqvThumbMapping::For(QSizeF(FPicture.size()), FPicture.height() * scale, 1, 1);
}

// ARect is in widget coordinates and the page rectangle follows from it. UpdateGreenRegion works
// the other way round.
void TqvRegionThumbnail::SetGreenRect(const QRectF& ARect, int ATag)
{
    FGreen = ARect;
    FBandTag = ATag;
    FGreenPage = Mapping().ToPage(ARect);
    FHaveGreenPage = true;
    update();
}

void TqvRegionThumbnail::UpdateGreenRegion(const TFloatRect& AFocused)
{
    FGreenPage = AFocused;
    FHaveGreenPage = true;
    FGreen = Mapping().ToThumb(AFocused);
    // Without a table the previous number stays as the label.
    FBandTag = FTable ? FTable->RecNo() : FBandTag;
    update();
}

// Gives -1, 0 or 1 per axis for the low edge, the inside or the high edge; 0 on both means the
// body. For a band from 100 to 200, x = 97 gives -1, 150 gives 0 and 203 gives 1. An edge reacts
// along its whole length, not only at the drawn squares. The outputs are untouched when the point
// misses.
bool TqvRegionThumbnail::HitBand(const QPointF& APoint, int& AHandleX, int& AHandleY) const
{
    const QRectF band = FGreen.normalized();
    if (!band.adjusted(-cHandle, -cHandle, cHandle, cHandle).contains(APoint))
        return false;
    // The low edge is tested first and wins on a narrow band: with edges at 100 and 106, x = 103
    // gives -1.
    const auto side = [](double AValue, double ALow, double AHigh) {
        if (std::abs(AValue - ALow) <= cHandle)
            return -1;
        if (std::abs(AValue - AHigh) <= cHandle)
            return 1;
        return 0;
    };
    AHandleX = side(APoint.x(), band.left(), band.right());
    AHandleY = side(APoint.y(), band.top(), band.bottom());
    return true;
}

void TqvRegionThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (FPicture.isNull())
        return;
    const TqvThumbMapping m = Mapping();
    p.drawImage(QRectF(0, 0, FPicture.width() * m.s * m.r, FPicture.height() * m.s), FPicture);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (FTable)
        for (int n = 1; n <= cRegionCount; ++n)
        {
            const TqvRegionRow& row = FTable->Row(n);
            // The focused region is left out here because it is drawn afterwards, as the green
            // band on top of the others.
            if (row.Empty() || n == FTable->RecNo())
                continue;
            DrawLabelled(p, m.ToThumb(row.Rect()).normalized(), QPen(QColor(255, 0, 0, 95), 1), QColor(255, 0, 0, 30),
                         QString::number(n), Qt::red);
        }
    if (FGreen.isNull() && FGreen.isEmpty())
        return;
    const QRectF green = FGreen.normalized();
    DrawLabelled(p, green, QPen(QColor(0, 127, 0), 0), QColor(0x00, 0x80, 0x00, 50), QString::number(FBandTag),
                 QColor(0x00, 0x64, 0x00));
    // The rubber band: a dotted frame with eight handles.
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(green);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Three by three positions without the centre give the eight handles. Each square reaches 3
    // pixels from its point, just inside the 4 pixels that HitBand accepts.
    for (double x : {green.left(), green.center().x(), green.right()})
        for (double y : {green.top(), green.center().y(), green.bottom()})
            if (QPointF(x, y) != green.center())
                p.drawRect(QRectF(x - cHandle + 1, y - cHandle + 1, 2 * cHandle - 2, 2 * cHandle - 2));
}

void TqvRegionThumbnail::mousePressEvent(QMouseEvent* AEvent)
{
    const QPointF at = AEvent->position();
    if (AEvent->button() == Qt::RightButton)
    {
        if (OnContextMenu)
            OnContextMenu(AEvent->globalPosition().toPoint());
        return;
    }
    if (AEvent->button() != Qt::LeftButton)
        return;
    int hx = 0, hy = 0;
    // The band is tested before the other regions, so a press where they overlap grabs the band.
    if (HitBand(at, hx, hy))
    {
        // Ctrl resizes about the centre and cannot move.
        if ((AEvent->modifiers() & Qt::ControlModifier) && hx == 0 && hy == 0)
            return;
        FDragging = true;
        // Stays false until a move arrives, so a plain click on the band does not call OnResized.
        FChanged = false;
        FHandleX = hx;
        FHandleY = hy;
        FPressAt = at;
        FPressRect = FGreen.normalized();
        return;
    }
    if (!FTable)
        return;
    const TqvThumbMapping m = Mapping();
    // Where regions overlap, the lowest number is reported, as the search ends at the first hit.
    for (int n = 1; n <= cRegionCount; ++n)
    {
        const TqvRegionRow& row = FTable->Row(n);
        if (!row.Empty() && n != FTable->RecNo() && m.ToThumb(row.Rect()).normalized().contains(at))
        {
            if (OnRegionClicked)
                OnRegionClicked(n);
            return;
        }
    }
}

void TqvRegionThumbnail::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPointF at = AEvent->position();
    if (!FDragging)
    {
        // Equal signs mean the top left or bottom right corner and take the falling diagonal
        // cursor. Unequal ones, such as -1 and 1 at the bottom left, take the rising one.
        int hx = 0, hy = 0;
        if (!HitBand(at, hx, hy))
            unsetCursor();
        else if (hx == 0 && hy == 0)
            setCursor(Qt::SizeAllCursor);
        else if (hx == 0)
            setCursor(Qt::SizeVerCursor);
        else if (hy == 0)
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(hx == hy ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        return;
    }
    // Each move starts again from the rectangle at the press, so rounding does not add up and
    // pressing or releasing Ctrl midway takes effect cleanly.
    QRectF r = FPressRect;
    if (AEvent->modifiers() & Qt::ControlModifier)
    {
        r = SymmetricResize(FPressRect, at, FHandleX, FHandleY);
    }
    else if (FHandleX == 0 && FHandleY == 0)
    {
        // A press at (50, 50) with the pointer now at (60, 45) shifts the band by (10, -5).
        r.translate(at - FPressAt);
    }
    else
    {
        // A handle value of 0 leaves that axis alone, so a side handle changes one edge and a
        // corner two.
        if (FHandleX < 0)
            r.setLeft(at.x());
        else if (FHandleX > 0)
            r.setRight(at.x());
        if (FHandleY < 0)
            r.setTop(at.y());
        else if (FHandleY > 0)
            r.setBottom(at.y());
        // An edge dragged past its opposite is swapped: left moved to 250 with right at 200
        // becomes 200 to 250.
        r = r.normalized();
    }
    FGreen = r;
    // Kept in step with FGreen, or the next resize of the widget would put the band back where it
    // was.
    FGreenPage = Mapping().ToPage(r);
    FChanged = true;
    update();
    // The callback receives widget coordinates, not page ones.
    if (OnResizing)
        OnResizing(r);
}

void TqvRegionThumbnail::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !FDragging)
        return;
    // The drag is ended before the callback runs, so mouse moves handled during it do not alter
    // the band.
    FDragging = false;
    if (FChanged && OnResized)
        OnResized();
    FChanged = false;
}

void TqvRegionThumbnail::leaveEvent(QEvent*)
{
    if (OnLeave)
        OnLeave();
}

void TqvRegionThumbnail::enterEvent(QEnterEvent*)
{
    if (OnEnter)
        OnEnter();
}

void TqvRegionThumbnail::resizeEvent(QResizeEvent*)
{
    // Rebuilt from the unchanged page rectangle, so repeated resizing does not make the band
    // drift.
    if (FHaveGreenPage)
        FGreen = Mapping().ToThumb(FGreenPage);
    update();
}
