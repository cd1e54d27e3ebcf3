#include "ParallelEventReader.h"

#include "DamagedEventFile.h"
#include "EventFileReader.h"
#include "OrderedPieces.h"
#include "clsEvent.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <system_error>

ParallelEventReader::ParallelEventReader(int fd, qsizetype pieceBytes, int threads)
    : fd_(fd), pieceBytes_(PieceBuffer::PieceFor(fd, pieceBytes))
{
    if (threads > 0)
        heapRoom_.emplace();
    // Where the system refuses a thread, those started do the work; with none, Next() does it.
    try {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
    }
    if (threads_.empty())
        ownRoom_.emplace(Room{PieceBuffer(pieceBytes_), {}, {}});
}

ParallelEventReader::~ParallelEventReader()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (std::thread& t : threads_)
        t.join();
}

void ParallelEventReader::run()
{
    Room room{PieceBuffer(pieceBytes_), {}, {}};
    ThreadsHeapRoom::PreferHugePagesBehind(std::make_unique<char>().get());
    while (makeNextPiece(room)) {
    }
}

// Takes the next piece of the file and makes its events; false once there is none to take.
bool ParallelEventReader::makeNextPiece(Room& room)
{
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || !error_.isEmpty())
            return false;
    }
    Taken taken;
    try {
        taken = take(room);
    } catch (const std::exception& e) {
        {
            const std::lock_guard lock(mutex_);
            error_ = QString::fromUtf8(e.what());
        }
        changed_.notify_all();
        return false;
    }
    if (taken.number < 0)
        return false;
    Piece piece;
    piece.atEnd = taken.atEnd;
    piece.hasRoot = DamagedEventFile::HasRoot(taken.bytes);
    piece.made = EventFile::MakeEvents(taken.bytes, taken.atEnd, piece.events, room.cuts,
                                       EventFile::FieldFailure::Thrown, &piece.idNumbers, &room.repeated);
    if (!piece.made) {
        piece.events.clear();
        piece.idNumbers.clear();
    } else if (!piece.events.empty())
        ThreadsHeapRoom::PreferHugePagesBehind(piece.events.back().get());
    if (!piece.made || piece.atEnd)
        piece.bytes = taken.bytes.toByteArray();
    {
        const std::lock_guard lock(mutex_);
        made_.emplace(taken.number, std::move(piece));
    }
    changed_.notify_all();
    return !taken.atEnd;
}

ParallelEventReader::Taken ParallelEventReader::take(Room& room)
{
    const std::lock_guard lock(readMutex_);
    Taken taken;
    if (readToEnd_)
        return taken;
    try {
        readPiece(room, taken);
    } catch (...) {
        readToEnd_ = true;
        throw;
    }
    taken.number = nextNumber_++;
    if (taken.atEnd) {
        readToEnd_ = true;
        const std::lock_guard counted(mutex_);
        pieceCount_ = nextNumber_;
    }
    return taken;
}

// Reads behind the rest of the piece before until the bytes hold a closing event tag or the
// file ends; the piece is the bytes up to the last such tag, and what follows it the next rest.
void ParallelEventReader::readPiece(Room& room, Taken& taken)
{
    for (;;) {
        // The rest holds no whole closing event tag: only one that it begins is looked for in it.
        const qsizetype searchFrom = std::max<qsizetype>(0, rest_.size() - 7);
        qsizetype got = 0;
        const QByteArrayView bytes = room.buffer.ReadBehind(fd_, rest_, got);
        taken.atEnd = got == 0;
        const qsizetype lastEnd = EventFile::LastEventEnd(bytes.sliced(searchFrom));
        const qsizetype end = taken.atEnd ? bytes.size() : lastEnd < 0 ? -1 : searchFrom + lastEnd;
        if (end >= 0) {
            taken.bytes = bytes.first(end);
            rest_ = bytes.sliced(end).toByteArray();
            return;
        }
        rest_ = room.buffer.Keep(bytes);
    }
}

std::optional<ParallelEventReader::Piece> ParallelEventReader::Next()
{
    std::unique_lock lock(mutex_);
    const auto ready = [this] {
        return made_.count(handedOver_) != 0 || handedOver_ == pieceCount_ || !error_.isEmpty();
    };
    while (threads_.empty() && !ready()) {
        lock.unlock();
        makeNextPiece(*ownRoom_);
        lock.lock();
    }
    changed_.wait(lock, ready);
    const auto found = made_.find(handedOver_);
    if (found == made_.end()) {
        if (!error_.isEmpty())
            throw RuntimeError(rterr::PathFileAccess, error_);
        return std::nullopt;
    }
    Piece piece = std::move(found->second);
    made_.erase(found);
    ++handedOver_;
    return piece;
}
