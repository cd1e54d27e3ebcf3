#include "OwnFolder.h"

#include <QDir>
#include <QFile>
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
} // namespace

Verdict Check(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(nativePath(path).constData(), &st) != 0)
        return Verdict::Missing;
    if (S_ISLNK(st.st_mode))
        return Verdict::Link;
    if (!S_ISDIR(st.st_mode))
        return Verdict::NotAFolder;
    if (st.st_uid != ::geteuid())
        return Verdict::OtherOwner;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return Verdict::WritableByOthers;
    return Verdict::Own;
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
    }
    return {};
}

QString Problem(const QString& path)
{
    return Reason(Check(path));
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
