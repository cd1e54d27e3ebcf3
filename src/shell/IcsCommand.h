#pragma once
#include "foundation/CommandLine.h"

#include <QByteArray>
#include <QString>

class AppContext;
class InstanceChannel;

// "--export-ics FILE" and "--import-ics FILE": carried out on the user's files, or handed to the
// running copy through the single-instance channel so that its stores are not written behind its
// back.
namespace IcsCommand {

// The channel command for an action on a file (taken as an absolute path).
QString ChannelCommand(CommandLine::Action action, const QString& file);

// The running copy's answer to a channel command: "OK" or "FAIL", a line end and the closing
// message; "" when the command is no iCalendar command. `imported` is set when events may
// have been added. Asks the user nothing: what the work has to report is shown once it is done,
// in windows nobody waits for.
QByteArray Answer(AppContext& context, const QString& command, bool& imported);

// Prints an answer: the message on standard output (OK) or standard error (FAIL, or an answer
// of no known form); gives the exit status.
int PrintAnswer(const QByteArray& answer);

// Hands the command to the running copy: the exit status, or -1 when no copy holds the lock
// (then the lock is held by this process and the caller works on the files itself).
int HandOver(InstanceChannel& channel, CommandLine::Action action, const QString& file);

// Carries out the command on a context whose stores are loaded; gives the exit status.
int RunHere(AppContext& context, CommandLine::Action action, const QString& file);

} // namespace IcsCommand
