/*
 * Passes the shell calls of the lower layers on to the idle queue, the splash and the main window,
 * through the one object InstallShellServices registers.
 */
#include "shell/qvShellServices.h"

#include "shell/MainUnit.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvSplash.h"

// The leading "::" picks the free function; without it the method would call itself without end.
void TqvShellServices::RegisterIdleEvent(std::function<void()> AEvent) { ::RegisterIdleEvent(std::move(AEvent)); }

void TqvShellServices::IncrementSplashProgressMax(int N) { ::IncrementSplashProgressMax(N); }

void TqvShellServices::SetSplashStatus(const QString& AText, bool IncrementProgress)
{
    ::SetSplashStatus(AText, IncrementProgress);
}

bool TqvShellServices::SplashVisible() { return ::SplashVisible(); }

void TqvShellServices::SetSplashTopmost(bool TopMost) { ::SetSplashTopmost(TopMost); }

void TqvShellServices::UpdateMainCaption()
{
    if (MainForm)
        MainForm->UpdateCaption();
}

namespace {
std::function<void(bool)>& underTheHoodHandler()
{
    // Built at the first call, so a handler can be set before this unit's own statics are ready.
    static std::function<void(bool)> handler;
    return handler;
}
}

void SetUnderTheHoodScreenHandler(std::function<void(bool)> AHandler) { underTheHoodHandler() = std::move(AHandler); }

void TqvShellServices::ShowUnderTheHoodScreen(bool AShow)
{
    if (underTheHoodHandler())
        underTheHoodHandler()(AShow);
}

void InstallShellServices()
{
    // Static, since only its address is handed over.
    static TqvShellServices services;
    SetShellServices(&services);
}
