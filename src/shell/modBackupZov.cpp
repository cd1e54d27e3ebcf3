#include "modBackupZov.h"

#include "BackupRecord.h"
#include "cSHAREDZipFiles.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/Archiver.h"
#include "platform/StitchedDeflate.h"
#include "runtime/Clock.h"
#include "runtime/DiskSync.h"
#include "runtime/FileTable.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace modBackupZov {
namespace {
constexpr const char* kProcedure = "BackupDataToZip";
constexpr const char* kModule = "modBackupZov";
// Deflate level of the automatic backup. Measured on 100,000 realistic events (a 102 MB file):
// level 3 takes 0.31 s of processor time for 5.9% of the size, level 6 0.75 s for 4.7% and the
// archiver's default (9) 1.44 s for 4.3%; past 3 each level costs much more than it saves.
constexpr quint8 kAutoBackupLevel = 3;
// A file of this size or more is deflated in pieces that the next backup takes again where they
// did not change; the event files' pieces end after an event.
constexpr qint64 kPiecesFrom = 1 << 20;
const QByteArray kRecordEnd = "</EVENT>";
// The archive of the backup running on its own thread, if any: its unfinished file is its own.
QString runningArchive;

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
    const QString running = runningArchive.isEmpty() ? QString() : QFileInfo(runningArchive).fileName() + '.';
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !partial.match(entry.fileName()).hasMatch())
            continue;
        if (!running.isEmpty() && entry.fileName().startsWith(running))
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

QString BackupFolder(const AppContext& context)
{
    return Files().AddSlashIfMissing(context.ProgramFolder) + QStringLiteral("Autobackups");
}

QString BackupArchivePath(const AppContext& context, const QString& kind)
{
    const QString weekday = QLocale().dayName(Clock::Today().ToQDate().dayOfWeek(), QLocale::ShortFormat);
    const QString name = weekday + QLatin1Char(' ') + kind + QStringLiteral(".zip");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        throw RuntimeError(rterr::InvalidCall);
    return BackupFolder(context) + QLatin1Char('/') + name;
}

namespace {
// The steps before archiving: the folder, unfinished archives and the archive's name. False when
// the backup stops here: events read from a file cut short never replace an archive that may hold
// the good ones.
bool prepare(const AppContext& context, const QString& kind, QString& archive)
{
    Trap(kProcedure, kModule, [&] { makeBackupFolder(BackupFolder(context)); });
    Trap(kProcedure, kModule, [&] { removePartialArchives(BackupFolder(context)); });
    Trap(kProcedure, kModule, [&] { archive = BackupArchivePath(context, kind); });
    // An archive holds the settings and the events: never in a folder another account could swap.
    if (const QString refusal = archive.isEmpty() ? QString() : context.WriteRefusal(archive);
        !refusal.isEmpty()) {
        Log().LogEvent(QStringLiteral("Backup to ") + archive + QStringLiteral(" skipped: ") + refusal);
        return false;
    }
    if (!archive.isEmpty() && QFileInfo::exists(archive) && holdsDamagedEvents(context)) {
        Log().LogEvent(QStringLiteral("Backup to ") + archive +
                       QStringLiteral(" skipped: the events were read from a damaged file"));
        return false;
    }
    return true;
}

// The data files in their order, each under its own name.
void listDataFiles(const AppContext& context, cSHAREDZipFiles& zip)
{
    zip.Setup();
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
}

// `note` follows "complete" when the archive was written.
bool report(const QString& archive, qint32 result, const QString& note = {})
{
    const bool done = result == 0;
    Log().LogEvent(QStringLiteral("Backup to ") + archive +
                   (done ? QStringLiteral(" complete") + note : QStringLiteral(" failed")));
    return done;
}

// The record of what the last automatic archive of this kind was made from.
QString recordPath(const AppContext& context, const QString& kind)
{
    return BackupFolder(context) + QLatin1Char('/') + kind + QStringLiteral(".last");
}

// The index of the pieces of the last automatic archive of this kind.
QString piecesPath(const AppContext& context, const QString& kind)
{
    return BackupFolder(context) + QLatin1Char('/') + kind + QStringLiteral(".pieces");
}

std::optional<BackupRecord::Record> readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return BackupRecord::Parse(file.read(1 << 20));
}

