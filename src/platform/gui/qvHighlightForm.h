#pragma once
// The pulsing red frame that marks the window a dragged value will be typed
// into. Frameless, always on top and never activated; its mask leaves only a
// 3-pixel frame so that the window beneath shows through the middle. Its
// owner places it (the target's rectangle grown by 3 pixels on every side),
// shows it and deletes it when the drag ends.
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

class THighlightForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FrameWidth = 3;
    static constexpr int GradientSteps = 30;

    explicit THighlightForm(QWidget* AOwner = nullptr);

    // Places the frame around a window's rectangle (grown by FrameWidth) and
    // shows it without activating it.
    void ShowAround(const QRect& AWindowRect);
    // The visible part for a given size: the rectangle minus its inside.
    static QRegion FrameRegion(const QSize& ASize);
    // The colour of a step of the light-red to red gradient (symmetric
    // about its middle, so that the pulse runs back and forth).
    static QColor GradientColor(int AIndex);
    int ColorIndex() const { return FColorIndex; }
    const QTimer& Timer() const { return FTimer; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void Tick();

    QTimer FTimer;
    QImage FGradient;
    int FColorIndex = 0;
};
