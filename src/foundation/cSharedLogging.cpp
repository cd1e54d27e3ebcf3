#include "cSharedLogging.h"

#include "cSHAREDSubs.h"
#include "cSharedFileSubs.h"
#include "cSharedOSInfo.h"
#include "runtime/Clock.h"
#include "runtime/Cp1252.h"
#include "runtime/FileTable.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Read by the shared folder's workers too, whose jobs may outlive a test's log.
std::atomic<cSharedLogging*> installedLog{nullptr};

constexpr qint64 kFirstBackoffMs = 1000;
constexpr qint64 kMaxBackoffMs = 60000;
constexpr qint64 kHeldRecheckMs = 250;

// Only the program's own thread holds the log open: its event loop lets go of it.
bool onProgramThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The program's thread alone touches the log (its file numbers, held file and trail are that
// thread's): a call from another thread, such as the shared folder's worker, is handed to it
// whole, before it reads anything of the log. True when it was handed over.
template <typename Call> bool handedToProgramThread(Call call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return false;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
    return true;
}

QString exeName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1);
}

// Closes a file number on every path out of a write, keeping the first failure.
struct NumberGuard
{
    int number;
    ~NumberGuard()
    {
        if (number > 0 && FileTable::Instance().IsOpen(number)) {
            try {
                FileTable::Instance().Close(number);
            } catch (const RuntimeError&) {
            }
        }
    }
};

// Marks the log busy so that whatever it calls cannot write to it again.
struct BusyFlag
{
    bool& flag;
    explicit BusyFlag(bool& f) : flag(f) { flag = true; }
    ~BusyFlag() { flag = false; }
};
} // namespace

cSharedLogging& Log()
{
    static cSharedLogging programLog;
    cSharedLogging* installed = installedLog.load();
    return installed ? *installed : programLog;
}

void SetProgramLog(cSharedLogging* log)
{
    installedLog.store(log);
}

cSharedLogging::cSharedLogging(QString programFolder) : programFolder_(std::move(programFolder))
{
    // What the destructor still uses must outlive the program-wide log.
    FileTable::Instance();
    Files();
    Clock::MonotonicMs();
}

cSharedLogging::~cSharedLogging()
{
    releaseHeld();
    // A backstop only: the program flushes the trail explicitly at shut-down.
    flushTrail(true);
}

QString cSharedLogging::FormatLogLine(int fileNumber, const QString& text, const QTime& time)
{
    return QString::number(fileNumber) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")) +
           QStringLiteral(", ") + text;
}

QString cSharedLogging::OlderLogLine(const QString& text, const QTime& time)
{
    constexpr int kPrintZone = 14;
    const float seconds = float(time.msecsSinceStartOfDay()) / 1000.0f;
    const QString start = time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') +
                          PrintForm(Value(seconds), QLocale::c());
    const int zone = int((start.size() / kPrintZone + 1) * kPrintZone);
    return start.leftJustified(zone, QLatin1Char(' ')) + text;
}

QString cSharedLogging::lineFor(int fileNumber, const QString& text, const QTime& now) const
{
    return form_ == Form::Converter ? OlderLogLine(text, now) : FormatLogLine(fileNumber, text, now);
}

void cSharedLogging::SetDefaultLogFilename()
{
    // Never a path relative to the current folder: the log goes beside the program.
    if (programFolder_.isEmpty())
        programFolder_ = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                      : QFileInfo(QStringLiteral("/proc/self/exe"))
                                                            .canonicalFilePath()
                                                            .section(QLatin1Char('/'), 0, -2);
    logFilename_ = Files().AddSlashIfMissing(programFolder_) + QStringLiteral("log.txt");
}

void cSharedLogging::OverrideLogFilename(const QString& newFilename)
{
    const cSharedFileSubs& files = Files();
    if (files.FolderExists(files.ExtractPath(newFilename))) {
        logFilename_ = newFilename;
    } else {
        if (programFolder_.isEmpty())
            SetDefaultLogFilename();
        logFilename_ = files.AddSlashIfMissing(programFolder_) + files.FileOnly(newFilename);
    }
}

void cSharedLogging::secureFile(const QString& path)
{
    // The log is the user's own, as every file in the user's folder.
    if (path == securedPath_)
        return;
    // Created 0600 when missing, so no other user can open it even for a moment. A failure here
    // shows in the open that follows.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::fchmod(fd, 0600) == 0)
        securedPath_ = path;
    ::close(fd);
}

void cSharedLogging::reportOwnFailure(const QString& what, const QString& detail)
{
    std::fprintf(stderr, "log: %s: %s\n", qPrintable(what), qPrintable(detail));
}

void cSharedLogging::LogEvent(const QString& logMessage, bool deleteFirst)
{
    if (handedToProgramThread([logMessage, deleteFirst] { Log().LogEvent(logMessage, deleteFirst); }))
        return;
    if (noLogging_)
        return;
    if (logFilename_.isEmpty())
        SetDefaultLogFilename();
    LogToFile(logFilename_, logMessage, deleteFirst);
}

