#pragma once
#include "LoopbackServer.h"
#include "NetTestBase.h"
#include "SigningKey.h"
#include "net/PackageSignature.h"
#include "net/fSHAREDUpdater.h"
#include "platform/RecordingPrompter.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

// An updater window against a loopback stand-in of the maker's site, with a test signing key
// trusted in place of the built-in one.
class UpdaterTestBase : public NetTestBase
{
protected:
    UpdaterTestBase()
    {
        PackageSignature::SetTrustedKeyForTests(key.PublicKey());
        settings.sSet(QStringLiteral("UpdateSite"), server.Address(QString()));
        QObject::connect(&updater, &fSHAREDUpdater::Status, [this](const QString& m) { statuses << m; });
        QObject::connect(&updater, &fSHAREDUpdater::Finished, [this] { ++finished; });
        QObject::connect(&updater, &fSHAREDUpdater::InstallFile, [this] { ++installs; });
    }
    ~UpdaterTestBase() override { PackageSignature::SetTrustedKeyForTests({}); }

    // Puts a file on the site.
    void publish(const QString& path, const QByteArray& bytes)
    {
        const QString file = site.path() + path;
        QDir().mkpath(file.section(QLatin1Char('/'), 0, -2));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The version file naming a package on the site.
    void publishVersion(const char* version, const QString& package = QStringLiteral("/Zov2_Upd@@@.exe"))
    {
        publish(QStringLiteral("/versions/Zov2_current.txt"),
                QByteArray(version) + "\n" + server.Address(package).toLatin1());
    }
    bool check(bool silent, const QString& current = QStringLiteral("2.2.33"))
    {
        return updater.CheckForUpdate(silent, server.Address(QStringLiteral("/versions/Zov2_current.txt")),
                                      server.Address(QStringLiteral("/versions/Zov2_details.txt")),
                                      QStringLiteral("Zov2_Upd.exe"), current);
    }
    // The site as the messages name it: the whole UpdateSite value.
    QString siteAddress() const { return server.Address(QString()); }
    QColor labelColour() const { return updater.lblUpdate->palette().color(QPalette::WindowText); }

    SigningKey key;
    QTemporaryDir site;
    LoopbackServer server{QStringLiteral("update_site.py"),
                          {folder.file(QStringLiteral("requests.txt")), site.path()}};
    ScopedPrompter prompter;
    fSHAREDUpdater updater{settings, keyring, folder.path()};
    QStringList statuses;
    int finished = 0;
    int installs = 0;
};