std::optional<StitchedDeflate::Index> readIndex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return StitchedDeflate::Parse(file.read(64 << 20));
}

// Gives `archive` the bytes of the last archive: a hard link, or a copy where the folder allows
// none. Both take the name by rename, so the archive it replaces stays whole until then.
bool placeLastArchive(const QString& last, const QString& archive)
{
    if (last == archive)
        return true;
    QByteArray temp = QFile::encodeName(archive) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    const QString tempName = QFile::decodeName(temp);
    bool placed =
        ::unlink(temp.constData()) == 0 && ::link(QFile::encodeName(last).constData(), temp.constData()) == 0;
    if (!placed)
        placed = QFile::copy(last, tempName) &&
                 QFile::setPermissions(tempName, QFile::ReadOwner | QFile::WriteOwner);
    if (placed && DiskSync::Rename(tempName, archive))
        return true;
    QFile::remove(tempName);
    return false;
}

// The kernel's I/O priority classes (linux/ioprio.h). The lowest level of the ordinary class, not
// the idle class: an idle-class writer can wait for ever on a busy disk, and shut-down waits for it.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioBestEffortLowest = (2 << kIoprioClassShift) | 7;
constexpr int kIoprioBestEffortDefault = (2 << kIoprioClassShift) | 4;

// Puts the thread `tid` (0: the calling one) at the lowest processor and disk priority, or back
// at the backup's ordinary ones where the system allows (an unprivileged process often may not
// raise a priority again). Not the idle scheduling class: that class only runs on a processor no
// one else wants, so a backup waited for at shut-down on a busy machine would hold the exit for as
// long as the machine stays busy.
void setIdle(pid_t tid, bool idle)
{
    ::setpriority(PRIO_PROCESS, id_t(tid == 0 ? ::gettid() : tid), idle ? 19 : 10);
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid,
              idle ? kIoprioBestEffortLowest : kIoprioBestEffortDefault);
}

