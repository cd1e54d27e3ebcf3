#include "modBackupZov.h"

#include "cSHAREDZipFiles.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Clock.h"
#include "runtime/FileTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace modBackupZov {
namespace {
constexpr const char* kProcedure = "BackupDataToZip";
constexpr const char* kModule = "modBackupZov";

QString backupFolder(const AppContext& ctx)
{
    return Files().AddSlashIfMissing(ctx.ProgramFolder) + QStringLiteral("Autobackups");
}

// The folder is private to the user: its archives hold the settings file.
void makeBackupFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0)
        throw RuntimeError(FileTable::ErrorNumberFor(errno, folder, false));
    ::chmod(path.constData(), 0700);
}

// The archiver writes an archive beside itself as "<name>.zip.XXXXXX" and renames it when done, so
// such a file left in the folder is what a killed backup left. Only one copy of the program
// backs up into this folder, so none of them belongs to a backup still running.
void removePartialArchives(const QString& folder)
{
    static const QRegularExpression partial(QStringLiteral("\\.zip\\.[A-Za-z0-9]{6}$"));
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !partial.match(entry.fileName()).hasMatch())
            continue;
        if (QFile::remove(entry.filePath()))
            Log().LogEvent(QStringLiteral("Removed the unfinished backup ") + entry.filePath());
        else
            Log().LogEvent(QStringLiteral("Could not remove the unfinished backup ") + entry.filePath());
    }
}

QString storeFile(const std::unique_ptr<clsDbXml>& store)
{
    if (!store)
        throw RuntimeError(rterr::ObjectNotSet);
    return store->DBFilename();
}

bool holdsDamagedEvents(const AppContext& ctx)
{
    return (ctx.LocalEvents && ctx.LocalEvents->Damaged()) ||
           (ctx.ExpiredEvents && ctx.ExpiredEvents->Damaged());
}
} // namespace

QString BackupArchivePath(const AppContext& context, const QString& kind)
{
    const QString weekday = QLocale().dayName(Clock::Today().ToQDate().dayOfWeek(), QLocale::ShortFormat);
    const QString name = weekday + QLatin1Char(' ') + kind + QStringLiteral(".zip");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        throw RuntimeError(rterr::InvalidCall);
    return backupFolder(context) + QLatin1Char('/') + name;
}

bool BackupDataToZip(const AppContext& context, const QString& kind)
{
    QString archive;
    qint32 result = -1; // not archived until MakeZipFile says so
    Trap(kProcedure, kModule, [&] { makeBackupFolder(backupFolder(context)); });
    Trap(kProcedure, kModule, [&] { removePartialArchives(backupFolder(context)); });
    Trap(kProcedure, kModule, [&] { archive = BackupArchivePath(context, kind); });
    // Events read from a file cut short never replace an archive that may hold the good ones.
    if (!archive.isEmpty() && QFileInfo::exists(archive) && holdsDamagedEvents(context)) {
        Log().LogEvent(QStringLiteral("Backup to ") + archive +
                       QStringLiteral(" skipped: the events were read from a damaged file"));
        return false;
    }
    if (!archive.isEmpty()) {
        cSHAREDZipFiles zip;
        zip.Setup();
        zip.setZipFileName(archive);
        // Each file is stored under its own name, never with a folder that unpacks elsewhere.
        zip.setIgnorePath(true);
        cSharedFileSubs& files = Files();
        const std::function<QString()> names[] = {
            [&] { return storeFile(context.LocalEvents); },
            [&] { return storeFile(context.ExpiredEvents); },
            [&] { return context.SettingsFilePath; },
            [] { return Log().CurrentLogFilename(); },
            [&] { return files.AddSlashIfMissing(context.DataFolder()) + QStringLiteral("tasklist.xml"); },
            [&] { return files.FileWithoutExt(storeFile(context.LocalEvents)) + QStringLiteral(".dat"); },
            [&] { return files.FileWithoutExt(storeFile(context.ExpiredEvents)) + QStringLiteral(".dat"); },
        };
        // A name that cannot be made or is listed twice costs a trail entry, not the backup.
        for (const auto& name : names)
            Trap(kProcedure, kModule, [&] { zip.AddFile(name()); });
        Trap(kProcedure, kModule, [&] { result = zip.MakeZipFile(); });
    }
    const bool done = result == 0;
    Log().LogEvent(QStringLiteral("Backup to ") + archive +
                   (done ? QStringLiteral(" complete") : QStringLiteral(" failed")));
    return done;
}

} // namespace modBackupZov
