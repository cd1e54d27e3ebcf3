/*
 * Reads the programs' own options and answers those that end the run. Parse walks the arguments
 * once and stops at the first one that settles the action; Answer turns that result into printed
 * text and an exit status through VersionText and HelpText. Options the toolkit reads itself are
 * recognised by name from two fixed lists and skipped, so they never count as unknown.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace CommandLine {
namespace {
// The toolkit's options that take a value, and those that stand alone.
const char* const kToolkitWithValue[] = {"platform",        "platformpluginpath",
                                         "platformtheme",   "plugin",
                                         "qwindowgeometry", "qwindowtitle",
                                         "qwindowicon",     "display",
                                         "style",           "stylesheet",
                                         "session",         "name",
                                         "title",           "visual"};
// These match by name alone, so "-sync" and "--sync=x" are both skipped.
const char* const kToolkitAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The name of a toolkit option without its dashes and any "=value", or "".
QString toolkitName(const QString& argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return {};
    // One or two leading dashes are dropped, so "-platform" and "--platform" give the same name.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.section(QLatin1Char('='), 0, 0);
}

bool listed(const QString& name, const auto& names)
{
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

void print(FILE* stream, const QString& text)
{
    // The text goes out in the locale's 8-bit encoding and is flushed at once, so it is not held
    // back in the buffer.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}
} // namespace

Parsed Parse(const QStringList& arguments, bool withAutostart)
{
    Parsed parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Version and help end the scan at once and later arguments are not checked, but an
        // unknown argument before them still returns first.
        if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
            parsed.action = Action::Version;
            return parsed;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            parsed.action = Action::Help;
            return parsed;
        }
        if (withAutostart && a == QLatin1String("--autostart")) {
            parsed.autostart = true;
            continue;
        }
        if (withAutostart && (a == QLatin1String("--export-ics") || a == QLatin1String("--import-ics"))) {
            // A missing or empty file name makes the option itself the unknown one, reported as
            // "--export-ics without a file". A later export or import option replaces the action
            // and the file of an earlier one.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                parsed.action = Action::Unknown;
                parsed.unknown = a + QStringLiteral(" without a file");
                return parsed;
            }
            parsed.action = a == QLatin1String("--export-ics") ? Action::ExportIcs : Action::ImportIcs;
            parsed.file = arguments[++i];
            continue;
        }
        const QString name = toolkitName(a);
        // A toolkit option with its value joined by "=" is one argument. Otherwise the value is
        // the next argument and is skipped unread, so "-platform offscreen" passes. A value option
        // given as the last argument falls through and counts as unknown.
        if (listed(name, kToolkitAlone) || (listed(name, kToolkitWithValue) && a.contains(QLatin1Char('='))))
            continue;
        if (listed(name, kToolkitWithValue) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        parsed.action = Action::Unknown;
        parsed.unknown = a;
        return parsed;
    }
    return parsed;
}

QString VersionText(const QString& program)
{
    return program +
           QStringLiteral(" %1.%2.%3\n").arg(ZOV_VERSION_MAJOR).arg(ZOV_VERSION_MINOR).arg(ZOV_VERSION_PATCH);
}

QString HelpText(const QString& program, const QString& summary, bool withAutostart)
{
    struct Option
    {
        const char* name;
        const char* description;
    };
    std::vector<Option> options;
    if (withAutostart)
        options = {{"--autostart", "start in the notification area only, as at login"},
                   {"--export-ics FILE", "write your events to an iCalendar file and end"},
                   {"--import-ics FILE", "add the events of an iCalendar file and end"}};
    options.push_back({"--help", "show this text and end"});
    options.push_back({"--version", "show the version and end"});
    // The descriptions start in one column, two blanks past the longest option.
    qsizetype width = 0;
    for (const Option& o : options)
        width = std::max(width, qsizetype(std::strlen(o.name)));
    QString text = QStringLiteral("Usage: %1 [option]\n%2\n\nOptions:\n").arg(program, summary);
    for (const Option& o : options)
        text += QStringLiteral("  ") + QString::fromLatin1(o.name).leftJustified(width + 2) +
                QString::fromLatin1(o.description) + QLatin1Char('\n');
    return text;
}

int Answer(const Parsed& parsed, const QString& program, const QString& summary, bool withAutostart)
{
    switch (parsed.action) {
    case Action::Run:
    case Action::ExportIcs:
    case Action::ImportIcs:
        // -1 is not an exit status; it tells the caller to go on.
        return -1;
    case Action::Version:
        print(stdout, VersionText(program));
        return 0;
    case Action::Help:
        print(stdout, HelpText(program, summary, withAutostart));
        return 0;
    case Action::Unknown:
        print(stderr,
              QStringLiteral("%1: unknown option \"%2\"\nTry \"%1 --help\".\n").arg(program, parsed.unknown));
        return 2;
    }
    return -1;
}

} // namespace CommandLine
