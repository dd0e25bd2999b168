#pragma once
// The automation object's windows: the About window, the main window, the
// active plan view's zoom and screenshots, and the modal state that makes
// outside callers wait.
#include "scripting/com/qvQuarvelle.h"

class TqvQuarvelleWindows : public IqvQuarvelleWindows
{
public:
    void About() override;
    quint64 MainWindowHandle() override;
    void RaiseMainWindow() override;
    bool GetZoom(double& AScale) override;
    void SetZoom(double AScale) override;
    bool SaveScreenShot(const QString& AFileName, bool AAsk) override;
    bool SaveScreenShotEx(const QString& AFileName, bool APrompt, int AMaxPixelDim) override;
    bool ModalStateActive() override;
};

// Installs TqvQuarvelleWindows (the program's start-up).
void InstallQuarvelleWindows();
