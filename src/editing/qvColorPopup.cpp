#include "editing/qvColorPopup.h"

#include "pages/qvColors.h"

#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint ColorPopupPosition(const QPoint& AAt, const QSize& ASize, const QRect& AWorkArea)
{
    QPoint r = AAt;
    // Right and bottom as exclusive edges.
    const int right = AWorkArea.left() + AWorkArea.width();
    const int bottom = AWorkArea.top() + AWorkArea.height();
    if (r.x() + ASize.width() > right)
        r.setX(right - ASize.width());
    if (r.y() + ASize.height() > bottom)
        r.setY(bottom - ASize.height());
    return r;
}

bool TqvColorPopup::Execute(QObject* AOwner, const QPoint& APoint, int32_t& AColor)
{
    auto* owner = qobject_cast<QWidget*>(AOwner);
    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    const QPoint at = owner ? owner->mapToGlobal(APoint) : APoint;
    QColorDialog dialog(ColorToQColor(AColor == clNone ? clBlack : AColor), parent);
    // Qt's own dialog, so that it can be placed.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.adjustSize();
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        dialog.move(ColorPopupPosition(at, dialog.frameGeometry().size(), screen->availableGeometry()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid())
        return false;
    AColor = QColorToColor(chosen);
    return true;
}

void InstallColorPopup()
{
    static TqvColorPopup popup;
    SetColorPicker(&popup);
}
