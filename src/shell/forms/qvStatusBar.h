#pragma once
// A status bar of fixed-width text panels with a separator between two
// panels; GetPanelRect tells where a panel lies (the takeoff work area opens
// a popup menu over a clicked panel).
#include <QList>
#include <QRect>
#include <QWidget>

class QLabel;

class TqvStatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SeparatorWidth = 4;
    explicit TqvStatusBar(QWidget* AParent = nullptr);
    // Appends a panel; returns its index.
    int AddPanel(int AWidth, const QString& AText = QString());
    int PanelCount() const { return int(FPanels.size()); }
    QLabel* Panel(int AIndex) const { return FPanels.value(AIndex); }
    int PanelWidth(int AIndex) const { return FWidths.value(AIndex); }
    void SetPanelWidth(int AIndex, int AWidth);
    void SetPanelText(int AIndex, const QString& AText);
    // The panel's rectangle in client coordinates: the full client height;
    // left after the earlier panels and their separators. Without panels
    // ARect stays as it is and false is returned.
    bool GetPanelRect(int APanelIndex, QRect& ARect) const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void LayoutPanels();
    QList<QLabel*> FPanels;
    QList<int> FWidths;
};
