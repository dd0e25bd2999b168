#pragma once
// The splitter between two panels stacked in a navigation-bar group: a thin
// bar that the user drags up or down. It reports the drag and its release;
// the owner of the group resizes the panels.
#include <QColor>
#include <QWidget>

class TqvGroupSplitter : public QWidget
{
    Q_OBJECT
public:
    explicit TqvGroupSplitter(QWidget* AParent);
    static constexpr int cHeight = 5;
    void SetColors(const QColor& AStart, const QColor& AEnd);
    QColor StartColor() const { return FStartColor; }
    QColor EndColor() const { return FEndColor; }

signals:
    // The mouse moved by ADelta pixels (down positive) since the last report.
    void Dragged(int ADelta);
    void Released();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    QColor FStartColor;
    QColor FEndColor;
    bool FDragging = false;
    int FLastY = 0;
};
