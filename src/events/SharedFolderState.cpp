#include "SharedFolderState.h"

#include "foundation/cSharedFileSubs.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

SharedFolderState::Look SharedFolderState::LookAt(const QString& folder)
{
    Look look;
    struct stat st;
    const QString slashed = Files().AddSlashIfMissing(folder);
    if (slashed.isEmpty() || ::stat(QFile::encodeName(slashed).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return look;
    look.folder = true;
    look.device = st.st_dev;
    // Seen without following a link: the list's reader refuses one, but it is there all the same.
    look.userList =
        ::lstat(QFile::encodeName(slashed + QStringLiteral("ZovShared.ini")).constData(), &st) == 0;
    look.listUnreadable = !look.userList && errno != ENOENT && errno != ENOTDIR;
    return look;
}

SharedFolderState::Reach SharedFolderState::Judge(const QString& folder, const Look& look) const
{
    if (!look.folder)
        return Reach::NoFolder;
    if (look.listUnreadable)
        return Reach::Unreadable;
    if (folder_.isEmpty() || folder_ != Files().AddSlashIfMissing(folder))
        return Reach::Reachable;
    if (look.userList)
        return Reach::Reachable;
    if (look.device != device_)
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

bool SharedFolderState::Loaded(const QString& folder, const Look& look)
{
    folder_ = Files().AddSlashIfMissing(folder);
    device_ = look.device;
    userList_ = look.userList;
    const bool ended = outage_;
    outage_ = false;
    return ended;
}

SharedFolderState::Turn SharedFolderState::Lost(Reach why)
{
    const Turn turn = !outage_ ? Turn::Began : why != why_ ? Turn::NewReason : Turn::Same;
    outage_ = true;
    why_ = why;
    return turn;
}
