/*
 * Draws test pages straight into a PDF through one painter, and has the external qpdf tool make
 * the encrypted copy. Page layout is set before the page it applies to begins.
 */
#include "PdfFixtures.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

namespace {
// ExactMatch keeps the given size from being snapped to a standard paper size close to it.
QPageSize PointSize(const QSizeF& ASize) { return QPageSize(ASize, QPageSize::Point, QString(), QPageSize::ExactMatch); }
}

bool MakePdfFixture(const QString& AFileName, const QList<PdfFixturePage>& APages)
{
    if (APages.isEmpty())
        return false;
    QPdfWriter writer(AFileName);
    // At 72 dots per inch one painter unit is one point, so sizes and boxes need no scaling.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(PointSize(APages.first().Size), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int i = 0; i < APages.size(); ++i) {
        const PdfFixturePage& page = APages[i];
        if (i > 0) {
            writer.setPageLayout(QPageLayout(PointSize(page.Size), QPageLayout::Portrait, QMarginsF()));
            writer.newPage();
        }
        if (page.GridCells > 0) {
            painter.setPen(QPen(Qt::darkGray, 0.25));
            const qreal dx = page.Size.width() / page.GridCells;
            const qreal dy = page.Size.height() / page.GridCells;
            // Both edges are drawn, so 4 cells on a 612 point width give five upright lines, 153
            // points apart.
            for (int c = 0; c <= page.GridCells; ++c) {
                painter.drawLine(QPointF(c * dx, 0), QPointF(c * dx, page.Size.height()));
                painter.drawLine(QPointF(0, c * dy), QPointF(page.Size.width(), c * dy));
            }
        }
        for (const QRectF& box : page.Boxes)
            painter.fillRect(box, Qt::black);
    }
    return painter.end();
}

QString EncryptPdfFixture(const QString& AInput, const QString& AOutput, const QString& AUserPassword)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), AUserPassword, QStringLiteral("owner-") + AUserPassword,
                                        QStringLiteral("256"), QStringLiteral("--"), AInput, AOutput});
    if (!qpdf.waitForStarted())
        return QStringLiteral("qpdf cannot be started (scripts/setup-deps installs it): ") + qpdf.errorString();
    qpdf.waitForFinished(60000);
    // A nonzero exit code counts as failure, and qpdf's own error text becomes the result.
    if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0)
        return QString::fromLocal8Bit(qpdf.readAllStandardError());
    return QString();
}