// A data file opened for the backup. A name that is no plain file is left out, as the archiver
// leaves out a name it does not find; one that is there but cannot be read fails the backup.
Archiver::OpenedFile openDataFile(const QString& name, bool& unreadable)
{
    Archiver::OpenedFile file{QFile::encodeName(name), -1, 0};
    struct stat st;
    if (name.isEmpty() || ::stat(file.path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return file;
    file.fd = ::open(file.path.constData(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (file.fd >= 0)
            ::close(file.fd);
        file.fd = -1;
        unreadable = true;
        return file;
    }
    file.size = qint64(st.st_size);
    return file;
}

// One backup whose files are open and whose archive is written on a thread of its own; its
// result is told on the thread that started it.
class BackgroundBackup : public QObject
{
    Q_OBJECT
public:
    BackgroundBackup(QString archive, QString record, QString pieces, Archiver::OpenedFiles files,
                     bool unreadable, std::function<void(bool)> done)
        : archive_(std::move(archive)), record_(std::move(record)), pieces_(std::move(pieces)),
          files_(std::move(files)), unreadable_(unreadable), done_(std::move(done))
    {
        runningArchive = archive_;
        // Connected here, on the starting thread: the worker only emits, and gives the event
        // queue nothing made on its own thread.
        connect(this, &BackgroundBackup::Written, this, &BackgroundBackup::Finish, Qt::QueuedConnection);
        worker_ = std::thread([this] {
            waitForRelease();
            run();
            Q_EMIT Written();
        });
        // The archive waits for the start-up's end: the first time the event loop has nothing to
        // do, the window is up and the reminders are shown.
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
            idle_ = connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { release(false); });
        else
            release(false);
    }
    ~BackgroundBackup() override { waitAndClose(); }

    // Waits for the archive and tells its result, once.
    void Finish()
    {
        if (!waitAndClose())
            return;
        // Told as the archiver's binding tells a failure of its own.
        if (error_)
            AddTrailEntry(*error_, "ZipFiles", "mSHAREDZipModule");
        const bool done =
            report(archive_, result_ == 0 && unreadable_ ? qint32(Archiver::OpenFile) : result_, note());
        if (done && written_) {
            Trap(kProcedure, kModule, [&] { WriteWholeFile(record_, BackupRecord::Text(*written_)); });
            Trap(kProcedure, kModule, [&] { WriteWholeFile(pieces_, StitchedDeflate::Text(index_)); });
        }
        if (done_)
            done_(done);
    }

Q_SIGNALS:
    // The archive is written or failed; emitted on the worker's thread.
    void Written();

private:
    // False when this was done before.
    bool waitAndClose()
    {
        if (!worker_.joinable())
            return false;
        release(true);
        worker_.join();
        for (const Archiver::OpenedFile& file : files_)
            if (file.fd >= 0)
                ::close(file.fd);
        if (runningArchive == archive_)
            runningArchive.clear();
        return true;
    }

    // Background work: where processors or the disk are short, the program and the start-up's save
    // go first, and until released by the start-up's end it does nothing at all.
    void waitForRelease()
    {
        std::unique_lock lock(mutex_);
        tid_ = ::gettid();
        setIdle(0, !hurried_);
        released_.wait(lock, [this] { return go_; });
    }

    // Lets the worker start. One waited for (at shut-down or by another backup) is no longer idle,
    // where the system allows, so that a busy machine does not hold the wait up.
    void release(bool hurry)
    {
        disconnect(idle_);
        const std::lock_guard lock(mutex_);
        go_ = true;
        if (hurry && !hurried_) {
            hurried_ = true;
            if (tid_ != 0)
                setIdle(tid_.load(), false);
        }
        released_.notify_all();
    }

    // What the log line adds when the last archive gave its entries.
    // What the log line adds when the last archive gave its entries or pieces.
    QString note() const
    {
        QString text;
        if (!reusedFrom_.isEmpty()) {
            const bool all =
                std::all_of(files_.begin(), files_.end(), [](const auto& f) { return f.fd < 0 || f.kept; });
            text = (all ? QStringLiteral(", nothing compressed: the files are unchanged since the backup ")
                        : QStringLiteral(", compressing only the files changed since the backup ")) +
                   reusedFrom_;
        }
        return text + taken_;
    }

    // Starts from the last archive when it holds some of the files as they are now: its entries
    // of those are copied, not compressed again, and none at all when every file is unchanged.
    bool reuseLastArchive()
    {
        const BackupRecord::Reuse reuse =
            BackupRecord::FindReuse(readRecord(record_), QFileInfo(record_).path(), files_);
        if (reuse.archive.isEmpty() || !placeLastArchive(reuse.archive, archive_))
            return false;
        for (size_t i = 0; i < files_.size(); ++i)
            files_[i].kept = reuse.kept[i];
        reusedFrom_ = reuse.archive;
        return reuse.All();
    }

    // The large files that changed, deflated in pieces: those of the last archive's pieces that
    // are still in the file are copied from it. A file that cannot be done so is left to the
    // archiver, which deflates it whole.
    std::vector<StitchedDeflate::Prepared>
    deflateInPieces(const std::optional<StitchedDeflate::Index>& earlier)
    {
        const QString folder = QFileInfo(pieces_).path();
        std::vector<StitchedDeflate::Prepared> prepared;
        for (Archiver::OpenedFile& file : files_) {
            if (file.fd < 0 || file.kept || file.size < kPiecesFrom)
                continue;
            const QString name = QFileInfo(QFile::decodeName(file.path)).fileName();
            const StitchedDeflate::Entry* last = earlier ? earlier->find(name) : nullptr;
            std::optional<StitchedDeflate::Prepared> made =
                StitchedDeflate::Prepare(file.fd, file.size, name, kAutoBackupLevel, kRecordEnd, folder, last,
                                         last ? folder + QLatin1Char('/') + earlier->archive : QString());
            if (!made)
                continue;
            if (made->reused > 0)
                taken_ += QStringLiteral("; %1: %2 of %3 bytes taken deflated from %4")
                              .arg(name)
                              .arg(made->reused)
                              .arg(file.size)
                              .arg(folder + QLatin1Char('/') + earlier->archive);
            file.deflatedFd = made->fd;
            file.deflatedSize = made->entry.deflatedSize;
            file.crc = made->entry.crc;
            prepared.push_back(std::move(*made));
        }
        return prepared;
    }

    // The index of today's archive: the pieces just made, and those of the entries kept from
    // the last archive where the index described that archive.
    void indexPieces(const std::optional<StitchedDeflate::Index>& earlier,
                     const std::vector<StitchedDeflate::Prepared>& prepared)
    {
        index_.archive = QFileInfo(archive_).fileName();
        for (const StitchedDeflate::Prepared& made : prepared)
            index_.entries.push_back(made.entry);
        if (!earlier || earlier->archive != QFileInfo(reusedFrom_).fileName())
            return;
        for (const Archiver::OpenedFile& file : files_) {
            const StitchedDeflate::Entry* kept =
                earlier->find(QFileInfo(QFile::decodeName(file.path)).fileName());
            if (file.fd >= 0 && file.kept && kept && kept->size == file.size)
                index_.entries.push_back(*kept);
        }
    }

    void run()
    {
        try {
            QByteArray messages;
            const std::optional<StitchedDeflate::Index> earlier = readIndex(pieces_);
            std::vector<StitchedDeflate::Prepared> prepared;
            if (reuseLastArchive()) {
                result_ = Archiver::Ok;
            } else {
                prepared = deflateInPieces(earlier);
                result_ = Archiver::Instance().ZpArchiveOpened(QFile::encodeName(archive_), files_,
                                                               kAutoBackupLevel, messages);
                for (Archiver::OpenedFile& file : files_)
                    file.deflatedFd = -1; // closed with its pieces
            }
            if (result_ == 0 && !unreadable_) {
                written_ = BackupRecord::RecordOf(archive_, files_);
                indexPieces(earlier, prepared);
            }
        } catch (const std::exception& e) {
            error_ = AsRuntimeError(e);
            result_ = error_->Number() != 0 ? error_->Number() : qint32(Archiver::Logic);
        }
    }

    QString archive_;
    QString record_;
    QString pieces_;
    Archiver::OpenedFiles files_;
    bool unreadable_;
    std::function<void(bool)> done_;
    qint32 result_ = -1;
    std::optional<RuntimeError> error_;
    QString reusedFrom_;
    QString taken_; // the pieces taken from the last archive, for the log
    std::optional<BackupRecord::Record> written_;
    StitchedDeflate::Index index_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool go_ = false;
    bool hurried_ = false;
    std::atomic<pid_t> tid_ = 0; // set by the worker, read by a release from the window thread
    QMetaObject::Connection idle_;
    std::thread worker_;
};

std::unique_ptr<BackgroundBackup> background;
} // namespace

bool BackupDataToZip(const AppContext& context, const QString& kind)
{
    QString archive;
    if (!prepare(context, kind, archive))
        return false;
    qint32 result = -1; // not archived until MakeZipFile says so
    if (!archive.isEmpty()) {
        cSHAREDZipFiles zip;
        listDataFiles(context, zip);
        zip.setZipFileName(archive);
        Trap(kProcedure, kModule, [&] { result = zip.MakeZipFile(); });
    }
    return report(archive, result);
}

void StartBackupDataToZip(const AppContext& context, const QString& kind, std::function<void(bool)> done)
{
    FinishBackups();
    QString archive;
    if (!prepare(context, kind, archive)) {
        if (done)
            done(false);
        return;
    }
    if (archive.isEmpty()) {
        const bool written = report(archive, -1);
        if (done)
            done(written);
        return;
    }
    cSHAREDZipFiles zip;
    listDataFiles(context, zip);
    Archiver::OpenedFiles files;
    bool unreadable = false;
    for (const QString& name : zip.Names())
        files.push_back(openDataFile(name, unreadable));
    background =
        std::make_unique<BackgroundBackup>(archive, recordPath(context, kind), piecesPath(context, kind),
                                           std::move(files), unreadable, std::move(done));
}

void FinishBackups()
{
    if (background)
        background->Finish();
    background.reset();
}

} // namespace modBackupZov

#include "modBackupZov.moc"
