#pragma once
// What a shell window test runs in: an action log and a root in temporary
// folders, the form list, and the shell services when asked. A fixture holds
// one as its last member: it is set up before SetUp and undone right after
// TearDown (which frees the windows), before the other members go.
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "shell/forms/qvForm.h"
#include "shell/qvShellServices.h"
#include "storage/qvRoot.h"

class ShellTestScope
{
public:
    enum TShellServices { WithShellServices, WithoutShellServices };
    explicit ShellTestScope(TShellServices AServices = WithShellServices) : FServices(AServices == WithShellServices)
    {
        SetActionLogFolder(Log.path());
        InstallFormList();
        InitializeRoot(Data.path());
        if (FServices)
            InstallShellServices();
    }
    ~ShellTestScope()
    {
        FinalizeRoot();
        FreeFormList();
        if (FServices)
            SetShellServices(nullptr);
        SetActionLogFolder(QString());
    }
    ShellTestScope(const ShellTestScope&) = delete;
    ShellTestScope& operator=(const ShellTestScope&) = delete;

    TempDataDir Log;
    TempDataDir Data;

private:
    bool FServices;
};
