#pragma once
#include <QByteArray>
#include <QString>

// Windows-1252, the code page of every file the program reads and writes. The five bytes the
// code page leaves undefined map to the control characters of the same number, so every byte
// round-trips; a character the code page lacks is written as "?".
namespace Cp1252 {
QString Decode(const QByteArray& bytes);
QString Decode(const char* data, qsizetype size);
QByteArray Encode(const QString& text);
QChar ToUnicode(unsigned char byte);
// The byte for a character, or -1 when the code page lacks it.
int FromUnicode(char32_t ch);
} // namespace Cp1252
