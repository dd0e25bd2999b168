#include "RecordingServices.h"

int AutomationEventRecorder::PostEvent(int AEventNumber, const QString& AText)
{
    List << qMakePair(AEventNumber, AText);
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
