/*
 * Reverses the scrambling of cSharedEncrypt: Windows-1252 codes move back down by Shift, then HTML
 * entities turn back into characters. Decrypter hands out one shared instance.
 */
#include "cSharedDecrypt.h"

#include "cSharedEncrypt.h"
#include "foundation/Trap.h"
#include "foundation/cSharedHTML.h"
#include "runtime/Cp1252.h"

namespace {
int codeOf(QChar c)
{
    return Cp1252::FromUnicode(c.unicode());
}

bool blankOnly(const QString& text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}
} // namespace

QString cSharedDecrypt::Decrypt(const QString& StringToDecrypt) const
{
    if (StringToDecrypt.isEmpty())
        return {};
    QString restored = StringToDecrypt;
    // Only a text whose first character is scrambled is shifted back; 'a' stored as code 225
    // returns to 97.
    if (codeOf(restored.at(0)) >= ScrambleCodes::FirstScrambled)
        for (QChar& c : restored) {
            const int code = codeOf(c);
            if (code > ScrambleCodes::Shift)
                c = Cp1252::ToUnicode(static_cast<unsigned char>(code - ScrambleCodes::Shift));
        }
    const QString beforeEntities = restored;
    Trap("Decrypt", "modDecrypt", [&] { Html().HtmlToChar(restored); });
    // If entity decoding leaves nothing but spaces, or nothing at all, the shifted text is
    // returned instead.
    return blankOnly(restored) ? beforeEntities : restored;
}

QString cSharedDecrypt::Unobfusicate(const QString& MangledString) const
{
    if (MangledString.isEmpty())
        return {};
    // A first character with code 131 gives step 3, which takes the characters at positions 3, 6,
    // 9 and so on, counted from 1. A step of 0 or less gives an empty text.
    const int step = codeOf(MangledString.at(0)) - ScrambleCodes::Shift;
    QString result;
    if (step <= 0)
        return result;
    for (qsizetype i = step; i <= MangledString.size(); i += step)
        result.append(MangledString.at(i - 1));
    return result;
}

cSharedDecrypt& Decrypter()
{
    static cSharedDecrypt instance;
    return instance;
}
