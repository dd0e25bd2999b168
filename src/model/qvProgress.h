#pragma once
// The progress window as commands of the model and the workspace open it
// (the reports subsystem's print progress window): two status lines, a bar
// and a Cancel button. The program's start-up installs the real window;
// tests install their own; the default shows nothing and never cancels.
#include <QString>
#include <memory>

class QObject;

class IqvProgressWindow
{
public:
    virtual ~IqvProgressWindow() = default;
    virtual void SetCaption(const QString& ACaption) {}
    // Sets both status lines and the bar's position and shows them at once.
    virtual void UpdateStatus(const QString& AFirstLine, const QString& ASecondLine, int APosition) {}
    // Modal: the other windows take no input while it shows (they still
    // paint), for work that runs the event loop while it waits.
    virtual void SetModal(bool AModal) {}
};

class IqvProgress
{
public:
    virtual ~IqvProgress() = default;
    // Opens a progress window over AOwner (a widget, or nil) whose bar runs
    // from 0 to AMaximum; its Cancel button sets *ACancel. The caller frees
    // it, which closes it.
    virtual std::unique_ptr<IqvProgressWindow> Start(QObject* AOwner, bool* ACancel, int AMaximum)
    {
        return std::make_unique<IqvProgressWindow>();
    }
};
// Never nil: the default shows nothing.
IqvProgress* ProgressService();
// Nil installs the default.
void SetProgressService(IqvProgress* AProgress);
