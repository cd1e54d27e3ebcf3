#include "modZov.h"

#include "foundation/ReportWindow.h"
#include "platform/DesktopPlatform.h"

#include "IcsCommand.h"
#include "ProgramIcon.h"
#include "ProgramMenuEntry.h"
#include "RecordFileTakeOver.h"
#include "events/AppContext.h"
#include "events/ReminderNotices.h"
#include "events/ShareCalls.h"
#include "events/ShareWorker.h"
#include "events/SharedFolderFile.h"
#include "events/SharedUserList.h"
#include "events/UnsavedChanges.h"
#include "events/UserListChangeRecord.h"
#include "events/clsDB2.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "events/modZovSubs.h"
#include "foundation/CommandLine.h"
#include "foundation/DesktopFolders.h"
#include "foundation/ProgramFolder.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "frmMain.h"
#include "frmOptions.h"
#include "frmRunner.h"
#include "frmSplash.h"
#include "modBackupZov.h"
#include "modInstance.h"
#include "platform/DesktopNotifications.h"
#include "platform/DialogOwner.h"
#include "platform/HeldReports.h"
#include "platform/InstanceChannel.h"
#include "platform/Prompter.h"
#include "platform/RunModal.h"
#include "platform/StopSignals.h"
#include "runtime/HeapRoom.h"
#include "ui_services/modLangTemplate.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QScopeGuard>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace modZov {
namespace {
const char* kModule = "modZov";
QPointer<frmMain> mainWindow;
bool shuttingDown = false;
// The prompts answered unattended before the shut-down's own steps began.
int toldBeforeShutDown = 0;
// True while the first-time setup runs: a program stopped then has no settings of its own to keep.
bool firstSetup = false;
// The running copy's channel and the lock of a data folder apart from the user's folder, let go of
// just before the process ends.
std::atomic<InstanceChannel*> heldChannel = nullptr;
std::atomic<DataFolderLock*> heldDataLock = nullptr;

QString ownerSetting(AppContext& ctx)
{
    try {
        return CStr(ctx.settings().sGet(QStringLiteral("Owner"), QStringLiteral("Not Set")));
    } catch (const RuntimeError&) {
        return QStringLiteral("Not Set");
    }
}

void pump()
{
    QCoreApplication::processEvents();
}

// A file's path with ".dat" in place of its extension.
QString datPath(const QString& xmlPath)
{
    return Files().FileWithoutExt(xmlPath) + QStringLiteral(".dat");
}

// Reads a record file and writes it as an event file; false when the event file was not written.
// `neverDue` gets the repeating events taken over that never fall due.
bool convert(AppContext& ctx, const QString& dat, const QString& xml, bool events,
             QStringList* neverDue = nullptr)
{
    clsDB2 reader(ctx);
    if (events)
        reader.IsEventsDB = true;
    else
        reader.IsExpiredDB = true;
    reader.LoadDB(dat, false, false);
    // The converter writes every user's shared events to "Shared.dat" beside the events; this
    // user's come along, and each other user converts their own.
    const QString shared = Files().AddSlashIfMissing(ctx.DataFolder()) + QStringLiteral("Shared.dat");
    if (events && Files().FileExists(shared))
        reader.AddOwnSharedEvents(shared);
    if (neverDue)
        *neverDue = RecordFileTakeOver::NeverDue(reader.AllEvents, modTypes::Today().DayNumber());
    return reader.ExportToXML(xml);
}

// SIGTERM, SIGINT and SIGHUP end the program the orderly way, from the event loop, asking nobody.
void watchSignals(QObject* owner, AppContext& ctx)
{
    StopSignals::Watch(owner, [&ctx](int signal) {
        Log().LogEvent(QStringLiteral("Shutting down on ") + StopSignals::Name(signal));
        ShutDown(ctx, Ending::Unattended);
    });
}

void step(const std::function<void()>& body)
{
    Trap("Main", kModule, body);
}

// Whether the local events are to be taken over from "Events.dat", judged after the local store
// was loaded from "Events.xml".
bool takeOverDue(AppContext& ctx)
{
    const QString dat = datPath(ctx.LocalEventsFile);
    RecordFileTakeOver::Facts facts;
    facts.datExists = Files().FileExists(dat);
    facts.xmlExists = Files().FileExists(ctx.LocalEventsFile);
    facts.xmlEvents = ctx.LocalEvents->RecordCount();
    facts.xmlDamaged = ctx.LocalEvents->Damaged();
    facts.datModified = QFileInfo(dat).lastModified();
    facts.xmlModified = QFileInfo(ctx.LocalEventsFile).lastModified();
    return RecordFileTakeOver::Due(facts);
}

// What the one-time take-over of the ".dat" files did at this start.
struct TakeOver
{
    bool ran = false;
    bool eventsDone = false;
    bool expiredDone = false;
    QStringList neverDue; // repeating events whose rule gives no date
};

// The events of the older ".dat" files, converted once to the XML files beside them. An existing
// "Expired.xml" is the user's and is never replaced.
TakeOver convertOlderEvents(AppContext& ctx, const QString& expiredFile)
{
    TakeOver done;
    done.ran = true;
    cSHAREDSubs subs;
    subs.BusyMouse();
    done.eventsDone = convert(ctx, datPath(ctx.LocalEventsFile), ctx.LocalEventsFile, true, &done.neverDue);
    done.expiredDone = done.eventsDone && (Files().FileExists(expiredFile) ||
                                           convert(ctx, datPath(expiredFile), expiredFile, false));
    subs.NormalMouse();
    return done;
}

// Tells the user what the take-over did. Each file is written whole or not at all, and one still
// missing (or an empty "Events.xml" older than its ".dat" file) is converted at the next start.
void tellTakeOver(AppContext& ctx, const QString& expiredFile, const TakeOver& done)
{
    if (!done.ran)
        return;
    if (!done.eventsDone || !done.expiredDone) {
        Log().LogEvent(QStringLiteral("Conversion of ") +
                       datPath(done.eventsDone ? expiredFile : ctx.LocalEventsFile) +
                       QStringLiteral(" failed"));
        Prompter::Instance().MsgBox(QStringLiteral("Your Zov2 database could not be converted to the new XML "
                                                   "format. It will be tried again at the next start."),
                                    Prompter::Buttons::OK, Prompter::Icon::Exclamation);
        return;
    }
    for (const QString& desc : done.neverDue)
        Log().LogEvent(QStringLiteral("Taken over, never falls due: ") + desc);
    Prompter::Instance().MsgBox(RecordFileTakeOver::DoneMessage(done.neverDue));
}

// An older expired file left alone by an earlier conversion of the events.
void convertOlderExpired(AppContext& ctx, const QString& expiredFile)
{
    if (Files().FileExists(expiredFile) || !Files().FileExists(datPath(expiredFile)))
        return;
    cSHAREDSubs subs;
    subs.BusyMouse();
    convert(ctx, datPath(expiredFile), expiredFile, false);
    subs.NormalMouse();
}

// Asks for the settings until the user gives an owner; ends the program when the user cancels.
void firstTimeSetup(AppContext& ctx, frmSplash* splash)
{
    firstSetup = true;
    while (ownerSetting(ctx) == QLatin1String("Not Set")) {
        Log().LogEvent(QStringLiteral("Reminder options not set. First time setup."));
        Prompter::Instance().MsgBox(
            QStringLiteral("Reminder options not set. Please type in requested information."));
        bool aborted = true;
        {
            frmOptions options(ctx);
            RunModal(options);
            aborted = options.Abort;
        }
        if (aborted) {
            delete splash;
            ShutDown(ctx);
        }
    }
    firstSetup = false;
}

// A data folder that is not the user's own gives way to the user's folder for this run; the setting
// stays, so the events come back from it once the user has made it theirs.
void tellDataPathRefused(AppContext& ctx)
{
    const QString why = ctx.DataPathRefusal();
    if (why.isEmpty())
        return;
    const QString folder = CStr(ctx.settings().sGet(QStringLiteral("DataPath")));
    Log().LogEvent(QStringLiteral("Not using the data folder ") + folder + QStringLiteral(": it ") + why);
    Prompter::Instance().MsgBox(
        QStringLiteral("Zov2 does not load events from the data folder ") + folder + QStringLiteral(": it ") +
            why +
            QStringLiteral(". Until it is a folder of your own that only you can write to, your events "
                           "are kept in ") +
            ctx.ProgramFolder + QStringLiteral("."),
        Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}

// Names the event files, makes the three stores and loads the local and expired events (after
// converting older files once). Gives what the take-over did, for the message after the backup.
// The file names of the three stores and the stores themselves, still empty.
void nameStores(AppContext& ctx, QString& expiredFile)
{
    step([&] { ctx.KeepSharedState(); });
    step([&] {
        ctx.SharedFileName = QStringLiteral("Shared_") + ctx.Owner() + QStringLiteral(".xml");
        Log().LogEvent(QStringLiteral("Shared DB file: ") + ctx.SharedFileName);
    });
    // A run that ended while it wrote the shared file may have left its new copy there. On the
    // share's worker, so that a share that hangs holds neither the start nor the window, and only
    // in a folder the outage's judgement takes for the share; the load then tells of one that is not.
    step([&] {
        auto removed = std::make_shared<QStringList>();
        const auto logRemoved = [removed] { SharedFolderFile::LogRemovedLeftovers(*removed); };
        const auto remove = [removed, folder = ctx.SharedFolder(), name = ctx.SharedFileName,
                             owner = ctx.Owner(), state = ctx.SharedState] {
            if (state.Judge(folder, SharedFolderState::LookAt(folder, owner)) ==
                SharedFolderState::Reach::Reachable)
                *removed = SharedFolderFile::RemoveLeftoversQuietly(folder, name);
        };
        if (ctx.ShareIO().Run(remove, logRemoved) == ShareWorker::Answer::InTime)
            logRemoved();
    });
    step([&] { tellDataPathRefused(ctx); });
    step([&] {
        const QString data = Files().AddSlashIfMissing(ctx.DataFolder());
        ctx.LocalEventsFile = AppContext::EventFileIn(data);
        expiredFile = data + QStringLiteral("Expired.xml");
        Log().LogEvent(QStringLiteral("DB file: ") + ctx.LocalEventsFile);
        Log().LogEvent(QStringLiteral("Expired DB file: ") + expiredFile);
    });
    step([&] {
        ctx.LocalEvents = std::make_unique<clsDbXml>(ctx);
        ctx.SharedEvents = std::make_unique<clsDbXml>(ctx);
        ctx.ExpiredEvents = std::make_unique<clsDbXml>(ctx);
        // Marked now: the take-over below may publish the user's shared events through it.
        ctx.SharedEvents->IsSharedDB = true;
    });
}

TakeOver loadEventStores(AppContext& ctx, frmSplash* splash, QString& expiredFile)
{
    nameStores(ctx, expiredFile);
    step([&] {
        splash->setStatus(QStringLiteral("Loading local events"));
        pump();
    });
    step([&] {
        ctx.LocalEvents->IsEventsDB = true;
        ctx.LocalEvents->LoadDB(ctx.LocalEventsFile, false, false);
    });
    step([&] { UnsavedChanges::TakeIn(ctx, *ctx.LocalEvents); });
    // Whether "Events.xml" may be replaced is known once it has been read.
    TakeOver takeOver;
    step([&] {
        if (takeOverDue(ctx))
            takeOver = convertOlderEvents(ctx, expiredFile);
    });
    step([&] {
        if (takeOver.eventsDone)
            ctx.LocalEvents->LoadDB(ctx.LocalEventsFile, false, false);
    });
    // The shared events taken over are published at once, not at the user's next change.
    step([&] {
        if (takeOver.eventsDone)
            modZovSubs::CopyToShared(ctx);
    });
    step([&] { Log().LogEvent(QStringLiteral("Local events loaded")); });
    step([&] { convertOlderExpired(ctx, expiredFile); });
    step([&] {
        splash->setStatus(QStringLiteral("Loading expired events"));
        pump();
        ctx.ExpiredEvents->IsExpiredDB = true;
        ctx.ExpiredEvents->LoadDB(expiredFile, false, false);
        Log().LogEvent(QStringLiteral("Expired events loaded"));
    });
    step([&] { UnsavedChanges::TakeIn(ctx, *ctx.ExpiredEvents); });
    return takeOver;
}

// The automatic backup of the data at start-up, unless the user turned it off. The files are
// taken as they are now, before the reminder pass; the main window does not wait for the archive.
void autoBackup(AppContext& ctx)
{
    if (!ctx.Flag(QStringLiteral("NoAutoBackups"), false)) {
        modBackupZov::StartBackupDataToZip(ctx, QStringLiteral("Autobackup"), [&ctx](bool written) {
            if (written)
                Log().LogEvent(QStringLiteral("Data automatically zipped to Autobackups folder in ") +
                               ctx.ProgramFolder);
        });
    } else {
        Log().LogEvent(QStringLiteral("Autobackups disabled"));
    }
}

// The two folders and the login start for this executable, found once and passed on.
void findFolders(AppContext& ctx)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const DesktopFolders::Places places = DesktopFolders::Find(QCoreApplication::applicationDirPath(), env);
    ctx.SetProgramFolder(places.User);
    ctx.SetResourceFolder(places.Resources);
    ctx.Executable = QCoreApplication::applicationFilePath();
    ctx.AutostartFolder = DesktopFolders::ConfigHome(env) + QStringLiteral("/autostart");
    ProgramFolder::Set(ctx.ProgramFolder);
    ProgramFolder::SetResources(ctx.ResourceFolder);
    // Set before anything can log, so that no line ever goes beside the executable.
    Log().setProgramFolder(ctx.ProgramFolder);
}

// A copy that no package installed gets its menu entry and icon in the user's data folder, so that
// task bars and notifications show its name and bell, and a menu entry starts it again.
void writeMenuEntry(const AppContext& ctx)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString dirs = env.value(QStringLiteral("XDG_DATA_DIRS"));
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    const QString dataHome = DesktopFolders::DataHome(env);
    ProgramMenuEntry::Write(dataHome, dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts), ctx.Executable,
                            QApplication::windowIcon());
    // Notification servers that look only in the installed themes are handed the file itself.
    if (QFileInfo::exists(ProgramMenuEntry::IconFile(dataHome)))
        ReminderNotices::UseIcon(ProgramMenuEntry::IconFile(dataHome));
}

