#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// The check that an update package is the one the maker published: a detached Ed25519
// signature (64 bytes, published beside the package with ".sig" appended to its address) over
// the package's exact bytes, checked against the public key built into the program.
namespace PackageSignature {
// The raw 32-byte public key the program trusts.
QByteArray TrustedKey();
// Tests trust a key of their own; an empty key restores the built-in one.
void SetTrustedKeyForTests(const QByteArray& rawPublicKey);

enum class Result { Valid, Invalid, Unreadable };
// Checks the file against the signature with the trusted key, reading it through a memory map
// so that a large package costs no heap. Unreadable: the package could not be read or the
// signature is not 64 bytes. `why` says what failed, for the log.
Result Verify(const QString& packageFile, const QByteArray& signature, QString* why = nullptr);
// The same on a thread of its own while the calling thread's events run, so the window answers
// while a large package is checked.
Result VerifyAside(const QString& packageFile, const QByteArray& signature, QString* why = nullptr);
// Tests see the aside check start on its thread; the observer runs there before the check.
void SetAsideObserverForTests(std::function<void()> observer);
// The same for bytes in memory with a given key.
bool VerifyBytes(const QByteArray& data, const QByteArray& signature, const QByteArray& rawPublicKey);
} // namespace PackageSignature
