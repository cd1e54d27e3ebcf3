#pragma once
#include <QString>
#include <optional>

class SecretStore;
class cSHAREDSettings;

// What the proxy dialog shows and stores, without the window: the choice, the server fields and
// the password typed twice.
struct ProxyForm
{
    // The values ProxyType stores for the three choices.
    enum Choice { SystemDefault = 0, NoProxy = 1, Manual = 2 };
    Choice choice = NoProxy;
    QString server;
    QString port;
    QString user;
    QString password;
    QString password2;
};

class ProxySetup
{
public:
    ProxySetup(cSHAREDSettings& settings, SecretStore& secrets) : settings_(settings), secrets_(secrets) {}

    // The stored choice; a type that is no number reads as the system's settings (with a trail
    // entry), any other unknown type leaves "No Proxy".
    ProxyForm Load() const;
    // OK: when the two passwords differ, or no keyring answers and the password holds characters
    // that cannot be scrambled, the message to show (nothing is stored); otherwise the settings are
    // stored and nothing is returned.
    std::optional<QString> Accept(const ProxyForm& form);
    // The server fields can be edited only for a manual proxy.
    static bool FieldsEnabled(ProxyForm::Choice choice) { return choice == ProxyForm::Manual; }

private:
    cSHAREDSettings& settings_;
    SecretStore& secrets_;
};
