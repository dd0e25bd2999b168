#pragma once
// The shell services the program installs for the layers below it. So far
// the idle queue; the main window adds its own services later.
#include "base/qvBaseServices.h"

class TqvShellServices : public IqvShellServices
{
public:
    // Queues the call on the shell's idle queue.
    void RegisterIdleEvent(std::function<void()> AEvent) override;
};

// Installs the service (once, at start-up).
void InstallShellServices();
