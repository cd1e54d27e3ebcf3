#include "cSharedGetSpecialFolder.h"

#include "Trap.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {
const char* kModule = "cGetSpecialFolder";
} // namespace

cSharedGetSpecialFolder& SpecialFolders()
{
    static cSharedGetSpecialFolder instance;
    return instance;
}

QString cSharedGetSpecialFolder::GetSpecialFolder(int folderId, QWidget*) const
{
    QString path;
    Trap("GetSpecialFolder", kModule, [&] {
        QStandardPaths::StandardLocation location;
        switch (folderId) {
        case Desktop:
            location = QStandardPaths::DesktopLocation;
            break;
        case Personal:
            location = QStandardPaths::DocumentsLocation;
            break;
        case LocalAppData:
            location = QStandardPaths::GenericDataLocation;
            break;
        default:
            throw RuntimeError(rterr::InvalidCall);
        }
        const QString found = QStandardPaths::writableLocation(location);
        if (found.isEmpty())
            throw RuntimeError(rterr::PathNotFound);
        path = found + QLatin1Char('/');
    });
    return path;
}

QString cSharedGetSpecialFolder::SystemTempFolder(QWidget*) const
{
    // One folder for the whole run, whichever instance asks.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid()) {
        QString base;
        // Asked only when set: Qt would otherwise make a shared fallback under /tmp and warn.
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
            if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
                base = runtime;
        }
        if (base.isEmpty())
            base = QDir::tempPath();
        // mkdtemp makes the folder with mode 0700 and fails rather than follow a planted link.
        folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/Zov2-XXXXXX"));
        if (!folder->isValid())
            return QString();
    }
    return folder->path() + QLatin1Char('/');
}
