/*
 * Looks at the shared folder through ShareCalls, judges whether it is still the folder the last
 * good load read, puts reasons into words, and keeps what it knows in a memory file. LookAt fills
 * a Look, and Judge compares that Look with the folder, device, user list and own file that Loaded
 * recorded or that KeepIn read back. Loaded, SetOwnChangesWaiting and Listed rewrite the memory
 * through remember, which does nothing until KeepIn has named a file. An outage begins with Lost,
 * is told once by TellOutage, and ends at the next Loaded.
 */
#include "SharedFolderState.h"

#include "ShareCalls.h"

#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/RuntimeError.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {
// Whether the folder holds any entry at all; one that cannot be listed is taken to hold something,
// as its user list's look then tells what is wrong.
bool holdsEntries(const QByteArray& folder)
{
    bool any = false;
    // When the listing fails, the result is true. When it succeeds, the result is whether the
    // callback saw an entry.
    return !ShareCalls::List(folder.constData(), 1, [&](std::string_view) { any = true; }) || any;
}
} // namespace

SharedFolderState::Look SharedFolderState::LookAt(const QString& folder, const QString& owner)
{
    Look look;
    struct stat st;
    const QString slashed = Files().AddSlashIfMissing(folder);
    // The trailing slash makes Stat follow a link to a folder. An empty path, a failed Stat, or
    // something that is not a folder leaves every field of the Look false.
    if (slashed.isEmpty() || ShareCalls::Stat(QFile::encodeName(slashed).constData(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return look;
    look.folder = true;
    look.device = st.st_dev;
    // Seen without following a link: the list's reader refuses one, but it is there all the same.
    look.userList =
        ShareCalls::Lstat(QFile::encodeName(slashed + QStringLiteral("ZovShared.ini")).constData(), &st) == 0;
    // errno still comes from the Lstat just above, so no call may go between them. A missing file,
    // or a path part that is not a folder, means absence; any other error means the list could not
    // be looked at.
    look.listUnreadable = !look.userList && errno != ENOENT && errno != ENOTDIR;
    // With no owner, the name would be the bare "Shared_.xml", so the own file is taken as absent.
    look.ownFile = !owner.isEmpty() &&
                   ShareCalls::Lstat(
                       QFile::encodeName(slashed + QStringLiteral("Shared_") + owner + QStringLiteral(".xml"))
                           .constData(),
                       &st) == 0;
    // The folder is listed only when neither known file was seen.
    look.entries = look.userList || look.ownFile || holdsEntries(QFile::encodeName(slashed));
    return look;
}

SharedFolderState::Reach SharedFolderState::Judge(const QString& folder, const Look& look) const
{
    if (!look.folder)
        return Reach::NoFolder;
    if (look.listUnreadable)
        return Reach::Unreadable;
    // A folder never loaded, or another folder than the one loaded, is judged only on whether it
    // is there and its list can be read.
    if (folder_.isEmpty() || folder_ != Files().AddSlashIfMissing(folder))
        return Reach::Reachable;
    if (look.userList)
        return Reach::Reachable;
    // An empty mount point is on another device; so is a share mounted again (FUSE, NFS and CIFS
    // take a new device at every mount), which holds what the last load saw.
    if (look.device != device_ && (!look.entries || (ownFile_ && !look.ownFile)))
        return Reach::OtherDevice;
    return userList_ ? Reach::UserListGone : Reach::Reachable;
}

bool SharedFolderState::ReadFrom(const QString& folder) const
{
    return !folder_.isEmpty() && folder_ == Files().AddSlashIfMissing(folder);
}

QString SharedFolderState::Describe(Reach reach)
{
    switch (reach) {
    case Reach::NoFolder:
        return QStringLiteral("it is not there");
    case Reach::UserListGone:
        return QStringLiteral("its user list ZovShared.ini is gone");
    case Reach::OtherDevice:
        return QStringLiteral("it is on another device than when it was read, as a share that is no longer "
                              "mounted leaves an empty folder");
    case Reach::Unreadable:
        return QStringLiteral("its user list ZovShared.ini cannot be read");
    case Reach::NoAnswer:
        return QStringLiteral("it does not answer");
    case Reach::Reachable:
        break;
    }
    return {};
}

QString SharedFolderState::DescribeRefusal(int osError)
{
    switch (osError) {
    case EROFS:
        return QStringLiteral("the shared folder is read-only");
    case ENOSPC:
        return QStringLiteral("the shared folder is full");
    case EDQUOT:
        return QStringLiteral("your disk quota on the shared folder is used up");
    case EACCES:
    case EPERM:
        return QStringLiteral("the shared folder does not let you write there");
    case EIO:
        return QStringLiteral("the shared folder reported an input/output error");
    // 0 is what LastFailure gives for a writer that had no failure.
    case 0:
        return QStringLiteral("the shared folder refused it");
    default:
        return QStringLiteral("the shared folder refused it (") +
               QString::fromLocal8Bit(std::strerror(osError)) + QLatin1Char(')');
    }
}

namespace {
// The memory's lines: "key=value", the folder path percent-encoded, so that no name breaks a line.
constexpr char kDeviceKey[] = "device=";
constexpr char kListKey[] = "userList=";
constexpr char kOwnFileKey[] = "ownFile=";
constexpr char kWaitingKey[] = "waiting=";
constexpr char kListedKey[] = "listedAs=";
constexpr char kOutKey[] = "takenOut=";
constexpr char kFolderKey[] = "folder=";
} // namespace

void SharedFolderState::KeepIn(const QString& file)
{
    memory_ = file;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString folder;
    bool ok = true;
    // Only the first 64 KiB is read. Keys are matched by prefix and unknown lines are skipped.
    // Each flag is true when its line ends in '1'.
    for (const QByteArray& line : f.read(64 * 1024).split('\n')) {
        if (line.startsWith(kDeviceKey))
            device_ = dev_t(line.mid(int(sizeof kDeviceKey) - 1).toULongLong(&ok));
        else if (line.startsWith(kListKey))
            userList_ = line.endsWith('1');
        else if (line.startsWith(kOwnFileKey))
            ownFile_ = line.endsWith('1');
        else if (line.startsWith(kListedKey))
            listedAs_ =
                QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(int(sizeof kListedKey) - 1)));
        else if (line.startsWith(kOutKey))
            unlisted_ = line.endsWith('1');
        else if (line.startsWith(kWaitingKey))
            waiting_ = waiting_ || line.endsWith('1');
        else if (line.startsWith(kFolderKey))
            folder = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(int(sizeof kFolderKey) - 1)));
        // Only a device number that does not parse clears ok. That stops the reading and discards
        // the folder, so Judge then treats any folder as never loaded.
        if (!ok)
            break;
    }
    // A memory that cannot be read is none: the folder is taken as it is, as before a first load.
    folder_ = ok ? folder : QString();
}

