#pragma once
// A generated plan sheet as a scan gives it: 6 to 8 pixel walls with door
// gaps, hatched rooms, room labels and dimension text, and ten copies of a
// 53 x 33 symbol in the eight orientations (four turns, the mirror's four).
// Drawn at 200 dpi in black and white; the 100-dpi sheet is the same sheet
// scaled down smoothly, with the grey edges and 3 to 4 pixel walls of a
// coarser scan; either as a grey scan gives it. And scan-like sheets of
// turned and scaled copies among near misses. Shared by the symbol search
// tests and the symbol search benchmark.
#include "autocount/qvSampleTemplates.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ScannedSheet
{
// A panel: a frame with a filled disc at its left, a slanted stroke, a block
// in the top right corner and a tick below: no turn or mirror of it equals
// another.
inline QImage PanelSymbol()
{
    QImage image(53, 33, QImage::Format_ARGB32);
    image.fill(0xFFFFFFFF);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 0, 53, 3, Qt::black);  // top
    p.fillRect(0, 27, 53, 3, Qt::black); // bottom
    p.fillRect(0, 0, 3, 30, Qt::black);  // left
    p.fillRect(50, 0, 3, 30, Qt::black); // right
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRect(7, 8, 14, 14));  // disc
    p.fillRect(42, 3, 8, 7, Qt::black);  // corner block
    p.fillRect(30, 30, 3, 3, Qt::black); // tick under the frame
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(25, 22, 40, 8); // slanted stroke
    return image;
}

// A wall-mounted fixture: a heavy mounting bar along its left side, a thin
// arc and stroke to the right, a filled disc and a tick. Most ink of each row
// lies in the bar, so a wall under the bar with the rest on paper passes a
// loose row-by-row test.
inline QImage WallFixtureSymbol()
{
    QImage image(53, 33, QImage::Format_ARGB32);
    image.fill(0xFFFFFFFF);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 0, 7, 33, Qt::black); // mounting bar
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRect(-20, 2, 70, 29), -90 * 16, 180 * 16); // arc, bar to bar
    p.drawLine(7, 16, 30, 16);                            // stroke
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRect(34, 12, 9, 9)); // disc
    p.fillRect(46, 0, 7, 3, Qt::black); // tick at the top right
    return image;
}

struct TSheet
{
    QImage Page;
    int Dpi = 200;
    // Where each copy of the symbol was stamped, in page pixels.
    std::vector<QRect> Copies;
};

