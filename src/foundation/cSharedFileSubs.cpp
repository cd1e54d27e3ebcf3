/*
 * Implements the file and folder helpers. Path texts are split with string searches alone, without
 * touching the disk; facts come from QFileInfo, and folder, text and numbered-file operations work
 * on top of those. Failures become RuntimeError numbers through FileTable::ErrorNumberFor and are
 * either recorded with AddTrailEntry and Trap, or returned to the caller as false or -1. Every
 * whole-file write goes through WholeFileWriter, in this order: PrepareForWriting, the checks, a
 * QSaveFile temporary in the target's folder, Write, then Commit, which syncs and renames. The
 * hooks in FileFaults::Current can refuse making a file writable or fail a write before it starts,
 * and every call consults the same instance.
 */
#include "cSharedFileSubs.h"

#include "runtime/Blanks.h"

#include "FileFaults.h"
#include "Trap.h"
#include "cSharedLogging.h"
#include "platform/Shell.h"
#include "runtime/Cp1252.h"
#include "runtime/DiskSync.h"
#include "runtime/FileTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <cerrno>

namespace {
// The module name given to Trap and AddTrailEntry, so trail entries from this file name their
// source.
const char* kModule = "cFile";

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

qsizetype lastSeparator(const QString& path)
{
    // lastIndexOf gives -1 for a missing character, so the maximum is -1 only when neither
    // separator is present; for example "C:\a/b.txt" gives 4, the "/".
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// The first separator at or after a 0-based position, or -1.
qsizetype firstSeparatorFrom(const QString& text, qsizetype from)
{
    // A negative start is treated as 0, which is how the UNC helpers search again from the
    // beginning when no first separator was found.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < text.size(); ++i)
        if (isSeparator(text[i]))
            return i;
    return -1;
}

bool hasWildcard(const QString& name)
{
    // These are the characters a QDir name filter treats as a pattern.
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')) ||
           name.contains(QLatin1Char('['));
}

QString trimBlanks(const QString& s)
{
    return TrimBlanks(s).toString();
}

// An invalid time gives the empty OleDate; otherwise the time is moved to local time and its
// milliseconds are dropped, so file dates compare at whole seconds.
OleDate toOleDate(const QDateTime& dt)
{
    if (!dt.isValid())
        return OleDate();
    const QDateTime local = dt.toLocalTime();
    return OleDate::FromQDateTime(
        QDateTime(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second())));
}

// With no hook set, a path is never refused.
bool refusedWritable(const QString& path)
{
    const auto& refuse = FileFaults::Current().refuseMakeWritable;
    return refuse && refuse(path);
}

void raiseForOsError(int err, const QString& path, bool opening)
{
    // A failure that left errno at 0 is reported as EIO, so the raise always carries some error
    // number.
    throw RuntimeError(FileTable::ErrorNumberFor(err ? err : EIO, path, opening));
}

// Results in the shell's terms: above 32 is success.
constexpr long kShellOk = 33;
constexpr long kShellFileNotFound = 2;
constexpr long kShellNoAssociation = 31;
} // namespace

FileFaults& FileFaults::Current()
{
    // Created on first use and shared by every later call, so a hook set here affects all file
    // operations until it is cleared.
    static FileFaults faults;
    return faults;
}

cSharedFileSubs& Files()
{
    static cSharedFileSubs instance;
    return instance;
}

cSharedFileSubs::cSharedFileSubs(QObject* parent) : QObject(parent) {}

cSharedFileSubs::~cSharedFileSubs() = default;

// ---- path texts

QString cSharedFileSubs::PathOnly(const QString& pathPlusFile) const
{
    // The separator is kept in the result, and a bare name gives the current folder: "a/b.txt"
    // gives "a/", "b.txt" gives "./".
    const qsizetype p = lastSeparator(pathPlusFile);
    return p < 0 ? QStringLiteral("./") : pathPlusFile.left(p + 1);
}

QString cSharedFileSubs::ExtractPath(const QString& pathPlusFile) const
{
    const qsizetype p = lastSeparator(pathPlusFile);
    // Same as PathOnly except that a bare name gives an empty text rather than "./".
    return p < 0 ? QString() : pathPlusFile.left(p + 1);
}

QString cSharedFileSubs::FileOnly(const QString& pathPlusFile) const
{
    // With no separator, -1 + 1 is 0 and the whole text is returned; a trailing separator gives an
    // empty name.
    return pathPlusFile.mid(lastSeparator(pathPlusFile) + 1);
}

