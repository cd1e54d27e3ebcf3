/*
 * Reads and changes the shared folder's user list, doing all file work through the share's worker
 * and judging reach on the calling thread. seeList looks at the folder and reads the list on the
 * worker, then has context.SharedState judge what the look found. makeChange chains that read,
 * CP1252 decoding, FillUserList, the change and writeList, which writes only if the folder still
 * looks as it did at the read. ChangeUserList and WriteWaitingUserList share one waiting change in
 * context.UserListWaiting and mirror every update of it to the record file through
 * UserListChangeRecord::Keep.
 */
#include "SharedUserList.h"

#include "AppContext.h"
#include "ShareWorker.h"
#include "SharedFolderFile.h"
#include "SharedFolderState.h"
#include "UserListChangeRecord.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "modEventCommands.h"
#include "runtime/Cp1252.h"

#include <memory>

namespace modZovSubs {

namespace {

// What one look at the list's folder found, on the share's worker.
struct ListSeen
{
    SharedFolderState::Look look;
    // Stays Failed where the look found no folder and the read was skipped.
    SharedFolderFile::ReadResult result = SharedFolderFile::ReadResult::Failed;
    QByteArray bytes;
};

// Looks at the list's folder and reads the list; false, with `why`, where the worker gave no
// answer in time, the judgement finds the folder out of reach or the list could not be read.
bool seeList(AppContext& context, const QString& listFile, ListSeen& seen, QString& why)
{
    const QString folder = Files().ExtractPath(listFile);
    // The lambda holds its own copy of this pointer, so the ListSeen lives as long as the lambda
    // does, even past this function.
    auto read = std::make_shared<ListSeen>();
    const qint64 limit = context.SharedFileLimit();
    if (context.ShareIO(folder).Run([read, folder, listFile, limit, owner = context.Owner()] {
            read->look = SharedFolderState::LookAt(folder, owner);
            if (read->look.folder)
                read->result = SharedFolderFile::ReadPeerFile(listFile, limit, read->bytes);
        }) != ShareWorker::Answer::InTime) {
        // A worker that did not answer in time is reported as NoAnswer without asking the
        // judgement, since the look may not be complete.
        why = SharedFolderState::Describe(SharedFolderState::Reach::NoAnswer);
        return false;
    }
    const SharedFolderState::Reach reach = context.SharedState.Judge(folder, read->look);
    if (reach != SharedFolderState::Reach::Reachable) {
        why = SharedFolderState::Describe(reach);
        return false;
    }
    SharedFolderFile::LogNotRead(read->result, listFile, limit);
    // Missing counts as seen: the bytes stay empty, so a change made on it begins a new list.
    if (read->result != SharedFolderFile::ReadResult::Read &&
        read->result != SharedFolderFile::ReadResult::Missing) {
        why = QStringLiteral("it could not be read");
        return false;
    }
    // `seen` is filled only on success, so callers never get a partial look.
    seen = std::move(*read);
    return true;
}

// A change that comes while another to the same list waits: the later one counts for an ID both
// name.
UserListChange merged(const UserListChange& before, const UserListChange& after)
{
    // Example: before adds {A, B} and removes {C}, after adds {c} and removes {A}; A goes (after
    // removes it), B stays, C's removal goes (after adds c, compared without case), giving add {B,
    // c}, remove {A}.
    UserListChange both{after.listFile, {}, {}};
    for (const QString& id : before.add)
        if (!after.remove.contains(id) && !after.add.contains(id, Qt::CaseInsensitive))
            both.add << id;
    for (const QString& id : before.remove)
        if (!after.add.contains(id, Qt::CaseInsensitive))
            both.remove << id;
    // The later change's own IDs are appended whole, after what survives of the earlier one.
    both.add << after.add;
    both.remove << after.remove;
    return both;
}

// The list's IDs with the change made: taken out first, then each added one at the end, in place
// of the IDs that differ from it only in case.
QStringList changed(QStringList users, const UserListChange& change)
{
    // removeAll compares exactly, case included.
    for (const QString& id : change.remove)
        users.removeAll(id);
    for (const QString& id : change.add) {
        // Any entry StringsEqual matches is taken out before the ID is appended, so adding an ID
        // already listed leaves one copy of it, at the end.
        users.removeIf([&id](const QString& user) { return Text().StringsEqual(user, id); });
        users << id;
    }
    return users;
}

// Writes the list on the worker, unless the folder no longer looks as it did when the list was
// read (a share unmounted meanwhile leaves an empty folder on another device).
bool writeList(AppContext& context, const QString& listFile, const SharedFolderState::Look& seen,
               const QStringList& users, QString& why)
{
    // Every ID ends in CRLF, the last one too; an empty list writes an empty file.
    QString text;
    for (const QString& user : users)
        text += user + QStringLiteral("\r\n");
    struct Write
    {
        bool same = false;
        // An exception thrown on the worker is carried back here and rethrown on the calling
        // thread.
        std::exception_ptr failure;
    };
    auto write = std::make_shared<Write>();
    const QString folder = Files().ExtractPath(listFile);
    if (context.ShareIO(folder).Run(
            [write, folder, listFile, seen, bytes = Cp1252::Encode(text), owner = context.Owner()] {
                const SharedFolderState::Look now = SharedFolderState::LookAt(folder, owner);
                // The folder must still be there, on the same device, with the same userList look
                // as at the read; otherwise nothing is written.
                write->same = now.folder && now.device == seen.device && now.userList == seen.userList;
                if (!write->same)
                    return;
                try {
                    SharedFolderFile::WriteList(listFile, bytes);
                } catch (...) {
                    write->failure = std::current_exception();
                }
            }) != ShareWorker::Answer::InTime) {
        why = SharedFolderState::Describe(SharedFolderState::Reach::NoAnswer);
        return false;
    }
    // Checked only after an in-time answer, so `same` is known to be set.
    if (!write->same) {
        why = QStringLiteral("it changed while the list was written");
        return false;
    }
    if (!write->failure)
        return true;
    try {
        // Rethrown only to sort it by type for the trail entry and the words in `why`.
        std::rethrow_exception(write->failure);
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "WriteUserList", "modZovSubs", QStringLiteral(" writing ") + listFile);
        why = e.Description();
    } catch (const std::exception& e) {
        AddTrailEntry(AsRuntimeError(e), "WriteUserList", "modZovSubs",
                      QStringLiteral(" writing ") + listFile);
        why = QString::fromLocal8Bit(e.what());
    }
    return false;
}

bool makeChange(AppContext& context, const UserListChange& change, QStringList& users, QString& why)
{
    ListSeen seen;
    if (!seeList(context, change.listFile, seen, why))
        return false;
    QStringList read;
    // The list is parsed from the file as just read, so entries others wrote since the last read
    // are kept.
    FillUserList(context, Cp1252::Decode(seen.bytes), read, true);
    const QStringList wanted = changed(read, change);
    // The look taken at the read is passed on, so writeList can refuse a folder that changed in
    // between.
    if (!writeList(context, change.listFile, seen.look, wanted, why))
        return false;
    // `users` is set only after the write succeeded.
    users = wanted;
    return true;
}
} // namespace

