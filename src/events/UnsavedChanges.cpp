// Saves that failed: tried again, kept as a recovery copy at the end, taken in at the next start.
#include "UnsavedChanges.h"

#include "AppContext.h"
#include "PendingSave.h"
#include "clsDbXml.h"
#include "foundation/cSharedLogging.h"
#include "platform/Prompter.h"
#include "runtime/OwnFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <array>
#include <sys/stat.h>
#include <unistd.h>

namespace UnsavedChanges {
namespace {

QString shortHash(const QString& text, int digits)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(digits));
}

// "Events.xml.unsaved" for a file in the user's folder; a file elsewhere (the setting DataPath) adds
// a mark of its path, so that a copy is never taken into another folder's file of the same name.
QString copyName(const AppContext& ctx, const QString& eventFile)
{
    const QFileInfo file(eventFile);
    const QString name = file.fileName();
    if (QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(ctx.ProgramFolder))
        return name + QStringLiteral(".unsaved");
    return name + QLatin1Char('.') + shortHash(file.absoluteFilePath(), 8) + QStringLiteral(".unsaved");
}

// The user's runtime folder (a memory file system of the user's alone), also where the environment
// does not name it (ssh, cron); "" where there is none of the user's own.
QString runtimeFolder()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(folder))
        folder = QStringLiteral("/run/user/") + QString::number(::geteuid());
    return OwnFolder::Check(folder) == OwnFolder::Verdict::Own ? QDir::cleanPath(folder) : QString();
}

// A copy is a plain file, never taken through a link.
bool isPlainFile(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies taken in whose file could not be written yet: they go once the store's save works.
QSet<QString>& copiesTakenIn()
{
    static QSet<QString> copies;
    return copies;
}

void tell(const QString& text, Prompter::Icon icon = Prompter::Icon::Exclamation)
{
    Prompter::Instance().MsgBox(text, Prompter::Buttons::OK, icon);
}

QString words(const clsDbXml& store)
{
    return store.IsExpiredDB ? QStringLiteral("expired events") : QStringLiteral("events");
}

// Removes the recovery copies of a store whose file holds its events again.
void forgetCopies(const AppContext& ctx, const clsDbXml& store)
{
    for (const QString& place : CopyPlaces(ctx, store.DBFilename())) {
        if (isPlainFile(place) && QFile::remove(place))
            Log().LogEvent(QStringLiteral("Recovery copy removed, its events are saved: ") + place);
        copiesTakenIn().remove(place);
    }
}

// Writes the store to the first place that takes it; the place, or "" when none did. Copies at the
// other places are older and go.
QString keepCopy(const AppContext& ctx, clsDbXml& store)
{
    const QStringList places = CopyPlaces(ctx, store.DBFilename());
    for (const QString& place : places) {
        const QString folder = QFileInfo(place).path();
        if (OwnFolder::Make(folder) != OwnFolder::Verdict::Own || !store.WriteCopy(place))
            continue;
        // An older copy in the user's folder outlives a log-out, where the memory folder's does
        // not: it stays, and the next start takes the newest.
        if (place == places.front())
            for (const QString& other : places)
                if (other != place && isPlainFile(other))
                    QFile::remove(other);
        Log().LogEvent(QStringLiteral("Events that could not be saved to ") + store.DBFilename() +
                       QStringLiteral(" kept in ") + place);
        return place;
    }
    return {};
}

std::array<clsDbXml*, 2> stores(AppContext& ctx)
{
    return {ctx.LocalEvents.get(), ctx.ExpiredEvents.get()};
}

} // namespace

QStringList CopyPlaces(const AppContext& ctx, const QString& eventFile)
{
    const QString name = copyName(ctx, eventFile);
    QStringList places{QDir::cleanPath(ctx.ProgramFolder) + QLatin1Char('/') + name};
    if (const QString runtime = runtimeFolder(); !runtime.isEmpty())
        places << runtime + QStringLiteral("/brevant-") + shortHash(QDir::cleanPath(ctx.ProgramFolder), 12) +
                      QLatin1Char('/') + name;
    return places;
}

void RetryFailedSaves(AppContext& ctx)
{
    for (clsDbXml* store : stores(ctx)) {
        if (!store)
            continue;
        if (store->RetryDue()) {
            Log().LogEvent(QStringLiteral("Trying again to save ") + store->DBFilename());
            store->SaveDBInBackground();
            // A copy taken in goes as soon as its events are in the file.
            ctx.Saving().Then([&ctx, store] {
                if (!store->SavePending() && !copiesTakenIn().isEmpty())
                    forgetCopies(ctx, *store);
            });
        } else if (!store->SavePending() && !copiesTakenIn().isEmpty()) {
            forgetCopies(ctx, *store);
        }
    }
}

