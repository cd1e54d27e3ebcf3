#include "SigningKey.h"

#include <openssl/evp.h>

SigningKey::SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(key_);
}

QByteArray SigningKey::PublicKey() const
{
    QByteArray raw(32, '\0');
    size_t size = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size);
    return raw;
}

QByteArray SigningKey::Sign(const QByteArray& data) const
{
    QByteArray signature(64, '\0');
    size_t size = size_t(signature.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    EVP_MD_CTX_free(ctx);
    return signature;
}
