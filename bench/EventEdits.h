#pragma once
// A user's edits of an event file between two starts, made in place for the benchmarks.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cctype>

// `count` events spread over the file get the next letter at the start of their description, in
// place, so that the file keeps its size and each round differs from the one before.
inline void EditEvents(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    const qint64 size = file.size();
    for (int k = 0; k < count; ++k) {
        const qint64 from = size / count * k + size / (2 * count);
        file.seek(from);
        const QByteArray ahead = file.read(8192);
        const qsizetype tag = ahead.indexOf("<Desc>");
        const char c = tag >= 0 && tag + 6 < ahead.size() ? ahead[tag + 6] : '%';
        if (!std::isalpha(uchar(c)))
            continue;
        const char base = std::isupper(uchar(c)) ? 'A' : 'a';
        file.seek(from + tag + 6);
        file.putChar(char(base + (c - base + 1) % 26));
    }
}