// Why the program cannot run at all, told on stderr and in a message; the exit status.
int refuseToStart(const QString& message)
{
    std::fprintf(stderr, "Zov2: %s\n", qPrintable(message));
    Prompter::Instance().MsgBox(message, Prompter::Buttons::OK, Prompter::Icon::Critical);
    return 1;
}

// A user's folder that is not the user's own is not used: another account could have put events
// there that run a file. The log lies in that folder, so the reason goes to stderr and the user.
int refuseUserFolder(const QString& folder, const QString& reason)
{
    const QString message = QStringLiteral("Zov2 keeps your settings and events in the folder ") + folder +
                            QStringLiteral(", but that folder ") + reason +
                            QStringLiteral(", so Zov2 does not use it and ends. Make it a folder of your own "
                                           "that only you can write to, and start Zov2 again.");
    return refuseToStart(message);
}

// A settings file that is there but cannot be read is not taken for a missing one: running on the
// defaults would bring first-time setup and then write the defaults over the user's settings.
int refuseSettingsFile(const QString& file, const QString& why)
{
    const QString message = QStringLiteral("Zov2 could not read your settings file ") + file +
                            QStringLiteral(" (") + why +
                            QStringLiteral("), so Zov2 leaves it as it is and ends. Make it a file you can "
                                           "read, or move it aside to start with new settings, and start "
                                           "Zov2 again.");
    Log().LogEvent(message);
    return refuseToStart(message);
}

