#pragma once
// Service stand-ins for tests that record what the model sends them: the
// automation events posted and the message boxes shown.
#include "model/qvServices.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class AutomationEventRecorder : public IqvAutomationEvents
{
public:
    int PostEvent(int AEventNumber, const QString& AText) override;
    // The texts of one event number, in order.
    QStringList Texts(int AEvent) const;
    QList<QPair<int, QString>> List;
};

// Answers every message box with mrOk and keeps its text.
class MessageBoxRecorder : public IqvDialogService
{
public:
    int MessageDlg(const QString& AMsg, TMsgDlgType, TMsgDlgButtons, const QString&, bool*) override;
    void ShowMessage(const QString& AMsg) override { Boxes << AMsg; }
    void DebugMessage(const QString& AMsg) override { Debug << AMsg; }
    QStringList Boxes, Debug;
};
