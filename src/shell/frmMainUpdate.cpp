// The main window's side of the update check: when it runs, and the hand-over of a package to
// the external updater.
#include "UpdateHandOff.h"
#include "events/AppContext.h"
#include "foundation/Trap.h"
#include "foundation/UpdateSite.h"
#include "foundation/cSharedLogging.h"
#include "frmMain.h"
#include "modZov.h"
#include "net/fSHAREDUpdater.h"
#include "ui_services/modLangTemplate.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
const char* kModule = "frmMain";

QString versionFileAddress(const AppContext& ctx)
{
    return UpdateSite::Address(ctx.settings()) + QStringLiteral("/versions/Zov2_current.txt");
}

QString detailsAddress(const AppContext& ctx)
{
    return UpdateSite::Address(ctx.settings()) + QStringLiteral("/versions/Zov2_details.txt");
}
} // namespace

fSHAREDUpdater& frmMain::CreateUpdater()
{
    if (!Updater) {
        Updater = new fSHAREDUpdater(ctx_.settings(), ctx_.ProgramFolder, this);
        connect(Updater, &fSHAREDUpdater::InstallFile, this, &frmMain::Updater_InstallFile);
        connect(Updater, &fSHAREDUpdater::Status, this, &frmMain::Updater_Status);
        connect(Updater, &fSHAREDUpdater::Finished, this, &frmMain::Updater_Finished);
    }
    return *Updater;
}

void frmMain::CheckForUpdate(bool silent)
{
    Trap("CheckForUpdate", kModule, [&] { CreateUpdater(); });
    // The refresh ticks run on while the check waits for the site and for the user's answer: the
    // check reads and writes nothing that they use.
    Trap("CheckForUpdate", kModule, [&] {
        Updater->CheckForUpdate(silent, versionFileAddress(ctx_), detailsAddress(ctx_),
                                UpdateHandOff::PackageName(), QString());
    });
}

void frmMain::mnuCheckForUpdate_Click()
{
    CheckForUpdate(false);
}

void frmMain::TimerUpdate_Timer()
{
    TimerUpdate->stop();
    bool off = false;
    Trap("TimerUpdate_Timer", kModule, [&] { off = CreateUpdater().NoAutoCheck(); });
    if (off)
        return;
    // A record that cannot be read counts as due.
    bool due = true;
    Trap("TimerUpdate_Timer", kModule, [&] { due = Updater->DoCheckNow(); });
    if (due)
        CheckForUpdate(true);
}

void frmMain::Updater_InstallFile()
{
    Trap("Updater_InstallFile", kModule, [&] {
        const QList<QWidget*> windows = OpenWindows::All();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            (*it)->hide();
        hide();
    });
    Trap("Updater_InstallFile", kModule, [&] { QCoreApplication::processEvents(); });
    Trap("Updater_InstallFile", kModule, [&] { Updater->hide(); });
    Trap("Updater_InstallFile", kModule, [&] { UpdateHandOff::Run(ctx_.ProgramFolder, windowTitle()); });
    modZov::ShutDown(ctx_, modZov::Ending::ForUpdate);
}

void frmMain::Updater_Status(const QString&) {}

void frmMain::Updater_Finished() {}

void frmMain::ShowandCheck()
{
    Trap("ShowandCheck", kModule, [&] {
        CreateUpdater().ShowandCheck(versionFileAddress(ctx_), detailsAddress(ctx_),
                                     UpdateHandOff::PackageName(), QString());
    });
}
