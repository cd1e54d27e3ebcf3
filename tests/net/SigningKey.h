#pragma once
#include <QByteArray>
#include <QString>

// A throw-away Ed25519 key pair made at run time, for tests that sign packages.
class SigningKey
{
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    QByteArray PublicKey() const;
    QByteArray Sign(const QByteArray& data) const;

private:
    struct evp_pkey_st* key_ = nullptr;
};
