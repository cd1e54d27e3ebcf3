/*
 * Keeps secrets in a hash. When Available is false, every call reports NoService and Write stores
 * nothing; a missing key reads as NotFound.
 */
#include "MemorySecretStore.h"

SecretStore::ReadResult MemorySecretStore::Read(const QString& key)
{
    if (!Available)
        return {Status::NoService, {}};
    const auto it = Secrets.constFind(key);
    if (it == Secrets.cend())
        return {Status::NotFound, {}};
    return {Status::Ok, *it};
}

SecretStore::Status MemorySecretStore::Write(const QString& key, const QString& secret)
{
    if (!Available)
        return Status::NoService;
    Secrets.insert(key, secret);
    return Status::Ok;
}
