#include "AutostartEntry.h"

#include "DesktopFolders.h"
#include "Trap.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"

#include <QFile>
#include <QFileInfo>

namespace {
const char* kModule = "AutostartEntry";

// What in the executable's name no entry can carry so that both the desktop's launcher and
// systemd's login start it: a line break would end the key and start a line of its own, other
// control characters and bytes that are no UTF-8 have no place in the entry, systemd's
// generator reads a backslash, "$" or "`" in a way the launcher does not, and a "%" written "%%"
// as the format asks stays "%%" for the launchers of openbox (pyxdg) and dex. "" when nothing.
QString unfitCharacter(const QString& executable)
{
    if (!executable.isValidUtf16() || executable.contains(QChar::ReplacementCharacter))
        return QStringLiteral("bytes that are no UTF-8 text");
    for (const QChar c : executable) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return QStringLiteral("a line break");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a control character");
        if (c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('%'))
            return QStringLiteral("the character \"%1\"").arg(c);
    }
    return {};
}
} // namespace

AutostartEntry::AutostartEntry(QString folder, QString executable)
    : folder_(std::move(folder)), executable_(std::move(executable))
{
}

QString AutostartEntry::FilePath() const
{
    return folder_ + QLatin1Char('/') + QLatin1String(kFileName);
}

bool AutostartEntry::Exists() const
{
    return !folder_.isEmpty() && QFileInfo::exists(FilePath());
}

bool AutostartEntry::NamesThisCopy() const
{
    constexpr qint64 kMostBytes = 64 * 1024;
    QFile file(FilePath());
    if (folder_.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray exec = "Exec=" + ExecValue(executable_).toUtf8();
    for (const QByteArray& line : file.read(kMostBytes).split('\n'))
        if (line == exec)
            return true;
    return false;
}

bool AutostartEntry::ShownOn(bool firstSetup) const
{
    return Exists() ? NamesThisCopy() : firstSetup;
}

QString AutostartEntry::StringValue(const QString& text)
{
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    // Blanks at the start of a value would be taken for the space around "=".
    if (value.startsWith(QLatin1Char(' ')))
        value.replace(0, 1, QStringLiteral("\\s"));
    return value;
}

QString AutostartEntry::ExecArgument(const QString& executable)
{
    // Inside the quotes `"`, `` ` ``, `$` and `\` take a backslash, and a field code's "%" is
    // written "%%"; the key's value is then a string, whose own escape doubles every backslash.
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return StringValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QString AutostartEntry::ExecValue(const QString& executable)
{
    // systemd runs the first word as the program file, and a program file whose name holds a
    // quote, or a "%" that it reads as "%%", is refused; "env" stands first then and is handed
    // the path as an argument, where both launchers read every one of these characters.
    const bool viaEnv = executable.contains(QLatin1Char('%')) || executable.contains(QLatin1Char('"')) ||
                        executable.contains(QLatin1Char('\''));
    return (viaEnv ? QStringLiteral("env ") : QString()) + ExecArgument(executable) +
           QStringLiteral(" --autostart");
}

QString AutostartEntry::Refusal() const
{
    const QString problem = unfitCharacter(executable_);
    if (problem.isEmpty())
        return {};
    // The name is shown on one line, whatever it holds.
    QString shown = executable_;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return QStringLiteral("Brevant cannot start at login from %1: its name holds %2. Move the program to a "
                          "folder whose name does not, then turn this on again.")
        .arg(shown, problem);
}

QString AutostartEntry::Text() const
{
    // TryExec lets the desktop pass over an entry whose program was removed since; StartupWMClass
    // matches the program's windows to it.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Brevant\n"
                          "Comment=Reminders and calendar in the notification area\n"
                          "Icon=example.kestrelon.Brevant\n"
                          "TryExec=") +
           StringValue(executable_) + QStringLiteral("\nExec=") + ExecValue(executable_) +
           QStringLiteral("\n"
                          "Terminal=false\n"
                          "StartupWMClass=Brevant\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

bool AutostartEntry::Apply(bool on) const
{
    if (folder_.isEmpty() || executable_.isEmpty())
        return false;
    if (on && !Refusal().isEmpty()) {
        Log().LogEvent(Refusal());
        return false;
    }
    bool done = false;
    Trap("Apply", kModule, [&] {
        if (!on) {
            // Another copy's entry is that copy's switch, not this one's.
            done = !QFileInfo::exists(FilePath()) || !NamesThisCopy() || QFile::remove(FilePath());
            if (!done)
                throw RuntimeError(rterr::PermissionDenied);
            return;
        }
        // Folders missing under the desktop's base folder are made owner-only, as the desktop expects.
        DesktopFolders::MakeUserFolder(folder_);
        WriteWholeFile(FilePath(), Text().toUtf8());
        done = true;
    });
    return done;
}
