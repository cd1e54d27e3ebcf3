#pragma once
#include <QByteArray>
#include <QString>

// The check that an update package is the one the maker published: a detached Ed25519
// signature (64 bytes, published beside the package with ".sig" appended to its address) over
// the package's exact bytes, checked against the public key built into the program.
namespace PackageSignature {
// The raw 32-byte public key the program trusts.
QByteArray TrustedKey();
// Tests trust a key of their own; an empty key restores the built-in one.
void SetTrustedKeyForTests(const QByteArray& rawPublicKey);

enum class Result { Valid, Invalid, Unreadable };
// Checks the file against the signature with the trusted key. Unreadable: the package could
// not be read or the signature is not 64 bytes. `why` says what failed, for the log.
Result Verify(const QString& packageFile, const QByteArray& signature, QString* why = nullptr);
// The same for bytes in memory with a given key.
bool VerifyBytes(const QByteArray& data, const QByteArray& signature, const QByteArray& rawPublicKey);
} // namespace PackageSignature
