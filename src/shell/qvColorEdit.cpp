/*
 * Keeps one string as the whole state of the editor and derives the colour from it whenever it is
 * needed. Changes, whether set as number or as text, go through SetEditValue, which repaints and
 * reports a changed colour. A click runs DropDown, which waits for a chooser and passes its result
 * to Picked.
 */
#include "shell/qvColorEdit.h"

#include <QPointer>

#include "shell/qvColorPicker.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

std::function<bool(QWidget* AParent, TColor& AColor)> TqvColorEdit::PickColor;

namespace {
// Accepts a whole decimal number with blanks around it: " 255 " gives 255, while "" and "0xFF"
// fail. AValue keeps its old content on failure.
bool IntegerText(const QString& AText, TColor* AValue = nullptr)
{
    bool ok = false;
    const int v = AText.trimmed().toInt(&ok);
    if (ok && AValue)
        *AValue = v;
    return ok;
}
} // namespace

TqvColorEdit::TqvColorEdit(QWidget* AParent) : QPushButton(AParent), FText(QString::number(clNone))
{
    connect(this, &QPushButton::clicked, this, [this] { DropDown(); });
}

TColor TqvColorEdit::SelectedColor() const
{
    TColor c = clNone;
    return IntegerText(FText, &c) ? c : clNone;
}

bool TqvColorEdit::ShowsColor() const { return IntegerText(FText); }

void TqvColorEdit::SetSelectedColor(TColor AColor) { SetEditValue(QString::number(AColor)); }

void TqvColorEdit::SetEditValue(const QString& AText)
{
    if (AText == FText)
        return;
    // Colours are compared, not texts: going from "255" to " 255" repaints but emits nothing, and
    // neither does going from clNone to a text that is no number.
    const TColor before = SelectedColor();
    FText = AText;
    update();
    if (SelectedColor() != before)
        emit ColorChanged(SelectedColor());
}

bool TqvColorEdit::DropDown()
{
    if (!CanDropDown())
        return false;
    // The chooser works on a local copy, so cancelling leaves the editor's value untouched.
    TColor color = SelectedColor();
    // The editor's window may be closed from code while the picker is open.
    QPointer<TqvColorEdit> self(this);
    if (PickColor) {
        if (!PickColor(this, color) || !self)
            return false;
    } else if (!ExecuteColorPicker(this, mapToGlobal(rect().bottomLeft()), color, true) || !self) {
        return false;
    }
    Picked(color);
    return true;
}

void TqvColorEdit::Picked(TColor AColor)
{
    // ColorChanged, if due, is therefore emitted before ColorPicked.
    SetSelectedColor(AColor);
    emit ColorPicked(AColor);
}

QSize TqvColorEdit::sizeHint() const
{
    const QSize s = QPushButton::sizeHint();
    return QSize(qMax(s.width(), 60), s.height());
}

void TqvColorEdit::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect box = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(1, 1, -1, -1);
    TColor c = clNone;
    if (!IntegerText(FText, &c)) {
        // No colour number: the text as it stands.
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, FText);
        return;
    }
    // No colour leaves the box empty inside its frame.
    if (c != clNone)
        p.fillRect(box, ColorToQColor(ColorToRGB(c)));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::NoBrush);
    // The outline drawn by a one-pixel pen extends one pixel past the rectangle's width and
    // height, so both are reduced to stay inside the box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
}
