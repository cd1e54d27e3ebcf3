#include "ProxySettings.h"

#include "cSharedDecrypt.h"
#include "cSharedEncrypt.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "platform/SecretStore.h"
#include "runtime/Value.h"

int16_t ProxySettings::ProxyType() const
{
    return CInt(settings_.sGet(QStringLiteral("ProxyType"), Value(int16_t(1))));
}

QString ProxySettings::text(const char* key) const
{
    return CStr(settings_.sGet(QString::fromLatin1(key), Value(QString())));
}

QString ProxySettings::Server() const
{
    return text("ProxyServer");
}

QString ProxySettings::Port() const
{
    return text("ProxyPort");
}

QString ProxySettings::User() const
{
    return text("ProxyUser");
}

QString ProxySettings::Password() const
{
    const QString stored = text(PasswordKey);
    if (!stored.isEmpty())
        return Decrypter().Decrypt(stored);
    const SecretStore::ReadResult kept = secrets_.Read(QString::fromLatin1(PasswordKey));
    return kept.status == SecretStore::Status::Ok ? kept.secret : QString();
}

bool ProxySettings::KeepInKeyring(const QString& password)
{
    return secrets_.Write(QString::fromLatin1(PasswordKey), password) == SecretStore::Status::Ok;
}

void ProxySettings::StorePassword(const QString& password)
{
    const QString key = QString::fromLatin1(PasswordKey);
    if (KeepInKeyring(password)) {
        // The scrambled form of the empty text: nothing secret stays in the file.
        settings_.sSet(key, Value(QString()));
        return;
    }
    const QString scrambled = Encrypter().Encrypt(password);
    Log().AddAction(
        QStringLiteral("No keyring answered: the proxy password is kept scrambled in the settings file"));
    settings_.sSet(key, Value(scrambled));
}
