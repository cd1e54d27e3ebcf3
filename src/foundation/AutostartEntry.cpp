#include "AutostartEntry.h"

#include "DesktopFolders.h"
#include "Trap.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"

#include <QFile>
#include <QFileInfo>

namespace {
const char* kModule = "AutostartEntry";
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

bool AutostartEntry::ShownOn(bool firstSetup) const
{
    return firstSetup || Exists();
}

QString AutostartEntry::ExecArgument(const QString& executable)
{
    // Inside the quotes `"`, `` ` ``, `$` and `\` take a backslash; the key's value is then a
    // string, whose own escape doubles every backslash. A field code's "%" is written "%%".
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\");
        if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString AutostartEntry::Text() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Brevant\n"
                          "Comment=Reminders and calendar in the notification area\n"
                          "Icon=example.kestrelon.Brevant\n"
                          "Exec=") +
           ExecArgument(executable_) +
           QStringLiteral(" --autostart\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

bool AutostartEntry::Apply(bool on) const
{
    if (folder_.isEmpty() || executable_.isEmpty())
        return false;
    bool done = false;
    Trap("Apply", kModule, [&] {
        if (!on) {
            done = !QFileInfo::exists(FilePath()) || QFile::remove(FilePath());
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
