/*
 * Finds the program's help index, or opens any named help file, through the WWW helper, and shows
 * a message box naming the path when the file is absent. Each opener runs inside Trap under the
 * module name "cHelp". HelpFilePath picks its folder in order: the resources folder, then the
 * log's program folder, then the program's own folder.
 */
#include "cSharedHelp.h"

#include "ProgramFolder.h"
#include "Trap.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"
#include "cSharedWWW.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
const char* kModule = "cHelp";

void reportMissing(const QString& path)
{
    Prompter::Instance().MsgBox(QStringLiteral("Cannot find help file ") + path, Prompter::Buttons::OK,
                                Prompter::Icon::None, Prompter::DefaultCaption());
}
} // namespace

cSharedHelp& Help()
{
    static cSharedHelp instance;
    return instance;
}

QString cSharedHelp::HelpFilePath()
{
    // Among the program's resources, never relative to the current folder.
    QString folder = ProgramFolder::Resources();
    // Each fallback is tried only when the choice before it gave an empty folder.
    if (folder.isEmpty())
        folder = Log().programFolder();
    // With no QCoreApplication, the executable's canonical path is cut at its last "/", which
    // leaves its folder.
    if (folder.isEmpty())
        folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                              : QFileInfo(QStringLiteral("/proc/self/exe"))
                                                    .canonicalFilePath()
                                                    .section(QLatin1Char('/'), 0, -2);
    return Files().AddSlashIfMissing(folder) + QStringLiteral("Help/Index.htm");
}

// The topic argument is ignored, so every call opens the index.
void cSharedHelp::ShowHelp(QWidget* hWnd, const QString&)
{
    Trap("ShowHelp", kModule, [&] {
        const QString path = HelpFilePath();
        if (Files().FileExists(path))
            WWW().WebSiteVisit(hWnd, path);
        else
            reportMissing(path);
    });
}

void cSharedHelp::ShowHelpFile(const QString& Helpfile)
{
    Trap("ShowHelpFile", kModule, [&] {
        // OpenOrTell gets the file's own folder as its second argument.
        if (Files().FileExists(Helpfile))
            WWW().OpenOrTell(Helpfile, Files().ExtractPath(Helpfile));
        else
            reportMissing(Helpfile);
    });
}
