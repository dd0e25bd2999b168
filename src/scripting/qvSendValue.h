#pragma once
// Typing a value into another program: the one that was active before this
// one (SendValue) or a window the user pointed at (SendValueToWindow). Keys
// are synthesized through the platform's key layer (platform/qvKeySynth);
// where it has none the calls do nothing and answer false, and the caller
// offers the value another way.
#include "platform/qvKeySynth.h"

#include <QString>

// "SENDDATADELAY": milliseconds between bringing the other program forward
// and typing; 100 unless set, 0 types at once.
int SendDataDelay();

// Switches to the previously active program, waits SendDataDelay and types
// AValue (TypeKeysStrokes). Returns when the last key has been synthesized,
// not knowing whether the other program received them; false when keys
// cannot be synthesized here.
bool SendValue(const QString& AValue);
// Brings AWindow forward, waits SendDataDelay and types AValue; false when
// keys cannot be synthesized here or there is no window.
bool SendValueToWindow(TqvNativeWindow AWindow, const QString& AValue);
// Activates the window of another program that was active last; without
// one (or once it is gone) synthesizes Alt+Tab.
void SwitchProgram();
// Alt down, Tab down, Tab up, Alt up, with 50 ms after each: the window
// manager then activates the window that was active before ours.
void SendAltTab();
// Types a text as key events (TypeKeysStrokes) into the focused window of
// any program; false when keys cannot be synthesized here.
bool TypeTextKeys(const QString& AText);
