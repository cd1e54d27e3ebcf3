#pragma once
#include "SecretStore.h"

#include <QHash>

// A keyring for tests: secrets in memory, or no keyring at all when Available is false.
class MemorySecretStore : public SecretStore
{
public:
    bool Available = true;
    QHash<QString, QString> Secrets;

    ReadResult Read(const QString& key) override;
    Status Write(const QString& key, const QString& secret) override;
};
