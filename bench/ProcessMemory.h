// A process's resident memory as Linux reports it, for the benchmarks' memory figures.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstring>
#include <sys/types.h>

// A line of /proc/<pid>/status in kilobytes (this process's by default): "VmHWM:" is the peak
// resident memory (which, unlike ru_maxrss, starts afresh at exec and at RestartResidentPeak),
// "VmRSS:" the present one. 0 where it cannot be read.
inline long StatusKilobytes(const char* key, qint64 pid = 0)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Starts counting this process's resident peak again from now ("5" written to clear_refs).
inline void RestartResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