QString cSharedFileSubs::ExtOnly(const QString& filename) const
{
    const qsizetype p = filename.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts: "x.tar.gz" gives "gz", and a name with no dot gives "".
    return p < 0 ? QString() : filename.mid(p + 1);
}

QString cSharedFileSubs::ExtOnlyWithDot(const QString& filename) const
{
    const qsizetype p = filename.lastIndexOf(QLatin1Char('.'));
    // "x.tar.gz" gives ".gz".
    return p < 0 ? QString() : filename.mid(p);
}

QString cSharedFileSubs::FileWithoutExt(const QString& filename) const
{
    const qsizetype p = filename.lastIndexOf(QLatin1Char('.'));
    // "x.tar.gz" gives "x.tar"; a name with no dot comes back unchanged.
    return p < 0 ? filename : filename.left(p);
}

QString cSharedFileSubs::DriveOnly(const QString& drivePlusFolder) const
{
    if (drivePlusFolder.isEmpty())
        return {};
    // A path that starts with a separator is returned whole; otherwise its first character is
    // returned, so "C:\data" gives "C".
    return isSeparator(drivePlusFolder[0]) ? drivePlusFolder : drivePlusFolder.left(1);
}

QString cSharedFileSubs::FolderExDrive(const QString& drivePlusFolder) const
{
    // In the two-separator form, the folder starts after the first separator past the server:
    // "\\srv\share\x" finds index 5 and gives "share\x"; a server with nothing after it gives "".
    if (drivePlusFolder.size() >= 2 && isSeparator(drivePlusFolder[0]) && isSeparator(drivePlusFolder[1])) {
        const qsizetype p = firstSeparatorFrom(drivePlusFolder, 2);
        return p < 0 ? QString() : drivePlusFolder.mid(p + 1);
    }
    // In the drive form, the folder starts after the first ":" that has a separator behind it:
    // "C:\data\x" gives "data\x". With no such pair the result is "".
    for (qsizetype i = 0; i + 1 < drivePlusFolder.size(); ++i)
        if (drivePlusFolder[i] == QLatin1Char(':') && isSeparator(drivePlusFolder[i + 1]))
            return drivePlusFolder.mid(i + 2);
    return {};
}

QString cSharedFileSubs::LastFolder(const QString& stringToCheck) const
{
    QString s = stringToCheck;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The search starts one character before the end, so one trailing slash is passed over. For
    // "a/b/c/" it finds index 3, takes "c/", and the removal below leaves "c".
    const qsizetype p = s.size() > 1 ? s.lastIndexOf(QLatin1Char('/'), s.size() - 2) : -1;
    QString out = p < 0 ? s : s.mid(p + 1);
    out.remove(QLatin1Char('/'));
    return out;
}

QString cSharedFileSubs::ExtractUNCShare(const QString& stringToCheck) const
{
    // Both separators are skipped, then the one after the server and the one after the share are
    // found: "\\srv\share\x" gives 5 and 11, so the result is "\\srv\share". With no second
    // separator the whole text comes back.
    const qsizetype p = firstSeparatorFrom(stringToCheck, 2);
    const qsizetype q = firstSeparatorFrom(stringToCheck, p < 0 ? 0 : p + 1);
    return q < 0 ? stringToCheck : stringToCheck.left(q);
}

QString cSharedFileSubs::ExtractUNCPath(const QString& stringToCheck) const
{
    const qsizetype p = firstSeparatorFrom(stringToCheck, 2);
    const qsizetype q = firstSeparatorFrom(stringToCheck, p < 0 ? 0 : p + 1);
    // This is the remainder from the share's closing separator onward, "\x" in the example above,
    // or "" when there is none.
    return q < 0 ? QString() : stringToCheck.mid(q);
}

QString cSharedFileSubs::AddSlashIfMissing(const QString& path) const
{
    // An empty path stays empty rather than becoming "/", and a trailing "\" already counts as a
    // separator.
    if (path.isEmpty() || isSeparator(path.back()))
        return path;
    return path + QLatin1Char('/');
}

QString cSharedFileSubs::AddForwardSlashIfMissing(const QString& url) const
{
    // Only "/" counts here, since URLs do not use "\".
    if (url.isEmpty() || url.endsWith(QLatin1Char('/')))
        return url;
    return url + QLatin1Char('/');
}

