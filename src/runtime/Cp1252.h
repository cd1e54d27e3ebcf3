#pragma once
#include <QByteArray>
#include <QString>

// Windows-1252, the code page of every file the program reads and writes. The five bytes the
// code page leaves undefined map to the control characters of the same number, so every byte
// round-trips; a character the code page lacks is written as "?".
namespace Cp1252 {
QString Decode(const QByteArray& bytes);
QString Decode(const char* data, qsizetype size);
// The same into `out`, which has room for `size` characters.
void DecodeInto(const char* data, qsizetype size, char16_t* out);
// Text in which "%" and two hex digits stand for one byte of the code page, decoded into `out`,
// which has room for `size` characters; gives the characters written. `oddCode` gives the byte
// for a "%" followed by two characters that are not both hex digits; a "%" among the last two
// bytes stays as it is.
qsizetype DecodePercentEncoded(const char* data, qsizetype size, char16_t* out, int (*oddCode)(char, char));
// The same where the room at `out` ends at `outEnd` and holds at least the decoded length.
qsizetype DecodePercentEncoded(const char* data, qsizetype size, char16_t* out, const char16_t* outEnd,
                               int (*oddCode)(char, char));
// How many characters DecodePercentEncoded makes of these bytes.
qsizetype PercentDecodedLength(const char* data, qsizetype size);
QByteArray Encode(const QString& text);
QChar ToUnicode(unsigned char byte);
// The byte for a character, or -1 when the code page lacks it.
int FromUnicode(char32_t ch);
// The characters of text that the code page lacks, each once, in the order they first appear.
// Input is checked with it where the user types, so that nothing is changed silently on saving.
QString Unstorable(const QString& text);
// "" when every character of text can be stored; otherwise the message that tells the user which
// characters of the field (named as the window names it) cannot be kept.
QString UnstorableMessage(const QString& field, const QString& text);
} // namespace Cp1252
