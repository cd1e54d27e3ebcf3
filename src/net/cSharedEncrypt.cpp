/*
 * Scrambles text for the settings file: CharToHtml turns special characters into entities, then
 * each character's Windows-1252 code is raised by Shift. Encrypt throws on the first character
 * that does not fit. Unscramblable runs the same test per character without throwing, so a caller
 * can name the offending characters first.
 */
#include "cSharedEncrypt.h"

#include "foundation/Trap.h"
#include "foundation/cSharedHTML.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"

#include <algorithm>

namespace {
// The scrambled code of one character of the entity step's output, or -1 when it has none.
int shiftedCode(char16_t c)
{
    const int code = Cp1252::FromUnicode(c);
    // 'A' (65) becomes 193. A code of 128 or more would pass 255, and a character with no
    // Windows-1252 code gives a negative code, so both give -1.
    return code < 0 || code + ScrambleCodes::Shift > 255 ? -1 : code + ScrambleCodes::Shift;
}
} // namespace

QString cSharedEncrypt::Encrypt(const QString& StringToEnCrypt) const
{
    try {
        QString text = StringToEnCrypt;
        Html().CharToHtml(text);
        QString shifted;
        shifted.reserve(text.size());
        for (const QChar c : std::as_const(text)) {
            const int code = shiftedCode(c.unicode());
            if (code < 0)
                throw RuntimeError(rterr::InvalidCall);
            shifted.append(Cp1252::ToUnicode(static_cast<unsigned char>(code)));
        }
        return shifted;
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "Encrypt", "modEncrypt");
        // Rethrown after the trail entry, so the caller gets no partly scrambled text.
        throw;
    }
}

QString cSharedEncrypt::Unscramblable(const QString& text) const
{
    QList<char32_t> missing;
    // Going by code points, a character outside the basic plane is tried and reported as one.
    for (const char32_t ch : text.toUcs4()) {
        // The entity step works character by character, so each can be tried alone.
        QString entity = QString::fromUcs4(&ch, 1);
        Html().CharToHtml(entity);
        const bool fits = std::all_of(entity.cbegin(), entity.cend(),
                                      [](QChar c) { return shiftedCode(c.unicode()) >= 0; });
        if (!fits && !missing.contains(ch))
            missing.append(ch);
    }
    return QString::fromUcs4(missing.constData(), missing.size());
}

QString cSharedEncrypt::Obfusicate(const QString&) const
{
    return {};
}

cSharedEncrypt& Encrypter()
{
    static cSharedEncrypt instance;
    return instance;
}