QString cSharedFileSubs::RemoveSlashFromEnd(const QString& path) const
{
    // Exactly one separator is removed, so "a//" gives "a/" and "/" gives "".
    return !path.isEmpty() && isSeparator(path.back()) ? path.left(path.size() - 1) : path;
}

QString cSharedFileSubs::Combine(const QString& path, const QString& pathOrFile) const
{
    // An empty side yields the other side unchanged; otherwise one leading separator of the second
    // part is dropped, so "a/" and "/b" give "a/b".
    if (path.isEmpty())
        return pathOrFile;
    if (pathOrFile.isEmpty())
        return path;
    return AddSlashIfMissing(path) + (isSeparator(pathOrFile[0]) ? pathOrFile.mid(1) : pathOrFile);
}

void cSharedFileSubs::CleanString(QString& stringToClean) const
{
    // Each of these characters becomes a space, so "a/b:c" becomes "a b c".
    for (QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('?'),
                    QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('|'), QLatin1Char('&'), QLatin1Char(','),
                    QLatin1Char('%')})
        stringToClean.replace(c, QLatin1Char(' '));
    // The comparison is against the whole text and is case-sensitive, so "CON" becomes "CON1" but
    // "con" is left as it is.
    for (const char* device : {"PRN", "CON", "NUL", "AUX"})
        if (stringToClean == QLatin1String(device))
            stringToClean += QLatin1Char('1');
    stringToClean.replace(QLatin1Char('"'), QLatin1Char(' '));
    stringToClean = trimBlanks(stringToClean);
    // "." and ".." name folders, never a file of ours.
    if (!stringToClean.isEmpty() && stringToClean.count(QLatin1Char('.')) == stringToClean.size())
        stringToClean.fill(QLatin1Char('_'));
}

// ---- existence, attributes, folders, facts