QString SaveOrKeep(AppContext& ctx, clsDbXml& store, bool& lost)
{
    Log().LogEvent(QStringLiteral("Trying again to save ") + store.DBFilename());
    if (store.SaveDB(clsDbXml::FailureNotice::Caller)) {
        forgetCopies(ctx, store);
        return {};
    }
    const QString failed = QStringLiteral("Your ") + words(store) +
                           QStringLiteral(" could not be saved to ") + store.DBFilename() +
                           QStringLiteral(": ") + store.SaveFailure();
    const QString place = keepCopy(ctx, store);
    if (place.isEmpty()) {
        lost = true;
        return failed + QStringLiteral(", and no copy of them could be kept anywhere else.");
    }
    const bool inMemory = place != CopyPlaces(ctx, store.DBFilename()).front();
    return failed + QStringLiteral(".\r\nYour changes are kept in ") + place +
           (inMemory ? QStringLiteral(" (a folder in memory: it is gone when you log out or the computer "
                                      "restarts)")
                     : QString()) +
           QStringLiteral("; Zov2 takes them in when it starts again.");
}

AtTheEnd SaveAtTheEnd(AppContext& ctx)
{
    AtTheEnd out;
    QStringList messages;
    for (clsDbXml* store : stores(ctx))
        if (store && store->SavePending())
            if (const QString told = SaveOrKeep(ctx, *store, out.lost); !told.isEmpty())
                messages << told;
    out.message = messages.join(QStringLiteral("\r\n"));
    return out;
}

namespace {
// The newest plain copy of the store's file, or "".
QString newestCopy(const AppContext& ctx, const QString& file)
{
    QString newest;
    for (const QString& place : CopyPlaces(ctx, file))
        if (isPlainFile(place) &&
            (newest.isEmpty() || QFileInfo(place).lastModified() > QFileInfo(newest).lastModified()))
            newest = place;
    return newest;
}

// Something wrote the file after the copy was kept: the copy is not the newer state, and is set
// aside under another name, so that it is told once.
void setAsideOlder(const clsDbXml& store, const QString& place)
{
    const QString file = store.DBFilename();
    const QString aside = place + QStringLiteral(".old");
    QFile::remove(aside);
    const bool moved = QFile::rename(place, aside);
    Log().LogEvent(QStringLiteral("Recovery copy older than ") + file + QStringLiteral(", not taken in: ") +
                   place);
    tell(QStringLiteral("A copy of your ") + words(store) +
         QStringLiteral(" that Zov2 kept when it last ended, ") + place + QStringLiteral(", is older than ") +
         file + QStringLiteral(", which was written since, so it was not taken in. It is kept as ") +
         (moved ? aside : place) + QStringLiteral("."));
}
} // namespace

void TakeIn(AppContext& ctx, clsDbXml& store)
{
    const QString file = store.DBFilename();
    const QString place = newestCopy(ctx, file);
    if (place.isEmpty())
        return;
    const QFileInfo current(file);
    if (current.exists() && current.lastModified() > QFileInfo(place).lastModified()) {
        setAsideOlder(store, place);
        return;
    }
    store.LoadDB(place, false, false);
    store.SetDBFilename(file);
    if (!store.ReadWhole()) {
        // A copy that cannot be read whole replaces nothing: the file's events come back.
        Log().LogEvent(QStringLiteral("Recovery copy could not be read whole, not taken in: ") + place);
        store.LoadDB(file, false, false);
        tell(QStringLiteral("A copy of your ") + words(store) +
             QStringLiteral(" that Zov2 kept when it last ended, ") + place +
             QStringLiteral(", could not be read whole, so it was not taken in. It stays where it is; ") +
             file + QStringLiteral(" is loaded as it was."));
        return;
    }
    Log().LogEvent(QStringLiteral("Recovery copy taken in: ") + place + QStringLiteral(" for ") + file);
    const QString taken =
        QStringLiteral("Your ") + words(store) +
        QStringLiteral(" that could not be saved when Zov2 last ended were taken in from ") + place;
    if (store.SaveDB(clsDbXml::FailureNotice::Caller)) {
        forgetCopies(ctx, store);
        tell(taken + QStringLiteral(" and saved to ") + file + QStringLiteral("."),
             Prompter::Icon::Information);
        return;
    }
    for (const QString& copy : CopyPlaces(ctx, file))
        if (isPlainFile(copy))
            copiesTakenIn().insert(copy);
    store.FailureTold();
    tell(taken + QStringLiteral(", but they could not be saved to ") + file + QStringLiteral(" yet: ") +
         store.SaveFailure() + QStringLiteral(".\r\nThe copy stays until they are saved."));
}

} // namespace UnsavedChanges
