#include "cSharedEncrypt.h"

#include "foundation/Trap.h"
#include "foundation/cSharedHTML.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"

QString cSharedEncrypt::Encrypt(const QString& StringToEnCrypt) const
{
    try {
        QString text = StringToEnCrypt;
        Html().CharToHtml(text);
        QString shifted;
        shifted.reserve(text.size());
        for (const QChar c : std::as_const(text)) {
            const int code = Cp1252::FromUnicode(c.unicode());
            if (code < 0 || code + ScrambleCodes::Shift > 255)
                throw RuntimeError(rterr::InvalidCall);
            shifted.append(Cp1252::ToUnicode(static_cast<unsigned char>(code + ScrambleCodes::Shift)));
        }
        return shifted;
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "Encrypt", "modEncrypt");
        throw;
    }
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
