#pragma once
// An image list whose pictures are painted on demand by its owner: a control
// draws image Index through Icon(Index), and the list hands the painting to
// OnDraw. Without a handler nothing is painted, for any index.
#include <QIcon>
#include <QObject>
#include <QSize>
#include <functional>

class QPainter;

class TqvCustomDrawImageList : public QObject
{
    Q_OBJECT
public:
    explicit TqvCustomDrawImageList(QObject* AOwner = nullptr, const QSize& ASize = QSize(16, 16));

    // The owner's painting of image AIndex at (X, Y) of the painter.
    using TDrawEvent = std::function<void(int AIndex, QPainter* ACanvas, int X, int Y)>;
    TDrawEvent OnDraw;

    QSize ImageSize() const { return FSize; }
    // The list's drawing operation: OnDraw when set, else nothing. Style and
    // Enabled are not passed on.
    void DoDraw(int AIndex, QPainter* ACanvas, int X, int Y, int AStyle = 0, bool AEnabled = true);
    // An icon whose every painting calls DoDraw for AIndex (centred in the
    // requested rectangle); a null icon for -1, so that a control draws no
    // image and leaves no room for one.
    QIcon Icon(int AIndex);

private:
    QSize FSize;
};
