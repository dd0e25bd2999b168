#pragma once
// A horizontal splitter whose handles are painted as a gradient from a start
// colour (left) to an end colour (right); each handle has its own colours.
#include <QColor>
#include <QSplitter>
#include <QSplitterHandle>

class TqvGradientSplitterHandle : public QSplitterHandle
{
    Q_OBJECT
public:
    TqvGradientSplitterHandle(Qt::Orientation AOrientation, QSplitter* AParent);
    QColor StartColor() const { return FStartColor; }
    QColor EndColor() const { return FEndColor; }
    void SetColors(const QColor& AStart, const QColor& AEnd);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QColor FStartColor;
    QColor FEndColor;
};

class TqvGradientSplitter : public QSplitter
{
    Q_OBJECT
public:
    explicit TqvGradientSplitter(Qt::Orientation AOrientation, QWidget* AParent = nullptr);
    // The handle in front of widget AIndex (as QSplitter::handle).
    TqvGradientSplitterHandle* GradientHandle(int AIndex) const;

protected:
    QSplitterHandle* createHandle() override;
};
