#include "DesktopFolders.h"

#include "runtime/OwnFolder.h"

#include <QDir>
#include <QFileInfo>

#ifndef ZOV_SHARE_FROM_BIN
#define ZOV_SHARE_FROM_BIN "../share/brevant"
#endif

namespace DesktopFolders {
namespace {
// The XDG base folder named by `variable`, or the fallback under the home folder: a relative
// path is not a base folder and is passed over.
QString baseFolder(const QProcessEnvironment& env, const char* variable, const char* fallback)
{
    const QString set = env.value(QString::fromLatin1(variable));
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    QString home = env.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir::cleanPath(home + QLatin1Char('/') + QString::fromLatin1(fallback));
}

QString resourceFolder(const QString& executableFolder)
{
    // A build or a copy carries its sound beside the executable; an installation does not.
    if (QFileInfo::exists(executableFolder + QStringLiteral("/alarm.wav")))
        return executableFolder;
    const QString installed =
        QDir::cleanPath(executableFolder + QLatin1Char('/') + QStringLiteral(ZOV_SHARE_FROM_BIN));
    return QFileInfo(installed).isDir() ? installed : executableFolder;
}
} // namespace

QString DataHome(const QProcessEnvironment& env)
{
    return baseFolder(env, "XDG_DATA_HOME", ".local/share");
}

QString ConfigHome(const QProcessEnvironment& env)
{
    return baseFolder(env, "XDG_CONFIG_HOME", ".config");
}

Places Find(const QString& executableFolder, const QProcessEnvironment& env)
{
    const QString folder = QDir::cleanPath(executableFolder);
    Places places;
    places.Resources = resourceFolder(folder);
    places.Portable = QFileInfo::exists(folder + QStringLiteral("/Zov.ini"));
    places.User =
        places.Portable ? folder : DataHome(env) + QLatin1Char('/') + QString::fromLatin1(kFolderName);
    return places;
}

QString MakeUserFolder(const QString& folder)
{
    return OwnFolder::Reason(OwnFolder::Make(folder));
}

} // namespace DesktopFolders
