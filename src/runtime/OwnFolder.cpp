#include "OwnFolder.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnFolder {
namespace {
// Without its trailing "/"s: lstat of "link/" would follow the link.
QByteArray nativePath(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFile::encodeName(p);
}

bool trusted(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

// The folders above `folder` (absolute, clean), from its parent up to "/". Links on the way are
// judged as entries of their folder; the caller walks where they lead as well.
Verdict checkAbove(QByteArray folder, bool& linked)
{
    while (folder.size() > 1) {
        const qsizetype slash = folder.lastIndexOf('/');
        folder.truncate(slash > 0 ? slash : 1);
        struct stat st;
        if (::lstat(folder.constData(), &st) != 0)
            return Verdict::Missing;
        if (!trusted(st.st_uid))
            return Verdict::InOtherUsersFolder;
        if (S_ISLNK(st.st_mode)) {
            linked = true;
            continue;
        }
        // In a sticky folder no one else can move or replace an entry they do not own, and the
        // entry on the way down has just been found root's or the user's.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            return Verdict::InOpenFolder;
    }
    return Verdict::Own;
}

Verdict checkParents(const QByteArray& folder)
{
    bool linked = false;
    const Verdict named = checkAbove(folder, linked);
    if (named != Verdict::Own || !linked)
        return named;
    // A link above leads elsewhere: the folders there decide as much as the ones named.
    char* real = ::realpath(folder.constData(), nullptr);
    if (!real)
        return Verdict::Missing;
    const QByteArray resolved(real);
    std::free(real);
    return checkAbove(resolved, linked);
}
} // namespace

Verdict Check(const QString& path)
{
    struct stat st;
    if (path.isEmpty())
        return Verdict::Missing;
    const QByteArray folder = nativePath(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    if (::lstat(folder.constData(), &st) != 0)
        return Verdict::Missing;
    if (S_ISLNK(st.st_mode))
        return Verdict::Link;
    if (!S_ISDIR(st.st_mode))
        return Verdict::NotAFolder;
    if (st.st_uid != ::geteuid())
        return Verdict::OtherOwner;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return Verdict::WritableByOthers;
    return checkParents(folder);
}

QString Reason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Own:
        break;
    case Verdict::Missing:
        return QStringLiteral("does not exist");
    case Verdict::NotAFolder:
        return QStringLiteral("is not a folder");
    case Verdict::Link:
        return QStringLiteral("is a link");
    case Verdict::OtherOwner:
        return QStringLiteral("belongs to another user");
    case Verdict::WritableByOthers:
        return QStringLiteral("can be written by other users");
    case Verdict::InOtherUsersFolder:
        return QStringLiteral("lies in a folder of another user");
    case Verdict::InOpenFolder:
        return QStringLiteral("lies in a folder other users can write to");
    }
    return {};
}

QString Problem(const QString& path)
{
    return Reason(Check(path));
}

QString WriteProblem(const QString& folder)
{
    const Verdict verdict = Check(folder);
    if (verdict == Verdict::Own || verdict == Verdict::Missing || verdict == Verdict::NotAFolder)
        return {};
    return QStringLiteral("its folder ") + QDir::cleanPath(folder) + QLatin1Char(' ') + Reason(verdict);
}

Verdict Make(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    qsizetype at = 0;
    while (at >= 0) {
        at = clean.indexOf(QLatin1Char('/'), at + 1);
        const QString part = at < 0 ? clean : clean.left(at);
        struct stat st;
        // mkdir never follows a link in the last step; one already there is judged below.
        if (!part.isEmpty() && ::lstat(QFile::encodeName(part).constData(), &st) != 0)
            ::mkdir(QFile::encodeName(part).constData(), 0700);
    }
    return Check(clean);
}

} // namespace OwnFolder
