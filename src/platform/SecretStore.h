#pragma once
#include <QString>

// The user's keyring: secrets kept by the desktop's secret service, not in the program's files.
// The program-wide instance talks to the keyring through QtKeychain; tests install a fake.
class SecretStore
{
public:
    // NoService: no keyring answered (none running, access refused, or it failed).
    enum class Status { Ok, NotFound, NoService };
    struct ReadResult
    {
        Status status = Status::NotFound;
        QString secret;
    };

    virtual ~SecretStore() = default;

    virtual ReadResult Read(const QString& key) = 0;
    virtual Status Write(const QString& key, const QString& secret) = 0;

    // The keyring one unless a test installed another (nullptr restores it).
    static SecretStore& Instance();
    static void SetInstance(SecretStore* store);
};
