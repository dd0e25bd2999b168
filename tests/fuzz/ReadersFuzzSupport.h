#pragma once
// Shared set-up of the reader fuzz targets: a headless application, the
// program's start-up wiring, the action log in a temporary folder and no
// output from message boxes or Qt's own messages (the fuzzer prints its own).
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

class TQuietDialogs : public IqvDialogService
{
public:
    int MessageDlg(const QString&, TMsgDlgType, TMsgDlgButtons, const QString& = QString(), bool* = nullptr) override
    {
        return mrCancel;
    }
    void ShowMessage(const QString&) override {}
    void DebugMessage(const QString&) override {}
};

// Once per process; the returned folder lives as long as the process.
inline const QTemporaryDir& FuzzSetup()
{
    static QTemporaryDir* dir = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        auto* d = new QTemporaryDir();
        SetActionLogFolder(d->path());
        InitializeProgramCore();
        EndProgramStartup();
        static TQuietDialogs dialogs;
        SetDialogService(&dialogs);
        return d;
    }();
    return *dir;
}
