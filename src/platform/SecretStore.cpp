/*
 * Hands out the installed store, or one keychain store made on first use.
 */
#include "SecretStore.h"

#include "KeychainSecretStore.h"

namespace {
SecretStore* installed = nullptr;
} // namespace

SecretStore& SecretStore::Instance()
{
    static KeychainSecretStore keychain;
    return installed ? *installed : keychain;
}

void SecretStore::SetInstance(SecretStore* store)
{
    installed = store;
}
