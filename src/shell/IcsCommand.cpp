#include "IcsCommand.h"

#include "ical/ICalendarFiles.h"
#include "platform/HeldReports.h"
#include "platform/InstanceChannel.h"

#include <QFileInfo>
#include <cstdio>

namespace IcsCommand {

namespace {

const QString kExportWord = QStringLiteral("ICS-EXPORT ");
const QString kImportWord = QStringLiteral("ICS-IMPORT ");
// The running copy opens and reads the file, then reads its events, in children that may each
// take their whole time limit; a minute more covers the store's save after them.
const int kAnswerMs =
    int(std::chrono::milliseconds(ICalendarChild::Limits().Time + ICalendarChild::Limits().FileTime)
            .count()) +
    60000;

// An export to a slow share that still moves on is given up in time for its answer to reach the
// caller.
const std::chrono::milliseconds kExportMost = std::chrono::milliseconds(kAnswerMs) - std::chrono::seconds(30);

QByteArray Encoded(const ICalendarFiles::Outcome& outcome)
{
    return (outcome.Ok ? QByteArray("OK\n") : QByteArray("FAIL\n")) + outcome.Message.toUtf8() + '\n';
}

void Print(FILE* stream, const QByteArray& text)
{
    std::fputs(text.constData(), stream);
    if (!text.endsWith('\n'))
        std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

QString ChannelCommand(CommandLine::Action action, const QString& file)
{
    return (action == CommandLine::Action::ExportIcs ? kExportWord : kImportWord) +
           QFileInfo(file).absoluteFilePath();
}

QByteArray Answer(AppContext& context, const QString& command, bool& imported)
{
    imported = false;
    // The caller waits for the answer: what the work meets (a save that finds a peer's pipe on
    // the share) is shown once the answer is made, in a window of its own that nobody waits for.
    const HeldReports reports;
    if (command.startsWith(kExportWord))
        return Encoded(ICalendarFiles::Export(context, command.mid(kExportWord.size()), false,
                                              ChosenFile::kTimeToAnswer, kExportMost));
    if (!command.startsWith(kImportWord))
        return {};
    imported = true;
    return Encoded(ICalendarFiles::Import(context, command.mid(kImportWord.size())));
}

int PrintAnswer(const QByteArray& answer)
{
    if (answer.startsWith("OK\n")) {
        Print(stdout, answer.mid(3));
        return 0;
    }
    Print(stderr, answer.startsWith("FAIL\n")
                      ? answer.mid(5)
                      : QByteArray("Zov2: the running copy could not carry out the command."));
    return 1;
}

int HandOver(InstanceChannel& channel, CommandLine::Action action, const QString& file)
{
    if (channel.TryLock() || channel.TakesNoWrites())
        return -1;
    if (const QString fault = channel.LockFault(); !fault.isEmpty()) {
        Print(stderr, ("Zov2: cannot tell whether a copy runs on your events: its lock file " +
                       channel.LockPath() + ' ' + fault + "; nothing was changed.")
                          .toUtf8());
        return 1;
    }
    // The running copy may still be loading its events; it is asked while it holds the lock.
    std::optional<QByteArray> answer;
    const InstanceChannel::Reached reached = channel.Reach(
        [&] { return (answer = channel.Ask(ChannelCommand(action, file), kAnswerMs)).has_value(); },
        InstanceChannel::kStartingPatienceMs);
    if (reached == InstanceChannel::Reached::Answered)
        return PrintAnswer(*answer);
    if (reached == InstanceChannel::Reached::LockTaken)
        return -1; // the other copy ended meanwhile
    const QString holder = channel.Holder();
    Print(stderr, ("Zov2: a running copy" + (holder.isEmpty() ? QString() : " (" + holder + ")") +
                   " holds your events but did not answer within " +
                   QString::number(InstanceChannel::kStartingPatienceMs / 1000) +
                   " seconds; nothing was changed. Try again once it has "
                   "started, or once it has ended.")
                      .toUtf8());
    return 1;
}

int RunHere(AppContext& context, CommandLine::Action action, const QString& file)
{
    bool imported = false;
    return PrintAnswer(Answer(context, ChannelCommand(action, file), imported));
}

} // namespace IcsCommand
