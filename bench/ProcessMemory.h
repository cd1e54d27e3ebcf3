// A process's resident memory and processor time as Linux reports them, for the benchmarks' figures.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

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

// The processor time another process has used so far, all its threads, user and system, in
// milliseconds (fields 14 and 15 of /proc/<pid>/stat); 0 where it cannot be read.
inline double ProcessorMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The name in brackets may hold blanks: the fields are counted after its closing bracket.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}
