#pragma once
// Pictures of real windows for a person to look at: with QV_XWD_DIR set (a
// run on an X server with a window manager, QT_QPA_PLATFORM=xcb), the whole
// screen, title bars included, goes to QV_XWD_DIR/NAME.png once the window
// has drawn, and the window's own drawing, as Qt paints it, to
// NAME-window.png. Any other run does nothing.
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QWidget>

inline void GrabScreenForReview(const QString& AName, QWidget* AWindow = nullptr)
{
    const QString folder = qEnvironmentVariable("QV_XWD_DIR");
    if (folder.isEmpty())
        return;
    // The window manager maps and the window paints in turns of the loop.
    for (int i = 0; i < 20; ++i)
        QTest::qWait(100);
    const QString file = QDir(folder).filePath(AName + QStringLiteral(".png"));
    if (AWindow)
        AWindow->window()->grab().save(QDir(folder).filePath(AName + QStringLiteral("-window.png")));
    QProcess::execute(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("xwd -root -silent | convert xwd:- \"$0\""), file});
}
