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

AtTheEnd SaveAtTheEnd(AppContext& ctx)
{
    AtTheEnd out;
    for (clsDbXml* store : stores(ctx)) {
        if (!store || !store->SavePending())
            continue;
        Log().LogEvent(QStringLiteral("Trying again to save ") + store->DBFilename());
        if (store->SaveDB(clsDbXml::FailureNotice::Caller)) {
            forgetCopies(ctx, *store);
            continue;
        }
        const QString failed = QStringLiteral("Your ") + words(*store) +
                               QStringLiteral(" could not be saved to ") + store->DBFilename() +
                               QStringLiteral(": ") + store->SaveFailure();
        if (const QString place = keepCopy(ctx, *store); !place.isEmpty()) {
            out.message += failed + QStringLiteral(".\r\nYour changes are kept in ") + place +
                           QStringLiteral("; Zov2 takes them in when it starts again.\r\n");
        } else {
            out.lost = true;
            out.message += failed + QStringLiteral(", and no copy of them could be kept anywhere else.\r\n");
        }
    }
    out.message.chop(out.message.endsWith(QStringLiteral("\r\n")) ? 2 : 0);
    return out;
}

void TakeIn(AppContext& ctx, clsDbXml& store)
{
    const QString file = store.DBFilename();
    for (const QString& place : CopyPlaces(ctx, file)) {
        if (!isPlainFile(place))
            continue;
        const QFileInfo kept(place);
        const QFileInfo current(file);
        if (current.exists() && current.lastModified() > kept.lastModified()) {
            // Something wrote the file after the copy was kept: the copy is not the newer state.
            const QString aside = place + QStringLiteral(".old");
            QFile::remove(aside);
            const bool moved = QFile::rename(place, aside);
            Log().LogEvent(QStringLiteral("Recovery copy older than ") + file +
                           QStringLiteral(", not taken in: ") + place);
            tell(QStringLiteral("A copy of your ") + words(store) +
                 QStringLiteral(" that Zov2 kept when it last ended, ") + place +
                 QStringLiteral(", is older than ") + file +
                 QStringLiteral(", which was written since, so it was not taken in. It is kept as ") +
                 (moved ? aside : place) + QStringLiteral("."));
            continue;
        }
        store.LoadDB(place, false, false);
        store.SetDBFilename(file);
        Log().LogEvent(QStringLiteral("Recovery copy taken in: ") + place + QStringLiteral(" for ") + file);
        const QString taken =
            QStringLiteral("Your ") + words(store) +
            QStringLiteral(" that could not be saved when Zov2 last ended were taken in from ") + place;
        if (store.SaveDB(clsDbXml::FailureNotice::Caller)) {
            QFile::remove(place);
            tell(taken + QStringLiteral(" and saved to ") + file + QStringLiteral("."),
                 Prompter::Icon::Information);
        } else {
            copiesTakenIn().insert(place);
            store.FailureTold();
            tell(taken + QStringLiteral(", but they could not be saved to ") + file +
                 QStringLiteral(" yet: ") + store.SaveFailure() +
                 QStringLiteral(".\r\nThe copy stays until they are; Zov2 tries again in a while and when it "
                                "ends."));
        }
        return;
    }
}

} // namespace UnsavedChanges
