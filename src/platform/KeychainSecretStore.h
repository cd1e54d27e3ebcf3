#pragma once
#include "SecretStore.h"

// Secrets in the desktop keyring (Secret Service or KWallet) through QtKeychain. Each call waits
// for the keyring's answer in a local event loop, so windows keep repainting meanwhile.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Zov2")) : service_(std::move(service)) {}

    ReadResult Read(const QString& key) override;
    Status Write(const QString& key, const QString& secret) override;

private:
    QString service_;
};
