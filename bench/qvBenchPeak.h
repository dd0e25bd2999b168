#pragma once
// The peak resident size of this process (VmHWM), for the memory
// benchmarks: measured in the process itself, since a child's wait4
// ru_maxrss carries its parent's size over a spawn.
#include <QByteArray>
#include <QFile>

// In kB; -1 when it cannot be read.
inline qint64 OwnPeakKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
