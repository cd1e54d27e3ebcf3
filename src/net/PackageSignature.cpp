/*
 * Checks a detached Ed25519 signature over a package file's exact bytes with OpenSSL's one-shot
 * verify. Verify maps the file and hands its bytes, uncopied, to VerifyBytes with the key
 * TrustedKey gives, which is the built-in one unless a test has set another. VerifyAside runs
 * Verify on a worker thread while a local event loop keeps the caller's events going, and returns
 * only once that thread has ended.
 */
#include "PackageSignature.h"

#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <memory>
#include <openssl/evp.h>
#include <sys/mman.h>

namespace PackageSignature {
namespace {
// The maker's update signing key (Ed25519). The private half never leaves the maker's signing
// machine; README.md says how a package is signed.
constexpr unsigned char kBuiltInKey[32] = {0xe9, 0x85, 0x9b, 0xd7, 0xb5, 0xd6, 0xe4, 0x4a, 0xad, 0xc8, 0xc9,
                                           0xff, 0x13, 0x27, 0xc6, 0x13, 0x8d, 0x24, 0x9a, 0xb8, 0x3b, 0x1f,
                                           0x2f, 0x46, 0x4a, 0xb9, 0xd1, 0x89, 0x2e, 0x4d, 0x86, 0xf3};
constexpr qsizetype kSignatureSize = 64;

// Empty until a test sets it; TrustedKey falls back to the built-in key while it stays empty.
QByteArray& testKey()
{
    static QByteArray key;
    return key;
}

std::function<void()>& asideObserver()
{
    static std::function<void()> observer;
    return observer;
}

// Deleters that let unique_ptr free the OpenSSL key and context on every return path.
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
} // namespace

QByteArray TrustedKey()
{
    if (!testKey().isEmpty())
        return testKey();
    return QByteArray(reinterpret_cast<const char*>(kBuiltInKey), sizeof kBuiltInKey);
}

void SetTrustedKeyForTests(const QByteArray& rawPublicKey)
{
    testKey() = rawPublicKey;
}

bool VerifyBytes(const QByteArray& data, const QByteArray& signature, const QByteArray& rawPublicKey)
{
    // A wrong size of signature or key is a plain mismatch here; Verify reports a wrong signature
    // size as unreadable before it gets this far.
    if (signature.size() != kSignatureSize || rawPublicKey.size() != 32)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(rawPublicKey.constData()),
        size_t(rawPublicKey.size())));
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    // A key OpenSSL refuses, or a context it cannot make, counts as a failed check rather than an
    // error.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 signs the message itself, in one pass.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size())) == 1;
}

Result Verify(const QString& packageFile, const QByteArray& signature, QString* why)
{
    auto say = [why](const QString& text) {
        if (why)
            *why = text;
    };
    if (signature.size() != kSignatureSize) {
        say(QStringLiteral("the signature is not an Ed25519 signature (%1 bytes)").arg(signature.size()));
        return Result::Unreadable;
    }
    QFile file(packageFile);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("the package could not be read"));
        return Result::Unreadable;
    }
    const qint64 size = file.size();
    // An empty file is not mapped: size 0 leaves mapped null, and the check runs on zero bytes.
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !mapped) {
        say(QStringLiteral("the package could not be read"));
        return Result::Unreadable;
    }
    // Read once from start to end: the kernel may drop the pages behind the check.
    if (mapped)
        madvise(const_cast<uchar*>(mapped), size_t(size), MADV_SEQUENTIAL);
    // fromRawData wraps the mapping without copying it, so data is valid only while file stays
    // open and mapped, which lasts until this function returns.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size));
    if (!VerifyBytes(data, signature, TrustedKey())) {
        say(QStringLiteral("the signature does not match the package"));
        return Result::Invalid;
    }
    say(QStringLiteral("the signature matches the package"));
    return Result::Valid;
}

Result VerifyAside(const QString& packageFile, const QByteArray& signature, QString* why)
{
    Result result = Result::Unreadable;
    QString text;
    // Copied here, so the worker runs the observer that was set when this check began.
    const std::function<void()> observer = asideObserver();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        if (observer)
            observer();
        result = Verify(packageFile, signature, &text);
    }));
    QEventLoop loop;
    // Queued to this thread: a check that ends before the loop runs still ends it.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // finished can be handled just before the thread has fully ended; waiting makes sure result
    // and text are written before they are read and before the QThread is destroyed.
    worker->wait();
    // The worker fills the local text, so the caller's string is written only here, on the calling
    // thread.
    if (why)
        *why = text;
    return result;
}

void SetAsideObserverForTests(std::function<void()> observer)
{
    asideObserver() = std::move(observer);
}
} // namespace PackageSignature
