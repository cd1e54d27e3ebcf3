// The to-do list's order, input rules, file format, conversion and printout.
#include "TaskList.h"

#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedHTML.h"
#include "foundation/cSharedLogging.h"
#include "platform/PrinterObject.h"
#include "runtime/Cp1252.h"
#include "runtime/OleDate.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

bool sortsBefore(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

TaskList::TaskList(const QStringList& tasks)
{
    for (const QString& t : tasks)
        Add(t);
}

int TaskList::Add(const QString& task)
{
    // After any equal tasks, as a sorted list box files a new entry.
    const auto at = std::upper_bound(tasks_.begin(), tasks_.end(), task, sortsBefore);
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

QStringList TaskList::ReadFileText(const QString& text)
{
    QStringList pieces;
    Html().ExtractXMLArray(text, u"<TASK>", u"</TASK>", u"</DETAILS>", pieces);
    QStringList tasks;
    for (const QString& piece : pieces) {
        if (piece.contains(QLatin1String("<DETAILS>"), Qt::CaseInsensitive))
            tasks.append(Html().ExtractBetweenTags(piece, u"<DETAILS>", u"</DETAILS>"));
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

QString readWhole(const QString& path)
{
    QString text;
    if (!Files().ReadTextFile(path, text))
        throw RuntimeError(rterr::FileNotFound);
    return text;
}

Loaded convertOlder(const QString& dataFolder)
{
    Loaded loaded;
    loaded.tasks = TaskList(TaskList::ReadOlderFile(readWhole(OlderPath(dataFolder)))).Tasks();
    loaded.selectFirst = !loaded.tasks.isEmpty();
    Save(dataFolder, loaded.tasks);
    // An empty older file leaves no new file to compare; otherwise the copy must read the same.
    const bool same =
        loaded.tasks.isEmpty() || TaskList::ReadFileText(readWhole(XmlPath(dataFolder))) == loaded.tasks;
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
    if (Files().FileExists(OlderPath(dataFolder)) && !Files().FileExists(XmlPath(dataFolder)))
        return convertOlder(dataFolder);
    Loaded loaded;
    QString text;
    if (Files().FileExists(XmlPath(dataFolder)))
        text = readWhole(XmlPath(dataFolder));
    loaded.tasks = TaskList::ReadFileText(text);
    return loaded;
}

void Save(const QString& dataFolder, const QStringList& tasks)
{
    const QString path = XmlPath(dataFolder);
    if (tasks.isEmpty()) {
        if (Files().FileExists(path) && !Files().EraseFile(path))
            throw RuntimeError(rterr::PathFileAccess);
        return;
    }
    WriteWholeFile(path, TaskList::FileBytes(tasks));
}

} // namespace TaskFiles
