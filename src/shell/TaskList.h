#pragma once
#include "TaskOrder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class OleDate;
class PrinterObject;

// The rules of the to-do list: its order, what a task may hold, the file "tasklist.xml", the
// one-time conversion of the older "tasklist.dat", and the printout.
class TaskList
{
public:
    TaskList() = default;
    // The tasks in their order, sorted at once (equal tasks keep their given order).
    explicit TaskList(const QStringList& tasks, std::shared_ptr<const TaskOrder> order = TaskOrder::User());

    const QStringList& Tasks() const { return tasks_; }
    int Count() const { return int(tasks_.size()); }
    bool IsEmpty() const { return tasks_.isEmpty(); }

    // Puts the task at its place in the locale's alphabetical order, letter case ignored, after any
    // equal tasks; returns its index.
    int Add(const QString& task);
    void RemoveAt(int index);
    // Replaces a task; the new text takes its own sorted place, whose index is returned.
    int Change(int index, const QString& task);

    // Why a typed task cannot be kept in the file as typed, or nothing when it can.
    static std::optional<QString> Refusal(const QString& task);

    // The file's bytes: Windows-1252, every line ended by CR LF, task texts unchanged.
    static QByteArray FileBytes(const QStringList& tasks);
    // The tasks of the file's Windows-1252 bytes: the first TASK block, tags found without regard
    // to case.
    static QStringList ReadFileBytes(QByteArrayView bytes);
    // The tasks of the older file: one per line, empty lines included.
    static QStringList ReadOlderFile(const QString& text);

    // Prints the heading and the numbered tasks on the printer object and ends the document.
    static void Print(PrinterObject& printer, const QStringList& tasks, const OleDate& today);

private:
    std::shared_ptr<const TaskOrder> order_ = TaskOrder::User();
    QStringList tasks_;
};

// The task list's files in the data folder. Every failure raises RuntimeError.
namespace TaskFiles {
struct Loaded
{
    QStringList tasks;
    // After a conversion of the older file the first task is selected.
    bool selectFirst = false;
    // Why the file was not read (not a regular file, or too large), or empty. Such a file is
    // left as it is: the list stays empty and must not be saved over it.
    QString refusal;
};

// The most a task file may hold to be read: about 25 million tasks.
constexpr qint64 MaxFileBytes = qint64(1) << 30;

QString XmlPath(const QString& dataFolder);
QString OlderPath(const QString& dataFolder);
// Reads "tasklist.xml", or converts "tasklist.dat" when it is the only file. The older file is
// erased only once the new one was written and reads back with the same tasks.
Loaded Load(const QString& dataFolder);
// Writes the whole file at once; an empty list leaves no file. Something other than a regular
// file in its place is never replaced (raises 75).
void Save(const QString& dataFolder, const QStringList& tasks);
} // namespace TaskFiles
