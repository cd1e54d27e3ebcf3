#include "modZovSubs.h"

#include "AppContext.h"
#include "ShareWorker.h"
#include "SharedFolderFile.h"
#include "clsDbXml.h"
#include "clsEvent.h"
#include "clsLayers.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "platform/HeldReports.h"
#include "platform/Prompter.h"
#include "runtime/Clock.h"
#include "runtime/Cp1252.h"

namespace modZovSubs {

void SharedFolderLost(AppContext& context, const QString& folder, SharedFolderState::Reach reach)
{
    // A large file read or written at the disk's pace is no outage: what waits for it is tried
    // again once it ends.
    if (reach == SharedFolderState::Reach::NoAnswer && context.ShareIO().Answering() &&
        context.SaveShareIO().Answering()) {
        Log().LogEvent(QStringLiteral("The shared folder ") + folder +
                       QStringLiteral(" is busy with a large file; it is tried again once that is done"));
        return;
    }
    const QString why = QStringLiteral("The shared folder ") + folder +
                        QStringLiteral(" cannot be reached: ") + SharedFolderState::Describe(reach);
    // A user who shares nothing has no outage to follow: each finding is only logged.
    if (!context.Flag(QStringLiteral("Networked"), false)) {
        Log().LogEvent(why);
        return;
    }
    // Every refresh finds the folder away again: the log has its beginning and each new reason.
    SharedFolderState& state = context.SharedState;
    const SharedFolderState::Moment now{Clock::MonotonicMs(), Clock::Now().toMSecsSinceEpoch()};
    if (state.Lost(reach, now) != SharedFolderState::Turn::Same)
        Log().LogEvent(why);
    // A server that reconnects within a refresh or two is no outage to tell: the user hears of
    // one that lasts, once. An OK box: a refresh tick holds it as a report, so it never stops the
    // reminders.
    if (state.TellOutage(now))
        Prompter::Instance().MsgBox(
            why +
                QStringLiteral(".\r\nOther users' events stay as they were last read, with their alarms, and "
                               "your shared changes are written there once it is back. It is tried again "
                               "at every refresh."),
            Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}

bool LookAtSharedFolder(AppContext& context, const QString& folder, SharedFolderState::Look& look)
{
    auto seen = std::make_shared<SharedFolderState::Look>();
    if (context.ShareIO().Run([seen, folder, owner = context.Owner()] {
            *seen = SharedFolderState::LookAt(folder, owner);
        }) != ShareWorker::Answer::InTime)
        return false;
    look = *seen;
    return true;
}

bool ReachSharedFolder(AppContext& context, const QString& folder, SharedFolderState::Look& look)
{
    const SharedFolderState::Reach reach = LookAtSharedFolder(context, folder, look)
                                               ? context.SharedState.Judge(folder, look)
                                               : SharedFolderState::Reach::NoAnswer;
    if (reach == SharedFolderState::Reach::Reachable)
        return true;
    SharedFolderLost(context, folder, reach);
    return false;
}

void SharedFolderLoaded(AppContext& context, const QString& folder, const SharedFolderState::Look& look)
{
    const bool told = context.SharedState.OutageTold();
    if (!context.SharedState.Loaded(folder, look))
        return;
    const QString back =
        QStringLiteral("The shared folder ") + folder + QStringLiteral(" can be reached again");
    Log().LogEvent(back);
    if (told)
        Prompter::Instance().MsgBox(
            back + QStringLiteral(": other users' events are read from it and your shared "
                                  "changes are written to it again."),
            Prompter::Buttons::OK, Prompter::Icon::Information);
}

void SharedWriteRefused(AppContext& context, const QString& path, int osError)
{
    context.SharedState.SetOwnChangesWaiting(true);
    // A folder gone meanwhile is an outage, and told as one.
    SharedFolderState::Look look;
    if (!ReachSharedFolder(context, Files().ExtractPath(path), look))
        return;
    const QString why = SharedFolderState::DescribeRefusal(osError);
    if (!context.SharedState.Refused(why))
        return;
    Log().LogEvent(QStringLiteral("Your shared events wait: ") + path + QStringLiteral(" was not written, ") +
                   why);
    Prompter::Instance().MsgBox(QStringLiteral("Your shared events could not be written to ") + path +
                                    QStringLiteral(": ") + why +
                                    QStringLiteral(".\r\nThey wait, and Zov2 writes them there at the first "
                                                   "refresh after the shared folder accepts them again."),
                                Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}

void SharedWriteAccepted(AppContext& context, const QString& path)
{
    if (!context.SharedState.Accepted())
        return;
    const QString done = QStringLiteral("Your shared events that waited were written to ") + path;
    Log().LogEvent(done);
    Prompter::Instance().MsgBox(done + QLatin1Char('.'), Prompter::Buttons::OK, Prompter::Icon::Information);
}

void SharedListNames(AppContext& context, const QString& listFile, const QString& owner, bool listed)
{
    if (!context.SharedState.Listed(owner, listed))
        return;
    Log().LogEvent(QStringLiteral("The user list ") + listFile + QStringLiteral(" does not name ") + owner +
                   QStringLiteral(": your shared events are not written to the shared folder"));
    Prompter::Instance().MsgBox(
        QStringLiteral("Your user ID ") + owner + QStringLiteral(" is not in the user list ") + listFile +
            QStringLiteral(
                ".\r\nYour shared events are not written to the shared folder, so other users do not "
                "see them; their events are still shown. Once the list names you again, your shared "
                "events are written there at the next refresh."),
        Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}

bool WriteWaitingShared(AppContext& context)
{
    SharedFolderState::Look look;
    if (!context.SharedState.OwnChangesWaiting() || context.SharedState.Unlisted(context.Owner()) ||
        !ReachSharedFolder(context, Files().AddSlashIfMissing(context.SharedFolder()), look))
        return false;
    Log().LogEvent(QStringLiteral("Writing the shared events that waited for the shared folder"));
    CopyToShared(context);
    return true;
}

namespace {
// Stands in for the prompter while nobody is there to answer: each message goes to the log.
class LoggingPrompter : public Prompter
{
public:
    LoggingPrompter() : previous_(Prompter::Installed()) { Prompter::SetInstance(this); }
    ~LoggingPrompter() override { Prompter::SetInstance(previous_); }
    LoggingPrompter(const LoggingPrompter&) = delete;
    LoggingPrompter& operator=(const LoggingPrompter&) = delete;

protected:
    Result ShowMessage(const MessageRequest& request) override
    {
        Log().LogEvent(QStringLiteral("Not shown at the end: ") +
                       QString(request.prompt).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return CloseAnswer(request.buttons);
    }
    std::optional<QString> ShowInput(const InputRequest&) override { return std::nullopt; }

private:
    Prompter* previous_;
};
} // namespace

bool WriteWaitingSharedAtEnd(AppContext& context)
{
    if (!context.SharedEvents || !context.Flag(QStringLiteral("Networked"), false) ||
        !context.SharedState.OwnChangesWaiting())
        return true;
    {
        const LoggingPrompter quiet;
        Trap("WriteWaitingSharedAtEnd", "modZovSubs", [&] { WriteWaitingShared(context); });
    }
    const bool written = !context.SharedState.OwnChangesWaiting();
    if (!written)
        Log().LogEvent(QStringLiteral("Your shared events still wait for the shared folder at the end: they "
                                      "are kept in the events file and written there by a later run"));
    return written;
}

QString OwnSharedPath(AppContext& context)
{
    const QString ownFile = context.SharedFileName.isEmpty()
                                ? QStringLiteral("Shared_") + context.Owner() + QStringLiteral(".xml")
                                : context.SharedFileName;
    return Files().AddSlashIfMissing(context.SharedFolder()) + ownFile;
}

namespace {

// The rest of CopyToShared once the shared store holds what others put in the user's file.
void exportToShared(AppContext& context, const QString& folder, const QString& path)
{
    clsDbXml& shared = *context.SharedEvents;
    clsDbXml& local = *context.LocalEvents;
    const QString owner = context.Owner();
    // The local file's writer has just found them, unless it failed.
    // Those the writer found already named as the export names them are not touched again.
    std::vector<clsDbXml::EventPtr> exported;
    std::vector<bool> named;
    if (!local.ExportedEvents(exported, named))
        for (const auto& e : local.AllEvents)
            if (!e->Deleted && IsExported(*e, owner)) {
                exported.push_back(e);
                named.push_back(false);
            }
    for (size_t i = 0; i < exported.size(); ++i) {
        const auto& e = exported[i];
        if (context.CategoryTable && !named[i])
            e->setSharedLayerName(context.CategoryTable->Layer(e->Layer()));
        shared.AllEvents.Add(e);
    }
    // The elements the local file's writer just wrote for these events are written again as
    // they are, instead of being built a second time.
    shared.TakeExportedElements(local);
    const bool written = shared.SaveDB();
    if (written)
        SharedWriteAccepted(context, path);
    // Reloaded after a failed write too: the shared store must not keep the local events
    // themselves, or alarms would sound twice and a soft delete in one store hide the other's.
    shared.LoadMultiple(folder + QStringLiteral("ZovShared.ini"));
    if (!written && !context.SharedState.OwnChangesWaiting())
        throw RuntimeError(rterr::PathFileAccess, QStringLiteral("Unable to write ") + path);
}

// A read of the user's file that answered late goes on with the export it began, unless the
// settings name another file now: the shared store is then loaded again, and the changes wait.
void exportAfterLateRead(AppContext& context, const QString& folder, const QString& path)
{
    const HeldReports reports;
    Trap("CopyToShared", "modZovSubs", [&] {
        context.WaitForPendingSave();
        if (OwnSharedPath(context) != path) {
            context.SharedEvents->LoadMultiple(Files().AddSlashIfMissing(context.SharedFolder()) +
                                               QStringLiteral("ZovShared.ini"));
        } else {
            Log().LogEvent(QStringLiteral("The shared folder answered late: writing ") + path);
            exportToShared(context, folder, path);
        }
    });
    // The shared store was loaded again: what shows its events shows them anew.
    if (context.SharedEventsLoadedLate)
        Trap("CopyToShared", "modZovSubs", [&] { context.SharedEventsLoadedLate(); });
}
} // namespace

void CopyToShared(AppContext& context)
{
    context.WaitForPendingSave();
    // A folder never set up has no owner yet, and so no file of its own among the others.
    if (context.Owner().trimmed().isEmpty())
        return;
    const QString folder = Files().AddSlashIfMissing(context.SharedFolder());
    const QString path = OwnSharedPath(context);
    // Never into a folder that is not the share last read; the shared store keeps what it holds.
    SharedFolderState::Look look;
    if (!ReachSharedFolder(context, folder, look)) {
        context.SharedState.SetOwnChangesWaiting(true);
        Log().LogEvent(QStringLiteral("Your shared events wait for the shared folder: ") + path);
        return;
    }

    // The new contents are built in memory and written once, so other users never read the file
    // emptied or half-written: what others put in it stays, the user's own events are replaced.
    if (!context.SharedEvents->LoadOthersOfOwnFile(
            path, [&context, folder, path] { exportAfterLateRead(context, folder, path); })) {
        context.SharedState.SetOwnChangesWaiting(true);
        SharedFolderLost(context, folder, SharedFolderState::Reach::NoAnswer);
        Log().LogEvent(QStringLiteral("Your shared events wait for the shared folder: ") + path);
        return;
    }
    exportToShared(context, folder, path);
}

bool IsExported(const clsEvent& e, const QString& owner)
{
    return (e.Layer() == 0 || e.SharedEvent) && Text().StringsEqual(e.Owner(), owner);
}

} // namespace modZovSubs
