#pragma once
// What a key press types, for the character filters of text boxes.
#include <QChar>

class QKeyEvent;

// The character a key press types into a text box, or a null QChar when it
// types none: Enter, Esc, Tab, Backspace and other control characters, and
// shortcuts held with Ctrl, Alt or Meta (Ctrl+A, Ctrl+C, Ctrl+V). Character
// filters judge only this, so every other key keeps its usual meaning in the
// box and its window.
QChar TypedCharacter(const QKeyEvent* AEvent);
