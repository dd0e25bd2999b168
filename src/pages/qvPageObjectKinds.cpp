#include "pages/qvPageObjectKinds.h"

#include "model/qvNumberProperty.h"
#include "pages/qvArea.h"
#include "pages/qvBookmark.h"
#include "pages/qvCount.h"
#include "pages/qvDimension.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvHighlighter.h"
#include "pages/qvImageObject.h"
#include "pages/qvLinear.h"
#include "pages/qvMultiPageImage.h"
#include "pages/qvNote.h"
#include "pages/qvOverlay.h"
#include "pages/qvPage.h"
#include "pages/qvPageLegend.h"
#include "pages/qvSegment.h"
#include "pages/qvTriangulate.h"

namespace {
// Pixel units of a draw object's properties convert through its page's
// scale units and horizontal scale.
bool PageScaleOf(TqvTreeObject* AOwner, QString& AScaleUnits, double& AScaleX)
{
    TqvPage* page = TqvDrawObject::GetPage(AsDrawObject(AOwner));
    if (!page)
        return false;
    AScaleUnits = page->ScaleUnits();
    AScaleX = page->GetScaleX();
    return true;
}
}

void RegisterPageObjectClasses()
{
    // Registering again is harmless: the shut-down clears the registry and
    // a later start-up registers anew.
    RegisterQvClass(TqvPage::StaticClass());
    RegisterQvClass(TqvDrawObject::StaticClass());
    // TqvSection, TqvSubtractSection and TqvTakeoffItem are bases only: their
    // kinds are created from data.
    RegisterAreaClasses();
    RegisterCountClasses();
    // Annotations, placed pictures, bookmarks and overlays.
    for (TqvClass c : {TqvDimension::StaticClass(), TqvHighlighter::StaticClass(), TqvImage::StaticClass(),
                       TqvBookmark::StaticClass(), TqvOverlay::StaticClass()})
        RegisterQvClass(c);
    RegisterMultiPageImageClasses();
    // The page legend; the page creates it by the identifier "PageLegend".
    RegisterQvClass(TqvPageLegend::StaticClass());
    // Notes (area labels are notes).
    RegisterQvClass(TqvNote::StaticClass());
    RegisterQvClass(TqvTriangulate::StaticClass());
    // Linear runs and segment sticks.
    RegisterLinearClasses();
    RegisterSegmentClasses();
    SetPageScaleLookup(&PageScaleOf);
}
