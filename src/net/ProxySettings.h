#pragma once
#include <QString>
#include <cstdint>

class SecretStore;
class cSHAREDSettings;

// The stored proxy choice: ProxyType (0 the system's settings, 1 direct, 2 the named proxy),
// ProxyServer, ProxyPort, ProxyUser, and the password. The password lives in the user's keyring;
// only where no keyring answers is it kept scrambled in ProxyPwd, and the settings file is then
// written for its owner alone. A ProxyPwd that is not empty (also one typed in by hand) wins.
class ProxySettings
{
public:
    ProxySettings(cSHAREDSettings& settings, SecretStore& secrets) : settings_(settings), secrets_(secrets) {}

    // Raises 13 or 6 when the stored type is not a 16-bit number.
    int16_t ProxyType() const;
    QString Server() const;
    QString Port() const;
    QString User() const;
    QString Password() const;
    // Keeps the password in the keyring, or scrambled in ProxyPwd; a password that cannot be
    // scrambled raises 5 and leaves ProxyPwd as it was.
    void StorePassword(const QString& password);
    // Keeps the password in the keyring alone; false when no keyring answered.
    bool KeepInKeyring(const QString& password);

    static constexpr const char* PasswordKey = "ProxyPwd";

private:
    QString text(const char* key) const;

    cSHAREDSettings& settings_;
    SecretStore& secrets_;
};
