// The templates a symbol search compares: the sample at 0, 90, 180 and 270
// degrees, then (with the mirror search) its horizontal mirror in the same
// four turns.
#pragma once

#include <QImage>
#include <QList>

QList<QImage> SampleTemplates(const QImage& ASample, bool AMirrorSearch);