bool cSharedFileSubs::FileExists(const QString& filename) const
{
    // A text ending in "/" names a folder and never counts as a file.
    if (filename.isEmpty() || filename.endsWith(QLatin1Char('/')))
        return false;
    const QFileInfo info(filename);
    // An existing entry counts only when it is not a folder.
    if (info.exists())
        return !info.isDir();
    // Linux names may hold "*", "?" and "[": the name is a pattern only when no such file exists.
    const QString name = FileOnly(filename);
    if (!hasWildcard(name))
        return false;
    const QString folder = ExtractPath(filename);
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // The pattern is matched in the file's folder, or in "." when there is no folder part,
    // including hidden and system files; one match is enough.
    return !dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

bool cSharedFileSubs::FolderExists(const QString& foldername) const
{
    if (foldername.isEmpty())
        return false;
    QString name = foldername;
    // One trailing "/" is dropped, except for "/" itself, which must stay to name the root.
    if (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return QFileInfo(name).isDir();
}

bool cSharedFileSubs::isReadonly(const QString& filename) const
{
    const QFileInfo info(filename);
    if (!info.exists())
        return false;
    // A missing file is never read-only; an existing one is when it lacks the owner write bit, or
    // when the fault hook refuses it.
    return !(info.permissions() & QFileDevice::WriteOwner) || refusedWritable(filename);
}

bool cSharedFileSubs::MakeReadWrite(const QString& filename) const
{
    const QFileInfo info(filename);
    // The owner read and write bits are added to the bits already set. Folders, missing files and
    // refused paths return false without any attempt.
    if (!info.exists() || info.isDir() || refusedWritable(filename))
        return false;
    // The system refuses this for a file of another user, which is what we want.
    return QFile::setPermissions(filename,
                                 info.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool cSharedFileSubs::MakeFolderReadWrite(const QString& foldername) const
{
    if (!FolderExists(foldername))
        return false;
    // The trailing separator is dropped unless that would leave nothing, as with "/". Owner
    // execute is added as well, since a folder cannot be entered without it.
    const QFileInfo info(RemoveSlashFromEnd(foldername).isEmpty() ? foldername
                                                                  : RemoveSlashFromEnd(foldername));
    return QFile::setPermissions(info.filePath(), info.permissions() | QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool cSharedFileSubs::MkMissingDir(const QString& foldername) const
{
    // False here means nothing was made, either because the text is blank or because the folder
    // already exists, so false does not mean failure.
    if (trimBlanks(foldername).isEmpty() || FolderExists(foldername))
        return false;
    bool result = true;
    Trap("MkMissingDir", kModule, [&] {
        QString sofar = foldername.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
        // Each prefix is built in turn and only the missing levels are made; empty pieces are
        // skipped, so "a//b" is handled. "/x/y" tries "/x/" and then "/x/y/".
        for (const QString& piece : foldername.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            sofar += piece + QLatin1Char('/');
            if (FolderExists(sofar))
                continue;
            // errno is cleared so that a stale code from an earlier call is not reported for this
            // mkdir.
            errno = 0;
            if (!QDir().mkdir(sofar)) {
                result = false;
                raiseForOsError(errno, sofar, true);
            }
        }
    });
    return result;
}

bool cSharedFileSubs::MkMissingDirNoRecurse(const QString& foldername) const
{
    // Only the last level is made; mkdir fails when the parent is missing.
    if (trimBlanks(foldername).isEmpty() || FolderExists(foldername))
        return false;
    return QDir().mkdir(foldername);
}

bool cSharedFileSubs::EraseFolder(const QString& foldername) const
{
    if (!FolderExists(foldername))
        return false;
    const QString name = foldername.size() > 1 ? RemoveSlashFromEnd(foldername) : foldername;
    // Only an empty folder is erased, and hidden and system entries count as contents.
    if (!QDir(name).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return false;
    errno = 0;
    if (QDir().rmdir(name))
        return true;
    // A failure without an OS code is reported as EACCES.
    const RuntimeError e(FileTable::ErrorNumberFor(errno ? errno : EACCES, name, false));
    AddTrailEntry(e, "EraseFolder", kModule, QStringLiteral(" erasing ") + foldername);
    return false;
}

bool cSharedFileSubs::EraseFile(const QString& filename) const
{
    // A missing file counts as erased. The read-only bit is cleared first, and the outcome of that
    // step is ignored, because the remove below reports the failure.
    if (!FileExists(filename))
        return true;
    MakeReadWrite(filename);
    QFile f(filename);
    errno = 0;
    if (f.remove())
        return true;
    const RuntimeError e(FileTable::ErrorNumberFor(errno ? errno : EACCES, filename, false));
    AddTrailEntry(e, "EraseFile", kModule, QStringLiteral(" erasing ") + filename);
    return false;
}

OleDate cSharedFileSubs::FileDate(const QString& filename) const
{
    // A missing file gives the empty OleDate, as does a path that names a folder.
    if (!FileExists(filename))
        return OleDate();
    return toOleDate(QFileInfo(filename).lastModified());
}

OleDate cSharedFileSubs::FolderDate(const QString& foldername) const
{
    if (foldername.isEmpty())
        return OleDate();
    const QString name = foldername.size() > 1 ? RemoveSlashFromEnd(foldername) : foldername;
    const QFileInfo info(name);
    return info.isDir() ? toOleDate(info.lastModified()) : OleDate();
}

qint64 cSharedFileSubs::FileSize(const QString& filename) const
{
    // Missing files and folders give 0.
    return FileExists(filename) ? QFileInfo(filename).size() : 0;
}

long cSharedFileSubs::LinesInFile(const QString& filename) const
{
    QFile f(filename);
    // A path that is not a regular file, or that cannot be opened, gives 0.
    if (!QFileInfo(filename).isFile() || !f.open(QIODevice::ReadOnly))
        return 0;
    // CR LF, a lone CR and a lone LF each end a line; a last line without an end counts.
    long lines = 0;
    bool open = false;
    char prev = 0;
    char buf[65536];
    qint64 n;
    while ((n = f.read(buf, sizeof buf)) > 0) {
        for (qint64 i = 0; i < n; ++i) {
            const char c = buf[i];
            // A LF right after a CR is the second half of one CR LF ending. prev survives across
            // buffer reads, so a pair split at the 64 KiB edge is still counted once; "a\r\nb"
            // gives 2.
            if (c == '\n' && prev == '\r') {
                prev = c;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++lines;
                open = false;
            } else {
                open = true;
            }
            prev = c;
        }
    }
    return lines + (open ? 1 : 0);
}

// ---- whole text files

bool cSharedFileSubs::LoadTextFile(const QString& filename, QString& textString) const
{
    // Cleared first, so every failure leaves the text empty.
    textString.clear();
    if (!FileExists(filename))
        return false;
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly)) {
        // Every open failure is reported as an access error, whatever its cause.
        AddTrailEntry(RuntimeError(FileTable::ErrorNumberFor(EACCES, filename, true)), "LoadTextFile",
                      kModule, QStringLiteral(" reading ") + filename);
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        AddTrailEntry(RuntimeError(57), "LoadTextFile", kModule, QStringLiteral(" reading ") + filename);
        return false;
    }
    // The bytes are decoded as Windows-1252, so every byte becomes some character and decoding
    // cannot fail.
    textString = Cp1252::Decode(bytes);
    return true;
}

bool cSharedFileSubs::ReadTextFile(const QString& filename, QString& textString, QString& whyNot) const
{
    textString.clear();
    whyNot.clear();
    const QFileInfo info(filename);
    // A dangling link reports exists() as false but isSymLink() as true, so it gets a reason. Only
    // a path with no entry at all leaves whyNot empty.
    if (!info.exists() && !info.isSymLink())
        return false;
    if (info.isDir())
        whyNot = QStringLiteral("it is a folder");
    else if (!info.exists())
        whyNot = QStringLiteral("it is a link to something that is not there");
    else if (!info.isFile())
        whyNot = QStringLiteral("it is not an ordinary file");
    if (!whyNot.isEmpty())
        return false;
    QFile f(filename);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // A failed open also shows up in error(), so whyNot gets the system's message for either case.
    if (f.error() != QFileDevice::NoError) {
        whyNot = f.errorString();
        Log().AddAction(QStringLiteral("Could not read ") + filename + QStringLiteral(": ") + whyNot);
        return false;
    }
    textString = Cp1252::Decode(bytes);
    return true;
}

bool cSharedFileSubs::WriteTextFile(const QString& filename, const QString& textString, Readers readers) const
{
    // A read-only file that cannot be made writable is refused here, before WholeFileWriter is
    // built; the writer asks again.
    if (!PrepareForWriting(filename))
        return false;
    try {
        WriteWholeFile(filename, Cp1252::Encode(textString), readers);
        return true;
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "WriteTextFile", kModule, QStringLiteral(" writing ") + filename);
        return false;
    }
}

void cSharedFileSubs::AppendToTextFile(const QString& filename, const QString& textString) const
{
    // 0 and -1 both mean nothing was opened, so there is nothing to write or close.
    const int n = OpenAppendFile(filename);
    if (n <= 0)
        return;
    Trap("AppendToTextFile", kModule, [&] { FileTable::Instance().PrintLine(n, textString); });
    Trap("AppendToTextFile", kModule, [&] { FileTable::Instance().Close(n); });
}

// ---- file numbers

bool cSharedFileSubs::PrepareForWriting(const QString& filename) const
{
    // Only an existing read-only file can fail here; a new file always passes.
    if (FileExists(filename) && isReadonly(filename) && !MakeReadWrite(filename)) {
        Log().LogEvent(filename +
                       QStringLiteral(" is read only, can't change it to read write, can't update it"));
        return false;
    }
    return true;
}

int cSharedFileSubs::CreateOutputFile(const QString& filename) const
{
    if (!PrepareForWriting(filename))
        return -1;
    int number = -1;
    // number stays -1 unless Open returns a number.
    Trap("CreateOutputFile", kModule,
         [&] { number = FileTable::Instance().Open(filename, FileTable::Mode::Output); });
    return number;
}

int cSharedFileSubs::OpenAppendFile(const QString& filename) const
{
    // A missing file is created fresh, so appending to nothing starts a new file.
    if (!FileExists(filename))
        return CreateOutputFile(filename);
    if (!PrepareForWriting(filename))
        return -1;
    try {
        // A raised open becomes -1 with no trail entry.
        return FileTable::Instance().Open(filename, FileTable::Mode::Append);
    } catch (const RuntimeError&) {
        return -1;
    }
}

int cSharedFileSubs::OpenFile(const QString& filename) const
{
    if (!FileExists(filename))
        return -1;
    try {
        return FileTable::Instance().Open(filename, FileTable::Mode::Input);
    } catch (const RuntimeError&) {
        return -1;
    }
}

// ---- running files

long cSharedFileSubs::RunFile(const QString& filename, const QString& path) const
{
    return RunFileWithParam(filename, QString(), path, false);
}

long cSharedFileSubs::RunFileWithParam(const QString& filename, const QString& param, const QString& path,
                                       bool hidden) const
{
    // A relative name is joined to path when path is given; an absolute name is used as it is.
    const QString full =
        QDir::isRelativePath(filename) && !path.isEmpty() ? Combine(path, filename) : filename;
    const QFileInfo info(full);
    // A program with parameters is started with them as its arguments; a document is opened with
    // its associated program, which takes no parameters of ours.
    if (!param.isEmpty() && info.isFile() && info.isExecutable())
        return Shell::Instance().StartProgram(info.absoluteFilePath(), QProcess::splitCommand(param), path)
                   ? kShellOk
                   : kShellNoAssociation;
    if (Shell::Instance().OpenDocument(filename, path))
        return kShellOk;
    // An existing file, or a name holding ":", counts as having no association; any other name
    // counts as not found.
    return info.exists() || filename.contains(QLatin1Char(':')) ? kShellNoAssociation : kShellFileNotFound;
}

void cSharedFileSubs::RunFileHidden(const QString& filename, const QString& path) const
{
    // The result code is discarded.
    RunFileWithParam(filename, QString(), path, true);
}

// ---- whole-file writes

WholeFileWriter::WholeFileWriter(const QString& path, Readers readers) : path_(path)
{
    // Nothing touches the disk before these checks. A fault hook that returns a non-zero number
    // raises that number before the write starts.
    if (!Files().PrepareForWriting(path))
        throw RuntimeError(rterr::PathFileAccess);
    if (const auto& fault = FileFaults::Current().beforeWrite)
        if (const int number = fault(path))
            throw RuntimeError(number);
    const QFileInfo info(path);
    if (path.isEmpty())
        throw RuntimeError(rterr::BadFileNameOrNumber);
    if (info.isDir())
        throw RuntimeError(rterr::PathFileAccess);
    // The target's folder must already exist; the writer never creates folders.
    if (!info.absoluteDir().exists())
        throw RuntimeError(rterr::PathNotFound);
    // QSaveFile writes to a temporary file in the same folder and renames it over the target only
    // at commit.
    file_ = std::make_unique<QSaveFile>(path);
    // The old file is not read again once it is replaced: its cached bytes leave room for the new.
    DiskSync::DropCached(path);
    // Cleared so that the raise carries the open's own error code.
    errno = 0;
    // Large writes go straight to the file; Qt's buffer would only add a copy.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        raiseForOsError(errno, path, true);
    // Set on the open file before it holds anything; it takes the old file's name only at Commit.
    if (readers == Readers::OwnerOnly)
        file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// After a successful Commit the file is no longer open, so this cancels only an unfinished write.
WholeFileWriter::~WholeFileWriter()
{
    // Not committed: the temporary file goes and the old file stays as it was.
    if (file_ && file_->isOpen())
        file_->cancelWriting();
}

void WholeFileWriter::Write(const QByteArray& bytes)
{
    errno = 0;
    // errno is read before cancelWriting can change it. The temporary file is dropped before the
    // raise, so nothing from this write can reach the target.
    if (file_->write(bytes) != bytes.size()) {
        const int err = errno;
        file_->cancelWriting();
        raiseForOsError(err, path_, false);
    }
    // A large file goes to the disk while the rest of it is made, so the sync at the end does
    // not wait for all of it.
    constexpr qint64 kHeadStart = 8 << 20;
    written_ += bytes.size();
    // With two 5 MiB writes, nothing is started after the first; after the second, written_ -
    // started_ is 10 MiB, so 0 to 10 MiB is started and started_ becomes 10 MiB.
    if (written_ - started_ >= kHeadStart) {
        DiskSync::StartWriting(int(file_->handle()), started_, written_ - started_);
        started_ = written_;
    }
}

void WholeFileWriter::Commit()
{
    errno = 0;
    // Data must reach the disk before the rename; otherwise a crash could leave the new name on
    // incomplete contents. On failure the temporary file is dropped, the old file stays, and the
    // error is raised.
    if (!file_->flush() || !DiskSync::File(int(file_->handle()), path_)) {
        const int err = errno;
        file_->cancelWriting();
        raiseForOsError(err, path_, false);
    }
    errno = 0;
    // This object lives until Commit returns, so it spans the rename and the folder step.
    const DiskSync::ReplacedFile replaced(path_);
    if (!file_->commit())
        raiseForOsError(errno, path_, false);
    // Reached only after a successful rename.
    DiskSync::FolderOf(path_);
}

void WriteWholeFile(const QString& path, const QByteArray& bytes, Readers readers)
{
    // If Write or Commit raises, the writer's destructor drops the temporary file and the error
    // reaches the caller.
    WholeFileWriter writer(path, readers);
    writer.Write(bytes);
    writer.Commit();
}
