/*
 * Queues event texts under running ids, so that a receiver given an id can look its text up until
 * newer entries push it out.
 */
#include "scripting/com/qvEventQue.h"

int32_t TEventQue::NextID() { return ++FID; }

int32_t TEventQue::Add(const QString& ItemPath)
{
    const int32_t id = NextID();
    FEventList.append(QString::number(id) + QLatin1Char('=') + ItemPath);
    if (FEventList.size() > cMaxLines)
        FEventList.removeFirst();
    if (FID > cResetAbove)
        FID = cStartID;
    return id;
}

QString TEventQue::Event(int32_t EventID) const
{
    const QString name = QString::number(EventID);
    for (const QString& line : FEventList) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Comparing the position of the "=" too keeps id 12 from matching "123=text".
        if (eq == name.size() && line.startsWith(name))
            return line.mid(eq + 1);
    }
    return QString();
}

TEventQue& EventQue()
{
    static TEventQue q;
    return q;
}
