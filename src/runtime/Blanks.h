#pragma once
#include <QString>
#include <QStringView>

// Trimming as the program has always done it: blanks (code 32) only; tabs and line breaks stay.
inline QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.sliced(b, e - b);
}
