// The to-do list's order, input rules, file format, conversion and printout.
#include "TaskList.h"

#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedHTML.h"
#include "foundation/cSharedLogging.h"
#include "platform/PrinterObject.h"
#include "runtime/Cp1252.h"
#include "runtime/FileTable.h"
#include "runtime/OleDate.h"
#include "runtime/OwnFolder.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TaskList::TaskList(const QStringList& tasks, std::shared_ptr<const TaskOrder> order)
    : order_(std::move(order))
{
    // One sort, not one insertion a task: a large file is read in n log n.
    tasks_.reserve(tasks.size());
    for (const qsizetype i : order_->StableOrder(tasks))
        tasks_.append(tasks[i]);
}

int TaskList::Add(const QString& task)
{
    // After any equal tasks, as a sorted list box files a new entry.
    const auto at = std::upper_bound(tasks_.begin(), tasks_.end(), task,
                                     [&](const QString& a, const QString& b) { return order_->Less(a, b); });
    const int index = int(at - tasks_.begin());
    tasks_.insert(index, task);
    return index;
}

void TaskList::RemoveAt(int index)
{
    if (index < 0 || index >= Count())
        throw RuntimeError(rterr::SubscriptOutOfRange);
    tasks_.removeAt(index);
}

int TaskList::Change(int index, const QString& task)
{
    RemoveAt(index);
    return Add(task);
}