void SharedFolderState::remember() const
{
    if (memory_.isEmpty())
        return;
    QByteArray text;
    text += kDeviceKey + QByteArray::number(qulonglong(device_)) + '\n';
    text += kListKey + QByteArray(userList_ ? "1" : "0") + '\n';
    text += kOwnFileKey + QByteArray(ownFile_ ? "1" : "0") + '\n';
    text += kWaitingKey + QByteArray(waiting_ ? "1" : "0") + '\n';
    // Percent-encoding keeps a newline in an ID or path from splitting a line.
    text += kListedKey + listedAs_.toUtf8().toPercentEncoding() + '\n';
    text += kOutKey + QByteArray(unlisted_ ? "1" : "0") + '\n';
    text += kFolderKey + folder_.toUtf8().toPercentEncoding() + '\n';
    // All seven keys are written each time, readable by the owner only. A failure is logged, not
    // raised.
    try {
        WriteWholeFile(memory_, text, Readers::OwnerOnly);
    } catch (const RuntimeError& e) {
        // The user's folder that cannot be written fails the user's own saves too, which tell it.
        Log().LogEvent(QStringLiteral("The shared folder's state was not kept in ") + memory_ +
                       QStringLiteral(": ") + e.Description());
    }
}

bool SharedFolderState::Loaded(const QString& folder, const Look& look)
{
    const QString slashed = Files().AddSlashIfMissing(folder);
    // This is computed before the fields are overwritten. A change of folder always counts as a
    // change, so the cleared list state below is saved too.
    const bool changed = slashed != folder_ || look.device != device_ || look.userList != userList_ ||
                         look.ownFile != ownFile_;
    if (slashed != folder_) {
        // Another folder's list is another list.
        listedAs_.clear();
        unlisted_ = false;
    }
    folder_ = slashed;
    device_ = look.device;
    userList_ = look.userList;
    ownFile_ = look.ownFile;
    if (changed)
        remember();
    // The result is whether an outage was under way; the outage and its told flag are reset in
    // either case.
    const bool ended = outage_;
    outage_ = false;
    outageTold_ = false;
    return ended;
}

SharedFolderState::Turn SharedFolderState::Lost(Reach why, Moment now)
{
    // The first finding after a load is Began. A finding with a different Reach than the last one
    // is NewReason, and a repeat is Same. Only Began sets the start time.
    const Turn turn = !outage_ ? Turn::Began : why != why_ ? Turn::NewReason : Turn::Same;
    if (turn == Turn::Began) {
        lost_ = now;
        outageTold_ = false;
    }
    outage_ = true;
    why_ = why;
    return turn;
}

SharedFolderState::Turn SharedFolderState::Lost(Reach why)
{
    // An outage that begins through this overload starts at a zero Moment.
    return Lost(why, Moment());
}

bool SharedFolderState::TellOutage(Moment now)
{
    // Example: lost at 1000 ms on both clocks and found at 50000 ms. Both differences are 49000,
    // below 60000, so the result is false. At 61000 ms it is true, once. Because of abs, a wall
    // clock moved back by 60 s or more also tells the outage.
    if (!outage_ || outageTold_ ||
        (now.monotonicMs - lost_.monotonicMs < QuietMs && std::abs(now.wallMs - lost_.wallMs) < QuietMs))
        return false;
    outageTold_ = true;
    return true;
}

void SharedFolderState::SetOwnChangesWaiting(bool waiting)
{
    if (waiting == waiting_)
        return;
    waiting_ = waiting;
    remember();
}

bool SharedFolderState::Refused(const QString& why)
{
    // A repeated reason is not told again until Accepted clears it.
    if (why == refused_)
        return false;
    refused_ = why;
    return true;
}

bool SharedFolderState::Accepted()
{
    const bool told = !refused_.isEmpty();
    refused_.clear();
    return told;
}

bool SharedFolderState::Listed(const QString& owner, bool listed)
{
    // Only the ID the list named is taken out of it; an ID it never named shares as before.
    const bool same = !listedAs_.isEmpty() && listedAs_.compare(owner, Qt::CaseInsensitive) == 0;
    const QString as = listed ? owner : same ? listedAs_ : QString();
    const bool out = !listed && same;
    const bool tell = out && !unlisted_;
    if (as != listedAs_ || out != unlisted_) {
        listedAs_ = as;
        unlisted_ = out;
        remember();
    }
    return tell;
}
