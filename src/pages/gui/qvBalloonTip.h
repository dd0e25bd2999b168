#pragma once
// A balloon-style tip over a control, for hints the user should notice.
#include <QString>

class QWidget;

// Shows Title (bold) and Text in a tip centred on the control's client area
// and owned by it. Icon mod 4 selects the kind: 0 none, 1 information,
// 2 warning, 3 error (the style's message icon before the title). The tip
// goes after ADuration milliseconds (-1: the style's time for its length).
void ShowBalloonTip(QWidget* Control, int Icon, const QString& Title, const QString& Text, int ADuration = -1);
// Points at a refused field: gives it the focus, then shows the tip over it.
// A change of focus withdraws a tip that shows, so the focus moves first.
void ShowRefusalBalloon(QWidget* Control, int Icon, const QString& Title, const QString& Text, int ADuration = -1);
// Withdraws the tip that shows, if any.
void HideBalloonTip();
