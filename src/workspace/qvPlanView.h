#pragma once
// The zoomable, scrollable drawing area of the plan view: a scroll area whose
// viewport shows a page of a given size at a free scale and offset. It holds
// no pixels of the page; whoever owns it paints every frame (OnPaint) and
// receives the viewport's pointer events (OnViewportEvent). The scroll bars
// follow the mapping and reach OverSize page pixels beyond each edge.
#include "pages/qvViewMapping.h"

#include <QAbstractScrollArea>
#include <functional>

class TqvPlanView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Red 158, green 149, blue 139.
    static constexpr unsigned cBackgroundColor = 9147806;

    explicit TqvPlanView(QWidget* AParent = nullptr);

    const TqvViewMapping& Mapping() const { return FMapping; }
    double Scale() const { return FMapping.Scale; }
    QSize BitmapSize() const { return FMapping.BitmapSize; }
    // The page size the view scrolls over (size only).
    void SetBitmapSize(const QSize& ASize);
    int OverSize() const { return FOverSize; }
    void SetOverSize(int AValue);
    // The scale about the middle of the view.
    void SetScale(double AValue);
    // The scale with the page point APagePoint put exactly under AViewPoint.
    void SetScaleAt(double AValue, const QPointF& AViewPoint, const TFloatPoint& APagePoint);
    void ZoomTo(const TFloatRect& ARect, int AMargin);
    void ZoomToFit() { ZoomTo({0, 0, double(BitmapSize().width()), double(BitmapSize().height())}, 0); }
    double ZoomToFitScale(int AMargin) const { return FMapping.ZoomToFitScale(AMargin); }
    void LineUpPoints(const TPoint& AViewPoint, const TFloatPoint& APagePoint);
    // Moves the scroll position (the page moves by minus the amounts).
    void ScrollBy(double ADx, double ADy);
    // The scroll bars' thickness; 0 for the style's own.
    void SetScrollBarSize(int APixels);

    // Paints a frame of the viewport's size.
    std::function<void(QPainter&)> OnPaint;
    // Pointer, wheel, enter, leave and drag-and-drop events of the
    // viewport; true when taken.
    std::function<bool(QEvent*)> OnViewportEvent;
    // After every change of the scale.
    std::function<void()> OnScaleChanged;
    // After every change of the mapping (scale, scroll, size).
    std::function<void()> OnMappingChanged;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    bool viewportEvent(QEvent* AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;

private:
    // The scroll bars from the mapping, without feeding back.
    void UpdateScrollBars();
    void MappingChanged(bool AScaleChanged);

    TqvViewMapping FMapping;
    int FOverSize = 0;
    bool FUpdatingBars = false;
};