// The data folder's lock, taken once the settings name the folder. -1 when this copy goes on;
// otherwise the exit status, the user told and nothing written there.
int lockDataFolder(AppContext& ctx, DataFolderLock& lock)
{
    const QString refused = lock.Take(ctx.DataFolder(), ctx.ProgramFolder);
    if (refused.isEmpty())
        return -1;
    const QString message = refused + QStringLiteral(" This copy ends without changing anything.");
    Log().LogEvent(message);
    return refuseToStart(message);
}

// Hands this start's command to the running copy, or takes the lock for this copy: the exit status
// when this copy ends, else -1. Until this copy holds the lock, the log is the running copy's file
// and takes nothing of it; a user's folder that takes no writes has no lock, and no copy can write
// there.
int handOverOrHold(InstanceChannel& channel, const std::function<int()>& handOver)
{
    Log().setNOLOGGING(true);
    if (const int handed = handOver(); handed >= 0)
        return handed;
    Log().setNOLOGGING(false);
    if (channel.TakesNoWrites())
        Log().LogEvent(QStringLiteral("The folder ") + QFileInfo(channel.LockPath()).path() +
                       QStringLiteral(" takes no writes, so Zov2 uses it without its lock"));
    return -1;
}

// "--export-ics" and "--import-ics": no window, no display; the running copy does the work when
// there is one.
int runIcsCommand(const CommandLine::Parsed& options)
{
    static AppContext ctx;
    findFolders(ctx);
    // The lock lives in the user's folder, so the folder is checked before anything is asked of it,
    // and the log, a file of a running copy, takes nothing until this copy holds the lock.
    if (const QString why = DesktopFolders::MakeUserFolder(ctx.ProgramFolder); !why.isEmpty())
        return refuseUserFolder(ctx.ProgramFolder, why);
    InstanceChannel channel(ctx.ProgramFolder);
    if (const int handed = handOverOrHold(
            channel, [&] { return IcsCommand::HandOver(channel, options.action, options.file); });
        handed >= 0)
        return handed;
    if (!ctx.settings().LoadSettings(ctx.SettingsFilePath))
        return refuseSettingsFile(ctx.SettingsFilePath, ctx.settings().LoadFailure());
    DataFolderLock dataLock;
    if (const int refused = lockDataFolder(ctx, dataLock); refused >= 0)
        return refused;
    ctx.CategoryTable = std::make_unique<clsLayers>(ctx.SettingsFilePath, ctx.settings());
    ctx.CategoryTable->LoadLayers();
    QString expiredFile;
    nameStores(ctx, expiredFile);
    ctx.LocalEvents->IsEventsDB = true;
    ctx.LocalEvents->LoadDB(ctx.LocalEventsFile, false, false);
    UnsavedChanges::TakeIn(ctx, *ctx.LocalEvents);
    return IcsCommand::RunHere(ctx, options.action, options.file);
}

