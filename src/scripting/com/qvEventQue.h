#pragma once
// The process's queue of automation event texts: the GUID of the object an
// event concerns, or a change group's name. A broadcast event carries only
// the number and the id; receivers look the text up here by id. Ids mean
// something only inside the process that queued them.
#include <QStringList>

#include <cstdint>

class TEventQue
{
public:
    static constexpr int32_t cStartID = -2147483640; // 0x80000008
    static constexpr int32_t cResetAbove = 2147483640; // 0x7FFFFFF8
    static constexpr int cMaxLines = 10000;

    TEventQue() = default;

    // Increments FID and returns it.
    int32_t NextID();
    // Appends "id=text" (an empty text too), drops the oldest line beyond
    // cMaxLines and wraps the counter once it passes cResetAbove.
    int32_t Add(const QString& ItemPath);
    // The text after the first "=" of the first line with that id; empty
    // when no line has it.
    QString Event(int32_t EventID) const;

    // Read and set for the wrap-around; lines stay as they are.
    int32_t FID = cStartID;
    QStringList FEventList;
};

// The one queue of the process.
TEventQue& EventQue();
