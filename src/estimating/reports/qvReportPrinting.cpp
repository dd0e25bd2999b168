/*
 * Stores and restores a report's print settings, carries the page set-up to and from a printer,
 * and paints the snapshot page by page. PaintReport runs a TReportLayout, which fixes the column
 * rectangles once, then draws title band, column header, rows and footnotes downwards. The drawing
 * methods share FY, the top of the next free strip, and NewPage resets it and repeats the header.
 * Sizes are in printer dots, scaled by FScale from units of a ninety-sixth of an inch. The painter
 * must have begun on the printer before anything is drawn.
 */
#include "estimating/reports/qvReportPrinting.h"

#include "base/qvExceptions.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "model/qvValue.h"
#include "pages/qvColors.h"

#include <QDataStream>
#include <QFontMetrics>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {
// The mark is the first value in the stream and tells the reader which fields follow, so a changed
// field list needs a new mark.
const quint32 cSettingsMarkV1 = 0x51565253; // "QVRS": title, footnotes, paper and margins
const quint32 cSettingsMarkV2 = 0x51565232; // "QVR2": and header, footer, fonts, colours, alignment


QPageSize PaperOf(const QString& AName)
{
    // Both the display name and the key of each known size are compared, without regard to case; a
    // name that matches neither falls back to Letter.
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const QPageSize size{QPageSize::PageSizeId(id)};
        if (size.name().compare(AName, Qt::CaseInsensitive) == 0 || size.key().compare(AName, Qt::CaseInsensitive) == 0)
            return size;
    }
    return QPageSize(QPageSize::Letter);
}
}

QFont TReportPrintSettings::DefaultReportTitleFont()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPointSizeF(14.25); // 19 pixels at 96 per inch
    f.setBold(true);
    return f;
}

QFont TReportPrintSettings::DefaultReportFootnotesFont()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPointSizeF(9);
    return f;
}

QByteArray WriteReportSettings(const TReportPrintSettings& p)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // The fixed stream version keeps the encoding the same whichever Qt library writes or reads
    // it; ReadReportSettings must set the same one.
    s.setVersion(QDataStream::Qt_6_4);
    // The order and the integer widths here are the stored format, and ReadReportSettings repeats
    // them field by field. The alignments are cast to qint32 because that is the type read back.
    s << cSettingsMarkV2 << p.ReportTitle << p.Footnotes << p.Landscape << p.PaperName << p.Margins[0] << p.Margins[1]
      << p.Margins[2] << p.Margins[3] << p.HeaderMargin << p.FooterMargin << p.TitleFont.toString()
      << BGRFromColor(p.TitleColor) << p.TitleTransparent << qint32(p.TitleAlignment) << p.FootnotesFont.toString()
      << BGRFromColor(p.FootnotesColor) << p.FootnotesTransparent << qint32(p.FootnotesAlignment);
    return bytes;
}

bool ReadReportSettings(const QByteArray& AData, TReportPrintSettings& ASettings)
{
    QDataStream s(AData);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    TReportPrintSettings p;
    // Both formats begin with these fields, so they are read before the mark is examined.
    // Everything goes into the local p, which is dropped on failure and copied to the caller's
    // settings at the very end.
    s >> mark >> p.ReportTitle >> p.Footnotes >> p.Landscape >> p.PaperName >> p.Margins[0] >> p.Margins[1]
        >> p.Margins[2] >> p.Margins[3];
    // For the older mark this block is skipped, and p keeps its default header and footer margins,
    // fonts, colours and alignments.
    if (mark == cSettingsMarkV2) {
        QString titleFont, footFont;
        qint32 titleColor = 0, footColor = 0, titleAlign = 0, footAlign = 0;
        s >> p.HeaderMargin >> p.FooterMargin >> titleFont >> titleColor >> p.TitleTransparent >> titleAlign >> footFont
            >> footColor >> p.FootnotesTransparent >> footAlign;
        if (!p.TitleFont.fromString(titleFont) || !p.FootnotesFont.fromString(footFont))
            return false;
        p.TitleColor = ColorFromBGR(titleColor);
        p.FootnotesColor = ColorFromBGR(footColor);
        p.TitleAlignment = titleAlign;
        p.FootnotesAlignment = footAlign;
    } else if (mark != cSettingsMarkV1) {
        return false;
    }
    // QDataStream keeps its first error, so one check after all the reads catches a stream cut off
    // at any field.
    if (s.status() != QDataStream::Ok)
        return false;
    ASettings = p;
    return true;
}