// A process that a thread stuck on a hung share keeps alive after its end holds neither the lock
// nor the socket, so a new start runs as a full copy. System calls only: the watchdog runs it too.
void releaseInstance() noexcept
{
    // A helper held in a share's wait is killed with the program, never left working on its own.
    ShareCalls::KillAll();
    if (InstanceChannel* lock = heldChannel.load())
        lock->Release();
    if (DataFolderLock* lock = heldDataLock.load())
        lock->Release();
}

void quietly(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
    }
}

// From here on nobody is asked: prompts go to the log, and so does what the start-up held for
// later; the watchdog runs, and a further signal ends the process at once.
void endUnattended()
{
    StopSignals::ShutDownBegun();
    StopSignals::StartWatchdog();
    Prompter::SetUnattended(true, [](const QString& line) { Log().LogEvent(line); });
    HeldReports::ReleaseAll();
    toldBeforeShutDown = Prompter::UnattendedAnswers();
}

// Every window but the main window and its runner, the most recently opened first.
void closeOtherWindows()
{
    // A window's close may let messages run and delete another window of the list (a reminder's
    // deferred delete), so each is held by a guarded pointer.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.append(w);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* w = it->data();
        if (!w || w == mainWindow.data() || (mainWindow && w == static_cast<QWidget*>(mainWindow->Runner)))
            continue;
        w->close();
    }
}

