#include "shell/qvColorEdit.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

std::function<bool(QWidget* AParent, TColor& AColor)> TqvColorEdit::PickColor;

TqvColorEdit::TqvColorEdit(QWidget* AParent) : QPushButton(AParent)
{
    connect(this, &QPushButton::clicked, this, &TqvColorEdit::Pick);
    ShowColor();
}

void TqvColorEdit::SetColorValue(TColor AColor)
{
    if (AColor == FColor)
        return;
    FColor = AColor;
    ShowColor();
    emit ColorChanged(FColor);
}

void TqvColorEdit::Pick()
{
    TColor color = FColor;
    if (PickColor) {
        if (!PickColor(this, color))
            return;
    } else {
        const QColor initial = ColorToQColor(FColor == clNone ? clBlack : ColorToRGB(FColor));
        const QColor chosen = QColorDialog::getColor(initial, this, QString(), QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return;
        color = QColorToColor(chosen);
    }
    SetColorValue(color);
}

void TqvColorEdit::ShowColor()
{
    if (FColor == clNone) {
        setIcon(QIcon());
        setText(tr("None"));
        return;
    }
    QPixmap swatch(32, 14);
    swatch.fill(ColorToQColor(ColorToRGB(FColor)));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIconSize(swatch.size());
    setIcon(QIcon(swatch));
    setText(QString());
}
