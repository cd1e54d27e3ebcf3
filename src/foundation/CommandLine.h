// The programs' own command-line options, read before any window or file is touched.
#pragma once
#include <QString>
#include <QStringList>

namespace CommandLine {

enum class Action { Run, Version, Help, Unknown, ExportIcs, ImportIcs };

struct Parsed
{
    Action action = Action::Run;
    bool autostart = false; // started by the login entry
    QString unknown;        // the first argument not understood
    QString file;           // the iCalendar file of ExportIcs and ImportIcs
};

// Reads the arguments after the program name. `withAutostart` says whether "--autostart" is one of
// the program's options, and with it "--export-ics FILE" and "--import-ics FILE". The toolkit's own options
// ("-platform offscreen", "-session ID" from the session manager) pass untouched.
Parsed Parse(const QStringList& arguments, bool withAutostart);

// What "--version" prints: the program's name and version, one line.
QString VersionText(const QString& program);
// What "--help" prints: the usage and the options, a few lines.
QString HelpText(const QString& program, const QString& summary, bool withAutostart);

// Handles --version, --help and an unknown option for a program: prints to standard output or
// standard error and returns the exit status; -1 when the program is to run or to carry out an
// iCalendar command.
int Answer(const Parsed& parsed, const QString& program, const QString& summary, bool withAutostart);

} // namespace CommandLine