// Writes the settings back at the end; false when the file was not written.
bool saveSettings(AppContext& ctx)
{
    // A setup left before its first Save leaves no settings file behind; one that was there is
    // written back as it was loaded.
    if (ctx.SettingsFilePath.isEmpty() || (firstSetup && !Files().FileExists(ctx.SettingsFilePath)))
        return true;
    if (ctx.settings().SaveSettings(ctx.SettingsFilePath))
        return true;
    Log().LogEvent(QStringLiteral("The settings were not written to ") + ctx.SettingsFilePath +
                   QLatin1Char('.'));
    return false;
}
// Changes that a failed save left in the stores are written once more, or kept beside for the next
// start, and the user hears where. False when the user would rather keep the program running than
// lose changes that could be kept nowhere.
bool keepUnsavedChanges(AppContext& ctx, Ending how)
{
    UnsavedChanges::AtTheEnd unsaved;
    quietly([&] { unsaved = UnsavedChanges::SaveAtTheEnd(ctx); });
    if (unsaved.message.isEmpty())
        return true;
    if (!unsaved.lost || how != Ending::ByUser || Prompter::Unattended()) {
        Prompter::Instance().MsgBox(unsaved.message, Prompter::Buttons::OK, Prompter::Icon::Exclamation);
        return true;
    }
    return Prompter::Instance().MsgBox(
               unsaved.message + QStringLiteral("\r\nIf Zov2 ends now, these changes are lost. Free "
                                                "some room or mend the folder, or keep Zov2 running: "
                                                "it tries again in a while. End Zov2 anyway?"),
               Prompter::Buttons::YesNo, Prompter::Icon::Exclamation) == Prompter::Result::Yes;
}
// A change to the user list that waits is tried once more; one the list still does not take is
// named, so that the user can make it again once the folder is back.
void keepWaitingUserList(AppContext& ctx)
{
    if (!ctx.UserListWaiting)
        return;
    modZovSubs::WriteWaitingUserList(ctx);
    if (!ctx.UserListWaiting)
        return;
    const modZovSubs::UserListChange& change = *ctx.UserListWaiting;
    const QString what =
        QStringLiteral("Your change to the user list ") + change.listFile + QStringLiteral(" (") +
        modZovSubs::DescribeUserListChange(change) +
        QStringLiteral(") could not be made before Zov2 ended: the shared folder did not take it. ");
    if (UserListChangeRecord::Keep(ctx.UserListChangeFile(), ctx.UserListWaiting))
        Prompter::Instance().MsgBox(what + QStringLiteral("Zov2 keeps it and makes it once it reaches the "
                                                          "folder again."),
                                    Prompter::Buttons::OK, Prompter::Icon::Information);
    else
        Prompter::Instance().MsgBox(what + QStringLiteral("Make it again in the settings once the folder "
                                                          "can be reached."),
                                    Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}

// The user's shared changes that wait for the shared folder are tried once more, bounded by the
// share's time limit; those that still wait stay with the events and go out in a later run.
void keepWaitingSharedChanges(AppContext& ctx)
{
    keepWaitingUserList(ctx);
    if (modZovSubs::WriteWaitingSharedAtEnd(ctx))
        return;
    Prompter::Instance().MsgBox(
        QStringLiteral("Your shared events could not be written to the shared folder ") + ctx.SharedFolder() +
            QStringLiteral(". They are kept with your events, and Zov2 writes them there "
                           "once it reaches the folder again."),
        Prompter::Buttons::OK, Prompter::Icon::Information);
}
// The shared folder's system calls go to a helper process beside the program, which the end
// kills, whatever the share does. Without one the program makes them itself, and says so.
void useShareHelper(const QString& executable)
{
    const QString program = QFileInfo(executable).absolutePath() + QStringLiteral("/Zov2-share");
    ShareCalls::UseHelper(program, [](const QString& why) {
        const QString text =
            QStringLiteral("Zov2 could not start its helper for the shared folder (") + why +
            QStringLiteral("). Zov2 reads and writes the shared folder itself; if the "
                           "shared folder stops answering, Zov2 may not end until it answers.");
        Log().LogEvent(text);
        // Told from the event loop: the worker that met it is in the middle of its start.
        QMetaObject::invokeMethod(
            qApp,
            [text] {
                Trap("useShareHelper", kModule,
                     [&] { Prompter::Instance().Report(text, Prompter::Icon::Exclamation); });
            },
            Qt::QueuedConnection);
    });
}

// The ends that come from outside: a signal, the watchdog, the desktop session's end.
void watchTheEnds(QApplication& app, AppContext& ctx)
{
    StopSignals::BeforeWatchdogEnd(releaseInstance);
    watchSignals(&app, ctx);
    // A desktop without a notification service says so once; the pop-ups carry the reminders.
    QObject::connect(&DesktopNotifications::Instance(), &DesktopNotifications::Unavailable,
                     [](const QString& why) { Log().LogEvent(why); });
    // The desktop session's end saves like Quit does, but nobody is there to answer.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [&ctx](QSessionManager&) {
        Log().LogEvent(QStringLiteral("Shutting down at the end of the desktop session"));
        ShutDown(ctx, Ending::Unattended);
    });
}

