#pragma once
// The symbol search tests' pages: an asymmetric symbol, blank pages and
// stamps, a page of text-like ink, and a page with five stamps of the symbol
// among other ink.
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRectF>
#include <QTransform>

#include <utility>
#include <vector>

namespace SymbolPages
{
constexpr QRgb White = 0xFFFFFFFF;

// An "F" with a foot block at the bottom right: no turn or mirror of it
// equals another, 24 x 18 pixels.
inline QImage Symbol(QColor AInk = Qt::black)
{
    QImage image(24, 18, QImage::Format_ARGB32);
    image.fill(White);
    QPainter p(&image);
    p.fillRect(0, 0, 24, 3, AInk);  // top bar
    p.fillRect(0, 0, 3, 18, AInk);  // stem
    p.fillRect(0, 8, 14, 3, AInk);  // middle bar
    p.fillRect(18, 14, 6, 4, AInk); // foot
    return image;
}

inline QImage BlankPage(int AWidth = 800, int AHeight = 600)
{
    QImage page(AWidth, AHeight, QImage::Format_ARGB32);
    page.fill(White);
    return page;
}

inline void Stamp(QImage& APage, const QImage& AImage, QPoint AAt)
{
    QPainter p(&APage);
    p.drawImage(AAt, AImage);
}

// Text-like ink everywhere: every pixel row holds anchors, so a search of
// it takes a while.
inline QImage BusyPage(int AWidth, int AHeight)
{
    QImage page = BlankPage(AWidth, AHeight);
    QPainter p(&page);
    QRandomGenerator random(7);
    for (int y = 4; y < AHeight - 20; y += 18)
        for (int x = 4; x < AWidth - 10; x += 7 + int(random.bounded(4)))
            p.fillRect(x, y, 2, 6 + int(random.bounded(9)), Qt::black);
    return page;
}

// The five stamps of the symbol: three upright, one turned, one mirrored.
struct FiveStamps
{
    QImage Page = BlankPage();
    std::vector<QRectF> Expected;
    FiveStamps()
    {
        const QImage symbol = Symbol();
        const QImage turned = symbol.transformed(QTransform().rotate(90));
        const QImage mirrored = symbol.mirrored(true, false);
        const std::vector<std::pair<QImage, QPoint>> stamps = {
            {symbol, {100, 80}}, {turned, {400, 120}}, {symbol, {650, 120}}, {mirrored, {200, 400}}, {symbol, {500, 500}}};
        for (const auto& [image, at] : stamps)
        {
            Stamp(Page, image, at);
            Expected.emplace_back(QPointF(at), QSizeF(image.size()));
        }
        // Other ink that is no symbol: a line, a frame and a few marks.
        QPainter p(&Page);
        p.setPen(Qt::black);
        p.drawLine(20, 300, 780, 300);
        p.drawRect(300, 200, 60, 40);
        p.drawLine(600, 350, 600, 380);
        p.drawLine(50, 550, 80, 550);
    }
};
} // namespace SymbolPages
