#pragma once
// The shell services the program installs for the layers below it: the idle
// queue, the start-up splash and the main window's caption.
#include "base/qvBaseServices.h"

class TqvShellServices : public IqvShellServices
{
public:
    // Queues the call on the shell's idle queue.
    void RegisterIdleEvent(std::function<void()> AEvent) override;
    // The splash (each does nothing without one).
    void IncrementSplashProgressMax(int N) override;
    void SetSplashStatus(const QString& AText, bool IncrementProgress) override;
    bool SplashVisible() override;
    void SetSplashTopmost(bool TopMost) override;
    // The main window's caption, when the window exists.
    void UpdateMainCaption() override;
    // Through the handler its unit installs; nothing without one.
    void ShowUnderTheHoodScreen(bool AShow) override;
};

// The developer object browser's show and free (its unit installs it at
// start-up).
void SetUnderTheHoodScreenHandler(std::function<void(bool)> AHandler);

// Installs the service (once, at start-up).
void InstallShellServices();
