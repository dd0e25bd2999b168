#pragma once
// Service stand-ins for tests that record what the model sends them: the
// automation events posted and the message boxes shown.
#include "model/qvServices.h"
#include "pages/qvGeometry.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <deque>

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

// Answers line picks from a queue (the pick tool as a caller sees it); an
// empty queue cancels. Keeps every hint asked with.
class QueuedLinePick : public IqvLinePick
{
public:
    bool GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) override;
    std::deque<TFloatLine> Lines;
    QStringList Hints;
};
