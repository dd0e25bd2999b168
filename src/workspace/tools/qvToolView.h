#pragma once
// What the pointer tools and the active-view routines need of a plan view:
// the page it shows, the mapping between page pixels and view pixels, its
// zoom, repainting and its cursor, and the few view commands the active-view
// routines give. The plan view implements it; tests drive the tools through
// a fake view.
#include "pages/qvGeometry.h"

#include <QPointF>
#include <QTransform>

class QImage;
class TImageForm;
class TqvPage;

class IqvToolView
{
public:
    virtual ~IqvToolView() = default;

    // The page shown; nil when none.
    virtual TqvPage* Page() = 0;
    // View pixels per page pixel.
    virtual double ZoomScale() = 0;
    // Page pixels to view (control) pixels and back.
    virtual QPointF PageToView(const TFloatPoint& APoint) = 0;
    virtual TFloatPoint ViewToPage(const QPointF& APoint) = 0;
    virtual void Repaint() = 0;
    // The hovered object or the tool changed: the view picks its cursor.
    virtual void UpdateCursor() {}
    // The view's drawing buffer (the tool icon is drawn on it); nil when none.
    virtual QImage* Buffer() { return nullptr; }
    // Drawing units of the page's CAD drawing to view pixels.
    virtual QTransform CADDrawingToView() { return QTransform(); }

    // ---- Commands of the active-view routines ----------------------------------
    // Shows the page, rebuilding the view (the view makes itself active).
    virtual void SetPage(TqvPage* APage) {}
    // Forgets the page without the steps of SetPage.
    virtual void ForgetPage() {}
    // Frees the cached whole-page overview.
    virtual void FreeOverview() {}
    // The form's ordinary close, which frees its tab.
    virtual void Close() {}
    virtual void SetFocus() {}
    // The form behind the view for the broadcaster; nil for a view that is
    // no form.
    virtual TImageForm* Form() { return nullptr; }

    // ---- Moving the view (the pan and zoom tools) ------------------------------------
    // Moves the scroll position by (ADx, ADy) view pixels: the page moves
    // the other way.
    virtual void ScrollBy(double ADx, double ADy) {}
    // Scrolls so that the page point lies under the view point.
    virtual void LineUpPoints(const QPointF& AViewPoint, const TFloatPoint& APagePoint) {}
    // Zooms so that the page rectangle fills the view less AMargin pixels.
    virtual void ZoomToRect(const TFloatRect& ARect, int AMargin) {}
    // The view's own cursor number and setting it.
    virtual int ViewCursor() { return 0; }
    virtual void SetViewCursor(int ACursor) {}
    // Puts the screen pointer on a view point.
    virtual void SetPointerPos(const QPointF& AViewPoint) {}
};
