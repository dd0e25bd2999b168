/*
 * Builds the floating hint for a hovered section as one finished image. The names to show are
 * chosen first, each is turned into a value text, and every piece of text is measured to find the
 * card's size before anything is painted. Painting then repeats the same order and the same
 * offsets, so a change to a font, gap or margin in one pass has to be made in the other too, or
 * text runs over the edge. The names and the rows are parallel lists, one row for each name.
 */
#include "workspace/tools/qvFloatingHint.h"

#include "model/qvProperties.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvGraphic.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace {
QFont HintFont(int APointSize, bool ABold)
{
    QFont f;
    f.setPointSize(APointSize);
    f.setBold(ABold);
    return f;
}

// Gives the result without units, for the big figure; a name the section does not have gives an
// empty text.
QString DisplayText(TqvSection* ASection, const QString& AName)
{
    TqvProperty* p = ASection->Properties()->ByName(AName);
    return p ? p->GetResultText() : QString();
}

// A missing property still gives an empty text rather than no row, so that the values stay beside
// their names.
QString RowText(TqvSection* ASection, const QString& AName)
{
    TqvProperty* p = ASection->Properties()->ByName(AName);
    if (!p)
        return QString();
    return p->GetResultText() + QLatin1Char(' ') + p->GetUnits();
}
}

// The section's own "Hint" text wins over the defaults by class. A missing or blank one falls
// through to them, so the result always holds at least one name.
QStringList FloatingHintNames(TqvSection* ASection)
{
    if (TqvProperty* hint = ASection->Properties()->ByName(QStringLiteral("Hint"))) {
        const QString text = hint->ResultAsString();
        if (!text.trimmed().isEmpty()) {
            // One name stands on each line; "Area\r\n\r\n Depth " gives "Area" and "Depth".
            // Whether the section has such a property is not checked here: an unknown name later
            // shows an empty value.
            QStringList names;
            for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
                if (!line.trimmed().isEmpty())
                    names << line.trimmed();
            return names;
        }
    }
    if (dynamic_cast<TqvAreaSection*>(ASection) || dynamic_cast<TqvAreaSubtractSection*>(ASection))
        return {QStringLiteral("Area"), QStringLiteral("Linear Total"), QStringLiteral("Point Count")};
    if (dynamic_cast<TqvCountSection*>(ASection))
        return {QStringLiteral("Point Count")};
    return {QStringLiteral("Linear Total"), QStringLiteral("Point Count")};
}

QStringList FloatingHintRows(TqvSection* ASection, const QStringList& ANames)
{
    QStringList rows;
    for (const QString& n : ANames)
        rows << RowText(ASection, n);
    return rows;
}

std::unique_ptr<TqvFloatingHint> MakeSectionFloatingHint(TqvObject* AHovered)
{
    if (auto* point = dynamic_cast<TqvPoint*>(AHovered))
        AHovered = point->DrawObject();
    TqvSection* section = AsSection(AHovered);
    if (!section)
        return nullptr;
    const QStringList names = FloatingHintNames(section);
    // The first name supplies the big figure and appears again as the first row of the table.
    const QString big = names.isEmpty() ? QString() : DisplayText(section, names.first());
    TqvTakeoffItem* item = section->ParentTakeoffItem();
    const QString title = item ? item->GetName() : QString();
    const QString name = section->GetName();

    const QFont titleFont = HintFont(12, true), nameFont = HintFont(9, false), tableFont = HintFont(10, false);
    QFont bigFont;
    bigFont.setPixelSize(32);
    bigFont.setBold(true);
    const QFontMetrics titleM(titleFont), nameM(nameFont), bigM(bigFont), tableM(tableFont);

    // Size.
    int height = 4;
    // The width ends as the widest of all parts. The 8 added to the title and name is a margin of
    // 4 on either side.
    int width = 0;
    height += titleM.height();
    width = titleM.horizontalAdvance(title) + 8;
    height += nameM.height();
    width = std::max(width, nameM.horizontalAdvance(name) + 8);
    // The big figure starts at 40, right of the icon, and keeps 4 free after it: 44.
    width = std::max(width, bigM.horizontalAdvance(big) + 44);
    // The icon band: 4 above it, 32 for the icon and 4 below, the same steps that Y takes when
    // painting.
    height += 40;
    int x = 0;
    for (const QString& n : names)
        x = std::max(x, tableM.horizontalAdvance(n));
    // Names start at 4, so the widest one ends 4 before the dividing line.
    x += 8;
    const QStringList rows = FloatingHintRows(section, names);
    for (const QString& row : rows) {
        height += tableM.height();
        // Values start 4 right of the line, which leaves 8 of these 12 as the right margin.
        width = std::max(width, x + 12 + tableM.horizontalAdvance(row));
    }

    auto hint = std::make_unique<TqvFloatingHint>();
    hint->Picture = QImage(width, height + 4, QImage::Format_ARGB32);
    QImage& picture = hint->Picture;
    picture.fill(cFloatingHintFill);
    QPainter p(&picture);
    p.setPen(QColor::fromRgba(cFloatingHintFrame));
    p.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
    p.setPen(Qt::black);
    int y = 4;
    p.setFont(titleFont);
    p.drawText(4, y + titleM.ascent(), title);
    y += titleM.height();
    p.setFont(nameFont);
    p.drawText(4, y + nameM.ascent(), name);
    y += nameM.height() + 4;
    if (TqvGraphic* icon = section->Icon()) {
        const QImage image = icon->ToImage();
        if (!image.isNull()) {
            // Fits the icon into 32 by 32 without distorting it and centres it: a 64 by 16 image
            // becomes 32 by 8 and is drawn 12 below Y.
            const QSize fitted = image.size().scaled(32, 32, Qt::KeepAspectRatio);
            const QRect box(5 + (32 - fitted.width()) / 2, y + (32 - fitted.height()) / 2, fitted.width(),
                            fitted.height());
            p.drawImage(box, image);
        }
    }
    p.setFont(bigFont);
    p.drawText(40, y + bigM.ascent(), big);
    y += 32 + 4;
    // The table: names on the left, values right of the line at X.
    p.setFont(tableFont);
    const int tableTop = y;
    for (const QString& n : names) {
        p.setPen(QColor::fromRgba(cFloatingHintFrame));
        p.drawLine(0, y, width, y);
        p.setPen(Qt::black);
        p.drawText(4, y + tableM.ascent(), n);
        y += tableM.height();
    }
    p.setPen(QColor::fromRgba(cFloatingHintFrame));
    p.drawLine(x, tableTop, x, picture.height());
    y = tableTop;
    for (const QString& row : rows) {
        p.setPen(QColor::fromRgba(cFloatingHintFrame));
        p.drawLine(0, y, width, y);
        p.setPen(Qt::black);
        p.drawText(x + 4, y + tableM.ascent(), row);
        y += tableM.height();
    }
    // The painter is finished before the pixels are rewritten directly below.
    p.end();
    // Drawn blended at alpha 240; it fades in from 0.
    for (int row = 0; row < picture.height(); ++row) {
        // In this format a scan line is an array of QRgb. Only the alpha is replaced, after
        // painting, so the text was blended against an opaque card.
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
        for (int col = 0; col < picture.width(); ++col)
            line[col] = qRgba(qRed(line[col]), qGreen(line[col]), qBlue(line[col]), cFloatingHintAlpha);
    }
    hint->MasterAlpha = 0;
    return hint;
}
