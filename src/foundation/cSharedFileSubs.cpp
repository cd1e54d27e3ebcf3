#include "cSharedFileSubs.h"

#include "Trap.h"
#include "cSharedLogging.h"
#include "runtime/FileTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace {
const char* kModule = "cFile";

qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}
} // namespace

cSharedFileSubs& Files()
{
    static cSharedFileSubs instance;
    return instance;
}

QString cSharedFileSubs::AddSlashIfMissing(const QString& path) const
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString cSharedFileSubs::RemoveSlashFromEnd(const QString& path) const
{
    return path.endsWith(QLatin1Char('/')) ? path.left(path.size() - 1) : path;
}

QString cSharedFileSubs::PathOnly(const QString& pathPlusFile) const
{
    const qsizetype p = lastSeparator(pathPlusFile);
    return p < 0 ? QStringLiteral("./") : pathPlusFile.left(p + 1);
}

QString cSharedFileSubs::ExtractPath(const QString& pathPlusFile) const
{
    const qsizetype p = lastSeparator(pathPlusFile);
    return p < 0 ? QString() : pathPlusFile.left(p + 1);
}

QString cSharedFileSubs::FileOnly(const QString& pathPlusFile) const
{
    return pathPlusFile.mid(lastSeparator(pathPlusFile) + 1);
}

bool cSharedFileSubs::FileExists(const QString& filename) const
{
    if (filename.isEmpty() || filename.endsWith(QLatin1Char('/')))
        return false;
    const QString name = FileOnly(filename);
    if (hasWildcard(name)) {
        const QString folder = ExtractPath(filename);
        QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
        return !dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
    }
    const QFileInfo info(filename);
    return info.exists() && !info.isDir();
}

bool cSharedFileSubs::FolderExists(const QString& foldername) const
{
    if (foldername.isEmpty())
        return false;
    QString name = foldername;
    if (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return QFileInfo(name).isDir();
}

bool cSharedFileSubs::isReadonly(const QString& filename) const
{
    const QFileInfo info(filename);
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

bool cSharedFileSubs::MakeReadWrite(const QString& filename) const
{
    const QFileInfo info(filename);
    if (!info.exists() || info.isDir())
        return false;
    // Only a file the user owns is made writable.
    if (info.ownerId() != uint(::geteuid()))
        return false;
    return QFile::setPermissions(filename,
                                 info.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool cSharedFileSubs::EraseFile(const QString& filename) const
{
    if (!FileExists(filename))
        return true;
    MakeReadWrite(filename);
    QFile f(filename);
    errno = 0;
    if (f.remove())
        return true;
    const int err = errno ? errno : EACCES;
    const RuntimeError e(FileTable::ErrorNumberFor(err, filename, false));
    AddTrailEntry(e, "EraseFile", kModule, QStringLiteral(" erasing ") + filename);
    return false;
}

bool cSharedFileSubs::prepareForWriting(const QString& filename) const
{
    if (FileExists(filename) && isReadonly(filename) && !MakeReadWrite(filename)) {
        Log().LogEvent(filename +
                       QStringLiteral(" is read only, can't change it to read write, can't update it"));
        return false;
    }
    return true;
}

int cSharedFileSubs::CreateOutputFile(const QString& filename) const
{
    if (!prepareForWriting(filename))
        return -1;
    int number = -1;
    Trap("CreateOutputFile", kModule,
         [&] { number = FileTable::Instance().Open(filename, FileTable::Mode::Output); });
    return number;
}

int cSharedFileSubs::OpenAppendFile(const QString& filename) const
{
    if (!FileExists(filename))
        return CreateOutputFile(filename);
    if (!prepareForWriting(filename))
        return -1;
    try {
        return FileTable::Instance().Open(filename, FileTable::Mode::Append);
    } catch (const RuntimeError&) {
        return -1;
    }
}
