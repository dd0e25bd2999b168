/*
 * Shows the start-up splash and writes the start-up log, with one window and one log for the whole
 * program. Status and progress calls change fields of the window and repaint it at once; the
 * window draws its picture, texts and bar from those fields. Each status text also goes to the log
 * when one is open. Closing the splash ends the log as well, so the log has to be opened before
 * the splash is created to hold its first line.
 */
#include "shell/qvSplash.h"

#include "base/qvSystem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTextStream>
#include <QWidget>
#include <cmath>
#include <memory>

namespace {

struct StartupLog
{
    std::unique_ptr<QFile> File;
    QElapsedTimer Clock;
};

StartupLog& startupLog()
{
    static StartupLog log;
    return log;
}

class TqvSplashWindow : public QWidget
{
public:
    explicit TqvSplashWindow(const QPixmap& ABitmap)
        : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FBitmap(ABitmap)
    {
        // Closing the window only hides it; CloseSplashWindow destroys it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowTitle(QString());
        setFixedSize(FBitmap.size());
    }

    QString FStatusText;
    int FProgress = 0;
    int FProgressMax = 0;
    QString FVersion;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, FBitmap);
        const QColor grey(170, 170, 170);
        auto font = [](int APixels, bool ABold) {
            // The desktop's sans-serif face at the given pixel height.
            QFont f(QStringLiteral("Sans Serif"));
            f.setStyleHint(QFont::SansSerif);
            f.setPixelSize(APixels);
            f.setBold(ABold);
            return f;
        };
        const int singleLine = Qt::AlignVCenter | Qt::TextSingleLine;
        p.setPen(grey);
        p.setFont(font(18, true));
        // A QRect made from two points includes both corners, so this one is 35 pixels high (270
        // to 304).
        p.drawText(QRect(QPoint(8, 270), QPoint(599, 304)), singleLine | Qt::AlignLeft,
                   EditionLabel() + QStringLiteral(" - ") + FVersion);
        p.setFont(font(15, true));
        p.drawText(QRect(QPoint(8, 175), QPoint(599, 194)), singleLine | Qt::AlignLeft, FStatusText);
        const int right = SplashProgressRight(FBitmap.width(), FProgressMax, FProgress);
        // The right edge itself is not painted: with right at 26 the bar fills the columns 8 to
        // 25.
        if (right >= 0)
            p.fillRect(QRect(QPoint(8, 198), QPoint(right - 1, 202)), QColor(176, 195, 222));
        p.setPen(QColor(119, 119, 119));
        p.setFont(font(17, false));
        p.drawText(QRect(QPoint(170, 270), QPoint(599, 304)), singleLine | Qt::AlignHCenter,
                   QStringLiteral("The Quarvelle developers"));
    }
    void mousePressEvent(QMouseEvent* AEvent) override
    {
        if (AEvent->button() == Qt::LeftButton)
            SetSplashTopmost(false);
        AEvent->accept();
    }

private:
    QPixmap FBitmap;
};

// Becomes null by itself when the window is destroyed, so the tests for a splash hold however it
// goes.
QPointer<TqvSplashWindow> gSplash;
QElapsedTimer gSplashTimer;

void repaintNow()
{
    // Paints at once instead of queueing an update, because the event loop may not run while the
    // program starts.
    if (gSplash)
        gSplash->repaint();
}
}

QString EditionLabel() { return QStringLiteral("Standard"); }

QString Version() { return ProgramVersion4(); }

bool OpenStartupLog(const QString& AFileName)
{
    // A log already open is closed first, so a failed open leaves logging off and does not go on
    // in the old file.
    CloseStartupLog();
    auto file = std::make_unique<QFile>(AFileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    startupLog().File = std::move(file);
    startupLog().Clock.start();
    return true;
}

bool StartupLogging() { return startupLog().File != nullptr; }

void WriteStartupLog(const QString& AText)
{
    StartupLog& log = startupLog();
    if (!log.File)
        return;
    // The time is padded to six places to keep the texts in line: 42 ms gives "[    42 ms] ".
    const QString line = QStringLiteral("[%1 ms] %2\n").arg(log.Clock.elapsed(), 6).arg(AText);
    log.File->write(line.toUtf8());
    // Flushed line by line, so that the steps reached are in the file even if the start ends
    // abruptly.
    log.File->flush();
}

void CloseStartupLog() { startupLog().File.reset(); }

bool CreateSplashWindow()
{
    if (gSplash)
        return true;
    QPixmap bitmap(QStringLiteral(":/images/SplashImage.png"));
    if (bitmap.isNull())
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QRect area = screen->geometry();
    // The offset of the screen counts too, as the primary screen need not begin at 0. A 600 pixel
    // picture on a 1920 pixel screen starting at 0 gets x = 960 - 300 = 660.
    const int x = area.x() + area.width() / 2 - bitmap.width() / 2;
    const int y = area.y() + area.height() / 2 - bitmap.height() / 2;
    gSplash = new TqvSplashWindow(bitmap);
    gSplash->FVersion = Version();
    gSplash->move(x, y);
    gSplash->show();
    gSplashTimer.start();
    gSplash->FStatusText = QStringLiteral("Initializing...");
    WriteStartupLog(QStringLiteral("Splash shown"));
    repaintNow();
    return true;
}

void SetSplashStatus(const QString& AText, bool IncrementProgress)
{
    // Logged before the test for a splash, so the log is complete in a run without one.
    WriteStartupLog(AText);
    if (!gSplash)
        return;
    gSplash->FStatusText = AText;
    if (IncrementProgress)
        ++gSplash->FProgress;
    repaintNow();
}

void IncrementSplashProgressMax(int AAmount)
{
    if (!gSplash)
        return;
    gSplash->FProgressMax += AAmount;
    repaintNow();
}

void DecrementSplashProgressMax()
{
    if (!gSplash)
        return;
    --gSplash->FProgressMax;
    repaintNow();
}

bool SplashVisible() { return gSplash != nullptr; }

void BringSplashToFront()
{
    if (gSplash)
        gSplash->raise();
}

void SetSplashTopmost(bool) {}

void CloseSplashWindow()
{
    if (!gSplash)
        return;
    delete gSplash.data();
    gSplash = nullptr;
    // Reached only when there was a splash; the last line has to be written before the log is
    // closed.
    if (StartupLogging()) {
        WriteStartupLog(QStringLiteral("Splash closed"));
        CloseStartupLog();
    }
}

qint64 SplashElapsed() { return gSplash ? gSplashTimer.elapsed() : -1; }

QWidget* SplashWindow() { return gSplash; }
QString SplashStatusText() { return gSplash ? gSplash->FStatusText : QString(); }
int SplashProgress() { return gSplash ? gSplash->FProgress : 0; }
int SplashProgressMax() { return gSplash ? gSplash->FProgressMax : 0; }

// Scales the position to the picture width less a margin of 8 pixels on each side. With a width of
// 600, a maximum of 10 and position 5 the edge is 584 / 10 * 5 + 8 = 300; at position 0 it is 584
// / 100 * 3 + 8 = 25.52, rounded to 26.
int SplashProgressRight(int ABitmapWidth, int AMax, int APosition)
{
    // Before any progress the bar shows 3 of 100.
    if (APosition == 0) {
        AMax = 100;
        APosition = 3;
    }
    // Also keeps the division below from a maximum of 0.
    if (AMax <= 0 || APosition <= 0)
        return -1;
    return int(std::nearbyint(double(ABitmapWidth - 16) / AMax * APosition + 8));
}
