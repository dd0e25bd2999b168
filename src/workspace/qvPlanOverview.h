#pragma once
// The plan view's overview: a small picture of the whole page in the view's
// bottom-left corner with the visible area marked (in the bottom-right
// corner while a page legend lies under the bottom-left one, so that the
// legend stays readable). A press or drag on it
// centres the view on that page point, the wheel zooms the view about its
// middle, the panel's top and right strips resize it, and a toggle button
// beside it shows and hides it.
//
// The page picture at the overview's size is made once per page and size
// (FOverviewPageBuffer): a PDF or raster page's shrunk from the tile
// renderer's preview of the page, other pictures drawn; the objects are drawn over a copy of it when
// the page's drawing changes (FOverviewBuffer); scrolling only redraws the
// visible-area mark over that buffer.
#include "model/qvObjectGuard.h"
#include "pages/qvGeometry.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

class TImageForm;
class TqvPage;

// "Overview": the page picture inside the overview panel.
class TqvOverviewView : public QWidget
{
    Q_OBJECT
public:
    // Grey 163 in each channel.
    static constexpr QRgb cOverviewColor = 0xFFA3A3A3;
    // Colour of the visible-area mark: (98, 158, 200), alpha 100.
    static constexpr QRgb cAreaMarkColor = 0x64629EC8;

    TqvOverviewView(TImageForm* AForm, QWidget* AParent);

    // Overview pixels per page pixel (0 without a page or size).
    double Scale() const { return FScale; }
    // Where the page lies in the overview (centred, fitted).
    QRectF BitmapRect() const;
    TFloatPoint ControlToPage(const QPointF& APoint) const;
    QPointF PageToControl(const TFloatPoint& APoint) const;
    // The visible area of the view in overview coordinates.
    TRect AreaMark() const;

    // The cached whole-page picture; null until the first paint after a
    // page change or resize.
    const QImage& PageBuffer() const { return FOverviewPageBuffer; }
    // The last overview picture (page and objects, no mark).
    const QImage& Buffer() const { return FOverviewBuffer; }
    TqvPage* PageLoaded() const { return FOverviewPageLoaded.Get(); }
    bool Panning() const { return FOverviewPanning; }

    // The page or the overview's size changed: the page picture is made
    // anew and the scale fitted (OverviewResize).
    void OverviewResize();
    // Frees the page picture (the page's pixels changed).
    void FreePageBuffer();
    // The page's objects changed: they are drawn again at the next paint.
    void InvalidateObjects();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;

private:
    // The page picture (when missing) and the objects over it into
    // FOverviewBuffer.
    void OverviewPaintStage();
    void ScrollToCenter(const QPointF& AControlPoint);

    TImageForm* FForm;
    QImage FOverviewPageBuffer;
    QImage FOverviewBuffer;
    TqvGuardedRef<TqvPage> FOverviewPageLoaded;
    // The page FOverviewPageBuffer shows, and the preview it was shrunk
    // from (its cache key; 0 when drawn).
    TqvGuardedRef<TqvPage> FPageBufferPage;
    qint64 FPageBufferFrom = 0;
    bool FOverviewPanning = false;
    bool FObjectsDirty = true;
    double FScale = 0;
};

// "Panel1": the overview panel, resized by its top and right strips (it
// keeps its bottom-left corner); in the view's bottom-right corner its
// strips are the top and left ones and it keeps its bottom-right corner.
class TqvPlanOverview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cStrip = 6;
    static constexpr int cMinSize = 10;
    // The size at creation.
    static constexpr int cWidth = 140, cHeight = 100;

    explicit TqvPlanOverview(TImageForm* AForm, QWidget* AParent);

    TqvOverviewView* Overview() const { return FOverview; }
    // The strip the pointer is over, as the cursor shows it.
    enum TSizeZone { szNone, szCorner, szTop, szRight };
    TSizeZone SizeZone() const { return FZone; }
    // The ribbon colour of the strips' gradients.
    static QColor RibbonColor();
    // The panel sits in the view's bottom-right corner.
    bool AtRight() const { return FAtRight; }
    void SetAtRight(bool AValue);
    // Whether the user wants the overview (the setting); it shows only
    // while the view shows a page, never as an empty grey box.
    bool Wanted() const { return FWanted; }
    void setVisible(bool AVisible) override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    TImageForm* FForm;
    TqvOverviewView* FOverview;
    TSizeZone FZone = szNone;
    bool FCaptured = false;
    bool FAtRight = false;
    bool FWanted = true;
};

// "Panel2": the 18 x 18 button that shows and hides the overview panel
// (shown while the view shows a page).
class TqvOverviewToggle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cSize = 18;
    TqvOverviewToggle(TImageForm* AForm, QWidget* AParent);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    TImageForm* FForm;
    bool FCaptured = false;
    bool FHot = false;
};

// Page buffers that finish loading make the overviews showing their page
// render it anew (installed with the plan views).
void InstallPlanViewOverviews();
