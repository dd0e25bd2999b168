// The cursor shot of a crash report.
#include "shell/qvCrashHooks.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

QImage CaptureScreenBelowMouse()
{
    constexpr int cSize = 400, cHalf = 200;
    QImage shot(cSize, cSize, QImage::Format_RGB32);
    shot.fill(Qt::white);
    // Without a GUI application there is no pointer or screen to ask, so the result is a null
    // image rather than the white square.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    const QPoint pos = QCursor::pos();
    QCoreApplication::processEvents();
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // grabWindow takes the screen's own coordinates.
        const QPoint local = pos - screen->geometry().topLeft();
        // With the pointer at (500, 300) of the screen the copy starts at (300, 100), which puts
        // the pointer at (200, 200), under the cross.
        const QImage grabbed =
            screen->grabWindow(0, local.x() - cHalf, local.y() - cHalf, cSize, cSize).toImage();
        // No copy (Wayland, offscreen): the white square stays.
        if (!grabbed.isNull()) {
            // This painter ends with its block, before the next one opens: an image takes one
            // active painter at a time.
            QPainter p(&shot);
            p.drawImage(0, 0, grabbed);
        }
    }
    QPainter p(&shot);
    p.fillRect(QRect(QPoint(195, 195), QPoint(205, 205)), Qt::red);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(0, cHalf, cSize, cHalf);
    p.drawLine(cHalf, 0, cHalf, cSize);
    return shot;
}
