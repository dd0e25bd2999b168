/*
 * Test doubles that append what they are given to public lists and answer at once, so that a test
 * can run without a user and compare the lists afterwards.
 */
#include "RecordingServices.h"

int AutomationEventRecorder::PostEvent(int AEventNumber, const QString& AText)
{
    List << qMakePair(AEventNumber, AText);
    // The new length, so the first event returns 1.
    return int(List.size());
}

QStringList AutomationEventRecorder::Texts(int AEvent) const
{
    QStringList r;
    for (const auto& e : List)
        if (e.first == AEvent)
            r << e.second;
    return r;
}

int MessageBoxRecorder::MessageDlg(const QString& AMsg, TMsgDlgType, TMsgDlgButtons, const QString&, bool*)
{
    Boxes << AMsg;
    return mrOk;
}

bool QueuedLinePick::GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2)
{
    Hints << AHint;
    // The hint is already kept here, and the four outputs stay untouched.
    if (Lines.empty())
        return false;
    const TFloatLine l = Lines.front();
    Lines.pop_front();
    X1 = l.StartPoint.X;
    Y1 = l.StartPoint.Y;
    X2 = l.EndPoint.X;
    Y2 = l.EndPoint.Y;
    return true;
}