UserListRead ReadUserList(AppContext& context, const QString& listFile, QString& text, QString* why)
{
    ListSeen seen;
    QString reason;
    if (!seeList(context, listFile, seen, reason)) {
        Log().LogEvent(QStringLiteral("The user list ") + listFile + QStringLiteral(" was not read: ") +
                       reason);
        if (why)
            *why = reason;
        return UserListRead::NotRead;
    }
    text = Cp1252::Decode(seen.bytes);
    // On Missing the text is empty, since no bytes were read.
    return seen.result == SharedFolderFile::ReadResult::Missing ? UserListRead::Missing : UserListRead::Read;
}

UserListWrite ChangeUserList(AppContext& context, const UserListChange& change, QStringList& users,
                             QString& why, std::optional<UserListChange>& dropped)
{
    std::optional<UserListChange>& waiting = context.UserListWaiting;
    dropped.reset();
    // A waiting change for another list is handed back in `dropped` and is no longer tried: on
    // either outcome below, `waiting` is overwritten.
    if (waiting && waiting->listFile != change.listFile) {
        Log().LogEvent(QStringLiteral("The change to the user list ") + waiting->listFile +
                       QStringLiteral(" that waited is dropped: the list of ") + change.listFile +
                       QStringLiteral(" is changed instead"));
        dropped = waiting;
    }
    const UserListChange wanted =
        waiting && waiting->listFile == change.listFile ? merged(*waiting, change) : change;
    // Cleared first so that it is empty when the change waits.
    users.clear();
    if (makeChange(context, wanted, users, why)) {
        waiting.reset();
        // Keep with no change removes the record file.
        UserListChangeRecord::Keep(context.UserListChangeFile(), waiting);
        return UserListWrite::Written;
    }
    // On failure the merged change replaces what waited, and the record file follows it so a later
    // run can retry.
    waiting = wanted;
    UserListChangeRecord::Keep(context.UserListChangeFile(), waiting);
    Log().LogEvent(QStringLiteral("The user list ") + change.listFile + QStringLiteral(" was not written: ") +
                   why + QStringLiteral("; the change waits"));
    return UserListWrite::Waits;
}

QString DescribeUserListChange(const UserListChange& change)
{
    QStringList parts;
    if (!change.add.isEmpty())
        parts << QStringLiteral("add ") + change.add.join(QStringLiteral(", "));
    if (!change.remove.isEmpty())
        parts << QStringLiteral("take out ") + change.remove.join(QStringLiteral(", "));
    // An empty change gives an empty string.
    return parts.join(QStringLiteral("; "));
}

bool WriteWaitingUserList(AppContext& context)
{
    std::optional<UserListChange>& waiting = context.UserListWaiting;
    // Slashes are added to both sides so that a folder named with and without a trailing slash
    // compares equal; a change for a folder the settings no longer name is left waiting, not
    // dropped.
    if (!waiting || Files().AddSlashIfMissing(Files().ExtractPath(waiting->listFile)) !=
                        Files().AddSlashIfMissing(context.SharedFolder()))
        return false;
    QStringList users;
    QString why;
    // On failure `waiting` and its record file are left as they were.
    if (!makeChange(context, *waiting, users, why)) {
        Log().LogEvent(QStringLiteral("The user list ") + waiting->listFile +
                       QStringLiteral(" is still not written: ") + why);
        return false;
    }
    Log().LogEvent(QStringLiteral("The change to the user list ") + waiting->listFile +
                   QStringLiteral(" that waited is written"));
    waiting.reset();
    UserListChangeRecord::Keep(context.UserListChangeFile(), waiting);
    return true;
}

} // namespace modZovSubs
