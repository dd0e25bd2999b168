/*
 * Types a value into another program's window by synthesizing keys. The target is activated first,
 * then given a bounded time to become active and the configured delay on top, and only then are
 * the strokes from TypeKeysStrokes sent.
 */
#include "scripting/qvSendValue.h"

#include "model/qvSettings.h"
#include "platform/qvKeys.h"
#include "scripting/qvScriptWindows.h"

#include <QElapsedTimer>
#include <QThread>

namespace {
// The window manager activates a window some time after it was asked to;
// keys synthesized before then would reach the window that had the focus.
void waitUntilActive(TqvNativeWindow AWindow)
{
    // The wait ends after half a second even if the window never becomes active, so the caller
    // cannot hang here.
    QElapsedTimer clock;
    clock.start();
    while (ActiveNativeWindow() != AWindow && clock.elapsed() < 500)
        QThread::msleep(10);
}

void pause(int AMilliseconds)
{
    if (AMilliseconds > 0)
        QThread::msleep(AMilliseconds);
}
}

int SendDataDelay()
{
    TqvSettings* settings = Settings();
    return settings ? settings->GetSettingAsInteger(QStringLiteral("SENDDATADELAY"), 100) : 100;
}

void SendAltTab()
{
    using namespace qvKeys;
    // Alt is held from before Tab goes down until after it is up.
    for (const auto& [key, down] : {std::pair{VK_MENU, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_MENU, false}}) {
        SynthesizeKey(key, down);
        QThread::msleep(50);
    }
}

void SwitchProgram()
{
    const TqvNativeWindow previous = PreviousActiveWindow();
    // The remembered window may have closed since, so it must still be among the managed ones.
    if (previous && ManagedWindows().contains(previous)) {
        ActivateNativeWindow(previous);
        waitUntilActive(previous);
        return;
    }
    SendAltTab();
}

bool TypeTextKeys(const QString& AText)
{
    if (!KeySynthAvailable())
        return false;
    for (const TqvKeyStroke& k : TypeKeysStrokes(AText))
        SynthesizeKey(k.VirtualKey, k.Down);
    return true;
}

bool SendValue(const QString& AValue)
{
    // Tested before switching, so the focus stays put where nothing could be typed.
    if (!KeySynthAvailable())
        return false;
    SwitchProgram();
    pause(SendDataDelay());
    return TypeTextKeys(AValue);
}

bool SendValueToWindow(TqvNativeWindow AWindow, const QString& AValue)
{
    if (!KeySynthAvailable() || !AWindow)
        return false;
    ActivateNativeWindow(AWindow);
    waitUntilActive(AWindow);
    pause(SendDataDelay());
    return TypeTextKeys(AValue);
}
