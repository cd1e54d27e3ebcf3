#include "MonthEvents.h"

#include "events/AppContext.h"
#include "events/EventFileReader.h"
#include "events/ReadAhead.h"
#include "events/SharedFolderFile.h"
#include "events/clsEvent.h"
#include "events/modEventCommands.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "runtime/Cp1252.h"

#include <QFile>
#include <QRegularExpression>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using SharedFolderFile::ReadResult;

// The log names the reading as it names an event store's.
const char* kStoreModule = "clsDbXml";
constexpr qsizetype kPieceBytes = 1 << 20;

void logLoadFailure(const std::exception& e)
{
    Log().LogError(AsRuntimeError(e), QStringLiteral("LoadDB"), QString::fromLatin1(kStoreModule));
}

// What the log says of a file in the shared folder that was not read.
// Hands on the live events of the cut pieces of `bytes`, each with the user as its owner where it
// names none; a peer's events shared with named users only go to those users.
void takeEvents(QByteArrayView bytes, const std::vector<EventFile::EventCut>& cuts,
                EventFile::RepeatedTexts& repeated, const QString& owner, bool peer,
                MonthEvents::Taker& taker)
{
    for (const EventFile::EventCut& cut : cuts) {
        const auto e =
            EventFile::EventFromTags(bytes.sliced(cut.from, cut.end - cut.from), cut.tags, repeated);
        if (e->Owner() == QLatin1String("Single") || e->Owner().isEmpty())
            e->setOwner(owner);
        if (e->Deleted || (peer && e->ShareWithSpecific && !e->NameInShared(owner)))
            continue;
        taker.Take(*e);
    }
}
} // namespace

MonthEvents::MonthEvents(AppContext& context) : ctx_(context), owner_(context.Owner()) {}

void MonthEvents::Read(Taker& taker) const
{
    readLocal(taker);
    readShared(taker);
}

// Read a megabyte ahead on a thread of its own, which also finds each piece's events; a peer's
// file read past `limit` ends the reading with a failure.
void MonthEvents::readEvents(int fd, qint64 limit, bool peer, Taker& taker) const
{
    std::array<std::vector<EventFile::EventCut>, 2> cuts;
    ReadAhead ahead(fd, kPieceBytes, [&cuts, fd, limit](QByteArrayView bytes, bool atEnd, int slot) {
        if (::lseek(fd, 0, SEEK_CUR) > limit)
            throw std::length_error("larger than the limit");
        return EventFile::CutEvents(bytes, atEnd, cuts[size_t(slot)]);
    });
    EventFile::RepeatedTexts repeated;
    while (const auto piece = ahead.Next())
        takeEvents(piece->bytes, cuts[size_t(piece->slot)], repeated, owner_, peer, taker);
}

void MonthEvents::readLocal(Taker& taker) const
{
    const QString& path = ctx_.LocalEventsFile;
    QFile file(path);
    if (!Files().FileExists(path) || !file.open(QIODevice::ReadOnly))
        return;
    taker.FileBegins();
    try {
        readEvents(file.handle(), std::numeric_limits<qint64>::max(), false, taker);
    } catch (const std::exception& e) {
        taker.FileDropped();
        logLoadFailure(e);
    }
}

// The user list names the other users; the user's own name and names that are no safe file name
// are passed over.
void MonthEvents::readShared(Taker& taker) const
{
    Trap("LoadMultiple", kStoreModule, [&] {
        const QString folder = Files().AddSlashIfMissing(ctx_.SharedFolder());
        const QString text = Cp1252::Decode(readUserList(folder + QStringLiteral("ZovShared.ini")));
        SharedFolderFile::ForEachPeer(text, ctx_.SharedFolder(), owner_,
                                      [&](const QString& path, bool present) {
                                          if (present)
                                              readPeer(path, taker);
                                      });
        Log().LogEvent(QStringLiteral("Setting Database filename to Shared_") + owner_ +
                       QStringLiteral(".xml"));
    });
}

// Lies in the shared folder too: read whole by the rules of a peer's file.
QByteArray MonthEvents::readUserList(const QString& path) const
{
    QByteArray bytes;
    const qint64 limit = ctx_.SharedFileLimit();
    SharedFolderFile::LogNotRead(SharedFolderFile::ReadPeerFile(path, limit, bytes), path, limit);
    return bytes;
}

// A file that turns out larger than the limit while it is read, or that cannot be read to its
// end, gives no events.
void MonthEvents::readPeer(const QString& path, Taker& taker) const
{
    const qint64 limit = ctx_.SharedFileLimit();
    const SharedFolderFile::PeerFile file(path, limit);
    if (file.Result() != ReadResult::Read) {
        SharedFolderFile::LogNotRead(file.Result(), path, limit);
        return;
    }
    taker.FileBegins();
    try {
        readEvents(file.Handle(), limit, true, taker);
    } catch (const std::exception&) {
        taker.FileDropped();
        const bool tooLarge = qint64(::lseek(file.Handle(), 0, SEEK_CUR)) > limit;
        SharedFolderFile::LogNotRead(tooLarge ? ReadResult::TooLarge : ReadResult::Failed, path, limit);
    }
}