// A later "--export-ics" or "--import-ics" is carried out here, on the stores in memory.
void answerIcsCommands(InstanceChannel& channel, AppContext& ctx)
{
    channel.SetAnswerer([&ctx](const QString& command) {
        if (const QByteArray login = modInstance::AnswerLogin(command); !login.isEmpty())
            return login;
        bool imported = false;
        const QByteArray answer = IcsCommand::Answer(ctx, command, imported);
        if (imported && mainWindow)
            mainWindow->RefreshEvents();
        return answer;
    });
}
} // namespace

frmMain* MainWindow()
{
    return mainWindow.data();
}

int Main(int argc, char** argv)
{
    // Answered before any window, folder or file is touched, and without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Parsed options = CommandLine::Parse(arguments, true);
    const int answered = CommandLine::Answer(
        options, QStringLiteral("Zov2"),
        QStringLiteral("Brevant: reminders and calendar in the notification area."), true);
    if (answered >= 0)
        return answered;
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    StartWithHugePageHeap(
        argv, AppContext::EventFileBytesAt(DesktopFolders::Find(QFileInfo(executable).absolutePath(),
                                                                QProcessEnvironment::systemEnvironment())
                                               .User));
    if (options.action == CommandLine::Action::ExportIcs ||
        options.action == CommandLine::Action::ImportIcs) {
        QCoreApplication app(argc, argv);
        return runIcsCommand(options);
    }

    SettleHeap();
    QApplication app(argc, argv);
    // One name for the windows, the tray item and the menu entry, set before the first window:
    // docks and task bars match windows to the entry by its ID (Wayland's app_id) and by the
    // X11 window class, which Qt takes from the application's name. The display name follows
    // the application's name; set apart, Qt would add it to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Brevant"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.kestrelon.Brevant"));
    UseDesktopPlatform();
    UseReportWindow();
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(ProgramIcon());
    // Every window from here on is known to the language template tools, in creation order.
    OpenWindows::Track();
    // The one context the program runs on: made and filled here, passed on by reference, and
    // kept until the process ends.
    static AppContext ctx;
    ctx.StartedAtLogin = options.autostart;
    findFolders(ctx);
    // Nothing is read from the folder or written to it, the log included, before it passes.
    if (const QString why = DesktopFolders::MakeUserFolder(ctx.ProgramFolder); !why.isEmpty())
        return refuseUserFolder(ctx.ProgramFolder, why);

    // One copy runs on one user's folder, wherever it was started from.
    InstanceChannel channel(ctx.ProgramFolder);
    if (const int handed =
            handOverOrHold(channel, [&] { return modInstance::HandOver(channel, options.autostart); });
        handed >= 0)
        return handed;
    heldChannel = &channel;
    const auto forget = qScopeGuard([] { heldChannel = nullptr; });
    watchTheEnds(app, ctx);
    writeMenuEntry(ctx);
    useShareHelper(executable);

    Log().LogEvent(QStringLiteral("Zov Startup"), true);
    bool settingsRead = true;
    step([&] {
        settingsRead = ctx.settings().LoadSettings(ctx.SettingsFilePath);
        Log().LogEvent(QStringLiteral("Options loaded"));
    });
    if (!settingsRead)
        return refuseSettingsFile(ctx.SettingsFilePath, ctx.settings().LoadFailure());

    auto* splash = new frmSplash;
    step([&] {
        if (!ctx.SilentStart()) {
            splash->show();
            pump();
        }
    });
    step([&] {
        splash->setStatus(QStringLiteral("Initialising"));
        pump();
    });
    step([&] {
        Log().LogEvent(QStringLiteral("Loading category names"));
        ctx.CategoryTable = std::make_unique<clsLayers>(ctx.SettingsFilePath, ctx.settings());
        ctx.CategoryTable->LoadLayers();
    });

    firstTimeSetup(ctx, splash);
    // The data folder is known once the settings are read and set up.
    DataFolderLock dataLock;
    if (const int refused = lockDataFolder(ctx, dataLock); refused >= 0) {
        delete splash;
        return refused;
    }
    heldDataLock = &dataLock;
    const auto forgetDataLock = qScopeGuard([] { heldDataLock = nullptr; });
    // What the loading has to report stops nothing: it is shown, modal to nothing, once the main
    // window and its tick run.
    std::optional<HeldReports> reports(std::in_place);
    QString expiredFile;
    const TakeOver takeOver = loadEventStores(ctx, splash, expiredFile);
    step([&] { autoBackup(ctx); });
    // Told once the files are converted, loaded and backed up.
    step([&] { tellTakeOver(ctx, expiredFile, takeOver); });
    step([&] {
        splash->hide();
        pump();
    });
    delete splash;

    step([&] {
        Log().LogEvent(QStringLiteral("Loading main form"));
        pump();
        mainWindow = new frmMain(ctx, &channel);
        mainWindow->SetDataFolderLock(&dataLock);
        answerIcsCommands(channel, ctx);
        // The program's questions belong to this window from now on, never to a pop-up.
        DialogOwner::SetMainWindow(mainWindow);
        mainWindow->Form_Load();
    });
    reports.reset();
    return app.exec();
}

