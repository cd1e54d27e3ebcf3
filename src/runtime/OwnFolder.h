// Whether a folder is the user's own: ssh's rule for ~/.ssh, applied to every folder the program
// keeps the user's files in or takes events from, and to every folder above it.
#pragma once
#include <QString>

namespace OwnFolder {

enum class Verdict {
    Own,
    Missing,
    NotAFolder,
    Link,
    OtherOwner,
    WritableByOthers,
    InOtherUsersFolder,
    InOpenFolder
};

// Seen without following a link: a folder of the process's user that no group or other user can
// write to. Read bits may stay; a link is refused wherever it points. Trailing "/"s are ignored.
// Every folder above it, as the path names it and as its links lead, is root's or the user's and
// writable by no one else, or sticky (as /tmp) with the entry on the way down the user's or
// root's: otherwise another account could move the folder away and put its own in its place.
Verdict Check(const QString& path);
// The reason a folder of that verdict is not used, in words: "is a link", "belongs to another
// user", "can be written by other users"; empty for Own.
QString Reason(Verdict verdict);
// The reason for `path` in words, or "" when the folder is the user's.
QString Problem(const QString& path);

// Why a file may not be written into `folder` now, in words that name it ("its folder /a/b lies
// in a folder other users can write to"); "" when it may, and also where the folder is not there
// or is no folder: the write then fails by itself, with its own reason.
QString WriteProblem(const QString& folder);

// Makes `path` and each missing folder above it, owner-only (0700); a folder that is there is left
// as it is, whatever its mode. Gives the verdict on `path` afterwards.
Verdict Make(const QString& path);

} // namespace OwnFolder
