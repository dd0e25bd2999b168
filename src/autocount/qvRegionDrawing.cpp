/*
 * Paints numbered region boxes into a plan view image. DrawRegionOfInterest converts page
 * rectangles to buffer coordinates and chooses the colours, and DrawRegionBox draws one box with
 * its label.
 */
#include "autocount/qvRegionDrawing.h"

#include <QFontMetricsF>
#include <QImage>

void DrawRegionBox(QPainter& APainter, const QRectF& ARect, const QColor& AFill, const QString& AText,
                   const QColor& ATextColor, int APointSize, bool AElide)
{
    // Corners given in reverse order are swapped, so the width used for the label below is not
    // negative.
    const QRectF box = ARect.normalized();
    // Pen, brush and font are changed below. Saving them keeps one box from altering the next or
    // the caller's painter.
    APainter.save();
    APainter.fillRect(box, AFill);
    APainter.setPen(QPen(RegionFrame(), 1));
    APainter.setBrush(Qt::NoBrush);
    APainter.drawRect(box);
    if (!AText.isEmpty())
    {
        QFont font = APainter.font();
        font.setPointSize(APointSize);
        font.setBold(true);
        APainter.setFont(font);
        APainter.setPen(ATextColor);
        // The width is raised to at least 1, so a box of no width still gives the metrics a
        // positive limit.
        const QString text =
            AElide ? QFontMetricsF(font).elidedText(AText, Qt::ElideRight, std::max(box.width(), 1.0)) : AText;
        APainter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    APainter.restore();
}

void DrawRegionOfInterest(QImage* ABuffer, const TConvertPointsFunc& AConvert, const TqvRegionTable& ATable,
                          const TFloatRect& AFocusedRect, bool ARegionPageShown)
{
    if (!ABuffer || ABuffer->isNull() || !AConvert)
        return;
    QPainter painter(ABuffer);
    // Both corners are converted separately and then put in order, so a conversion that flips an
    // axis still yields a proper rectangle.
    const auto mapped = [&](const TFloatRect& R) {
        return QRectF(AConvert(QPointF(R.Left, R.Top)), AConvert(QPointF(R.Right, R.Bottom))).normalized();
    };
    if (ARegionPageShown)
    {
        // Row numbers start at 1 and serve as the labels, and RecNo uses the same numbering.
        for (int n = 1; n <= cRegionCount; ++n)
        {
            const TqvRegionRow& row = ATable.Row(n);
            if (row.Empty())
                continue;
            const bool focused = n == ATable.RecNo();
            DrawRegionBox(painter, mapped(row.Rect()), focused ? RegionGreenFill() : RegionRedFill(),
                          QString::number(n), focused ? RegionDarkGreen() : QColor(Qt::red), 60, true);
        }
        return;
    }
    // Only the rectangle passed in is drawn here. The table supplies just the number, and its row
    // is not tested for being empty.
    DrawRegionBox(painter, mapped(AFocusedRect), RegionGreenFill(), QString::number(ATable.RecNo()), RegionDarkGreen(),
                  60, true);
}
