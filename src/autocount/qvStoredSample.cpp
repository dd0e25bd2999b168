/*
 * Looks up a placed count by its GUID and fills the row with its stored picture, or with the given
 * substitute.
 */
#include "autocount/qvStoredSample.h"

#include "model/qvImageProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"

bool RetreiveStoredSample(TqvTreeObject* ARoot, TExistingCountRow& ARow, const QImage& ANoImage)
{
    TqvTreeObject* count = ARoot ? ARoot->FindObject(QStringLiteral("\\Job\\Takeoff\\") + ARow.GUID) : nullptr;
    if (!count)
        return true;
    QImage picture;
    // A missing property, a null graphic and an empty one all leave the picture null, which leads
    // to the substitute below.
    auto* property = dynamic_cast<TqvImageProperty*>(count->Properties()->ByName(QStringLiteral("ZuriZezir sample")));
    if (property)
        if (const std::shared_ptr<TqvGraphic> graphic = property->Image(); graphic && !graphic->Empty())
            picture = graphic->ToImage();
    ARow.EMPTY_SAMPLE = picture.isNull() || picture.width() == 0 || picture.height() == 0;
    ARow.COUNT_SAMPLE = ARow.EMPTY_SAMPLE ? ANoImage : picture;
    return true;
}
