#pragma once
// The start-up splash window and the start-up log. The splash shows the
// picture ":/images/SplashImage.png" centred on the screen with the version
// line, a status line and a progress bar drawn over it; every operation does
// nothing while there is no splash (a quick run, "nosplash", a missing
// picture). The start-up log ("-logstartup" as the first argument) gets
// every status line, with the milliseconds since it was opened.
#include <QString>

class QWidget;

// The edition label: on the splash, in the main window's caption and in
// the action log's start-up line.
QString EditionLabel();
// The program's version: four decimal numbers joined by dots.
QString Version();

// ---- Start-up log --------------------------------------------------------------
// Creates the log anew (truncated) and turns start-up logging on; false when
// the file cannot be created (logging stays off).
bool OpenStartupLog(const QString& AFileName);
bool StartupLogging();
// Writes one line: "[" milliseconds since the log opened "ms] " and the text.
void WriteStartupLog(const QString& AText);
// Closes the log and turns logging off.
void CloseStartupLog();

// ---- Splash --------------------------------------------------------------------
// Creates and shows the splash; false when the picture is missing or the
// window cannot be made. The splash timer starts here.
bool CreateSplashWindow();
void SetSplashStatus(const QString& AText, bool IncrementProgress);
void IncrementSplashProgressMax(int AAmount);
void DecrementSplashProgressMax();
bool SplashVisible();
void BringSplashToFront();
// Has no effect (kept for its callers).
void SetSplashTopmost(bool ATopmost);
// Destroys the splash; closes the start-up log when there was a splash.
void CloseSplashWindow();
// Milliseconds since the splash appeared; -1 without a splash.
qint64 SplashElapsed();

// What the splash shows (tests).
QWidget* SplashWindow();
QString SplashStatusText();
int SplashProgress();
int SplashProgressMax();
// The right edge of the progress bar for a picture width, maximum and
// position; -1 when no bar is drawn.
int SplashProgressRight(int ABitmapWidth, int AMax, int APosition);
