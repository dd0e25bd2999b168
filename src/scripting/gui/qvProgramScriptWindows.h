#pragma once
// The program's answer to the script window functions (IqvScriptWindows):
// the pick tools (TmaGetPoint, TmaGetLine, TmaGetRect), the active plan view, the main window, Quarvelle's own top-level windows
// by handle, key events posted to the focused widget, the system beep, the
// action-log viewer and the item chooser.
#include "scripting/qvScriptWindows.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class TqvProgramScriptWindows : public IqvScriptWindows
{
public:
    bool GetPoint(const QString& AHint, double& X, double& Y) override;
    bool GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) override;
    bool GetRect(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) override;
    void RefreshImage() override;
    void ZoomToItem(TqvTreeObject* AObject, int AMargin) override;
    void FocusMainWindow() override;
    int FindWindow(const QString& ATitle, const QString& AContains, const QString& AExclude, bool AExact) override;
    void FocusWindow(int AHandle) override;
    void SendKeyStroke(int AVirtualKey, bool ADown) override;
    void BeepAcknowledged() override;
    void ShowActionLog() override;
    TqvTreeObject* SelectItemDialog(const QString& AHeader, const QString& ACaption, TqvTreeObject* ARoot) override;
    bool RecordingToolInStack() override;

    // The handle of a window (made on first use; the same while it lives).
    int HandleOf(QWidget* AWindow);
    // The window of a handle; nil when it is gone or the handle unknown.
    QWidget* WindowOf(int AHandle) const;
    // The Shift, Ctrl and Alt that key strokes hold down.
    Qt::KeyboardModifiers HeldModifiers() const { return FModifiers; }

private:
    QHash<int, QPointer<QWidget>> FWindows;
    int FNextHandle = 1;
    Qt::KeyboardModifiers FModifiers;
};

// The text a key types with Shift up or down (a US keyboard); empty for keys
// that type nothing.
QString VirtualKeyText(int AVirtualKey, bool AShift);

// Installs the program's script windows (done by the program's start-up).
void InstallProgramScriptWindows();
