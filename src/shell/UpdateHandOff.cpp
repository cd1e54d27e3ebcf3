/*
 * Prepares and starts the update hand-over. Run writes "updater.ini" in the program folder with
 * the package name, then starts "Updater.exe" from that folder with the program folder passed
 * along to the start. It returns true only when the start succeeded. A missing updater or a failed
 * start shows a box telling the user to run the package by hand, and a failed start is also
 * logged.
 */
#include "UpdateHandOff.h"

#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QStringList>

namespace UpdateHandOff {

bool Run(const QString& programFolder, const QString& caption)
{
    const QString folder = Files().AddSlashIfMissing(programFolder);
    // A failed write is logged by the file service; the hand-over goes on.
    Files().WriteTextFile(folder + QStringLiteral("updater.ini"), PackageName());
    const QString updater = folder + QStringLiteral("Updater.exe");
    const QString manually =
        QStringLiteral("Please exit Zov and run ") + folder + PackageName() + QStringLiteral(" manually.");
    // Checked before starting, so a missing updater gets its own message and no log entry.
    if (!Files().FileExists(updater)) {
        Prompter::Instance().MsgBox(QStringLiteral("Updater.exe not found.") + QLatin1Char('\r') + manually,
                                    Prompter::Buttons::OK, Prompter::Icon::None, QStringLiteral("Zov2"));
        return false;
    }
    // The caption is split at spaces with empty parts dropped, so "a  b" gives the two arguments
    // "a" and "b", and an empty caption gives none.
    if (Shell::Instance().StartProgram(updater, caption.split(QLatin1Char(' '), Qt::SkipEmptyParts),
                                       programFolder))
        return true;
    Log().AddAction(QStringLiteral("Could not start ") + updater, QStringLiteral("Updater_InstallFile"),
                    QStringLiteral("frmMain"));
    // The user is told, or the program would end without a word.
    Prompter::Instance().MsgBox(QStringLiteral("Updater.exe could not be started.") + QLatin1Char('\r') +
                                    manually,
                                Prompter::Buttons::OK, Prompter::Icon::Exclamation, QStringLiteral("Zov2"));
    return false;
}

} // namespace UpdateHandOff