void cSharedLogging::LogEvents(const QStringList& logMessages)
{
    if (handedToProgramThread([logMessages] { Log().LogEvents(logMessages); }))
        return;
    if (noLogging_ || logMessages.isEmpty())
        return;
    if (logFilename_.isEmpty())
        SetDefaultLogFilename();
    writeLines(logFilename_, logMessages, false);
}

void cSharedLogging::LogToFile(const QString& logFilename, const QString& logMessage, bool deleteFirst)
{
    writeLines(logFilename, QStringList{logMessage}, deleteFirst);
}

void cSharedLogging::writeLines(const QString& logFilename, const QStringList& logMessages, bool deleteFirst)
{
    if (handedToProgramThread([logFilename, logMessages, deleteFirst] {
            Log().writeLines(logFilename, logMessages, deleteFirst);
        }))
        return;
    if (noLogging_)
        return;
    if (inLog_) {
        // A line from inside the log's own file handling: it cannot go into the file now.
        reportOwnFailure(QStringLiteral("line written while the log was busy"), logMessages.join(u'\n'));
        return;
    }
    BusyFlag busy(inLog_);
    const cSharedFileSubs& files = Files();
    FileTable& table = FileTable::Instance();
    NumberGuard guard{-1};
    try {
        qint64 adding = 0;
        for (const QString& line : logMessages)
            adding += line.size() + 24; // a byte a character, and the line's number, time and end
        if (capSize(logFilename, adding))
            deleteFirst = true;
        if (!deleteFirst && appendHeld(logFilename, logMessages))
            return;
        if (deleteFirst && onProgramThread())
            releaseHeld();
        if (deleteFirst) {
            files.EraseFile(logFilename);
            if (files.FileExists(logFilename))
                deleteFirst = false;
            else
                securedPath_.clear();
        }
        secureFile(logFilename);
        if (deleteFirst) {
            guard.number = table.Open(logFilename, FileTable::Mode::Output);
            const int n = guard.number;
            const QStringList header = {
                QStringLiteral("Log file created "),
                QStringLiteral("Operating System: ") + cSharedOSInfo().fOSName(),
                QStringLiteral("App: ") + exeName(),
                QStringLiteral("Version: ") + cSHAREDSubs().AppVersion(),
                QStringLiteral("Curdir: ") + QDir::currentPath(),
                QStringLiteral("App path: ") + programFolder_,
            };
            if (form_ == Form::Current)
                for (const QString& line : header)
                    table.PrintLine(n, FormatLogLine(n, line, Clock::Now().time()));
        } else {
            guard.number = table.Open(logFilename, FileTable::Mode::Append);
        }
        const QTime now = Clock::Now().time();
        for (const QString& line : logMessages)
            table.PrintLine(guard.number, lineFor(guard.number, line, now));
        const int n = guard.number;
        guard.number = -1;
        table.Close(n);
    } catch (const RuntimeError& e) {
        reportOwnFailure(logFilename, e.Description() + QStringLiteral(" (") + QString::number(e.Number()) +
                                          QStringLiteral(") writing: ") + logMessages.join(u'\n'));
    }
}

bool cSharedLogging::capSize(const QString& logFilename, qint64 adding)
{
    // The size is asked of the file only when the lines written since the last look may have
    // filled it: each line is counted at no less than what it takes.
    if (sizedPath_ == logFilename && sizeSeen_ + adding <= sizeCap_) {
        sizeSeen_ += adding;
        return false;
    }
    sizedPath_ = logFilename;
    sizeSeen_ = adding;
    const QByteArray path = QFile::encodeName(logFilename);
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    sizeSeen_ = st.st_size + adding;
    if (st.st_size == 0 || sizeSeen_ <= sizeCap_)
        return false;
    if (onProgramThread())
        releaseHeld();
    // The older copy goes with the rename; a log that cannot be moved aside keeps growing.
    if (::rename(path.constData(), (path + ".old").constData()) != 0)
        return false;
    securedPath_.clear();
    constexpr qint64 kHeaderBytes = 1024;
    sizeSeen_ = kHeaderBytes + adding;
    return true;
}

void cSharedLogging::releaseHeld()
{
    if (heldFd_ >= 0)
        ::close(heldFd_);
    heldFd_ = -1;
    heldName_.clear();
}

