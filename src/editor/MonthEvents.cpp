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
void logPeerRead(ReadResult result, const QString& path, qint64 limit)
{
    switch (result) {
    case ReadResult::Read:
    case ReadResult::Missing:
        break;
    case ReadResult::NotAFile:
        Log().LogEvent(QStringLiteral("Not loading ") + path +
                       QStringLiteral(": it is a symbolic link or not a plain file"));
        break;
    case ReadResult::TooLarge:
        Log().LogEvent(QStringLiteral("Not loading ") + path +
                       QStringLiteral(": it is larger than the limit of ") +
                       QString::number(limit / (1024 * 1024)) + QStringLiteral(" MB"));
        break;
    case ReadResult::Failed:
        Log().LogEvent(QStringLiteral("Unable to read ") + path);
        break;
    }
}

// A peer's file opened by the rules of SharedFolderFile::ReadPeerFile: no link followed, no wait
// on a pipe put in a file's place, nothing larger than the limit.
class PeerFile
{
public:
    PeerFile(const QString& path, qint64 limit)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
    {
        if (fd_ < 0) {
            result_ = errno == ENOENT  ? ReadResult::Missing
                      : errno == ELOOP ? ReadResult::NotAFile
                                       : ReadResult::Failed;
            return;
        }
        struct stat st;
        result_ = ::fstat(fd_, &st) != 0 ? ReadResult::Failed
                  : !S_ISREG(st.st_mode) ? ReadResult::NotAFile
                  : st.st_size > limit   ? ReadResult::TooLarge
                                         : ReadResult::Read;
    }
    ~PeerFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PeerFile(const PeerFile&) = delete;
    PeerFile& operator=(const PeerFile&) = delete;

    int Handle() const { return fd_; }
    ReadResult Result() const { return result_; }
    // How far it has been read.
    qint64 Read() const { return qint64(::lseek(fd_, 0, SEEK_CUR)); }

private:
    int fd_;
    ReadResult result_ = ReadResult::Read;
};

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
        const SharedFolderFile::FolderIndex listing(ctx_.SharedFolder());
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        for (const QString& line : text.split(lineEnd)) {
            if (Text().TrimcTrim(line).isEmpty())
                continue;
            Log().LogEvent(QStringLiteral("Found shared database ") + line);
            if (!modZovSubs::IsSafeUserID(line)) {
                Log().LogEvent(QStringLiteral("Not loading - not a valid user ID: ") + line);
                continue;
            }
            if (Text().StringsEqual(line, owner_)) {
                Log().LogEvent(QStringLiteral("Not loading - belongs to current user (") + owner_ +
                               QLatin1Char(')'));
                continue;
            }
            const QString name = QStringLiteral("Shared_") + line + QStringLiteral(".xml");
            const QString path = listing.Find(name);
            if (!listing.Contains(name)) {
                Log().LogEvent(path + QStringLiteral(" not found. Setting null refresh date."));
                continue;
            }
            Log().LogEvent(QStringLiteral("Loading from ") + path);
            readPeer(path, taker);
        }
        Log().LogEvent(QStringLiteral("Setting Database filename to Shared_") + owner_ +
                       QStringLiteral(".xml"));
    });
}

// Lies in the shared folder too: read whole by the rules of a peer's file.
QByteArray MonthEvents::readUserList(const QString& path) const
{
    QByteArray bytes;
    const qint64 limit = ctx_.SharedFileLimit();
    logPeerRead(SharedFolderFile::ReadPeerFile(path, limit, bytes), path, limit);
    return bytes;
}

// A file that turns out larger than the limit while it is read, or that cannot be read to its
// end, gives no events.
void MonthEvents::readPeer(const QString& path, Taker& taker) const
{
    const qint64 limit = ctx_.SharedFileLimit();
    const PeerFile file(path, limit);
    if (file.Result() != ReadResult::Read) {
        logPeerRead(file.Result(), path, limit);
        return;
    }
    taker.FileBegins();
    try {
        readEvents(file.Handle(), limit, true, taker);
    } catch (const std::exception&) {
        taker.FileDropped();
        logPeerRead(file.Read() > limit ? ReadResult::TooLarge : ReadResult::Failed, path, limit);
    }
}