// The sheet at ADpi (200, or lower for the scaled-down sheet) with copies of
// ASymbol; a null ASymbol leaves the symbols out. AClutter false leaves out
// the hatching and text.
inline TSheet MakeSheet(int ADpi, const QImage& ASymbol = PanelSymbol(), bool AClutter = true)
{
    TSheet sheet;
    sheet.Dpi = ADpi;
    sheet.Page = QImage(2400, 1700, QImage::Format_ARGB32);
    sheet.Page.fill(0xFFFFFFFF);
    QRandomGenerator random(148);
    QPainter p(&sheet.Page);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);

    // Walls: the outline, three cross walls and two long walls, 6 to 8
    // pixels thick, with door gaps.
    const QRect outline(100, 100, 2200, 1500);
    const int thick = 8;
    p.fillRect(outline.left(), outline.top(), outline.width(), thick, Qt::black);
    p.fillRect(outline.left(), outline.bottom() - thick + 1, outline.width(), thick, Qt::black);
    p.fillRect(outline.left(), outline.top(), thick, outline.height(), Qt::black);
    p.fillRect(outline.right() - thick + 1, outline.top(), thick, outline.height(), Qt::black);
    for (const int x : {700, 1300, 1850})
    {
        const int w = 6 + int(random.bounded(3));
        p.fillRect(x, outline.top(), w, 380, Qt::black);
        p.fillRect(x, outline.top() + 480, w, 500, Qt::black); // the gap is a door
        p.fillRect(x, outline.top() + 1080, w, outline.height() - 1080, Qt::black);
    }
    for (const int y : {650, 1150})
    {
        const int w = 6 + int(random.bounded(3));
        p.fillRect(outline.left(), y, 420, w, Qt::black);
        p.fillRect(outline.left() + 520, y, 1000, w, Qt::black);
        p.fillRect(outline.left() + 1620, y, outline.width() - 1620, w, Qt::black);
    }

    if (AClutter)
    {
        // Hatched rooms: diagonal lines every 14 pixels.
        p.setPen(QPen(Qt::black, 1));
        for (const QRect& room : {QRect(1310, 660, 530, 480), QRect(110, 1160, 580, 430)})
        {
            p.save();
            p.setClipRect(room.adjusted(20, 20, -20, -20));
            for (int d = -room.height(); d < room.width(); d += 14)
                p.drawLine(room.left() + d, room.bottom(), room.left() + d + room.height(), room.top());
            p.restore();
        }
        // Room labels and dimension strings, and dimension lines with ticks.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(26);
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        const char* labels[] = {"LIVING ROOM", "KITCHEN", "BEDROOM 2", "BATH", "STORAGE", "OFFICE", "HALL", "W.I.C."};
        for (int i = 0; i < 24; ++i)
        {
            const int x = 150 + int(random.bounded(2000));
            const int y = 180 + int(random.bounded(1380));
            const QString text = i % 3 == 0 ? QStringLiteral("%1'-%2\"").arg(8 + i).arg(i % 12)
                                            : QString::fromLatin1(labels[i % 8]);
            p.drawText(x, y, text);
        }
        for (int i = 0; i < 6; ++i)
        {
            const int x0 = 100 + i * 360;
            p.drawLine(x0, 60, x0 + 340, 60);
            p.drawLine(x0, 50, x0, 70);
            p.drawLine(x0 + 340, 50, x0 + 340, 70);
        }
    }

    if (!ASymbol.isNull())
    {
        // Ten copies on clear paper inside the rooms, in the eight
        // orientations in turn, at even places (whole pixels when halved).
        const QList<QImage> orientations = SampleTemplates(ASymbol, true);
        const QPoint at[] = {{220, 240},  {560, 420}, {900, 300},  {1100, 520},  {1500, 260},
                             {2000, 330}, {850, 800}, {1950, 820}, {1000, 1350}, {1600, 1300}};
        for (int i = 0; i < 10; ++i)
        {
            const QImage& copy = orientations[i % 8];
            p.fillRect(QRect(at[i], copy.size()).adjusted(-12, -12, 12, 12), Qt::white);
            p.drawImage(at[i], copy);
            sheet.Copies.emplace_back(at[i], copy.size());
        }
    }
    p.end();

    if (ADpi != 200)
    {
        const double f = ADpi / 200.0;
        sheet.Page = sheet.Page.scaled(int(2400 * f + 0.5), int(1700 * f + 0.5), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
        for (QRect& copy : sheet.Copies)
            copy = QRect(QPoint(int(copy.left() * f), int(copy.top() * f)),
                         QPoint(int(copy.right() * f), int(copy.bottom() * f)));
    }
    sheet.Page.setDotsPerMeterX(int(ADpi / 0.0254 + 0.5));
    sheet.Page.setDotsPerMeterY(int(ADpi / 0.0254 + 0.5));
    return sheet;
}
// The sheet as a grey scan gives it: paper at APaper and ink at 35 (each
// level of the black-and-white page between them), with noise of a few
// levels on every pixel.
inline QImage GreyScan(const QImage& APage, int APaper, quint32 ASeed = 161)
{
    QImage grey = APage.convertToFormat(QImage::Format_ARGB32);
    QRandomGenerator random(ASeed);
    for (int y = 0; y < grey.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
        {
            // Gaussian noise, sigma 5 levels (Box-Muller).
            const double u = std::max(random.generateDouble(), 1e-12), v = random.generateDouble();
            const double noise = 5.0 * std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
            const double level = 35.0 + (APaper - 35.0) * qGray(line[x]) / 255.0 + noise;
            const int g = std::clamp(int(std::lround(level)), 0, 255);
            line[x] = qRgb(g, g, g);
        }
    }
    return grey;
}

