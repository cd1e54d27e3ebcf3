#pragma once
#include <QString>

// Restores a password scrambled by cSharedEncrypt; a text stored unscrambled comes back as it is.
class cSharedDecrypt
{
public:
    QString Decrypt(const QString& StringToDecrypt) const;
    // Every step-th character, the step taken from the first character's code.
    QString Unobfusicate(const QString& MangledString) const;
};

cSharedDecrypt& Decrypter();