void ShutDown(AppContext& ctx, Ending how)
{
    if (shuttingDown) {
        // The shut-down under way ends the process. A signal or the session's end while it waits
        // for the user makes it ask nobody: the open question is closed and gets its close answer.
        if (how == Ending::Unattended && !Prompter::Unattended()) {
            endUnattended();
            quietly(closeOtherWindows);
        }
        return;
    }
    shuttingDown = true;
    if (how == Ending::Unattended)
        endUnattended();
    // The save the start-up left to its thread is written and finished before anything ends.
    quietly([&] { ctx.WaitForPendingSave(); });
    // Kept running only at the user's word: a signal that closed the question meanwhile ends it.
    if (!keepUnsavedChanges(ctx, how) && !Prompter::Unattended()) {
        shuttingDown = false;
        return;
    }
    quietly([&] { keepWaitingSharedChanges(ctx); });
    quietly([] { QCoreApplication::processEvents(); });
    quietly(closeOtherWindows);
    quietly([] { ShutDownWindows(mainWindow.data()); });
    bool settingsWritten = false;
    quietly([&] { settingsWritten = saveSettings(ctx); });
    // A backup still being written is finished rather than left half-done.
    quietly([] { modBackupZov::FinishBackups(); });
    const bool complete = settingsWritten && Prompter::UnattendedAnswers() == toldBeforeShutDown;
    Log().Shutdown();
    releaseInstance();
    std::_Exit(complete ? 0 : 1);
}

} // namespace modZov
