#pragma once
#include "runtime/OleDate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

class QObject;

class RuntimeError;

// The program's plain-text log, "log.txt" in the program folder: single lines written at once,
// and a trail of recent actions written in batches. The log never throws; its own failures
// go to stderr.
class cSharedLogging
{
public:
    explicit cSharedLogging(QString programFolder = {});
    ~cSharedLogging();
    cSharedLogging(const cSharedLogging&) = delete;
    cSharedLogging& operator=(const cSharedLogging&) = delete;

    // The converter keeps an older, smaller log: no header when the file is recreated, and lines
    // of the time, the seconds since midnight and the text (OlderLogLine).
    enum class Form { Current, Converter };
    void setForm(Form form) { form_ = form; }

    // The folder "log.txt" goes in (no trailing "/" unless it is the root).
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }
    const QString& programFolder() const { return programFolder_; }

    bool NOLOGGING() const { return noLogging_; }
    void setNOLOGGING(bool v) { noLogging_ = v; }

    QString CurrentLogFilename() const { return logFilename_; }
    void OverrideLogFilename(const QString& newFilename);

    void LogEvent(const QString& logMessage, bool deleteFirst = false);
    // Many lines at once, the file opened and closed once: a pass that has much to say.
    void LogEvents(const QStringList& logMessages);
    void LogToFile(const QString& logFilename, const QString& logMessage, bool deleteFirst);
    void LogError(const RuntimeError& error, const QString& subName, const QString& moduleName);
    void AddAction(const QString& actionString, const QString& subName = {}, const QString& moduleName = {});
    void AddDebug(const QString& text, const QString& subName = {}, const QString& moduleName = {});
    void WriteActionsToLog();
    QString CurrentAction() const;

    // The explicit flush at shut-down: writes the trail whatever the back-off says.
    void Shutdown();

    // The log grows to at most this size (one call's lines may pass it); then it becomes
    // "<log>.old" in place of the older copy there, and a new log starts with its header: a flood
    // of lines costs a bounded room on disk.
    static constexpr qint64 DefaultSizeCap = qint64(16) << 20;
    void setSizeCap(qint64 bytes) { sizeCap_ = bytes; }

    // Entries waiting in the trail and entries dropped because the trail was full.
    qsizetype PendingActions() const { return qsizetype(trail_.size()); }
    qsizetype DroppedActions() const { return dropped_; }

    static constexpr qsizetype TrailFlushAbove = 20;
    static constexpr qsizetype TrailCap = 1000;

    // One log line without its line end: "1 14:03:22, text".
    static QString FormatLogLine(int fileNumber, const QString& text, const QTime& time);
    // The converter's line: "14:03:22  50602.5      text" (the seconds as the run time prints a
    // single-precision number, then blanks up to the next print zone of 14 columns).
    static QString OlderLogLine(const QString& text, const QTime& time);

private:
    struct Entry
    {
        QString text;
        QDateTime at;
    };
    void SetDefaultLogFilename();
    void writeLines(const QString& logFilename, const QStringList& logMessages, bool deleteFirst);
    bool flushTrail(bool ignoreBackoff);
    void reportOwnFailure(const QString& what, const QString& detail);
    void secureFile(const QString& path);
    // Moves a full log aside; true when the next lines start a new log.
    bool capSize(const QString& logFilename, qint64 adding);

    QString lineFor(int fileNumber, const QString& text, const QTime& now) const;
    // Appends through the file held open for a burst of lines; false when no file can be held
    // here (no event loop of the program's thread to close it).
    bool appendHeld(const QString& logFilename, const QStringList& logMessages);
    int heldFile(const QString& logFilename);
    void releaseHeld();

    Form form_ = Form::Current;
    QString programFolder_;
    QString logFilename_;
    bool noLogging_ = false;
    QString securedPath_; // the log file last made owner-only
    qint64 sizeCap_ = DefaultSizeCap;
    // The log whose size was last asked, and its size then with what was written since.
    QString sizedPath_;
    qint64 sizeSeen_ = 0;
    std::deque<Entry> trail_;
    qsizetype dropped_ = 0;
    // Back-off for a log that could not be opened for a flush.
    qint64 retryAtMs_ = 0;
    qint64 backoffMs_ = 0;
    bool inLog_ = false; // guards against the log recursing into itself
    // A burst of lines (a start that reports on thousands of names) opens the log once: the file
    // stays open until the program's event loop next runs, and each call's lines go through at once.
    int heldFd_ = -1;
    QString heldName_;
    qint64 heldCheckedAtMs_ = 0;        // when the held file last proved to be the log (monotonic)
    std::unique_ptr<QObject> releaser_; // the queued closing dies with the log
};

// The program-wide log. Tests may install their own (nullptr restores the program's).
cSharedLogging& Log();
void SetProgramLog(cSharedLogging* log);