std::optional<QString> TaskList::Refusal(const QString& task)
{
    static const QRegularExpression marker(QStringLiteral("</?(TASK|DETAILS)>"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (task.contains(marker))
        return QStringLiteral("A task cannot contain \"<TASK>\", \"</TASK>\", \"<DETAILS>\" or "
                              "\"</DETAILS>\": the task list would not read back.");
    if (task.contains(QLatin1Char('\r')) || task.contains(QLatin1Char('\n')))
        return QStringLiteral("A task must fit on one line.");
    const QString unstorable = Cp1252::UnstorableMessage(QStringLiteral("The task"), task);
    if (!unstorable.isEmpty())
        return unstorable;
    return std::nullopt;
}

QByteArray TaskList::FileBytes(const QStringList& tasks)
{
    QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Zov2>\r\n\t<TASK>\r\n");
    for (const QString& t : tasks)
        text += QStringLiteral("\t\t<DETAILS>") + t + QStringLiteral("</DETAILS>\r\n");
    text += QStringLiteral("\t</TASK>\r\n</Zov2>\r\n");
    return Cp1252::Encode(text);
}

namespace {

// The task of a piece that starts with its opening DETAILS tag and holds no closing one. A well-formed
// piece is decoded straight from the file's bytes; one with a further opening tag goes through the
// markup helper, whose removal of the extra tags is what such a file has always read as.
QString taskOf(QByteArrayView piece)
{
    constexpr QByteArrayView open = "<DETAILS>";
    if (Html().FindTag(piece, open, open.size()) < 0)
        return Cp1252::Decode(piece.data() + open.size(), piece.size() - open.size());
    return Html().ExtractBetweenTags(Cp1252::Decode(piece.data(), piece.size()), u"<DETAILS>", u"</DETAILS>");
}

} // namespace

QStringList TaskList::ReadFileBytes(QByteArrayView bytes)
{
    // The first TASK block, closing tag included, split at every closing DETAILS tag: each piece
    // that holds an opening DETAILS tag gives one task. One pass over views of the bytes.
    constexpr QByteArrayView blockOpen = "<TASK>", blockClose = "</TASK>", taskClose = "</DETAILS>";
    const qsizetype open = Html().FindTag(bytes, blockOpen, 0);
    if (open < 0)
        return {};
    const qsizetype close = Html().FindTag(bytes, blockClose, open);
    const QByteArrayView block =
        close < 0 ? bytes.sliced(open) : bytes.sliced(open, close + blockClose.size() - open);
    QStringList tasks;
    for (qsizetype from = 0; from <= block.size();) {
        qsizetype end = Html().FindTag(block, taskClose, from);
        if (end < 0)
            end = block.size();
        const QByteArrayView piece = block.sliced(from, end - from);
        const qsizetype start = Html().FindTag(piece, "<DETAILS>", 0);
        if (start >= 0)
            tasks.append(taskOf(piece.sliced(start)));
        from = end + taskClose.size();
    }
    return tasks;
}

QStringList TaskList::ReadOlderFile(const QString& text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
    // A line end after the last line does not start another line.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TaskList::Print(PrinterObject& printer, const QStringList& tasks, const OleDate& today)
{
    printer.Print();
    printer.Print(QStringLiteral("Brevant task list"), PrinterObject::LineEnd::NextZone);
    printer.Print(QStringLiteral("Printed ") + DateText(today));
    printer.Print();
    printer.Print();
    for (int i = 0; i < tasks.size(); ++i)
        printer.Print(QString::number(i + 1) + QStringLiteral(") ") + tasks[i]);
    printer.EndDoc();
}

namespace TaskFiles {

QString XmlPath(const QString& dataFolder)
{
    return Files().AddSlashIfMissing(dataFolder) + QStringLiteral("tasklist.xml");
}

QString OlderPath(const QString& dataFolder)
{
    return Files().AddSlashIfMissing(dataFolder) + QStringLiteral("tasklist.dat");
}

namespace {

// What a file that is not a regular file is, for the user.
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

QString refusalText(const QString& path, const QString& why)
{
    return QStringLiteral("The task list cannot be read: ") + path + QStringLiteral(" is ") + why +
           QStringLiteral(". The list is shown empty, and the file is left as it is.");
}

bool exists(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// Reads a regular file's bytes whole. A pipe, a device or a folder in its place is not read (opened
// without waiting, then looked at), nor a file over the size cap: `refusal` says why.
QByteArray readWhole(const QString& path, QString& refusal)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw RuntimeError(FileTable::ErrorNumberFor(errno, path, true));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw RuntimeError(rterr::PathFileAccess);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw RuntimeError(rterr::PathFileAccess);
    if (!S_ISREG(st.st_mode)) {
        refusal = refusalText(path, kindOf(st.st_mode));
        return {};
    }
    if (st.st_size > MaxFileBytes) {
        refusal = refusalText(path, QStringLiteral("larger than %1 MB").arg(MaxFileBytes >> 20));
        return {};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RuntimeError(57);
    return bytes;
}

Loaded convertOlder(const QString& dataFolder)
{
    Loaded loaded;
    const QByteArray bytes = readWhole(OlderPath(dataFolder), loaded.refusal);
    if (!loaded.refusal.isEmpty())
        return loaded;
    loaded.tasks = TaskList(TaskList::ReadOlderFile(Cp1252::Decode(bytes))).Tasks();
    loaded.selectFirst = !loaded.tasks.isEmpty();
    Save(dataFolder, loaded.tasks);
    // An empty older file leaves no new file to compare; otherwise the copy must read the same.
    QString unread;
    const bool same = loaded.tasks.isEmpty() ||
                      TaskList::ReadFileBytes(readWhole(XmlPath(dataFolder), unread)) == loaded.tasks;
    if (same)
        Files().EraseFile(OlderPath(dataFolder));
    else
        Log().AddAction(QStringLiteral("tasklist.xml does not read back as tasklist.dat: kept ") +
                        OlderPath(dataFolder));
    return loaded;
}

} // namespace

Loaded Load(const QString& dataFolder)
{
    // Whatever stands under the names counts, so that a folder or a pipe is refused, not overlooked.
    if (exists(OlderPath(dataFolder)) && !exists(XmlPath(dataFolder)))
        return convertOlder(dataFolder);
    Loaded loaded;
    QByteArray bytes;
    if (exists(XmlPath(dataFolder)))
        bytes = readWhole(XmlPath(dataFolder), loaded.refusal);
    loaded.tasks = TaskList::ReadFileBytes(bytes);
    return loaded;
}

void Save(const QString& dataFolder, const QStringList& tasks)
{
    const QString path = XmlPath(dataFolder);
    // Another account that could move the folder away would have the list written into its own.
    if (const QString problem = OwnFolder::WriteProblem(QFileInfo(path).absolutePath()); !problem.isEmpty())
        throw RuntimeError(rterr::PathFileAccess, problem);
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw RuntimeError(rterr::PathFileAccess, path + QStringLiteral(" is ") + kindOf(st.st_mode));
    if (tasks.isEmpty()) {
        if (Files().FileExists(path) && !Files().EraseFile(path))
            throw RuntimeError(rterr::PathFileAccess);
        return;
    }
    WriteWholeFile(path, TaskList::FileBytes(tasks));
}

} // namespace TaskFiles
