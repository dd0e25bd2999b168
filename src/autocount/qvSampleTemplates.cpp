/*
 * Turns a sample into 0, 4 or 8 search images: none for a null sample, else four quarter turns,
 * and four more of the mirror when asked.
 */
#include "autocount/qvSampleTemplates.h"

#include <QTransform>

namespace
{
void AddTurns(QList<QImage>& AList, QImage AWorking)
{
    const QTransform quarter = QTransform().rotate(90);
    for (int i = 0; i < 4; ++i)
    {
        AList.append(AWorking.copy());
        // Turning after the append makes the first entry the unturned image.
        AWorking = AWorking.transformed(quarter);
    }
}
} // namespace

QList<QImage> SampleTemplates(const QImage& ASample, bool AMirrorSearch)
{
    QList<QImage> list;
    if (ASample.isNull())
        return list;
    const QImage sample = ASample.convertToFormat(QImage::Format_ARGB32);
    AddTurns(list, sample);
    if (AMirrorSearch)
        AddTurns(list, sample.mirrored(true, false));
    return list;
}
