// The sample part of the symbol count wizard: the enlarged sample view on its
// checkerboard, "PICK SAMPLE", pencil, eraser, clear, undo and redo. The
// wizard embeds it; picking hides the wizard's window while the sample tool
// runs on the plan view.
#pragma once

#include "autocount/qvSearchSample.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class TqvPage;

// Pencil and eraser cursors (registered at start-up).
enum : int { crEraser = 12, crPencil = 13 };
void RegisterSampleCursors();

class TSampleView : public QWidget
{
public:
    explicit TSampleView(TSearchSample& ASample, QWidget* AParent = nullptr);
    // The pen the pointer paints with; set by the editor's buttons.
    TSamplePen Pen = TSamplePen::None;
    // View pixels to sample-bitmap pixels.
    QPoint ToBitmap(const QPointF& APoint) const;
    std::function<void()> OnStrokeEnd;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    TSearchSample& FSample;
};

class TSampleEditor : public QWidget
{
public:
    explicit TSampleEditor(QWidget* AParent = nullptr);

    TSearchSample Sample;
    TSampleView* imgvSample = nullptr;
    QLabel* Caption = nullptr;
    QPushButton* PickButton = nullptr;
    QToolButton* PencilButton = nullptr;
    QToolButton* EraserButton = nullptr;
    QToolButton* ToolButton_Clear = nullptr;
    QAction* actUndoBitmap = nullptr;
    QAction* actRedoBitmap = nullptr;

    // "PICK SAMPLE": starts the sample tool with the window hidden; it is
    // shown again when the sample is taken or the tool is cancelled.
    void PickSample();
    // The tool's rectangle on the page: the sample from the page's image.
    void SetSampleFromRect(TqvPage* APage, const TRect& ARect);
    void ClearSample();
    // Enables the buttons for the sample's state and repaints the view.
    void UpdateActions();
    // Runs after every change of the sample (the wizard shows "UPDATE").
    std::function<void()> OnSampleChanged;

private:
    void EndPicking(bool AShowPick);
    // The window hidden while the sample tool runs.
    QPointer<QWidget> FHiddenWindow;
};