void ApplyReportPageSetup(QPrinter& APrinter, const TReportPrintSettings& ASettings)
{
    APrinter.setPageSize(PaperOf(ASettings.PaperName));
    APrinter.setPageOrientation(ASettings.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The four margins are left, top, right and bottom in millimetres, the order
    // ReadReportPageSetup stores them in. They are set last, when the paper and orientation they
    // are measured against are in force.
    APrinter.setPageMargins(QMarginsF(ASettings.Margins[0], ASettings.Margins[1], ASettings.Margins[2],
                                      ASettings.Margins[3]),
                            QPageLayout::Millimeter);
}

void ReadReportPageSetup(const QPrinter& APrinter, TReportPrintSettings& ASettings)
{
    const QPageLayout layout = APrinter.pageLayout();
    // The name stored here is the one PaperOf looks up again. Title, footnotes, header and footer
    // margins and the other settings are left as they are.
    ASettings.PaperName = layout.pageSize().name();
    ASettings.Landscape = layout.orientation() == QPageLayout::Landscape;
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    ASettings.Margins[0] = m.left();
    ASettings.Margins[1] = m.top();
    ASettings.Margins[2] = m.right();
    ASettings.Margins[3] = m.bottom();
}

QString ReportBandText(const QString& AFormula, TqvTreeObject* AView)
{
    if (AFormula.isEmpty() || !AView)
        return AFormula;
    try {
        return VarToStringDef(AView->Properties()->CalculateAs(TqvTextProperty::StaticClass(), AFormula), QString());
    } catch (const std::exception& e) {
        // The message takes the place of the text, so a faulty formula shows up on the page and
        // does not stop the printing.
        return QString::fromUtf8(e.what());
    }
}

namespace {
// One page's painter state while the report is laid out.
class TReportLayout
{
public:
    TReportLayout(QPrinter& APrinter, const TqvReportPrintJob& AJob) : FPrinter(APrinter), FJob(AJob)
    {
        // The painter's origin is already the corner of the printable area, so the rectangle is
        // moved to 0,0 and only its size matters from here on.
        FPage = APrinter.pageLayout().paintRectPixels(APrinter.resolution());
        FPage.moveTopLeft(QPoint(0, 0));
        // At 600 dots per inch the scale is 6.25, so a padding of 4 units becomes 25 dots.
        FScale = APrinter.resolution() / 96.0;
        FCellFont = QFont(QStringLiteral("Sans Serif"));
        FCellFont.setPointSizeF(8.5);
    }

    int Run()
    {
        if (!FPainter.begin(&FPrinter))
            throw EqvException(QStringLiteral("The printer could not be started."));
        // DrawRecordCells relies on this font and sets none itself; the methods that change it
        // save and restore the painter around the change.
        FPainter.setFont(FCellFont);
        FRowHeight = int(QFontMetrics(FCellFont, &FPrinter).height() * 1.5);
        LayOutColumns();
        FY = 0;
        const QString title = ReportBandText(FJob.Settings.ReportTitle, FJob.View);
        if (!title.isEmpty())
            DrawBand(title, FJob.Settings.TitleFont, FJob.Settings.TitleColor, FJob.Settings.TitleTransparent,
                     FJob.Settings.TitleAlignment);
        DrawHeader();
        for (const TqvReportRow& row : FJob.Report.Rows) {
            // A row is not split between pages. With a page height of 1000 and rows of 30, a row
            // at 960 still fits, and one at 990 goes to a new page.
            if (FY + FRowHeight > FPage.height())
                NewPage();
            if (row.Group)
                DrawGroupRow(row);
            else
                DrawRecord(row);
            // Row methods leave FY alone and it is advanced here, whereas DrawHeader and DrawBand
            // move it themselves.
            FY += FRowHeight;
        }
        const QString notes = ReportBandText(FJob.Settings.Footnotes, FJob.View);
        if (!notes.isEmpty()) {
            FY += FRowHeight / 2;
            DrawBand(notes, FJob.Settings.FootnotesFont, FJob.Settings.FootnotesColor,
                     FJob.Settings.FootnotesTransparent, FJob.Settings.FootnotesAlignment);
        }
        FPainter.end();
        return FPages;
    }

private:
    void LayOutColumns()
    {
        // Sized to the page width in the proportions of the grid's widths.
        int total = 0;
        for (const TqvReportColumn& c : FJob.Report.Columns)
            total += c.Width;
        int x = 0;
        for (int i = 0; i < FJob.Report.Columns.size(); ++i) {
            // The last column takes what is left, so rounding leaves no gap at the right edge:
            // three equal columns on 1000 dots get 333, 333 and 334. If all widths are 0, the
            // divisor is held at 1 and the last column fills the page.
            const int w = i + 1 == FJob.Report.Columns.size()
                              ? FPage.width() - x
                              : int(double(FPage.width()) * FJob.Report.Columns[i].Width / std::max(1, total));
            // Only x and width are meaningful; the drawing methods supply FY and the row height.
            FColumns << QRect(x, 0, w, 0);
            x += w;
        }
    }

    void NewPage()
    {
        FPrinter.newPage();
        ++FPages;
        FY = 0;
        // The header moves FY down, so after a page break the next free strip lies below it and
        // not at 0.
        DrawHeader();
    }

    void DrawBand(const QString& AText, const QFont& AFont, const QColor& AColor, bool ATransparent, int AAlignment)
    {
        FPainter.save();
        FPainter.setFont(AFont);
        const QRect wide(0, 0, FPage.width(), FPage.height());
        const QRect need = FPainter.boundingRect(wide, int(Qt::TextWordWrap) | AAlignment, AText);
        const int h = need.height() + int(8 * FScale);
        // A band already at the top of a page stays there, since a break would gain no room. That
        // is the case for the title, which is drawn at FY 0.
        if (FY + h > FPage.height() && FY > 0)
            NewPage();
        // The rectangle is made after the possible page break, because NewPage changes FY.
        const QRect band(0, FY, FPage.width(), h);
        if (!ATransparent)
            FPainter.fillRect(band, AColor);
        FPainter.setPen(Qt::black);
        FPainter.drawText(band.adjusted(int(4 * FScale), 0, -int(4 * FScale), 0), int(Qt::TextWordWrap) | AAlignment,
                          AText);
        FPainter.restore();
        FY += h;
    }

    void DrawHeader()
    {
        FPainter.save();
        QFont bold = FCellFont;
        bold.setBold(true);
        FPainter.setFont(bold);
        for (int i = 0; i < FColumns.size(); ++i) {
            const QRect r(FColumns[i].x(), FY, FColumns[i].width(), FRowHeight);
            FPainter.fillRect(r, QColor(0xE8, 0xE8, 0xE8));
            Frame(r);
            FPainter.setPen(Qt::black);
            FPainter.drawText(r.adjusted(int(3 * FScale), 0, -int(3 * FScale), 0), Qt::AlignLeft | Qt::AlignVCenter,
                              FPainter.fontMetrics().elidedText(FJob.Report.Columns[i].Caption, Qt::ElideRight,
                                                                r.width() - int(6 * FScale)));
        }
        FPainter.restore();
        FY += FRowHeight;
    }

    void DrawGroupRow(const TqvReportRow& ARow)
    {
        const QRect r(0, FY, FPage.width(), FRowHeight);
        FPainter.save();
        FPainter.fillRect(r, QColor(0xF2, 0xF2, 0xF2));
        Frame(r);
        QFont bold = FCellFont;
        bold.setBold(true);
        FPainter.setFont(bold);
        FPainter.setPen(Qt::black);
        // Level 2 gives 34 units, which is 212 dots at 600 dots per inch.
        const int indent = int((6 + 14 * ARow.Level) * FScale);
        FPainter.drawText(r.adjusted(indent, 0, -int(3 * FScale), 0), Qt::AlignLeft | Qt::AlignVCenter,
                          ARow.GroupRowText);
        FPainter.restore();
    }

    // A cell's or row's frame, a ninety-sixth of an inch wide whatever the
    // printer's resolution (a one-dot line vanishes at 1200 dots per inch).
    void Frame(const QRect& ARect)
    {
        FPainter.save();
        FPainter.setPen(QPen(Qt::gray, std::max(1.0, FScale)));
        // Without a brush just the outline is drawn; a filled rectangle would cover the cell
        // contents painted before it.
        FPainter.setBrush(Qt::NoBrush);
        FPainter.drawRect(QRectF(ARect));
        FPainter.restore();
    }

    void DrawRecord(const TqvReportRow& ARow)
    {
        DrawRecordCells(ARow);
        // The frames go on last, so that no cell's content covers its
        // neighbour's edge.
        for (const QRect& c : FColumns)
            Frame(QRect(c.x(), FY, c.width(), FRowHeight));
    }

    void DrawRecordCells(const TqvReportRow& ARow)
    {
        for (int i = 0; i < FColumns.size(); ++i) {
            const TqvReportColumn& c = FJob.Report.Columns[i];
            const QRect r(FColumns[i].x(), FY, FColumns[i].width(), FRowHeight);
            // Inside the frame's inner half.
            const int f = int(std::ceil(std::max(1.0, FScale) / 2));
            const QRect inner = r.adjusted(f, f, -f, -f);
            // A property cell is drawn by the property when it draws itself.
            if (!c.Computed && ARow.Object)
                if (TqvProperty* p = ARow.Object->Properties()->ByName(c.Caption)) {
                    FPainter.save();
                    FPainter.fillRect(inner, Qt::white);
                    FPainter.setBrush(Qt::white);
                    bool drawn = false;
                    // When the property declines or throws, the cell falls through to the plain
                    // text below. The restore stands after the try block, so it also runs after an
                    // exception and pen or brush changes do not reach the next cell.
                    try {
                        drawn = p->DrawResult(FPainter, inner, true);
                    } catch (const std::exception&) {
                        drawn = false;
                    }
                    FPainter.restore();
                    if (drawn)
                        continue;
                }
            FPainter.setPen(Qt::black);
            // An alignment of 0 means none was chosen: numbers then go right and texts left. Only
            // the horizontal part of a chosen one is used, as the text is centred vertically in
            // any case.
            const Qt::Alignment align = c.Alignment ? Qt::Alignment(c.Alignment) & Qt::AlignHorizontal_Mask
                                                    : (c.Numeric ? Qt::AlignRight : Qt::AlignLeft);
            const QString text = ARow.Cells.value(i);
            FPainter.drawText(inner.adjusted(int(3 * FScale), 0, -int(3 * FScale), 0), align | Qt::AlignVCenter,
                              FPainter.fontMetrics().elidedText(text, Qt::ElideRight, inner.width() - int(6 * FScale)));
        }
    }

    QPrinter& FPrinter;
    // Held by reference, so the job must outlive the layout; PaintReport ensures this by keeping
    // the layout local to its call.
    const TqvReportPrintJob& FJob;
    QPainter FPainter;
    QRect FPage;
    QList<QRect> FColumns;
    QFont FCellFont;
    double FScale = 1;
    int FRowHeight = 20;
    int FY = 0;
    // Starts at 1 because the first page exists as soon as the painter begins; NewPage counts the
    // others.
    int FPages = 1;
};
}

int PaintReport(QPrinter& APrinter, const TqvReportPrintJob& AJob)
{
    TReportLayout layout(APrinter, AJob);
    return layout.Run();
}
