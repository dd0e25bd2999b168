/*
 * Lays labels side by side from two parallel lists, labels and widths, that share an index. Adding
 * a panel, changing a width or resizing the bar places the labels again through GetPanelRect, so
 * the labels on screen and the rectangles handed to callers agree.
 */
#include "shell/forms/qvStatusBar.h"

#include <QLabel>

TqvStatusBar::TqvStatusBar(QWidget* AParent) : QWidget(AParent)
{
    setAutoFillBackground(true);
}

int TqvStatusBar::AddPanel(int AWidth, const QString& AText)
{
    auto* label = new QLabel(AText, this);
    label->setFrameShape(QFrame::StyledPanel);
    FPanels.append(label);
    FWidths.append(qMax(0, AWidth));
    LayoutPanels();
    return int(FPanels.size()) - 1;
}

void TqvStatusBar::SetPanelWidth(int AIndex, int AWidth)
{
    if (AIndex < 0 || AIndex >= FWidths.size())
        return;
    FWidths[AIndex] = qMax(0, AWidth);
    LayoutPanels();
}

void TqvStatusBar::SetPanelText(int AIndex, const QString& AText)
{
    if (QLabel* l = Panel(AIndex))
        l->setText(AText);
}

bool TqvStatusBar::GetPanelRect(int APanelIndex, QRect& ARect) const
{
    if (FPanels.isEmpty() || APanelIndex < 0 || APanelIndex >= FPanels.size())
        return false;
    const QRect client = contentsRect();
    int left = client.left();
    for (int i = 0; i < APanelIndex; ++i)
        left += FWidths[i] + SeparatorWidth;
    // QRect's right edge is inclusive, hence the minus 1: with widths 100 and 50 and a client left
    // of 0, panel 1 runs from 104 to 153.
    ARect = QRect(QPoint(left, client.top()), QPoint(left + FWidths[APanelIndex] - 1, client.bottom()));
    return true;
}

QSize TqvStatusBar::sizeHint() const
{
    int w = 0;
    for (int i = 0; i < FWidths.size(); ++i)
        w += FWidths[i] + (i > 0 ? SeparatorWidth : 0);
    return QSize(w, fontMetrics().height() + 6);
}

void TqvStatusBar::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutPanels();
}

void TqvStatusBar::LayoutPanels()
{
    for (int i = 0; i < FPanels.size(); ++i) {
        QRect r;
        if (GetPanelRect(i, r))
            FPanels[i]->setGeometry(r);
    }
}