int cSharedLogging::heldFile(const QString& logFilename)
{
    // The held file is used only while it still has a name: a log that was erased or replaced
    // meanwhile is opened afresh. Asking costs as much as writing a line, so it is asked now and
    // then; the log's own fresh start lets go of the held file at once.
    if (heldFd_ >= 0 && heldName_ == logFilename) {
        const qint64 now = Clock::MonotonicMs();
        if (now - heldCheckedAtMs_ < kHeldRecheckMs)
            return heldFd_;
        struct stat open = {};
        if (::fstat(heldFd_, &open) == 0 && open.st_nlink > 0) {
            heldCheckedAtMs_ = now;
            return heldFd_;
        }
    }
    releaseHeld();
    if (QFileInfo(logFilename).isDir())
        throw RuntimeError(rterr::PathFileAccess);
    secureFile(logFilename);
    // A plain descriptor: a file object would ask the file's size at every write in append mode.
    const int fd =
        ::open(QFile::encodeName(logFilename).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw RuntimeError(FileTable::ErrorNumberFor(errno, logFilename, true));
    heldFd_ = fd;
    heldName_ = logFilename;
    heldCheckedAtMs_ = Clock::MonotonicMs();
    if (!releaser_)
        releaser_ = std::make_unique<QObject>();
    QMetaObject::invokeMethod(
        releaser_.get(), [this] { releaseHeld(); }, Qt::QueuedConnection);
    return heldFd_;
}

bool cSharedLogging::appendHeld(const QString& logFilename, const QStringList& logMessages)
{
    if (!onProgramThread())
        return false;
    const int fd = heldFile(logFilename);
    // The number the file would have had, opened for these lines alone.
    const int number = FileTable::Instance().FreeFile();
    // The clock's date form reads the time zone once a minute rather than at every line.
    const QTime now = QTime::fromMSecsSinceStartOfDay(Clock::NowDate().SecondOfDay() * 1000);
    QByteArray bytes;
    for (const QString& line : logMessages) {
        bytes += Cp1252::Encode(lineFor(number, line, now));
        bytes += "\r\n";
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            releaseHeld();
            throw RuntimeError(FileTable::ErrorNumberFor(error, logFilename, false));
        }
        done += written;
    }
    return true;
}

void cSharedLogging::LogError(const RuntimeError& error, const QString& subName, const QString& moduleName)
{
    if (handedToProgramThread([error, subName, moduleName] { Log().LogError(error, subName, moduleName); }))
        return;
    if (noLogging_)
        return;
    LogEvent(QStringLiteral("Error ") + QString::number(error.Number()) + QStringLiteral(" (") +
             error.Description() + QStringLiteral(") in ") + subName + QStringLiteral(" of ") + moduleName);
    WriteActionsToLog();
}

void cSharedLogging::AddAction(const QString& actionString, const QString& subName, const QString& moduleName)
{
    if (handedToProgramThread(
            [actionString, subName, moduleName] { Log().AddAction(actionString, subName, moduleName); }))
        return;
    if (noLogging_)
        return;
    QString text = actionString;
    if (!subName.isEmpty())
        text += QStringLiteral(" in ") + subName;
    if (!moduleName.isEmpty())
        text += QStringLiteral(" of module ") + moduleName;
    trail_.push_back(Entry{text, Clock::Now()});
    if (qsizetype(trail_.size()) > TrailCap) {
        trail_.pop_front();
        ++dropped_;
    }
    if (qsizetype(trail_.size()) > TrailFlushAbove && !inLog_ && Clock::MonotonicMs() >= retryAtMs_)
        flushTrail(false);
}

void cSharedLogging::AddDebug(const QString& text, const QString& subName, const QString& moduleName)
{
    AddAction(QStringLiteral("DBG: ") + text, subName, moduleName);
}

void cSharedLogging::WriteActionsToLog()
{
    if (handedToProgramThread([] { Log().WriteActionsToLog(); }))
        return;
    flushTrail(true);
}

void cSharedLogging::Shutdown()
{
    flushTrail(true);
}

QString cSharedLogging::CurrentAction() const
{
    return trail_.empty() ? QString() : trail_.back().text;
}

bool cSharedLogging::flushTrail(bool ignoreBackoff)
{
    if (noLogging_ || trail_.empty() || inLog_)
        return trail_.empty();
    if (!ignoreBackoff && Clock::MonotonicMs() < retryAtMs_)
        return false;
    BusyFlag busy(inLog_);
    if (logFilename_.isEmpty())
        SetDefaultLogFilename();
    FileTable& table = FileTable::Instance();
    secureFile(logFilename_);
    NumberGuard guard{Files().OpenAppendFile(logFilename_)};
    if (guard.number <= 0) {
        backoffMs_ = backoffMs_ == 0 ? kFirstBackoffMs : std::min(backoffMs_ * 2, kMaxBackoffMs);
        retryAtMs_ = Clock::MonotonicMs() + backoffMs_;
        reportOwnFailure(logFilename_,
                         QStringLiteral("cannot be opened; %1 entries wait").arg(trail_.size()));
        return false;
    }
    backoffMs_ = 0;
    retryAtMs_ = 0;
    try {
        if (dropped_ > 0) {
            table.PrintLine(
                guard.number,
                FormatLogLine(
                    guard.number,
                    QStringLiteral("%1 older entries were dropped from the action trail").arg(dropped_),
                    Clock::Now().time()));
            dropped_ = 0;
        }
        while (!trail_.empty()) {
            const Entry& e = trail_.front();
            table.PrintLine(guard.number, FormatLogLine(guard.number, e.text, e.at.time()));
            trail_.pop_front();
        }
        const int n = guard.number;
        guard.number = -1;
        table.Close(n);
    } catch (const RuntimeError& e) {
        reportOwnFailure(logFilename_, e.Description() + QStringLiteral(" writing the action trail"));
        return false;
    }
    return true;
}