// A scan-like sheet: the generated plan (walls, hatching, text) drawn at
// ADpi, 30 copies of ASymbol in its eight orientations, each turned by up
// to 2 degrees and scaled by up to 3 %, and 10 near misses (the symbol with
// its middle or its right third gone), all smoothed as a scanner's optics
// do. Grey: paper at a level from 200 to 230, ink near 35, noise; else black
// and white (the smooth picture cut at mid grey). The same seed gives the
// same sheet in both kinds.
struct TScanSheet
{
    QImage Page;
    std::vector<QRect> Copies;
    std::vector<QRect> NearMisses;
};

inline TScanSheet ScanLikeSheet(const QImage& ASymbol, int ADpi, bool AGrey, quint32 ASeed)
{
    const double f = ADpi / 200.0;
    const QImage plan = MakeSheet(200, QImage()).Page;
    QImage page(int(plan.width() * f + 0.5), int(plan.height() * f + 0.5), QImage::Format_ARGB32);
    page.fill(0xFFFFFFFF);
    QRandomGenerator random(ASeed);
    TScanSheet sheet;
    {
        QPainter p(&page);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, page.width(), page.height()), plan);
        const QList<QImage> orientations = SampleTemplates(ASymbol, true);
        std::vector<QRectF> taken;
        for (int i = 0, tries = 0; i < 40 && tries < 20000; ++tries)
        {
            QImage shape = orientations[i % 8];
            if (i >= 30)
            {
                // A near miss: the middle, or the right third, gone.
                QPainter erase(&shape);
                const int w = shape.width(), h = shape.height();
                erase.fillRect(i % 2 ? QRect(w / 4, h / 4, w / 2, h / 2) : QRect(2 * w / 3, 0, w - 2 * w / 3, h),
                               Qt::white);
            }
            const double angle = random.generateDouble() * 4 - 2;
            const double scale = f * (0.97 + random.generateDouble() * 0.06);
            QTransform turn;
            turn.rotate(angle);
            turn.scale(scale, scale);
            const QRectF bounds = turn.mapRect(QRectF(QPointF(0, 0), QSizeF(shape.size())));
            // A place on paper inside the outline, clear of walls and of the
            // other shapes.
            const QPointF at(f * (130 + random.bounded(2100)), f * (130 + random.bounded(1400)));
            const QRectF box = bounds.translated(at - bounds.topLeft());
            const QRect clear = box.toAlignedRect().adjusted(-int(8 * f), -int(8 * f), int(8 * f), int(8 * f));
            if (std::any_of(taken.begin(), taken.end(), [&](const QRectF& T) { return T.intersects(clear); }))
                continue;
            const QRect onPlan(QPoint(int(clear.left() / f), int(clear.top() / f)),
                               QPoint(int(clear.right() / f), int(clear.bottom() / f)));
            int walls = 0;
            for (int y = onPlan.top(); y <= onPlan.bottom() && y < plan.height(); y += 2)
                for (int x = onPlan.left(); x <= onPlan.right() && x < plan.width(); x += 2)
                    walls += qGray(plan.pixel(x, y)) < 128;
            if (walls > 0)
                continue;
            taken.push_back(clear);
            p.save();
            p.translate(at - bounds.topLeft());
            p.setTransform(turn, true);
            p.drawImage(0, 0, shape);
            p.restore();
            (i < 30 ? sheet.Copies : sheet.NearMisses).push_back(box.toAlignedRect());
            ++i;
        }
    }
    // A scanner's blur: a 3 x 3 weighted mean.
    const QImage sharp = page;
    for (int y = 1; y < page.height() - 1; ++y)
    {
        auto* out = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 1; x < page.width() - 1; ++x)
        {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
            {
                const auto* line = reinterpret_cast<const QRgb*>(sharp.constScanLine(y + dy));
                for (int dx = -1; dx <= 1; ++dx)
                    sum += qGray(line[x + dx]) * (dx == 0 && dy == 0 ? 4 : dx == 0 || dy == 0 ? 2 : 1);
            }
            const int g = sum / 16;
            out[x] = qRgb(g, g, g);
        }
    }
    if (AGrey)
        page = GreyScan(page, 200 + int(random.bounded(31)), ASeed);
    else
        for (int y = 0; y < page.height(); ++y)
        {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x)
                line[x] = qGray(line[x]) < 128 ? 0xFF000000u : 0xFFFFFFFFu;
        }
    sheet.Page = page;
    return sheet;
}
} // namespace ScannedSheet
