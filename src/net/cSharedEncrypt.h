#pragma once
#include <QString>

// Scrambling of the proxy password where it has to be kept in the settings file: special
// characters become HTML entities, then every character's Windows-1252 code moves up by Shift.
// Only 7-bit characters survive the move, so every scrambled text begins at FirstScrambled or
// above, while a password typed in ordinary characters and stored by hand begins below it.
namespace ScrambleCodes {
constexpr int Shift = 128;
constexpr int FirstScrambled = 129;
} // namespace ScrambleCodes

class cSharedEncrypt
{
public:
    // Raises 5 (after its trail entry) for a character that cannot be moved into 8 bits.
    QString Encrypt(const QString& StringToEnCrypt) const;
    // The characters of the text that Encrypt cannot scramble, each once, in the order typed.
    QString Unscramblable(const QString& text) const;
    QString Obfusicate(const QString& StringtoMangle) const;
};

cSharedEncrypt& Encrypter();
