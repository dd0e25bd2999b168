#include "shell/qvShellServices.h"

#include "shell/qvIdleEvents.h"

void TqvShellServices::RegisterIdleEvent(std::function<void()> AEvent) { ::RegisterIdleEvent(std::move(AEvent)); }

void InstallShellServices()
{
    static TqvShellServices services;
    SetShellServices(&services);
}
